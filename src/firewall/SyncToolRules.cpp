#include "firewall/SyncToolRules.h"

#include <cstdint>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

#include "console/ShownText.h"
#include "firewall/AddFirewallRule.h"
#include "firewall/ComOwners.h"
#include "firewall/FirewallException.h"
#include "firewall/Preflight.h"
#include "firewall/ProbeRule.h"
#include "firewall/RemoteAddresses.h"
#include "firewall/RuleState.h"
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
        state_.grouping = RuleGroup;
        state_.description = RuleDescription;
        state_.enabled = true;
    }

    std::size_t size() const { return groups_.size() * directions_.size(); }

    // Rule k's properties, and what the firewall gives back for them; valid
    // until the next call.
    const NewRule& Rule(std::size_t k)
    {
        Select(k);
        return rule_;
    }
    const RuleState& State(std::size_t k)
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
        state_.remoteAddresses = group.formed;
    }

    std::vector<LONG> directions_;
    std::wstring ports_;
    std::vector<GroupText> groups_;
    std::size_t selected_ = NotWanted;
    std::wstring name_;
    NewRule rule_;
    RuleState state_;
};

class Sync {
public:
    Sync(INetFwRules* rules, IClassFactory* ruleClass, const FirewallChanges& changes, WantedRules& wanted)
        : rules_(rules), ruleClass_(ruleClass), changes_(changes), wanted_(wanted), state_(wanted.size(), 0)
    {
    }

    // The first walk: how many rules hold each wanted name (0, 1, or 2 for
    // more). Remove takes the first rule of a name, so of two rules of one
    // name neither can be kept by name: the second walk removes both, and the
    // name is added again. Returns how many elements could not be read
    // (reported); with any, the rules are not known and nothing may change.
    std::int64_t Count()
    {
        return ToolRuleWalk(rules_).Visit([&](ComPtr<INetFwRule>&, Bstr& name) {
            const std::size_t k = WantedIndex(TextOf(name.get()), state_.size());
            if (k != NotWanted && state_[k] < 2) ++state_[k];
        });
    }

    // The second walk: each rule with the prefix brought to what is wanted,
    // or removed; then the wanted rules that none holds now are added.
    // Both walks end early on a request to stop; so do the adds, after the
    // one in progress.
    void Change()
    {
        unreadable_ = ToolRuleWalk(rules_).Visit([&](ComPtr<INetFwRule>& rule, Bstr& name) {
            const std::size_t k = WantedIndex(TextOf(name.get()), state_.size());
            if (k == NotWanted) {
                Remove(rule.get(), name.get());
            } else if (state_[k] == 1) {
                state_[k] = Kept;
                Bring(rule.get(), name.get(), k);
            } else if (state_[k] == Kept) {
                // A second rule of a name held once at the count: another
                // program added it since. Removing by name takes the first,
                // the one kept, so both go and the name is added again.
                state_[k] = Remove(rule.get(), name.get()) && Remove(rule.get(), name.get()) ? Gone : Refused;
            } else if (state_[k] != Refused) {
                state_[k] = Remove(rule.get(), name.get()) ? Gone : Refused;
            }
        });
        for (std::size_t k = 0; k < state_.size() && !InterruptionRequested(); ++k) {
            // Held at the count and not met since: the element that could
            // not be read now may be that rule, which is not added twice.
            if (state_[k] == 1 && unreadable_ != 0) continue;
            if (state_[k] == 0 || state_[k] == 1 || state_[k] == 2 || state_[k] == Gone) Add(k);
        }
    }

    CommandStatus Finish() const
    {
        if (changes_.Previewing()) {
            FirewallChanges::WritePreviewEnd();
        } else if (refused_ != 0 || unreadable_ != 0) {
            std::cout << "同步失败：新增 " << added_ << " 条，更新 " << updated_ << " 条，删除 " << removed_ << " 条规则";
            if (refused_ != 0) std::cout << "，未能删除 " << refused_ << " 条规则";
            if (unreadable_ != 0) std::cout << "，未能读取 " << unreadable_ << " 条规则的名称";
            std::cout << "。" << std::endl;
        } else if (added_ + updated_ + removed_ == 0) {
            std::cout << "同步完成：无变化。" << std::endl;
        } else {
            std::cout << "同步完成：新增 " << added_ << " 条，更新 " << updated_ << " 条，删除 " << removed_
                      << " 条规则。" << std::endl;
        }
        return refused_ != 0 || unreadable_ != 0 ? CommandStatus::ProblemReported : CommandStatus::Done;
    }

private:
    static constexpr FirewallChanges::Outcome Made = FirewallChanges::Outcome::Made;
    // state_ beyond the count: the name is held by one rule, as wanted; all
    // its rules are removed; a removal of one of them was refused (its name
    // is not added again).
    static constexpr std::uint8_t Kept = 3, Gone = 4, Refused = 5;

    // Brings the one rule of wanted rule k's name to what is wanted.
    void Bring(INetFwRule* rule, BSTR name, std::size_t k)
    {
        const RuleState& wantedState = wanted_.State(k);
        RuleState state = ReadRuleState(rule);
        if (state == wantedState) return;
        state.remoteAddresses = wantedState.remoteAddresses;
        const NewRule& wanted = wanted_.Rule(k);
        if (state == wantedState) {
            if (changes_.SetRemoteAddresses(rule, wanted.remoteAddresses, wanted) == Made) Updated(wanted.name);
            return;
        }
        const ComPtr<INetFwRule> made = MakeFirewallRule(ruleClass_, wanted);
        const FirewallChanges::Outcome outcome = changes_.Replace(rules_, name, made.get(), wanted);
        if (outcome == Made) Updated(wanted.name);
        if (outcome == FirewallChanges::Outcome::Refused) RemoveRefused(TextOf(name));
    }

    void Add(std::size_t k)
    {
        const NewRule& wanted = wanted_.Rule(k);
        const ComPtr<INetFwRule> made = MakeFirewallRule(ruleClass_, wanted);
        if (changes_.Add(rules_, made.get(), wanted) != Made) return;
        std::wcout << L"已添加规则: " << ShownText(wanted.name) << std::endl;
        ++added_;
    }

    // False when the firewall refused it.
    bool Remove(INetFwRule* rule, BSTR name)
    {
        const FirewallChanges::Outcome outcome = changes_.Remove(rules_, name, rule);
        if (outcome == FirewallChanges::Outcome::Refused) {
            RemoveRefused(TextOf(name));
            return false;
        }
        if (outcome == Made) {
            std::wcout << L"已删除规则: " << ShownText(TextOf(name)) << std::endl;
            ++removed_;
        }
        return true;
    }

    void Updated(std::wstring_view name)
    {
        std::wcout << L"已更新规则: " << ShownText(name) << std::endl;
        ++updated_;
    }

    void RemoveRefused(std::wstring_view name)
    {
        std::wcout << L"删除规则失败: " << ShownText(name) << std::endl;
        ++refused_;
    }

    INetFwRules* rules_;
    IClassFactory* ruleClass_;
    const FirewallChanges& changes_;
    WantedRules& wanted_;
    // For each wanted rule: how many rules held its name at the count (0, 1,
    // 2 for more), then Kept, Gone or Refused.
    std::vector<std::uint8_t> state_;
    std::int64_t added_ = 0, updated_ = 0, removed_ = 0, refused_ = 0, unreadable_ = 0;
};

}  // namespace

CommandStatus SyncToolRules(INetFwPolicy2* policy, const AddressList& addresses, const std::filesystem::path& file,
                            const RuleSettings& settings, const FirewallChanges& changes)
{
    ComPtr<INetFwRules> rules;
    ThrowIfFailed(policy->get_Rules(rules.put()), "get_Rules");

    // The firewall's own form of each wanted text, read back from the
    // preflight's scratch rule: the firewall gives addresses back in a form
    // of its own, so a text as typed would never equal it. A text it refuses
    // ends the command before any change.
    std::wstring ports;
    if (!PortText(settings, ports)) return CommandStatus::ProblemReported;
    FirewallForms forms;
    // One class object for the command: the scratch rule and every rule made.
    const ComPtr<IClassFactory> ruleClass = RuleClass();
    if (!PreflightBatch(ruleClass.get(), addresses, file, settings, ports, &forms))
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
    changes.BeforeFirstChange(FirstChangeStep(rules.get(), &batch));
    WantedRules wanted(settings, DirectionCodes(settings.directions), std::move(ports), std::move(forms.ports),
                       std::move(groups));

    Sync sync(rules.get(), ruleClass.get(), changes, wanted);
    const std::int64_t unreadable = sync.Count();
    // A walk ended by a request to stop has not seen every rule: nothing is
    // changed on a partial view. After the second, what was changed has been
    // said line by line.
    if (InterruptionRequested()) return CommandStatus::Interrupted;
    if (unreadable != 0) {
        std::cout << "同步失败：未能读取 " << unreadable << " 条规则的名称，未做任何更改。" << std::endl;
        return CommandStatus::ProblemReported;
    }
    sync.Change();
    if (InterruptionRequested()) return CommandStatus::Interrupted;
    return sync.Finish();
}
