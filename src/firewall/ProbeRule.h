#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "addresses/IpFile.h"
#include "firewall/AddToolRules.h"
#include "firewall/Reporter.h"
#include "platform/Com.h"

// No limit on the addresses of one rule is documented. Windows 10 and Server
// 2016-2022 are reported to take 1,000, Windows 11 10,000, and some to refuse
// more at Add rather than at the setter, where the preflight's scratch rule
// cannot see it: a batch would stop part way. So before the first real change
// of a command whose largest group holds more than ProbedAbove addresses,
// that group is added once as a disabled rule of a name without the tool's
// prefix (no delete or sync ever counts it) and removed at once.
inline constexpr std::wstring_view ProbeRuleName = L"Vek.Firewall.Probe";
inline constexpr std::uint64_t ProbedAbove = 1000;

// The batch a command would add: its file, settings and port text.
struct ProbedBatch {
    IClassFactory* ruleClass;  // borrowed
    const AddressList& addresses;
    const RuleSettings& settings;
    std::wstring ports;
};

// The step a command that changes the firewall takes just before its first
// change (FirewallChanges::BeforeFirstChange), over rules (borrowed; it,
// batch and report must outlive the command). Its lines go to report. For real:
//   - a probe rule that an interrupted run left is removed (Remove by
//     ProbeRuleName; with no such rule that is success with no effect). A
//     removal refused for want of rights (E_ACCESSDENIED) is not said here:
//     the change that follows needs the same rights and says its refusal as
//     that command says it. Any other failure is reported and thrown;
//   - when batch is given and its largest group (its first) holds more than
//     ProbedAbove addresses, that group, in the batch's first direction, is
//     added as a disabled rule named ProbeRuleName and removed. A refusal
//     (E_INVALIDARG) is said as the preflight says a refused group
//     (GroupRefused), then as the failed Add, and thrown as
//     FirewallException before anything is changed. Any other failure of the calls is reported and
//     thrown as for every call.
// In a preview, for such a group, the line that the probe was not tried
// (ProbeNotTried), and nothing else.
std::function<void(bool preview)> FirstChangeStep(INetFwRules* rules, const ProbedBatch* batch, Reporter& report);
