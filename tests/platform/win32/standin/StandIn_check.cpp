// The stand-in firewall DLL through COM, as the .exe reaches it: run under
// Wine in a prefix where tests/windows/standin-prefix.sh registered the DLL,
// with an empty rules key. The objects themselves are tested once, on Linux
// (tests/standin); this checks what is the DLL's own: texts that the tool
// never writes (characters outside the BMP, control characters, NULs) kept
// through the registry, sequence numbers and store order with rules of other
// programs, changes that other programs make between two calls, which of two
// rules of one name Remove takes, rules met in the walk reading and changing
// their subkeys, a walk reading its rules ahead, the class factory's objects, the privilege answer under
// Wine, and the methods of the Windows interfaces that are not offered.
//
//   StandIn_check.exe        the checks; "PASS: ..." or "FAIL: ..." lines
//   StandIn_check.exe leak   leaves one rule object alive at exit
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "firewall/ComCalls.h"

namespace {

using namespace std::literals;

constexpr wchar_t RulesKey[] = L"Software\\Vek\\FirewallStandIn\\Rules";

int failures = 0;

void Expect(bool ok, const char* what)
{
    if (ok) return;
    std::printf("FAIL: %s\n", what);
    ++failures;
}

void ExpectResult(HRESULT got, HRESULT expected, const char* what)
{
    if (got == expected) return;
    std::printf("FAIL: %s: 0x%08lX, expected 0x%08lX\n", what, static_cast<unsigned long>(got),
                static_cast<unsigned long>(expected));
    ++failures;
}

Bstr Text(std::wstring_view text) { return Bstr(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))); }

std::wstring Whole(const Bstr& text) { return std::wstring(text.get(), SysStringLen(text.get())); }

ComPtr<INetFwRule> NewRule(std::wstring_view name)
{
    ComPtr<INetFwRule> rule;
    ExpectResult(CoCreateInstance(CLSID_NetFwRule, nullptr, CLSCTX_INPROC_SERVER, IidOf<INetFwRule>(),
                                  rule.put_void()),
                 S_OK, "CoCreateInstance(NetFwRule)");
    if (rule) ExpectResult(rule->put_Name(Text(name).get()), S_OK, "put_Name");
    return rule;
}

// The rules' names in enumeration order.
std::vector<std::wstring> Names(INetFwRules* rules)
{
    std::vector<std::wstring> names;
    ComPtr<IUnknown> enumeration;
    ComPtr<IEnumVARIANT> enumerator;
    ExpectResult(rules->get__NewEnum(enumeration.put()), S_OK, "get__NewEnum");
    if (!enumeration || FAILED(enumeration.queryTo(enumerator))) return names;
    for (;;) {
        Variant element;
        ULONG fetched = 0;
        const HRESULT next = enumerator->Next(1, element.get(), &fetched);
        if (next != S_OK) {
            ExpectResult(next, S_FALSE, "Next at the end");
            Expect(fetched == 0, "Next at the end fetches nothing");
            break;
        }
        Expect(element.vt == VT_DISPATCH, "an element is VT_DISPATCH");
        ComPtr<INetFwRule> rule;
        Bstr name;
        if (FAILED(element.pdispVal->QueryInterface(IidOf<INetFwRule>(), rule.put_void())) ||
            FAILED(rule->get_Name(name.put()))) {
            Expect(false, "an element is a rule with a name");
            break;
        }
        names.push_back(Whole(name));
    }
    return names;
}

std::vector<std::wstring> Subkeys()
{
    std::vector<std::wstring> names;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, RulesKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return names;
    wchar_t name[256];
    for (DWORD index = 0;; ++index) {
        DWORD length = 256;
        if (RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names.emplace_back(name, length);
    }
    RegCloseKey(key);
    return names;
}

// The raw data of a value of a rule's subkey, as the registry holds it.
std::wstring StoredText(const wchar_t* subkey, const wchar_t* value, DWORD& type)
{
    const std::wstring path = std::wstring(RulesKey) + L"\\" + subkey;
    wchar_t data[512] = {};
    DWORD size = sizeof(data);
    type = REG_NONE;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, path.c_str(), value, RRF_RT_ANY | RRF_NOEXPAND, &type, data, &size) !=
        ERROR_SUCCESS)
        return L"<missing>";
    return std::wstring(data, size / sizeof(wchar_t));
}

// Removes a rule's subkey as another program would.
void RemoveAsOtherProgram(const wchar_t* subkey)
{
    HKEY key = nullptr;
    LSTATUS removed = RegOpenKeyExW(HKEY_LOCAL_MACHINE, RulesKey, 0, KEY_ALL_ACCESS, &key);
    if (removed == ERROR_SUCCESS) {
        removed = RegDeleteKeyW(key, subkey);
        RegCloseKey(key);
    }
    Expect(removed == ERROR_SUCCESS, "another program removing a rule");
}

void SeedOtherProgramsRule(const wchar_t* subkey, std::wstring_view name)
{
    const std::wstring path = std::wstring(RulesKey) + L"\\" + subkey;
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS) {
        Expect(false, "seeding a rule");
        return;
    }
    const std::wstring text(name);
    RegSetValueExW(key, L"Name", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

void CheckStore(INetFwRules* rules)
{
    // Another program's rule, with a gap before it and only a name: the next
    // rule goes one past it, and the values it lacks read as defaults.
    SeedOtherProgramsRule(L"0000000041", L"Other.Program");
    const std::wstring odd = L"Vek.Firewall.Rules\U0001F600\u6D4B\x01\x1F\x7F\0tail"s;
    ComPtr<INetFwRule> rule = NewRule(odd);
    const std::wstring description = L"\r\n\t\U00020000 \0 end"s;
    ExpectResult(rule->put_Description(Text(description).get()), S_OK, "put_Description");
    ExpectResult(rules->Add(rule.get()), S_OK, "Add");
    ExpectResult(rules->Add(NewRule(L"Twice").get()), S_OK, "Add (first of two names)");
    ExpectResult(rules->Add(NewRule(L"Twice").get()), S_OK, "Add (second of two names)");

    Expect(Subkeys() == std::vector<std::wstring>{L"0000000041", L"0000000042", L"0000000043", L"0000000044"},
           "each rule under one past the highest sequence number");
    DWORD type = 0;
    Expect(StoredText(L"0000000042", L"Name", type) == odd + L'\0' && type == REG_SZ,
           "the name's text, NUL and terminator in the registry as given");
    Expect(StoredText(L"0000000042", L"Description", type) == description + L'\0' && type == REG_SZ,
           "the description's text in the registry as given");
    Expect(StoredText(L"0000000042", L"RemoteAddresses", type) == L"*\0"sv && type == REG_SZ,
           "a new rule's remote addresses are *");
    Expect(StoredText(L"0000000042", L"Protocol", type) == std::wstring(L"\x0100\0", 2) && type == REG_DWORD,
           "a new rule's protocol is 256, a DWORD");

    Expect(Names(rules) == std::vector<std::wstring>{L"Other.Program", odd, L"Twice", L"Twice"},
           "enumeration in store order, names read back whole");
    LONG count = 0;
    ExpectResult(rules->get_Count(&count), S_OK, "get_Count");
    Expect(count == 4, "get_Count counts every rule");

    ExpectResult(rules->Remove(Text(L"Twice").get()), S_OK, "Remove");
    Expect(Subkeys() == std::vector<std::wstring>{L"0000000041", L"0000000042", L"0000000044"},
           "Remove takes the first rule of the name");
    ExpectResult(rules->Remove(Text(L"twice").get()), S_OK, "Remove of a name no rule has");
    ExpectResult(rules->Remove(Text(odd).get()), S_OK, "Remove of the name with NUL");
    Expect(Subkeys() == std::vector<std::wstring>{L"0000000041", L"0000000044"}, "names match exactly");

    // The walk is over a snapshot: removing during it changes nothing of it.
    ComPtr<IUnknown> enumeration;
    ComPtr<IEnumVARIANT> enumerator;
    ExpectResult(rules->get__NewEnum(enumeration.put()), S_OK, "get__NewEnum");
    ExpectResult(enumeration.queryTo(enumerator), S_OK, "QueryInterface(IEnumVARIANT)");
    ExpectResult(rules->Remove(Text(L"Twice").get()), S_OK, "Remove during a walk");
    VARIANT elements[3];
    for (VARIANT& element : elements) VariantInit(&element);
    ULONG fetched = 0;
    ExpectResult(enumerator->Next(3, elements, &fetched), S_FALSE, "Next(3) over two rules");
    Expect(fetched == 2, "the snapshot still holds both rules");
    for (VARIANT& element : elements) VariantClear(&element);
    ExpectResult(enumerator->Next(2, elements, nullptr), E_POINTER, "Next(2) without a count");
}

// Another program changes the key between two calls of this process, as a
// second run or wine reg would: the next call sees the change, even one that
// leaves the number of rules as it was.
void CheckChangesBetweenCalls(INetFwRules* rules)
{
    using Keys = std::vector<std::wstring>;
    ExpectResult(rules->Add(NewRule(L"Mine").get()), S_OK, "Add before another program's change");
    Expect(Subkeys() == Keys{L"0000000041", L"0000000042"}, "Add after the rules of the earlier checks");
    RemoveAsOtherProgram(L"0000000042");
    SeedOtherProgramsRule(L"0000000060", L"Late");
    ExpectResult(rules->Add(NewRule(L"After").get()), S_OK, "Add after another program's change");
    Expect(Subkeys() == Keys{L"0000000041", L"0000000060", L"0000000061"},
           "Add goes one past the rule another program made meanwhile");
    ExpectResult(rules->Remove(Text(L"Mine").get()), S_OK, "Remove of a rule another program removed");
    ExpectResult(rules->Remove(Text(L"Late").get()), S_OK, "Remove of a rule another program made");
    Expect(Subkeys() == Keys{L"0000000041", L"0000000061"}, "Remove finds the rules as they are now");

    // Renamed in place, which changes nothing of the rules key itself.
    SeedOtherProgramsRule(L"0000000061", L"Renamed");
    ExpectResult(rules->Remove(Text(L"After").get()), S_OK, "Remove of a name changed meanwhile");
    Expect(Subkeys() == Keys{L"0000000041", L"0000000061"}, "Remove reads the name it deletes from the registry");
    ExpectResult(rules->Remove(Text(L"Renamed").get()), S_OK, "Remove of the new name");
    Expect(Subkeys() == Keys{L"0000000041"}, "the renamed rule is found by its new name");

    // Another program holds the last number there is: Add takes the free
    // number after the highest one below it.
    SeedOtherProgramsRule(L"9999999999", L"Top");
    ExpectResult(rules->Add(NewRule(L"Below").get()), S_OK, "Add while another program holds the last number");
    Expect(Subkeys() == Keys{L"0000000041", L"0000000042", L"9999999999"}, "Add goes below the last number");

    // What an Add killed while it wrote leaves: never a rule, and the next
    // Add builds its rule over it.
    SeedOtherProgramsRule(L"~adding", L"Half");
    LONG count = 0;
    ExpectResult(rules->get_Count(&count), S_OK, "get_Count beside a half-built rule");
    Expect(count == 3, "a half-built rule is not counted");
    Expect(Names(rules) == std::vector<std::wstring>{L"Other.Program", L"Below", L"Top"}, "a half-built rule is not walked");
    ExpectResult(rules->Add(NewRule(L"Whole").get()), S_OK, "Add over a half-built rule");
    Expect(Subkeys() == Keys{L"0000000041", L"0000000042", L"0000000043", L"9999999999"},
           "the half-built rule is gone into the new one");
    for (const wchar_t* name : {L"Below", L"Top", L"Whole"}) ExpectResult(rules->Remove(Text(name).get()), S_OK, "Remove");
    Expect(Subkeys() == Keys{L"0000000041"}, "the rules of this check are gone");
}

void CheckRules(INetFwRules* rules)
{
    ComPtr<INetFwRule> rule = NewRule(L"Checked");
    ExpectResult(rule->put_LocalPorts(Text(L"80").get()), E_INVALIDARG, "ports before the protocol");
    ExpectResult(rule->put_Protocol(NET_FW_IP_PROTOCOL_TCP), S_OK, "put_Protocol");
    ExpectResult(rule->put_LocalPorts(Text(L"80-443").get()), S_OK, "ports after the protocol");
    // What a rule accepts is tested once, with the objects (tests/standin);
    // here only what 16-bit wide characters make of it.
    ExpectResult(rule->put_RemoteAddresses(Text(L"1.2.3.4\xD83D\xDE00").get()), E_INVALIDARG,
                 "a UTF-16 surrogate pair in an address");
    // A ten-digit number beyond 32 bits (a long here) is no prefix length
    // and no port, as on Linux: 4294967304 is 8 more than 2^32.
    ExpectResult(rule->put_RemoteAddresses(Text(L"10.0.0.0/4294967304").get()), E_INVALIDARG,
                 "a prefix length beyond 32 bits");
    ExpectResult(rule->put_LocalPorts(Text(L"4294967376").get()), E_INVALIDARG, "a port beyond 32 bits");
    // The normal form written in 16-bit characters.
    ExpectResult(rule->put_RemoteAddresses(Text(L"2001:DB8:0:0:1:0:0:1,::ffff:1.2.3.4,10.0.0.0/8,1.2.3.4,dns").get()),
                 S_OK, "put_RemoteAddresses");
    Bstr normal;
    ExpectResult(rule->get_RemoteAddresses(normal.put()), S_OK, "get_RemoteAddresses");
    Expect(Whole(normal) == L"2001:db8::1:0:0:1,::ffff:102:304,10.0.0.0/255.0.0.0,1.2.3.4/255.255.255.255,DNS",
           "the addresses in the firewall's own form");

    ComPtr<INetFwRule> unnamed;
    ExpectResult(CoCreateInstance(CLSID_NetFwRule, nullptr, CLSCTX_INPROC_SERVER, IidOf<INetFwRule>(),
                                  unnamed.put_void()),
                 S_OK, "CoCreateInstance(NetFwRule)");
    ExpectResult(rules->Add(unnamed.get()), E_INVALIDARG, "Add of a rule without a name");
    ExpectResult(rules->Add(nullptr), E_POINTER, "Add of no rule");

    // Wine counts every process as an administrator; VEK_FIREWALL_ADMIN=0
    // stands for one without rights.
    const std::vector<std::wstring> before = Subkeys();
    _putenv("VEK_FIREWALL_ADMIN=0");
    ExpectResult(rules->Add(rule.get()), E_ACCESSDENIED, "Add without rights");
    ExpectResult(rules->Remove(Text(L"Other.Program").get()), E_ACCESSDENIED, "Remove without rights");
    _putenv("VEK_FIREWALL_ADMIN=");
    Expect(Subkeys() == before, "nothing changed without rights");

    // Methods the tool does not call.
    Bstr text;
    ComPtr<INetFwRule> item;
    UINT infos = 0;
    ExpectResult(rule->get_IcmpTypesAndCodes(text.put()), E_NOTIMPL, "INetFwRule::get_IcmpTypesAndCodes");
    // The properties the tool relies on, through mingw-w64's declaration of
    // the interface: each answers from its own place in the vtable.
    Bstr application, remotePorts, localAddresses;
    LONG profiles = 0;
    VARIANT_BOOL traversal = VARIANT_TRUE;
    ExpectResult(rule->get_ApplicationName(application.put()), S_OK, "INetFwRule::get_ApplicationName");
    Expect(application.get() == nullptr, "no application is a null BSTR");
    ExpectResult(rule->get_RemotePorts(remotePorts.put()), S_OK, "INetFwRule::get_RemotePorts");
    Expect(remotePorts && std::wstring(remotePorts.get()) == L"*", "remote ports * on a new rule");
    ExpectResult(rule->get_LocalAddresses(localAddresses.put()), S_OK, "INetFwRule::get_LocalAddresses");
    Expect(localAddresses && std::wstring(localAddresses.get()) == L"*", "local addresses * on a new rule");
    ExpectResult(rule->get_Profiles(&profiles), S_OK, "INetFwRule::get_Profiles");
    Expect(profiles == NET_FW_PROFILE2_ALL, "every profile on a new rule");
    ExpectResult(rule->get_EdgeTraversal(&traversal), S_OK, "INetFwRule::get_EdgeTraversal");
    Expect(traversal == VARIANT_FALSE, "no edge traversal on a new rule");
    ExpectResult(rule->GetTypeInfoCount(&infos), E_NOTIMPL, "IDispatch::GetTypeInfoCount");
    ExpectResult(rules->Item(Text(L"Other.Program").get(), item.put()), E_NOTIMPL, "INetFwRules::Item");
}

// A rule met in the walk is the stored rule: its getters read the subkey
// (values another program left out read as defaults), a setter rewrites it,
// a refused value leaves it, and a subkey removed meanwhile is an error.
void CheckLiveRules(INetFwRules* rules)
{
    ComPtr<IUnknown> enumeration;
    ComPtr<IEnumVARIANT> enumerator;
    ExpectResult(rules->get__NewEnum(enumeration.put()), S_OK, "get__NewEnum");
    if (!enumeration || FAILED(enumeration.queryTo(enumerator))) return;
    Variant element;
    ULONG fetched = 0;
    ExpectResult(enumerator->Next(1, element.get(), &fetched), S_OK, "Next");
    ComPtr<INetFwRule> rule;
    if (fetched != 1 || FAILED(element.pdispVal->QueryInterface(IidOf<INetFwRule>(), rule.put_void()))) {
        Expect(false, "the walk gives the other program's rule");
        return;
    }
    LONG protocol = 0;
    Bstr addresses;
    ExpectResult(rule->get_Protocol(&protocol), S_OK, "get_Protocol");
    Expect(protocol == 256, "a protocol the subkey lacks reads as any");
    ExpectResult(rule->put_RemoteAddresses(Text(L"10.0.0.1").get()), S_OK, "put_RemoteAddresses on a live rule");
    DWORD type = 0;
    Expect(StoredText(L"0000000041", L"RemoteAddresses", type) == L"10.0.0.1\0"sv,
           "the setter of a live rule rewrites its subkey");
    ExpectResult(rule->get_RemoteAddresses(addresses.put()), S_OK, "get_RemoteAddresses");
    Expect(Whole(addresses) == L"10.0.0.1/255.255.255.255", "addresses come back in the firewall's own form");
    ExpectResult(rule->put_LocalPorts(Text(L"80").get()), E_INVALIDARG, "ports while the stored protocol is any");
    Expect(StoredText(L"0000000041", L"LocalPorts", type) == L"*\0"sv, "a refused value leaves the subkey");

    // A subkey another program named otherwise is a rule like any other.
    SeedOtherProgramsRule(L"zz-other-name", L"Named otherwise");
    ComPtr<IUnknown> again;
    ComPtr<IEnumVARIANT> walk;
    VARIANT elements[2];
    for (VARIANT& element : elements) VariantInit(&element);
    ExpectResult(rules->get__NewEnum(again.put()), S_OK, "get__NewEnum");
    if (again && SUCCEEDED(again.queryTo(walk))) ExpectResult(walk->Next(2, elements, &fetched), S_OK, "Next(2)");
    ComPtr<INetFwRule> other;
    if (fetched == 2 && SUCCEEDED(elements[1].pdispVal->QueryInterface(IidOf<INetFwRule>(), other.put_void())))
        ExpectResult(other->put_Description(Text(L"changed").get()), S_OK, "put_Description on that rule");
    for (VARIANT& element : elements) VariantClear(&element);
    Expect(StoredText(L"zz-other-name", L"Description", type) == L"changed\0"sv,
           "the setter changes the subkey of another name");
    RemoveAsOtherProgram(L"zz-other-name");

    RemoveAsOtherProgram(L"0000000041");
    ExpectResult(rule->put_Enabled(VARIANT_TRUE), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND),
                 "a setter on a rule removed meanwhile");
    Expect(Subkeys().empty(), "the setter made no subkey");
}

// The walk reads its rules ahead, several in one turn: another program's
// change after that read is not in what the getters give, and a setter keeps
// it. Texts longer than the first read's buffer come back whole.
void CheckWalkReads(INetFwRules* rules)
{
    std::vector<std::wstring> descriptions;
    for (wchar_t letter : {L'a', L'b', L'c'}) {
        ComPtr<INetFwRule> rule = NewRule(L"Walked."s + letter);
        descriptions.push_back(std::wstring(300, letter) + L"\u6D4B");
        if (rule) ExpectResult(rule->put_Description(Text(descriptions.back()).get()), S_OK, "put_Description");
        ExpectResult(rules->Add(rule.get()), S_OK, "Add of a rule to walk");
    }
    const std::vector<std::wstring> subkeys = Subkeys();
    if (subkeys.size() != 3) {
        Expect(false, "three rules to walk");
        return;
    }
    ComPtr<IUnknown> enumeration;
    ComPtr<IEnumVARIANT> enumerator;
    ExpectResult(rules->get__NewEnum(enumeration.put()), S_OK, "get__NewEnum");
    if (!enumeration || FAILED(enumeration.queryTo(enumerator))) return;
    std::vector<std::wstring> seen;
    ComPtr<INetFwRule> second;
    for (;;) {
        Variant element;
        ULONG fetched = 0;
        if (enumerator->Next(1, element.get(), &fetched) != S_OK || fetched != 1) break;
        ComPtr<INetFwRule> rule;
        Bstr description;
        if (FAILED(element.pdispVal->QueryInterface(IidOf<INetFwRule>(), rule.put_void()))) break;
        ExpectResult(rule->get_Description(description.put()), S_OK, "get_Description in the walk");
        seen.push_back(Whole(description));
        if (seen.size() == 1) {
            const std::wstring path = std::wstring(RulesKey) + L"\\" + subkeys[1];
            const std::wstring text = L"by another program";
            Expect(RegSetKeyValueW(HKEY_LOCAL_MACHINE, path.c_str(), L"Description", REG_SZ, text.c_str(),
                                   static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS,
                   "another program changing a rule");
        }
        if (seen.size() == 2) second = std::move(rule);
    }
    Expect(seen == descriptions, "the walk gives its rules as it read them, long texts whole");
    if (second) ExpectResult(second->put_Enabled(VARIANT_TRUE), S_OK, "put_Enabled on a rule read ahead");
    DWORD type = 0;
    Expect(StoredText(subkeys[1].c_str(), L"Description", type) == L"by another program\0"sv,
           "the setter keeps what another program changed after the walk's read");
    for (const std::wstring& subkey : subkeys) RemoveAsOtherProgram(subkey.c_str());
}

}  // namespace

int main(int argc, char** argv)
{
    HRESULT started = S_OK;
    const ComApartment apartment = StartApartment(COINIT_APARTMENTTHREADED, started);
    ExpectResult(started, S_OK, "CoInitializeEx");
    if (argc > 1 && std::strcmp(argv[1], "leak") == 0) {
        INetFwRule* leaked = nullptr;
        CoCreateInstance(CLSID_NetFwRule, nullptr, CLSCTX_INPROC_SERVER, IidOf<INetFwRule>(),
                         reinterpret_cast<void**>(&leaked));
        std::exit(leaked != nullptr ? 0 : 1);  // without releasing it
    }
    {
        ComPtr<INetFwPolicy2> policy;
        ComPtr<INetFwRules> rules;
        LONG profiles = 0;
        ExpectResult(CoCreateInstance(CLSID_NetFwPolicy2, nullptr, CLSCTX_INPROC_SERVER, IidOf<INetFwPolicy2>(),
                                      policy.put_void()),
                     S_OK, "CoCreateInstance(NetFwPolicy2)");
        if (policy) ExpectResult(policy->get_Rules(rules.put()), S_OK, "get_Rules");
        if (rules) {
            CheckStore(rules.get());
            CheckChangesBetweenCalls(rules.get());
            CheckRules(rules.get());
            CheckLiveRules(rules.get());
            CheckWalkReads(rules.get());
            ExpectResult(policy->get_CurrentProfileTypes(&profiles), E_NOTIMPL,
                         "INetFwPolicy2::get_CurrentProfileTypes");
        }
    }
    if (failures == 0) std::printf("PASS: stand-in DLL through COM\n");
    return failures == 0 ? 0 : 1;
}
