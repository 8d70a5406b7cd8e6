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

// The name of the tool's rule of that number.
inline std::wstring ToolRuleName(std::int32_t number) { return std::wstring(RulePrefixWide) + std::to_wstring(number); }

inline constexpr std::wstring_view RuleGroup = L"Vek防火墙规则";
inline constexpr std::wstring_view RuleDescription = L"此规则由 Vek 防火墙规则批量添加工具创建。";
