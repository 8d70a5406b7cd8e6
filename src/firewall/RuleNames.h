#pragma once
// The fixed names of the tool: its address file and what marks its rules.

inline constexpr char IpFileName[] = "ip.txt";

// Every rule the tool makes is named RulePrefix followed by its number; the
// delete command finds them by this prefix alone.
inline constexpr char RulePrefix[] = "Vek.Firewall.Rules";
inline constexpr wchar_t RulePrefixWide[] = L"Vek.Firewall.Rules";
inline constexpr int RulePrefixLength = 18;

inline constexpr char RuleGroup[] = "Vek防火墙规则";
inline constexpr char RuleDescription[] = "此规则由 Vek 防火墙规则批量添加工具创建。";
