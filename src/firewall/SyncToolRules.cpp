#include "firewall/SyncToolRules.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "firewall/AddFirewallRule.h"
#include "firewall/ComCalls.h"
#include "firewall/FirewallException.h"
#include "firewall/Preflight.h"
#include "firewall/ProbeRule.h"
#include "firewall/RemoteAddresses.h"
#include "firewall/RuleDifferences.h"
#include "firewall/RuleTexts.h"
#include "firewall/RuleWalk.h"
#include "platform/Interruption.h"

namespace {

// A group's remote addresses, as typed (joined from the file) and as the
// firewall gives them back.
struct GroupText {
    Bstr typed;
    std::wstring formed;
};

// Not a wanted rule's index.
constexpr std::size_t NotWanted = std::numeric_limits<std::size_t>::max();

// The index of the wanted rule that name names (Vek.Firewall.Rules<k + 1>,
// written as the tool writes numbers), or NotWanted.
std::size_t WantedIndex(std::wstring_view name, std::size_t wanted)
{
    const std::wstring_view digits = name.substr(RulePrefixWide.size());
    if (digits.empty() || digits.size() > 10 || digits.front() == L'0') return NotWanted;
    std::uint64_t number = 0;
    for (wchar_t c : digits) {
        if (c < L'0' || c > L'9') return NotWanted;
        number = number * 10 + static_cast<std::uint64_t>(c - L'0');
    }
    return number <= wanted ? static_cast<std::size_t>(number - 1) : NotWanted;
}

// What the file asks for, rule by rule: rule k (from 0) is named
// Vek.Firewall.Rules<k + 1> and holds group k / directions' addresses in
// direction k % directions, as the add command numbers them.
class WantedRules {
public:
    WantedRules(const RuleSettings& settings, std::vector<LONG> directions, std::wstring ports,
                std::wstring formedPorts, std::vector<GroupText> groups)
        : directions_(std::move(directions)), ports_(std::move(ports)), groups_(std::move(groups))
    {
        rule_.action = settings.action;
        rule_.protocol = settings.protocol;
        rule_.localPorts = ports_;
        state_.action = settings.action;
        state_.protocol = settings.protocol;
        state_.localPorts = std::move(formedPorts);
    }

    std::size_t size() const { return groups_.size() * directions_.size(); }

    // Rule k's properties, and what the firewall gives back for them; valid
    // until the next call.
    const NewRule& Rule(std::size_t k)
    {
        Select(k);
        return rule_;
    }
    const RuleProperties& State(std::size_t k)
    {
        Select(k);
        return state_;
    }

private:
    void Select(std::size_t k)
    {
        if (k == selected_) return;
        selected_ = k;
        const GroupText& group = groups_[k / directions_.size()];
        name_ = ToolRuleName(static_cast<std::int32_t>(k + 1));
        rule_.name = name_;
        rule_.direction = state_.direction = directions_[k % directions_.size()];
        rule_.remoteAddresses = group.typed.get();
        rule_.formedAddresses = group.formed;
        state_.remoteAddresses = group.formed;
    }

    std::vector<LONG> directions_;
    std::wstring ports_;
    std::vector<GroupText> groups_;
    std::size_t selected_ = NotWanted;
    std::wstring name_;
    NewRule rule_;
    RuleProperties state_;
};

// What the walks know of one wanted rule's name: first how many rules held
// it at the count, then what the second walk did with them.
enum class NameState : std::uint8_t {
    Missing,      // no rule held it at the count
    HeldOnce,     // one rule held it
    HeldTwice,    // two or more did: neither can be kept by name
    Kept,         // the one rule of the name, met again and brought to what is wanted
    Gone,         // all its rules are removed: the name is added again
    RemoveFailed  // a removal of one of its rules was refused: the name is not added again
};

class Sync {
public:
    Sync(INetFwRules* rules, IClassFactory* ruleClass, Reporter& report, const FirewallChanges& changes,
         WantedRules& wanted)
        : rules_(rules), ruleClass_(ruleClass), report_(report), changes_(changes), wanted_(wanted),
          state_(wanted.size(), NameState::Missing)
    {
    }

    // The first walk: how many rules hold each wanted name (none, one, or
    // two and more). Remove takes the first rule of a name, so of two rules of one
    // name neither can be kept by name: the second walk removes both, and the
    // name is added again. Returns how many elements could not be read
    // (reported); with any, the rules are not known and nothing may change.
    std::int64_t Count()
    {
        return ToolRuleWalk(rules_, report_).Visit([&](ComPtr<INetFwRule>&, Bstr& name) {
            const std::size_t k = WantedIndex(TextOf(name.get()), state_.size());
            if (k == NotWanted) return;
            state_[k] = state_[k] == NameState::Missing ? NameState::HeldOnce : NameState::HeldTwice;
        });
    }

    // The second walk: each rule with the prefix brought to what is wanted,
    // or removed; then the wanted rules that none holds now are added.
    // Both walks end early on a request to stop; so do the adds, after the
    // one in progress.
    void Change()
    {
        unreadable_ = ToolRuleWalk(rules_, report_).Visit([&](ComPtr<INetFwRule>& rule, Bstr& name) {
            const std::size_t k = WantedIndex(TextOf(name.get()), state_.size());
            if (k == NotWanted) {
                Remove(rule.get(), name.get());
            } else if (state_[k] == NameState::HeldOnce) {
                state_[k] = NameState::Kept;
                Bring(rule.get(), k);
            } else if (state_[k] == NameState::Kept) {
                // A second rule of a name held once at the count: another
                // program added it since. Removing by name takes the first,
                // the one kept, so both go and the name is added again.
                state_[k] = Remove(rule.get(), name.get()) && Remove(rule.get(), name.get()) ? NameState::Gone
                                                                                             : NameState::RemoveFailed;
            } else if (state_[k] != NameState::RemoveFailed) {
                state_[k] = Remove(rule.get(), name.get()) ? NameState::Gone : NameState::RemoveFailed;
            }
        });
        for (std::size_t k = 0; k < state_.size() && !InterruptionRequested(); ++k) {
            // Held at the count and not met since: the element that could
            // not be read now may be that rule, which is not added twice.
            if (state_[k] == NameState::HeldOnce && unreadable_ != 0) continue;
            if (state_[k] != NameState::Kept && state_[k] != NameState::RemoveFailed) Add(k);
        }
    }

    CommandStatus Finish() const
    {
        if (changes_.Previewing())
            report_.PreviewEnd();
        else
            report_.SyncEnd(added_, updated_, removed_, refused_, unreadable_);
        return refused_ != 0 || unreadable_ != 0 ? CommandStatus::ProblemReported : CommandStatus::Done;
    }

private:
    static constexpr FirewallChanges::Outcome Made = FirewallChanges::Outcome::Made;

    // Brings the one rule of wanted rule k's name to what is wanted: each
    // property that differs is set in place on the live rule.
    void Bring(INetFwRule* rule, std::size_t k)
    {
        const RuleProperties& wantedState = wanted_.State(k);
        const RuleProperties state = ReadRuleProperties(rule);
        const RulePropertySet differing = DifferingProperties(state, wantedState);
        if (differing.Empty()) return;
        const NewRule& wanted = wanted_.Rule(k);
        bool changed = false;
        try {
            if (changes_.SetInPlace(rule, state, wantedState, wanted, differing, changed) == Made) Updated(wanted.name);
        } catch (...) {
            // A setter failed after others were made: the rule has changed,
            // and the lines name every rule the run changed. The failure goes
            // on to the driver as it came.
            if (changed) Updated(wanted.name);
            throw;
        }
    }

    void Add(std::size_t k)
    {
        const NewRule& wanted = wanted_.Rule(k);
        const ComPtr<INetFwRule> made = MakeFirewallRule(ruleClass_, wanted);
        if (changes_.Add(rules_, made.get(), wanted) != Made) return;
        report_.SyncAdded(wanted.name);
        ++added_;
    }

    // False when the firewall refused it (reported with its code).
    bool Remove(INetFwRule* rule, BSTR name)
    {
        const FirewallChanges::Outcome outcome = changes_.Remove(rules_, name, rule);
        if (outcome == FirewallChanges::Outcome::Refused) {
            ++refused_;
            return false;
        }
        if (outcome == Made) {
            report_.Removed(TextOf(name));
            ++removed_;
        }
        return true;
    }

    void Updated(std::wstring_view name)
    {
        report_.SyncUpdated(name);
        ++updated_;
    }

    INetFwRules* rules_;
    IClassFactory* ruleClass_;
    Reporter& report_;
    const FirewallChanges& changes_;
    WantedRules& wanted_;
    std::vector<NameState> state_;  // for each wanted rule
    std::int64_t added_ = 0, updated_ = 0, removed_ = 0, refused_ = 0, unreadable_ = 0;
};

}  // namespace

CommandStatus SyncToolRules(INetFwPolicy2* policy, const AddressList& addresses, const std::filesystem::path& file,
                            const RuleSettings& settings, Reporter& report, const FirewallChanges& changes)
{
    ComPtr<INetFwRules> rules;
    ThrowIfFailed(policy->get_Rules(rules.put()), "get_Rules");

    // The firewall's own form of each wanted text, read back from the
    // preflight's scratch rule: the firewall gives addresses back in a form
    // of its own, so a text as typed would never equal it. A text it refuses
    // ends the command before any change.
    std::wstring ports;
    if (!PortText(settings, ports, report)) return CommandStatus::ProblemReported;
    FirewallForms forms;
    // One class object for the command: the scratch rule and every rule made.
    const ComPtr<IClassFactory> ruleClass = RuleClass();
    if (!PreflightBatch(ruleClass.get(), addresses, file, settings, ports, report, &forms))
        return CommandStatus::ProblemReported;
    // A request to stop ends the preflight early, with forms for part of the
    // groups only: nothing is changed.
    if (InterruptionRequested()) return CommandStatus::Interrupted;

    // What add would make (after the preflight, which has found every text
    // short enough): each group's text, as typed and as given back.
    std::vector<GroupText> groups;
    for (AddressList::const_iterator next = NextAddress(addresses, addresses.begin()); next != addresses.end();) {
        groups.push_back({RemoteAddresses(addresses, next, settings.addressesPerRule),
                          std::move(forms.groups.at(groups.size()))});
    }
    const ProbedBatch batch{ruleClass.get(), addresses, settings, ports};
    changes.BeforeFirstChange(FirstChangeStep(rules.get(), &batch, report));
    WantedRules wanted(settings, DirectionCodes(settings.directions), std::move(ports), std::move(forms.ports),
                       std::move(groups));

    Sync sync(rules.get(), ruleClass.get(), report, changes, wanted);
    const std::int64_t unreadable = sync.Count();
    // A walk ended by a request to stop has not seen every rule: nothing is
    // changed on a partial view. After the second, what was changed has been
    // said line by line.
    if (InterruptionRequested()) return CommandStatus::Interrupted;
    if (unreadable != 0) {
        report.SyncUnreadable(unreadable);
        return CommandStatus::ProblemReported;
    }
    sync.Change();
    if (InterruptionRequested()) return CommandStatus::Interrupted;
    return sync.Finish();
}
