#pragma once
#include <cstdint>
#include <functional>
#include <string_view>

#include "firewall/ComCalls.h"
#include "firewall/Reporter.h"
#include "platform/Com.h"

// True when name begins with the 18 code units of the rule prefix, compared
// by value (so case counts); a shorter name never matches.
bool HasRulePrefix(std::wstring_view name);

// One walk over the firewall's rules in its order. Made, it has the
// enumerator (a failure of get__NewEnum or of its enumerator is reported and
// thrown as FirewallException); Visit then calls visit for each rule whose
// name carries the prefix, with the rule and its name, which visit may keep
// (by moving them away). The enumerator walks a snapshot, so visit may
// remove rules. An element that is not a rule, or whose name cannot be read,
// may be one of the tool's rules: it is reported (NameUnreadable, with the
// code) and the walk goes on; Visit returns how many there were. A failed Next is
// reported and thrown.
class ToolRuleWalk {
public:
    ToolRuleWalk(INetFwRules* rules, Reporter& report);
    std::int64_t Visit(const std::function<void(ComPtr<INetFwRule>& rule, Bstr& name)>& visit);

private:
    ComPtr<IEnumVARIANT> enumerator_;
    Reporter& report_;
};
