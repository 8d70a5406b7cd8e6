#pragma once
// The fixed texts of every rule the tool makes.
//
// They are wide literals, compiled from the UTF-8 source, so that the firewall
// receives them exactly whatever the system's ANSI code page: only user text
// (the address file, the port answer) is decoded with that code page.

#include <cstdint>
#include <string>
#include <string_view>

// Every rule the tool makes is named RulePrefixWide followed by its number;
// the delete command finds them by this prefix alone.
inline constexpr std::wstring_view RulePrefixWide = L"Vek.Firewall.Rules";
// The same prefix as narrow text, for the tool's own lines.
inline constexpr std::string_view RulePrefix = "Vek.Firewall.Rules";

// Several lists side by side: the rules of set NAME (--set NAME) are named
// Vek.Firewall.Rules.NAME.<n>; without a set, Vek.Firewall.Rules<n>. A set's
// name is 1 to MostSetName ASCII letters, digits, '-' or '_'.
inline constexpr std::size_t MostSetName = 32;

inline bool IsSetName(std::wstring_view set)
{
    if (set.empty() || set.size() > MostSetName) return false;
    for (const wchar_t c : set)
        if (!((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'-' ||
              c == L'_'))
            return false;
    return true;
}

// What comes before the number in the names of set's rules.
inline std::wstring SetPrefix(std::wstring_view set)
{
    std::wstring prefix(RulePrefixWide);
    if (!set.empty()) prefix.append(L".").append(set).append(L".");
    return prefix;
}

// True when name belongs to set: every rule with the prefix for no set, the
// rules whose names begin with Vek.Firewall.Rules.NAME. for set NAME.
inline bool InSet(std::wstring_view name, std::wstring_view set)
{
    const std::wstring prefix = SetPrefix(set);
    return name.substr(0, prefix.size()) == prefix;
}

// The name of the tool's rule of that number (in set, when given).
inline std::wstring ToolRuleName(std::int64_t number, std::wstring_view set = {})
{
    return SetPrefix(set) + std::to_wstring(number);
}

// n when name is exactly the tool's name of rule n (of set, when given), as
// ToolRuleName writes it (1 to 2147483647, no sign, no leading zero); 0 for
// any other name.
inline std::int64_t ToolRuleNumber(std::wstring_view name, std::wstring_view set = {})
{
    const std::wstring prefix = SetPrefix(set);
    if (name.substr(0, prefix.size()) != prefix) return 0;
    const std::wstring_view digits = name.substr(prefix.size());
    if (digits.empty() || digits.size() > 10 || digits.front() == L'0') return 0;
    std::int64_t number = 0;
    for (const wchar_t c : digits) {
        if (c < L'0' || c > L'9') return 0;
        number = number * 10 + (c - L'0');
    }
    return number <= 2147483647 ? number : 0;
}

inline constexpr std::wstring_view RuleGroup = L"Vek防火墙规则";
inline constexpr std::wstring_view RuleDescription = L"此规则由 Vek 防火墙规则批量添加工具创建。";
