#include "firewall/SyncToolRules.h"

#include <cstdint>
#include <iostream>
#include <string>
#include <unordered_map>
#include <vector>

#include "firewall/AddFirewallRule.h"
#include "firewall/ComOwners.h"
#include "firewall/FirewallException.h"
#include "firewall/Preflight.h"
#include "firewall/RemoteAddresses.h"
#include "firewall/RuleState.h"
#include "firewall/RuleTexts.h"
#include "console/ShownText.h"
#include "firewall/RuleWalk.h"
#include "platform/AnsiText.h"
#include "platform/Interruption.h"

namespace {

// A rule the file asks for.
struct WantedRule {
    std::wstring name;
    LONG direction;
    std::size_t group;  // its remote addresses: the group's text
};

// A rule with the prefix, met in the walk.
struct ExistingRule {
    ComPtr<INetFwRule> rule;
    Bstr name;
};

// A group's remote addresses, as typed (joined from the file) and as the
// firewall gives them back.
struct GroupText {
    Bstr typed;
    std::wstring formed;
};

class Sync {
public:
    Sync(INetFwRules* rules, const FirewallChanges& changes) : rules_(rules), changes_(changes) {}

    // Brings the rules of wanted's name (existing) to wanted, which the
    // firewall gives back as wantedState.
    void Rule(const NewRule& wanted, const RuleState& wantedState, const std::vector<ExistingRule*>& existing)
    {
        if (existing.size() == 1) {
            ExistingRule& rule = *existing.front();
            RuleState state = ReadRuleState(rule.rule.get());
            if (state == wantedState) return;
            state.remoteAddresses = wantedState.remoteAddresses;
            if (state == wantedState) {
                if (changes_.SetRemoteAddresses(rule.rule.get(), wanted.remoteAddresses, wanted) == Made)
                    Updated(wanted.name);
                return;
            }
            const ComPtr<INetFwRule> made = MakeFirewallRule(wanted);
            const FirewallChanges::Outcome outcome = changes_.Replace(rules_, rule.name.get(), made.get(), wanted);
            if (outcome == Made) Updated(wanted.name);
            if (outcome == FirewallChanges::Outcome::Refused) RemoveRefused(TextOf(rule.name.get()));
            return;
        }
        // None, or more than one: Remove takes the first rule of a name, so
        // one of two cannot be kept by name. All go, and the name is added.
        bool removedAll = true;
        for (ExistingRule* rule : existing) removedAll = Remove(*rule) && removedAll;
        if (!removedAll) return;
        const ComPtr<INetFwRule> made = MakeFirewallRule(wanted);
        if (changes_.Add(rules_, made.get(), wanted) == Made) {
            std::wcout << L"已添加规则: " << ShownText(wanted.name) << std::endl;
            ++added_;
        }
    }

    // False when the firewall refused it.
    bool Remove(ExistingRule& rule)
    {
        const FirewallChanges::Outcome outcome = changes_.Remove(rules_, rule.name.get(), rule.rule.get());
        if (outcome == FirewallChanges::Outcome::Refused) {
            RemoveRefused(TextOf(rule.name.get()));
            return false;
        }
        if (outcome == Made) {
            std::wcout << L"已删除规则: " << ShownText(TextOf(rule.name.get())) << std::endl;
            ++removed_;
        }
        return true;
    }

    // Elements of the walk whose names could not be read: rules of the
    // tool, maybe, that the sync cannot bring to what is wanted.
    std::int64_t unreadable = 0;

    CommandStatus Finish() const
    {
        if (changes_.Previewing()) {
            FirewallChanges::WritePreviewEnd();
        } else if (refused_ != 0 || unreadable != 0) {
            std::cout << "同步失败：新增 " << added_ << " 条，更新 " << updated_ << " 条，删除 " << removed_ << " 条规则";
            if (refused_ != 0) std::cout << "，未能删除 " << refused_ << " 条规则";
            if (unreadable != 0) std::cout << "，未能读取 " << unreadable << " 条规则的名称";
            std::cout << "。" << std::endl;
        } else if (added_ + updated_ + removed_ == 0) {
            std::cout << "同步完成：无变化。" << std::endl;
        } else {
            std::cout << "同步完成：新增 " << added_ << " 条，更新 " << updated_ << " 条，删除 " << removed_
                      << " 条规则。" << std::endl;
        }
        return refused_ != 0 || unreadable != 0 ? CommandStatus::ProblemReported : CommandStatus::Done;
    }

private:
    static constexpr FirewallChanges::Outcome Made = FirewallChanges::Outcome::Made;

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
    const FirewallChanges& changes_;
    std::int64_t added_ = 0, updated_ = 0, removed_ = 0, refused_ = 0;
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
    if (!PreflightBatch(addresses, file, settings, ports, &forms)) return CommandStatus::ProblemReported;
    // A request to stop ends the preflight early, with forms for part of the
    // groups only: nothing is changed.
    if (InterruptionRequested()) return CommandStatus::Interrupted;
    const std::wstring& formedPorts = forms.ports;

    // What add would make: the groups' texts and the rules' names, in order
    // (after the preflight, which has found every text short enough).
    const std::vector<LONG> directions = DirectionCodes(settings.directions);
    std::vector<GroupText> groups;
    std::vector<WantedRule> wanted;
    std::int32_t counter = 0;
    for (AddressList::const_iterator next = NextAddress(addresses, addresses.begin()); next != addresses.end();) {
        groups.push_back({RemoteAddresses(addresses, next, settings.addressesPerRule),
                          std::move(forms.groups.at(groups.size()))});
        for (LONG direction : directions)
            wanted.push_back({ToolRuleName(++counter), direction, groups.size() - 1});
    }

    // The rules there are, by name.
    std::vector<ExistingRule> existing;
    Sync sync(rules.get(), changes);
    sync.unreadable = ToolRuleWalk(rules.get()).Visit([&](ComPtr<INetFwRule>& rule, Bstr& name) {
        existing.push_back({std::move(rule), std::move(name)});
    });
    // A walk ended by a request to stop has not seen every rule: nothing is
    // changed on a partial view.
    if (InterruptionRequested()) return CommandStatus::Interrupted;
    std::unordered_map<std::wstring_view, std::vector<ExistingRule*>> byName;
    for (ExistingRule& rule : existing) byName[TextOf(rule.name.get())].push_back(&rule);

    NewRule rule;
    rule.action = settings.action;
    rule.protocol = settings.protocol;
    rule.localPorts = ports;
    RuleState wantedState;
    wantedState.action = settings.action;
    wantedState.protocol = settings.protocol;
    wantedState.localPorts = formedPorts;
    wantedState.grouping = RuleGroup;
    wantedState.description = RuleDescription;
    wantedState.enabled = true;
    const std::vector<ExistingRule*> none;
    for (const WantedRule& want : wanted) {
        if (InterruptionRequested()) return CommandStatus::Interrupted;  // after the change in progress
        rule.name = want.name;
        rule.direction = want.direction;
        rule.remoteAddresses = groups[want.group].typed.get();
        wantedState.direction = want.direction;
        wantedState.remoteAddresses = groups[want.group].formed;
        const auto found = byName.find(want.name);
        sync.Rule(rule, wantedState, found == byName.end() ? none : found->second);
        if (found != byName.end()) byName.erase(found);
    }
    // What is left has a name that is not wanted, in the firewall's order.
    for (ExistingRule& other : existing) {
        if (InterruptionRequested()) return CommandStatus::Interrupted;
        if (byName.count(TextOf(other.name.get())) != 0) sync.Remove(other);
    }
    return sync.Finish();
}
