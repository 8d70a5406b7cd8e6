#pragma once
// The fixed texts of every rule the tool makes.

#include <string_view>

// Every rule the tool makes is named RulePrefix followed by its number; the
// delete command finds them by this prefix alone. The narrow form builds the
// names, the wide form matches the names the firewall reports.
inline constexpr char RulePrefix[] = "Vek.Firewall.Rules";
inline constexpr std::wstring_view RulePrefixWide = L"Vek.Firewall.Rules";

inline constexpr char RuleGroup[] = "Vek防火墙规则";
inline constexpr char RuleDescription[] = "此规则由 Vek 防火墙规则批量添加工具创建。";
