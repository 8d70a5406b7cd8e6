// vek-bench-calls: the firewall calls of the tool's add and delete commands,
// in the same order and with the same values, and nothing of the tool's own
// around them (no console, no address file, no grouping). Beside a run of
// the tool it shows what the firewall itself costs, so that the rest is the
// tool's. It uses only the platform seam, so that it builds wherever the
// tool does.
//   vek-bench-calls add TEXTS   the batch checked on a scratch rule as the
//                               tool checks it, then one rule per line of
//                               TEXTS (its remote addresses), named with the
//                               tool's prefix and 1, 2, ...: inbound, TCP,
//                               allow, all ports
//   vek-bench-calls preflight TEXTS  the batch checked on a scratch rule
//                               only, as the tool checks it before its
//                               first rule; nothing is added
//   vek-bench-calls delete      one walk; every rule with the prefix removed
// Writes "result <rules>" on standard output; a failed call is named on
// standard error and ends the run with exit code 1.

#include <cstdio>
#include <cwchar>
#include <fstream>
#include <string>
#include <string_view>

#include "firewall/ComCalls.h"
#include "firewall/RuleTexts.h"
#include "platform/AnsiText.h"

namespace {

bool Check(HRESULT result, const char* call)
{
    if (SUCCEEDED(result)) return true;
    std::fprintf(stderr, "%s failed: 0x%08X\n", call, static_cast<unsigned>(result));
    return false;
}

Bstr Text(std::wstring_view text) { return Bstr(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))); }

bool OpenPolicy(ComApartment& apartment, ComPtr<INetFwPolicy2>& policy)
{
    HRESULT started = S_OK;
    apartment = StartApartment(COINIT_APARTMENTTHREADED, started);
    return Check(started, "CoInitializeEx") &&
           Check(CoCreateInstance(CLSID_NetFwPolicy2, nullptr, CLSCTX_INPROC_SERVER, IidOf<INetFwPolicy2>(),
                                  policy.put_void()),
                 "CoCreateInstance(NetFwPolicy2)");
}

// The rule class's object, asked for once, as the tool asks for it once per
// command.
bool OpenRuleClass(ComPtr<IClassFactory>& ruleClass)
{
    return Check(CoGetClassObject(CLSID_NetFwRule, CLSCTX_INPROC_SERVER, nullptr, IidOf<IClassFactory>(),
                                  ruleClass.put_void()),
                 "CoGetClassObject(NetFwRule)");
}

bool NewRule(IClassFactory* ruleClass, ComPtr<INetFwRule>& rule)
{
    return Check(ruleClass->CreateInstance(nullptr, IidOf<INetFwRule>(), rule.put_void()),
                 "CreateInstance(NetFwRule)");
}

// As the tool makes a rule: a new rule, every string made for the call, the
// setters in the tool's order, Add to the collection (asked once for all).
bool AddRule(INetFwRules* rules, IClassFactory* ruleClass, const std::wstring& name, const std::wstring& description,
             const std::wstring& group, const std::wstring& addresses)
{
    ComPtr<INetFwRule> rule;
    if (!NewRule(ruleClass, rule)) return false;
    const Bstr interfaceTypes = Text(L"All"), nameText = Text(name), descriptionText = Text(description),
               groupText = Text(group), portsText = Text(L"*"), addressesText = Text(addresses);
    return Check(rule->put_Name(nameText.get()), "put_Name") &&
           Check(rule->put_Description(descriptionText.get()), "put_Description") &&
           Check(rule->put_Grouping(groupText.get()), "put_Grouping") &&
           Check(rule->put_Action(NET_FW_ACTION_ALLOW), "put_Action") &&
           Check(rule->put_Direction(NET_FW_RULE_DIR_IN), "put_Direction") &&
           Check(rule->put_Enabled(VARIANT_TRUE), "put_Enabled") &&
           Check(rule->put_Protocol(NET_FW_IP_PROTOCOL_TCP), "put_Protocol") &&
           Check(rule->put_LocalPorts(portsText.get()), "put_LocalPorts") &&
           Check(rule->put_RemoteAddresses(addressesText.get()), "put_RemoteAddresses") &&
           Check(rule->put_Profiles(NET_FW_PROFILE2_ALL), "put_Profiles") &&
           Check(rule->put_InterfaceTypes(interfaceTypes.get()), "put_InterfaceTypes") &&
           Check(rules->Add(rule.get()), "Add");
}

// Calls each(addresses) for each line of texts, widened byte by byte (they
// are ASCII); false as soon as a call of it is.
template <class Each>
bool EachText(const std::string& texts, Each each)
{
    std::wstring addresses;
    for (std::size_t start = 0, end; start < texts.size(); start = end + 1) {
        end = texts.find('\n', start);
        if (end == std::string::npos) end = texts.size();
        addresses.assign(texts.begin() + static_cast<std::ptrdiff_t>(start),
                         texts.begin() + static_cast<std::ptrdiff_t>(end));
        if (!each(addresses)) return false;
    }
    return true;
}

// As the tool checks a batch before its first rule: one scratch rule that is
// never added, given the protocol, the port text and each rule's remote
// addresses in turn.
bool CheckBatch(IClassFactory* ruleClass, const std::string& texts)
{
    ComPtr<INetFwRule> scratch;
    if (!NewRule(ruleClass, scratch)) return false;
    const Bstr portsText = Text(L"*");
    return Check(scratch->put_Protocol(NET_FW_IP_PROTOCOL_TCP), "put_Protocol") &&
           Check(scratch->put_LocalPorts(portsText.get()), "put_LocalPorts") &&
           EachText(texts, [&](const std::wstring& addresses) {
               const Bstr addressesText = Text(addresses);
               return Check(scratch->put_RemoteAddresses(addressesText.get()), "put_RemoteAddresses");
           });
}

// The whole file in one read.
bool ReadTexts(const char* path, std::string& texts)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return false;
    texts.resize(static_cast<std::size_t>(in.tellg()));
    in.seekg(0);
    return static_cast<bool>(in.read(texts.data(), static_cast<std::streamsize>(texts.size())));
}

// The texts read, the policy and its rule collection opened, and the batch
// checked on a scratch rule, as the tool does before its first rule.
struct CheckedBatch {
    std::string texts;
    ComApartment apartment;
    ComPtr<INetFwPolicy2> policy;
    ComPtr<INetFwRules> rules;
    ComPtr<IClassFactory> ruleClass;

    bool Open(const char* textsPath)
    {
        if (!ReadTexts(textsPath, texts)) {
            std::fprintf(stderr, "cannot read %s\n", textsPath);
            return false;
        }
        return OpenPolicy(apartment, policy) && Check(policy->get_Rules(rules.put()), "get_Rules") &&
               OpenRuleClass(ruleClass) && CheckBatch(ruleClass.get(), texts);
    }
};

long AddRules(const char* textsPath)
{
    CheckedBatch batch;
    if (!batch.Open(textsPath)) return -1;
    const std::wstring description(RuleDescription), group(RuleGroup);
    std::wstring name;
    long count = 0;
    const bool added = EachText(batch.texts, [&](const std::wstring& addresses) {
        name = std::wstring(RulePrefixWide) + std::to_wstring(++count);
        return AddRule(batch.rules.get(), batch.ruleClass.get(), name, description, group, addresses);
    });
    return added ? count : -1;
}

long CheckOnly(const char* textsPath)
{
    CheckedBatch batch;
    return batch.Open(textsPath) ? 0 : -1;
}

long DeleteRules()
{
    ComApartment apartment;
    ComPtr<INetFwPolicy2> policy;
    ComPtr<INetFwRules> rules;
    ComPtr<IUnknown> enumeration;
    ComPtr<IEnumVARIANT> enumerator;
    if (!OpenPolicy(apartment, policy) || !Check(policy->get_Rules(rules.put()), "get_Rules") ||
        !Check(rules->get__NewEnum(enumeration.put()), "get__NewEnum") ||
        !Check(enumeration.queryTo(enumerator), "QueryInterface(IEnumVARIANT)"))
        return -1;
    long removed = 0;
    Variant element;
    for (;;) {
        ULONG fetched = 0;
        if (FAILED(enumerator->Next(1, element.get(), &fetched)) || fetched == 0) break;
        const VARIANT& value = element;
        ComPtr<INetFwRule> rule;
        Bstr name;
        if (value.vt == VT_DISPATCH && value.pdispVal != nullptr &&
            SUCCEEDED(value.pdispVal->QueryInterface(IidOf<INetFwRule>(), rule.put_void())) &&
            SUCCEEDED(rule->get_Name(name.put())) && name.get() != nullptr &&
            std::wcsncmp(name.get(), RulePrefixWide.data(), RulePrefixWide.size()) == 0) {
            if (!Check(rules->Remove(name.get()), "Remove")) return -1;
            ++removed;
        }
        element.reset();
    }
    return removed;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    long result = -1;
    if (mode == "add" && argc > 2)
        result = AddRules(argv[2]);
    else if (mode == "preflight" && argc > 2)
        result = CheckOnly(argv[2]);
    else if (mode == "delete")
        result = DeleteRules();
    else
        std::fprintf(stderr, "usage: vek-bench-calls add TEXTS | preflight TEXTS | delete\n");
    if (result < 0) return 1;
    std::printf("result %ld\n", result);
    return 0;
}
