#include "firewall/RuleWalk.h"

#include "firewall/FirewallException.h"
#include "firewall/RuleTexts.h"
#include "platform/Interruption.h"

namespace {

// The rule an element of the walk carries, in rule; the result of asking for
// it. Elements come as VT_DISPATCH; an enumerator may also hand them out as
// VT_UNKNOWN, which is asked the same. Anything else is no interface at all.
HRESULT RuleOf(const VARIANT& element, ComPtr<INetFwRule>& rule)
{
    IUnknown* object = nullptr;
    if (element.vt == VT_DISPATCH) object = element.pdispVal;
    if (element.vt == VT_UNKNOWN) object = element.punkVal;
    if (object == nullptr) return E_NOINTERFACE;
    return object->QueryInterface(IidOf<INetFwRule>(), rule.put_void());
}

}  // namespace

bool HasRulePrefix(std::wstring_view name) { return name.substr(0, RulePrefixWide.size()) == RulePrefixWide; }

ToolRuleWalk::ToolRuleWalk(INetFwRules* rules, Reporter& report) : report_(report)
{
    ComPtr<IUnknown> enumeration;
    ThrowIfFailed(rules->get__NewEnum(enumeration.put()), "get__NewEnum");
    enumerator_ = QueryOwned<IEnumVARIANT>(enumeration.get());
}

std::int64_t ToolRuleWalk::Visit(const std::function<void(ComPtr<INetFwRule>& rule, Bstr& name)>& visit)
{
    // The enumerator walks on over the rules not yet visited after a removal,
    // so the walk is never restarted. A failed Next leaves the rest of the
    // rules unvisited, so it fails the command: it is not the end of the walk.
    std::int64_t unreadable = 0;
    Variant element;
    for (;;) {
        // The call in progress has finished: a request to stop ends the walk
        // before the next element (the caller asks InterruptionRequested).
        if (InterruptionRequested()) break;
        ULONG fetched = 0;
        ThrowIfFailed(enumerator_->Next(1, element.get(), &fetched), "Next");
        if (fetched == 0) break;
        ComPtr<INetFwRule> rule;
        Bstr name;
        HRESULT read = RuleOf(element, rule);
        if (SUCCEEDED(read)) read = rule->get_Name(name.put());
        if (FAILED(read)) {
            report_.NameUnreadable(read);
            ++unreadable;
        } else if (HasRulePrefix(TextOf(name.get()))) {
            visit(rule, name);
        }
        element.reset();
    }
    return unreadable;
}
