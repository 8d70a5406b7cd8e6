// rule-registry: reads and writes the Windows stand-in's store, the rules key
// of the Wine prefix's registry, for the end-to-end runner.
//
//   rule-registry seed   clears the key, then adds the rules read on stdin
//                        (none: removes the key, as a fresh prefix has none)
//   rule-registry seed-earlier   the same, each rule with the values an
//                        earlier version stored (not the last five below)
//   rule-registry dump   writes the stored rules on stdout, in key order
//   rule-registry key    writes "present" or "absent": whether the key is there
//
// Rules are rule lines of the case format (support/CaseFolder.h), UTF-8, one
// a line. The key's layout: one subkey per rule, named by a 10-digit
// zero-padded sequence number in creation order, holding exactly the values
// below (the last five all or none: a rule stored by an earlier version, and
// not changed since, lacks them), and at most the subkey ~adding, where an Add killed while it wrote
// left its rule unfinished (never a rule). dump refuses any other shape, so
// the runner also checks how the DLL stores a rule, not only what.
#include "support/CaseFolder.h"

#include <WindowsOwners.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Relative to HKEY_LOCAL_MACHINE. Seed deletes this whole tree, so nothing else may be kept under
// it.
constexpr const wchar_t* RulesKey = L"Software\\Vek\\FirewallStandIn\\Rules";
// SequenceName repeats this width in its format string, and Dump's error text names it too, so
// they have to change together.
constexpr std::size_t SequenceDigits = 10;

// Registry functions return their error code instead of setting GetLastError, so the status itself
// is passed in.
void Check(LSTATUS status, const std::string& what)
{
    if (status != ERROR_SUCCESS) throw std::runtime_error(what + " failed: error " + std::to_string(status));
}

// Converts in two calls: the first only measures, the second fills a string of that length. The
// size is passed explicitly, so no terminating NUL is counted. Empty text returns early because
// the API treats a length of 0 as an error, and invalid UTF-8 throws instead of turning into
// replacement characters.
std::wstring Wide(const std::string& utf8)
{
    if (utf8.empty()) return {};
    const int size = static_cast<int>(utf8.size());
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
    if (length <= 0) throw std::runtime_error("not UTF-8: " + utf8);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, wide.data(), length);
    return wide;
}

// The reverse of Wide, with the same two calls and the same early return. An unpaired surrogate in
// a stored text makes the measuring call fail, so it throws.
std::string Utf8(const std::wstring& wide)
{
    if (wide.empty()) return {};
    const int size = static_cast<int>(wide.size());
    const int length =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), size, nullptr, 0, nullptr, nullptr);
    if (length <= 0) throw std::runtime_error("a stored text is not valid UTF-16");
    std::string utf8(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), size, utf8.data(), length, nullptr, nullptr);
    return utf8;
}

// Cuts each unit down to one char, so only ASCII comes through unchanged; rule texts go through
// Utf8 instead.
std::string Narrow(const std::wstring& ascii) { return std::string(ascii.begin(), ascii.end()); }

std::string ReadAll(HANDLE handle)
{
    // When the writer closes a pipe, ReadFile reports the end as a failure, not as a successful
    // read of 0 bytes, so either one ends the loop.
    std::string bytes;
    char buffer[1 << 14];
    DWORD got = 0;
    while (ReadFile(handle, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
    return bytes;
}

void WriteAll(HANDLE handle, std::string_view bytes)
{
    while (!bytes.empty()) {
        DWORD wrote = 0;
        // A write may take only part of the bytes, so the loop goes on with the rest. A successful
        // write of 0 bytes counts as a failure, since repeating it might never end.
        if (!WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &wrote, nullptr) || wrote == 0)
            throw std::runtime_error("cannot write standard output");
        bytes.remove_prefix(wrote);
    }
}

// The text values, then the number values, of a stored rule.
struct TextValue {
    const wchar_t* name;
    // A pointer to a member lets Seed and ReadRule share one table: a row added there is both
    // written and required on reading.
    std::string CaseRule::*field;
};
struct NumberValue {
    const wchar_t* name;
    int CaseRule::*field;
};
constexpr TextValue TextValues[] = {
    {L"Name", &CaseRule::name},
    {L"Description", &CaseRule::description},
    {L"Grouping", &CaseRule::grouping},
    {L"LocalPorts", &CaseRule::localPorts},
    {L"RemoteAddresses", &CaseRule::remoteAddresses},
    {L"InterfaceTypes", &CaseRule::interfaceTypes},
};
constexpr NumberValue NumberValues[] = {
    {L"Action", &CaseRule::action},
    {L"Direction", &CaseRule::direction},
    {L"Enabled", &CaseRule::enabled},
    {L"Protocol", &CaseRule::protocol},
};
constexpr const wchar_t* ProfilesValue = L"Profiles";
// The values an earlier version did not store.
constexpr TextValue AddedTextValues[] = {
    {L"RemotePorts", &CaseRule::remotePorts},
    {L"LocalAddresses", &CaseRule::localAddresses},
    {L"ApplicationName", &CaseRule::applicationName},
    {L"ServiceName", &CaseRule::serviceName},
};
constexpr NumberValue AddedNumberValues[] = {{L"EdgeTraversal", &CaseRule::edgeTraversal}};

void SetText(HKEY key, const wchar_t* name, const std::string& utf8)
{
    const std::wstring text = Wide(utf8);
    // The registry counts bytes, including the terminating NUL: "80" takes (2 + 1) * 2 = 6.
    const auto bytes = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
    Check(RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), bytes),
          "setting " + Narrow(name));
}

void SetNumber(HKEY key, const wchar_t* name, std::int64_t value)
{
    // The firewall's numbers are LONG; the registry keeps their 32 bits.
    if (value < INT32_MIN || value > UINT32_MAX)
        throw std::runtime_error(Narrow(name) + " does not fit in 32 bits: " + std::to_string(value));
    // Negative numbers keep their bit pattern: -1 is stored as 0xFFFFFFFF. So is 4294967295, and
    // ReadRule gives both back as -1.
    const auto dword = static_cast<DWORD>(value);
    Check(RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dword), sizeof dword),
          "setting " + Narrow(name));
}

std::wstring SequenceName(std::size_t number)
{
    // One place more than the digits, for the terminating NUL. Number 1 becomes 0000000001.
    wchar_t name[SequenceDigits + 1];
    swprintf(name, SequenceDigits + 1, L"%010zu", number);
    return name;
}

int Seed(bool earlier)
{
    std::vector<CaseRule> rules;
    const std::string bytes = ReadAll(GetStdHandle(STD_INPUT_HANDLE));
    for (std::size_t start = 0; start < bytes.size();) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        std::string_view line(bytes.data() + start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line.empty()) rules.push_back(ParseRuleLine(line, true));
        start = end + 1;
    }

    const LSTATUS deleted = RegDeleteTreeW(HKEY_LOCAL_MACHINE, RulesKey);
    if (deleted != ERROR_FILE_NOT_FOUND) Check(deleted, "clearing the rules key");
    // Named, the key goes with its subkeys.
    if (rules.empty()) return 0;
    RegistryKey rulesKey;
    Check(RegCreateKeyExW(HKEY_LOCAL_MACHINE, RulesKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, rulesKey.put(),
                          nullptr),
          "creating the rules key");
    for (std::size_t i = 0; i < rules.size(); ++i) {
        RegistryKey ruleKey;
        Check(RegCreateKeyExW(rulesKey.get(), SequenceName(i + 1).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              ruleKey.put(), nullptr),
              "creating a rule's key");
        for (const TextValue& value : TextValues) SetText(ruleKey.get(), value.name, rules[i].*value.field);
        for (const NumberValue& value : NumberValues) SetNumber(ruleKey.get(), value.name, rules[i].*value.field);
        SetNumber(ruleKey.get(), ProfilesValue, rules[i].profiles);
        if (earlier) continue;
        for (const TextValue& value : AddedTextValues) SetText(ruleKey.get(), value.name, rules[i].*value.field);
        for (const NumberValue& value : AddedNumberValues) SetNumber(ruleKey.get(), value.name, rules[i].*value.field);
    }
    return 0;
}

// The value of that name in either list; null when neither has it.
template <class Value, std::size_t N, std::size_t M>
const Value* Named(const Value (&values)[N], const Value (&added)[M], const std::wstring& name)
{
    for (const Value& value : values)
        if (name == value.name) return &value;
    for (const Value& value : added)
        if (name == value.name) return &value;
    return nullptr;
}

// Reads one rule's key, requiring exactly the values of the layout.
CaseRule ReadRule(HKEY parent, const std::wstring& subkey)
{
    const std::string where = "rule key " + Narrow(subkey) + ": ";
    RegistryKey key;
    Check(RegOpenKeyExW(parent, subkey.c_str(), 0, KEY_READ, key.put()), where + "opening");
    DWORD subkeys = 0;
    Check(RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr, nullptr),
          where + "querying");
    if (subkeys != 0) throw std::runtime_error(where + "has subkeys");

    std::set<std::wstring> expected, added;
    for (const TextValue& value : TextValues) expected.insert(value.name);
    for (const NumberValue& value : NumberValues) expected.insert(value.name);
    expected.insert(ProfilesValue);
    for (const TextValue& value : AddedTextValues) added.insert(value.name);
    for (const NumberValue& value : AddedNumberValues) added.insert(value.name);

    CaseRule rule;
    std::set<std::wstring> seen;
    for (DWORD index = 0;; ++index) {
        wchar_t name[256];
        DWORD nameLength = 256, type = 0, size = 0;
        LSTATUS status = RegEnumValueW(key.get(), index, name, &nameLength, nullptr, &type, nullptr, &size);
        if (status == ERROR_NO_MORE_ITEMS) break;
        Check(status, where + "listing values");
        const std::wstring valueName(name, nameLength);
        if (!expected.count(valueName) && !added.count(valueName))
            throw std::runtime_error(where + "unexpected value " + Narrow(valueName));
        std::vector<BYTE> data(size);
        Check(RegQueryValueExW(key.get(), valueName.c_str(), nullptr, &type, data.data(), &size),
              where + "reading " + Narrow(valueName));
        data.resize(size);
        const TextValue* text = Named(TextValues, AddedTextValues, valueName);
        if (text != nullptr) {
            if (type != REG_SZ || size % sizeof(wchar_t) != 0)
                throw std::runtime_error(where + Narrow(valueName) + " is not a REG_SZ");
            std::wstring value(reinterpret_cast<const wchar_t*>(data.data()), size / sizeof(wchar_t));
            if (!value.empty() && value.back() == L'\0') value.pop_back();
            rule.*(text->field) = Utf8(value);
        } else {
            if (type != REG_DWORD || size != sizeof(DWORD))
                throw std::runtime_error(where + Narrow(valueName) + " is not a REG_DWORD");
            DWORD dword = 0;
            std::copy(data.begin(), data.end(), reinterpret_cast<BYTE*>(&dword));
            const auto number = static_cast<LONG>(dword);
            const NumberValue* field = Named(NumberValues, AddedNumberValues, valueName);
            if (field != nullptr) rule.*(field->field) = number;
            else rule.profiles = number;
        }
        seen.insert(valueName);
    }
    for (const std::wstring& name : expected)
        if (!seen.count(name)) throw std::runtime_error(where + "has no value " + Narrow(name));
    const auto addedSeen = std::count_if(added.begin(), added.end(), [&](const std::wstring& name) { return seen.count(name) != 0; });
    if (addedSeen != 0 && static_cast<std::size_t>(addedSeen) != added.size())
        throw std::runtime_error(where + "has some of the values an earlier version did not store, not all");
    return rule;
}

int Key()
{
    RegistryKey rulesKey;
    const LSTATUS opened = RegOpenKeyExW(HKEY_LOCAL_MACHINE, RulesKey, 0, KEY_READ, rulesKey.put());
    if (opened != ERROR_FILE_NOT_FOUND) Check(opened, "opening the rules key");
    WriteAll(GetStdHandle(STD_OUTPUT_HANDLE), opened == ERROR_SUCCESS ? "present\n" : "absent\n");
    return 0;
}

int Dump()
{
    RegistryKey rulesKey;
    const LSTATUS opened = RegOpenKeyExW(HKEY_LOCAL_MACHINE, RulesKey, 0, KEY_READ, rulesKey.put());
    // No key means no rules: the output is empty and the status 0.
    if (opened == ERROR_FILE_NOT_FOUND) return 0;
    Check(opened, "opening the rules key");

    std::vector<std::wstring> subkeys;
    for (DWORD index = 0;; ++index) {
        wchar_t name[256];
        DWORD length = 256;
        const LSTATUS status = RegEnumKeyExW(rulesKey.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS) break;
        Check(status, "listing the rules key");
        const std::wstring subkey(name, length);
        // Must come before the name check, which would refuse this key.
        if (subkey == L"~adding") continue;  // a rule an Add was building when it was killed: not a rule
        if (subkey.size() != SequenceDigits || subkey.find_first_not_of(L"0123456789") != std::wstring::npos)
            throw std::runtime_error("a rule key is not named by a 10-digit sequence number: " + Utf8(subkey));
        subkeys.push_back(subkey);
    }
    // Equal widths: text order is number order.
    std::sort(subkeys.begin(), subkeys.end());
    std::vector<CaseRule> rules;
    for (const std::wstring& subkey : subkeys) rules.push_back(ReadRule(rulesKey.get(), subkey));
    // Written only after every rule has been read, so a dump that refuses a key puts no partial
    // list on standard output.
    WriteAll(GetStdHandle(STD_OUTPUT_HANDLE), FormatRules(rules));
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string command = argc == 2 ? argv[1] : "";
    try {
        if (command == "seed") return Seed(false);
        if (command == "seed-earlier") return Seed(true);
        if (command == "dump") return Dump();
        if (command == "key") return Key();
        fputs("usage: rule-registry seed|seed-earlier|dump|key\n", stderr);
        return 2;
    } catch (const std::exception& problem) {
        fprintf(stderr, "rule-registry: %s\n", problem.what());
        return 1;
    }
}
