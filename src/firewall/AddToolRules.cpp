#include "firewall/AddToolRules.h"

#include <string>
#include <string_view>
#include <vector>

#include "addresses/IpFile.h"
#include "firewall/AddFirewallRule.h"
#include "firewall/FirewallChanges.h"
#include "firewall/RemoteAddresses.h"
#include "firewall/RuleTexts.h"
#include "firewall/ComCalls.h"
#include "firewall/FirewallException.h"
#include "firewall/Preflight.h"
#include "firewall/ProbeRule.h"
#include "platform/AnsiText.h"
#include "platform/Interruption.h"

bool UsableAddresses(const AddressList& addresses, const std::filesystem::path& file, Reporter& report)
{
    // ReadIpFile has said why it could not read the file.
    if (addresses.status() != IpFileStatus::Read) {
        report.ProblemWrittenElsewhere();
        return false;
    }
    // The firewall takes the text as a counted string; what it makes of a NUL
    // inside is unknown, and a text cut there could be empty: any address.
    if (addresses.LineWithNul() != 0) {
        report.NulInFile(ShownFileName(file), addresses.LineWithNul());
        return false;
    }
    if (NextAddress(addresses, addresses.begin()) == addresses.end()) {
        report.NoAddresses(ShownFileName(file));
        return false;
    }
    return true;
}

std::vector<LONG> DirectionCodes(RuleDirections directions)
{
    // "Both" is two rules per group, inbound and outbound: the firewall has
    // no single direction code for both.
    std::vector<LONG> codes;
    if (directions != RuleDirections::Outbound) codes.push_back(NET_FW_RULE_DIR_IN);
    if (directions != RuleDirections::Inbound) codes.push_back(NET_FW_RULE_DIR_OUT);
    return codes;
}

bool PortText(const RuleSettings& settings, std::wstring& ports, Reporter& report)
{
    try {
        ports = DecodeAnsi(settings.portText);
        return true;
    } catch (const TextTooLong&) {
        report.PortsTooLong();
        return false;
    }
}

CommandStatus AddRules(INetFwPolicy2* policy, const AddressList& addresses, const std::filesystem::path& file,
                       const RuleSettings& settings, std::int32_t& ruleCounter, Reporter& report,
                       const FirewallChanges& changes)
{
    ComPtr<INetFwRules> rules;
    ThrowIfFailed(policy->get_Rules(rules.put()), "get_Rules");

    const std::vector<LONG> directions = DirectionCodes(settings.directions);
    std::wstring ports;
    if (!PortText(settings, ports, report)) return CommandStatus::ProblemReported;
    // Nothing is added when the firewall would refuse any rule of the batch:
    // a batch cut short would leave part of it in place, added again under
    // the same names by the next run.
    // One class object for the batch: the scratch rule and every rule added.
    const ComPtr<IClassFactory> ruleClass = RuleClass();
    if (!PreflightBatch(ruleClass.get(), addresses, file, settings, ports, report)) return CommandStatus::ProblemReported;
    if (InterruptionRequested()) return CommandStatus::Interrupted;  // nothing added yet
    // The first change is the first Add: the step before it is taken here,
    // so that a probe refused is said as the preflight says a refused group.
    const ProbedBatch batch{ruleClass.get(), addresses, settings, ports};
    FirstChangeStep(rules.get(), &batch, report)(changes.Previewing());

    NewRule rule;
    rule.action = settings.action;
    rule.protocol = settings.protocol;
    rule.localPorts = ports;

    const std::int32_t first = ruleCounter + 1;
    std::int64_t added = 0;
    try {
        for (AddressList::const_iterator next = NextAddress(addresses, addresses.begin()); next != addresses.end();) {
            const Bstr remoteAddresses = RemoteAddresses(addresses, next, settings.addressesPerRule);
            rule.remoteAddresses = remoteAddresses.get();
            for (LONG direction : directions) {
                // The call in progress has finished: stop before the next.
                if (InterruptionRequested()) {
                    report.AddedCount(first, added, settings.set);
                    return CommandStatus::Interrupted;
                }
                ++ruleCounter;
                const std::wstring name = ToolRuleName(ruleCounter, settings.set);
                rule.name = name;
                rule.direction = direction;
                AddFirewallRule(rules.get(), ruleClass.get(), rule, changes);
                if (!changes.Previewing()) ++added;
            }
        }
    } catch (...) {
        // The rules added so far stay: say which before the run ends or the
        // menu comes back (a preview added none).
        if (!changes.Previewing()) report.AddedCount(first, added, settings.set);
        throw;
    }
    if (changes.Previewing()) {
        report.PreviewEnd();
        return CommandStatus::Done;
    }
    report.AddedCount(first, added, settings.set);
    report.RuleAdded();
    return CommandStatus::Done;
}
