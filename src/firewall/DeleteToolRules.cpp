#include "firewall/DeleteToolRules.h"

#include <iostream>

#include "console/WideConsole.h"
#include "firewall/ComOwners.h"
#include "firewall/FirewallException.h"
#include "firewall/RuleTexts.h"

namespace {

std::wstring_view NameOf(const Bstr& name)
{
    return name.get() == nullptr ? std::wstring_view() : std::wstring_view(name.get(), SysStringLen(name.get()));
}

// Removes the element's rule when its name carries the prefix. An element
// that is not a rule, or whose name cannot be read, is passed over.
void VisitElement(INetFwRules* rules, const VARIANT& element)
{
    if (element.vt != VT_DISPATCH || element.pdispVal == nullptr) return;
    ComPtr<INetFwRule> rule;
    if (FAILED(element.pdispVal->QueryInterface(IidOf<INetFwRule>(), rule.put_void())) || !rule) return;
    Bstr name;
    if (FAILED(rule->get_Name(name.put()))) return;
    const std::wstring_view text = NameOf(name);
    if (!HasRulePrefix(text)) return;
    if (SUCCEEDED(rules->Remove(name.get())))
        std::wcout << L"已删除规则: " << text << std::endl;
    else
        std::wcout << L"删除规则失败: " << text << std::endl;
}

// One walk over the firewall's rules. Everything it obtains is released when
// it returns, before the closing line is written.
void RemoveToolRules(INetFwPolicy2* policy)
{
    ComPtr<INetFwRules> rules;
    ThrowIfFailed(policy->get_Rules(rules.put()), "get_Rules");
    ComPtr<IUnknown> enumeration;
    ThrowIfFailed(rules->get__NewEnum(enumeration.put()), "get__NewEnum");
    ComPtr<IEnumVARIANT> enumerator;
    ThrowIfFailed(enumeration.queryInterface(enumerator), "QueryInterface");

    // The enumerator walks on over the rules not yet visited after a removal,
    // so the walk is never restarted.
    Variant element;
    for (;;) {
        ULONG fetched = 0;
        if (FAILED(enumerator->Next(1, element.get(), &fetched)) || fetched == 0) break;
        VisitElement(rules.get(), *element);
        element.clear();
    }
}

}  // namespace

bool HasRulePrefix(std::wstring_view name) { return name.substr(0, RulePrefixWide.size()) == RulePrefixWide; }

void DeleteToolRules(INetFwPolicy2* policy)
{
    PrepareWideConsole();
    RemoveToolRules(policy);
    std::cout << "防火墙规则删除成功。" << std::endl;
}
