#include "firewall/ProbeRule.h"

#include "firewall/AddFirewallRule.h"
#include "firewall/ComCalls.h"
#include "firewall/FirewallException.h"
#include "firewall/RemoteAddresses.h"

namespace {

// How many addresses the batch's first group holds: its largest, as groups
// are taken in file order and only the last can be short. 0 when no group
// of the batch holds more than ProbedAbove, without walking the file.
std::uint64_t LargestGroupAboveLimit(const ProbedBatch& batch)
{
    if (batch.settings.addressesPerRule <= ProbedAbove) return 0;
    std::uint64_t count = 0;
    for (AddressList::const_iterator next = NextAddress(batch.addresses, batch.addresses.begin());
         next != batch.addresses.end() && count < batch.settings.addressesPerRule;
         next = NextAddress(batch.addresses, ++next))
        ++count;
    return count > ProbedAbove ? count : 0;
}

void RemoveLeftoverProbe(INetFwRules* rules)
{
    const Bstr name = MakeBstr(ProbeRuleName);
    const HRESULT removed = rules->Remove(name.get());
    if (removed != E_ACCESSDENIED) ThrowIfFailed(removed, "Remove");
}

void Probe(INetFwRules* rules, const ProbedBatch& batch, std::uint64_t count, Reporter& report)
{
    AddressList::const_iterator first = NextAddress(batch.addresses, batch.addresses.begin());
    const Bstr addresses = RemoteAddresses(batch.addresses, first, batch.settings.addressesPerRule);
    NewRule probe;
    probe.name = ProbeRuleName;
    probe.direction = DirectionCodes(batch.settings.directions).front();
    probe.action = batch.settings.action;
    probe.protocol = batch.settings.protocol;
    probe.localPorts = batch.ports;
    probe.remoteAddresses = addresses.get();
    const ComPtr<INetFwRule> rule = MakeFirewallRule(batch.ruleClass, probe);
    // Disabled, it lets nothing through for the moment it exists.
    ThrowIfFailed(rule->put_Enabled(VARIANT_FALSE), "put_Enabled");
    const HRESULT added = rules->Add(rule.get());
    if (added == E_INVALIDARG) {
        report.GroupRefused(count);
        ReportAndThrow("Add", added);
    }
    ThrowIfFailed(added, "Add");
    const Bstr name = MakeBstr(ProbeRuleName);
    ThrowIfFailed(rules->Remove(name.get()), "Remove");
}

}  // namespace

std::function<void(bool preview)> FirstChangeStep(INetFwRules* rules, const ProbedBatch* batch, Reporter& report)
{
    return [rules, batch, &report](bool preview) {
        const std::uint64_t count = batch == nullptr ? 0 : LargestGroupAboveLimit(*batch);
        if (preview) {
            if (count != 0) report.ProbeNotTried(count);
            return;
        }
        RemoveLeftoverProbe(rules);
        if (count != 0) Probe(rules, *batch, count, report);
    };
}
