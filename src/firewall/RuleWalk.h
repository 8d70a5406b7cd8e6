#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "firewall/ComOwners.h"
#include "platform/Com.h"

// The text of an automation string, embedded NULs included; empty for none.
std::wstring_view TextOf(BSTR text);

// A rule name as the console shows it. Another program's rule name is text of
// its choosing: raw, an escape sequence in it would be obeyed by the terminal
// and a line feed could forge a line of ours. So each control character
// (U+0000-U+001F, U+007F-U+009F) is shown as '?'.
std::wstring ShownName(std::wstring_view name);

// True when name begins with the 18 code units of the rule prefix, compared
// by value (so case counts); a shorter name never matches.
bool HasRulePrefix(std::wstring_view name);

// One walk over the firewall's rules in its order: visit is called for each
// rule whose name carries the prefix, with the rule and its name, which it
// may keep (by moving them away). An element
// that is not a rule, or whose name cannot be read, is passed over. The
// enumerator walks a snapshot, so visit may remove rules. A failure of
// get__NewEnum, of its enumerator or of Next is reported and thrown as
// FirewallException.
void ForEachToolRule(INetFwRules* rules, const std::function<void(ComPtr<INetFwRule>& rule, Bstr& name)>& visit);
