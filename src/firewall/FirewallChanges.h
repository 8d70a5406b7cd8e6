#pragma once
#include <functional>
#include <string_view>

#include "firewall/AddFirewallRule.h"
#include "firewall/Reporter.h"
#include "firewall/RuleDifferences.h"
#include "platform/Com.h"

// The calls that change the firewall: Add, Remove, and a setter on a rule met
// in the walk (a live rule). A command makes each of them through this
// object, so that a preview (--what-if) runs the very same command with each
// of them answered by a line saying what it would do, and nothing else is
// different. A preview needs no rights: it only reads. Its lines, and a
// refusal with its code, go to the reporter it is made with.
class FirewallChanges {
public:
    enum class Outcome {
        Made,
        Refused,    // the firewall refused the call: reported with its code
        Previewed,  // a preview: the line saying what would be done is written
    };

    explicit FirewallChanges(Reporter& report, bool preview = false) noexcept : report_(report), preview_(preview) {}

    bool Previewing() const noexcept { return preview_; }
    Reporter& Report() const noexcept { return report_; }

    // Each change made or previewed is also told to the reporter
    // (Reporter::RuleChanged).
    //
    // Adds rule, which holds properties, to rules. A failed Add is reported
    // ("Add失败: ...") and thrown as FirewallException. A preview writes
    // "将添加规则: <name>" and what the rule would hold.
    Outcome Add(INetFwRules* rules, INetFwRule* rule, const NewRule& properties) const;

    // Removes the rule of that name (the first one in the firewall's order).
    // A refusal is reported ("删除规则失败: <name>", with the call's code). A
    // preview writes "将删除规则: <name>" and what rule, the one met in the
    // walk, holds.
    Outcome Remove(INetFwRules* rules, BSTR name, INetFwRule* rule) const;

    // Sets each differing property on a live rule, which holds now, so that
    // it holds wanted, in place (SetDifferingProperties; changed says whether
    // any setter was made, also when a later one failed). A failed setter is
    // reported and thrown. A preview writes "将更新规则: <name>" and what the
    // rule would hold.
    Outcome SetInPlace(INetFwRule* live, const RuleProperties& now, const RuleProperties& wanted,
                       const NewRule& typed, RulePropertySet differing, bool& changed) const;

    // step runs once, just before the first change this object makes or
    // previews, and is told whether it is a preview; a command that changes
    // nothing never runs it (ProbeRule.h: the step of every command that
    // changes the firewall). A failure it throws passes through, before the
    // change. The command in progress sets it, on the object it was given.
    void BeforeFirstChange(std::function<void(bool preview)> step) const { first_ = std::move(step); }

private:
    Outcome Removal(INetFwRules* rules, BSTR name) const;
    void Changed(Reporter::RuleChange::Kind kind, const NewRule& properties, std::wstring_view previous = {}) const;
    void FirstChange() const;

    Reporter& report_;
    bool preview_;
    mutable std::function<void(bool)> first_;
};
