#include "firewall/RuleWalk.h"

#include <cstdint>

#include "firewall/ComOwners.h"
#include "firewall/FirewallException.h"
#include "firewall/RuleTexts.h"

namespace {

bool IsControl(wchar_t c)
{
    const auto code = static_cast<std::uint32_t>(c);
    return code <= 0x1F || (code >= 0x7F && code <= 0x9F);
}

// The rule an element of the walk carries. Elements come as VT_DISPATCH; an
// enumerator may also hand them out as VT_UNKNOWN, which is asked the same.
ComPtr<INetFwRule> RuleOf(const VARIANT& element)
{
    ComPtr<INetFwRule> rule;
    IUnknown* object = nullptr;
    if (element.vt == VT_DISPATCH) object = element.pdispVal;
    if (element.vt == VT_UNKNOWN) object = element.punkVal;
    if (object != nullptr && FAILED(object->QueryInterface(IidOf<INetFwRule>(), rule.put_void()))) rule.reset();
    return rule;
}

}  // namespace

std::wstring_view TextOf(BSTR text)
{
    return text == nullptr ? std::wstring_view() : std::wstring_view(text, SysStringLen(text));
}

std::wstring ShownName(std::wstring_view name)
{
    std::wstring shown(name);
    for (wchar_t& c : shown)
        if (IsControl(c)) c = L'?';
    return shown;
}

bool HasRulePrefix(std::wstring_view name) { return name.substr(0, RulePrefixWide.size()) == RulePrefixWide; }

void ForEachToolRule(INetFwRules* rules, const std::function<void(ComPtr<INetFwRule>& rule, Bstr& name)>& visit)
{
    ComPtr<IUnknown> enumeration;
    ThrowIfFailed(rules->get__NewEnum(enumeration.put()), "get__NewEnum");
    const ComPtr<IEnumVARIANT> enumerator = enumeration.query<IEnumVARIANT>();

    // The enumerator walks on over the rules not yet visited after a removal,
    // so the walk is never restarted. A failed Next leaves the rest of the
    // rules unvisited, so it fails the command: it is not the end of the walk.
    Variant element;
    for (;;) {
        ULONG fetched = 0;
        ThrowIfFailed(enumerator->Next(1, element.get(), &fetched), "Next");
        if (fetched == 0) break;
        ComPtr<INetFwRule> rule = RuleOf(element);
        Bstr name;
        if (rule && SUCCEEDED(rule->get_Name(name.put())) && HasRulePrefix(TextOf(name.get()))) visit(rule, name);
        element.reset();
    }
}
