#include "ChildModes.h"

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <string_view>

#include "AddressData.h"
#include "Processes.h"
#include "addresses/IpFile.h"
#include "firewall/ComOwners.h"
#include "firewall/RuleTexts.h"

namespace {

bool Check(HRESULT result, const char* call)
{
    if (SUCCEEDED(result)) return true;
    std::fprintf(stderr, "%s failed: 0x%08X\n", call, static_cast<unsigned>(result));
    return false;
}

Bstr Text(std::wstring_view text)
{
    return Bstr(SysAllocStringLen(text.data(), static_cast<UINT>(text.size())));
}

bool OpenRules(ComApartment& apartment, ComPtr<INetFwPolicy2>& policy, ComPtr<INetFwRules>& rules)
{
    return Check(apartment.Start(COINIT_APARTMENTTHREADED), "CoInitializeEx") &&
           Check(CoCreateInstance(CLSID_NetFwPolicy2, nullptr, CLSCTX_INPROC_SERVER, IidOf<INetFwPolicy2>(),
                                  policy.put_void()),
                 "CoCreateInstance(NetFwPolicy2)") &&
           Check(policy->get_Rules(rules.put()), "get_Rules");
}

// The store's share of the add command: the same rules, with the same
// properties in the same order, and nothing of the tool's own around them.
long StoreAdd(long count)
{
    ComApartment apartment;
    ComPtr<INetFwPolicy2> policy;
    ComPtr<INetFwRules> rules;
    if (!OpenRules(apartment, policy, rules)) return -1;
    const Bstr description = Text(RuleDescription);
    const Bstr group = Text(RuleGroup);
    const Bstr ports = Text(L"*");
    const Bstr interfaceTypes = Text(L"All");
    std::wstring name(RulePrefixWide), address;
    for (long number = 1; number <= count; ++number) {
        name.resize(RulePrefixWide.size());
        name += std::to_wstring(number);
        const std::string line = AddressLine(static_cast<std::size_t>(number - 1));
        address.assign(line.begin(), line.end());
        const Bstr nameText = Text(name), addressText = Text(address);

        ComPtr<INetFwRule> rule;
        if (!Check(CoCreateInstance(CLSID_NetFwRule, nullptr, CLSCTX_INPROC_SERVER, IidOf<INetFwRule>(),
                                    rule.put_void()),
                   "CoCreateInstance(NetFwRule)") ||
            !Check(rule->put_Name(nameText.get()), "put_Name") ||
            !Check(rule->put_Description(description.get()), "put_Description") ||
            !Check(rule->put_Grouping(group.get()), "put_Grouping") ||
            !Check(rule->put_Action(NET_FW_ACTION_ALLOW), "put_Action") ||
            !Check(rule->put_Direction(NET_FW_RULE_DIR_IN), "put_Direction") ||
            !Check(rule->put_Enabled(VARIANT_TRUE), "put_Enabled") ||
            !Check(rule->put_Protocol(NET_FW_IP_PROTOCOL_TCP), "put_Protocol") ||
            !Check(rule->put_LocalPorts(ports.get()), "put_LocalPorts") ||
            !Check(rule->put_RemoteAddresses(addressText.get()), "put_RemoteAddresses") ||
            !Check(rule->put_Profiles(NET_FW_PROFILE2_ALL), "put_Profiles") ||
            !Check(rule->put_InterfaceTypes(interfaceTypes.get()), "put_InterfaceTypes") ||
            !Check(rules->Add(rule.get()), "Add"))
            return -1;
    }
    return count;
}

// The store's share of the delete command: one walk, a name read per rule and
// a Remove per rule with the prefix.
long StoreDelete()
{
    ComApartment apartment;
    ComPtr<INetFwPolicy2> policy;
    ComPtr<INetFwRules> rules;
    if (!OpenRules(apartment, policy, rules)) return -1;
    ComPtr<IUnknown> enumeration;
    ComPtr<IEnumVARIANT> enumerator;
    if (!Check(rules->get__NewEnum(enumeration.put()), "get__NewEnum") ||
        !Check(enumeration.queryInterface(enumerator), "QueryInterface(IEnumVARIANT)"))
        return -1;
    long removed = 0;
    Variant element;
    for (;;) {
        ULONG fetched = 0;
        if (FAILED(enumerator->Next(1, element.get(), &fetched)) || fetched == 0) break;
        const VARIANT& value = *element;
        ComPtr<INetFwRule> rule;
        Bstr name;
        if (value.vt == VT_DISPATCH && value.pdispVal != nullptr &&
            SUCCEEDED(value.pdispVal->QueryInterface(IidOf<INetFwRule>(), rule.put_void())) &&
            SUCCEEDED(rule->get_Name(name.put())) && name.get() != nullptr &&
            std::wcsncmp(name.get(), RulePrefixWide.data(), RulePrefixWide.size()) == 0) {
            if (!Check(rules->Remove(name.get()), "Remove")) return -1;
            ++removed;
        }
        element.clear();
    }
    return removed;
}

}  // namespace

int RunChildMode(int argc, char** argv)
{
    const std::string mode = argc > 2 ? argv[2] : "";
    const std::string argument = argc > 3 ? argv[3] : "";
    long result = 0;
    if (mode == "idle") {
        result = 0;
    } else if (mode == "count") {
        result = static_cast<long>(CountIpFileLines(argument));
    } else if (mode == "read") {
        result = static_cast<long>(ReadIpFile(argument).size());
    } else if (mode == "store-add") {
        result = StoreAdd(std::atol(argument.c_str()));
    } else if (mode == "store-delete") {
        result = StoreDelete();
    } else {
        std::fprintf(stderr, "unknown child mode: %s\n", mode.c_str());
        return 2;
    }
    // VmHWM is the high-water mark: it covers the entries though they are freed by now.
    std::printf("peak_kib %ld\nresult %ld\n", PeakResidentKiB(), result);
    return result < 0 ? 1 : 0;
}

ChildReport ParseChildReport(const std::string& output)
{
    ChildReport report;
    std::sscanf(output.c_str(), "peak_kib %ld result %ld", &report.peakKiB, &report.result);
    return report;
}
