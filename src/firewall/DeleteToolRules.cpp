#include "firewall/DeleteToolRules.h"

#include <cstdint>
#include <iostream>
#include <string>

#include "firewall/ComOwners.h"
#include "firewall/FirewallException.h"
#include "firewall/RuleTexts.h"

namespace {

std::wstring_view NameOf(const Bstr& name)
{
    return name.get() == nullptr ? std::wstring_view() : std::wstring_view(name.get(), SysStringLen(name.get()));
}

bool IsControl(wchar_t c)
{
    const auto code = static_cast<std::uint32_t>(c);
    return code <= 0x1F || (code >= 0x7F && code <= 0x9F);
}

// The name as the console shows it. Another program's rule name is text of
// its choosing: raw, an escape sequence in it would be obeyed by the terminal
// and a line feed could forge a line of ours.
std::wstring Shown(std::wstring_view name)
{
    std::wstring shown(name);
    for (wchar_t& c : shown)
        if (IsControl(c)) c = L'?';
    return shown;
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

// Removes the element's rule when its name carries the prefix. An element
// that is not a rule, or whose name cannot be read, is passed over. Returns
// false when the removal was refused.
bool VisitElement(INetFwRules* rules, const VARIANT& element)
{
    const ComPtr<INetFwRule> rule = RuleOf(element);
    if (!rule) return true;
    Bstr name;
    if (FAILED(rule->get_Name(name.put()))) return true;
    const std::wstring_view text = NameOf(name);
    if (!HasRulePrefix(text)) return true;
    const bool removed = SUCCEEDED(rules->Remove(name.get()));
    std::wcout << (removed ? L"已删除规则: " : L"删除规则失败: ") << Shown(text) << std::endl;
    return removed;
}

// One walk over the firewall's rules; returns how many removals failed.
// Everything it obtains is released when it returns, before the closing line
// is written.
std::int64_t RemoveToolRules(INetFwPolicy2* policy)
{
    ComPtr<INetFwRules> rules;
    ThrowIfFailed(policy->get_Rules(rules.put()), "get_Rules");
    ComPtr<IUnknown> enumeration;
    ThrowIfFailed(rules->get__NewEnum(enumeration.put()), "get__NewEnum");
    const ComPtr<IEnumVARIANT> enumerator = enumeration.query<IEnumVARIANT>();

    // The enumerator walks on over the rules not yet visited after a removal,
    // so the walk is never restarted. A failed Next leaves the rest of the
    // rules unvisited, so it fails the command: it is not the end of the walk.
    std::int64_t failed = 0;
    Variant element;
    for (;;) {
        ULONG fetched = 0;
        ThrowIfFailed(enumerator->Next(1, element.get(), &fetched), "Next");
        if (fetched == 0) break;
        if (!VisitElement(rules.get(), element)) ++failed;
        element.reset();
    }
    return failed;
}

}  // namespace

bool HasRulePrefix(std::wstring_view name) { return name.substr(0, RulePrefixWide.size()) == RulePrefixWide; }

CommandStatus DeleteToolRules(INetFwPolicy2* policy)
{
    const std::int64_t failed = RemoveToolRules(policy);
    if (failed == 0) {
        std::cout << "防火墙规则删除成功。" << std::endl;
        return CommandStatus::Done;
    }
    std::cout << "防火墙规则删除失败，未能删除 " << failed << " 条规则。" << std::endl;
    return CommandStatus::ProblemReported;
}
