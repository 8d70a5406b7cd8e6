#include "firewall/DeleteToolRules.h"

#include <cstdint>
#include <iostream>
#include <string>

#include "console/ShownText.h"
#include "firewall/ComOwners.h"
#include "firewall/FirewallException.h"
#include "firewall/RuleTexts.h"

namespace {

std::wstring_view NameOf(const Bstr& name)
{
    return name.get() == nullptr ? std::wstring_view() : std::wstring_view(name.get(), SysStringLen(name.get()));
}

// What one walk did so far.
struct WalkCounts {
    std::int64_t removed = 0;
    std::int64_t refused = 0;     // removals the firewall refused
    std::int64_t unreadable = 0;  // elements that are not rules, or whose names cannot be read
};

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

// Reads the element's name and removes its rule when the name carries the
// prefix. An element whose name cannot be read may be one of the tool's
// rules left in place, so it is reported and counted, and the walk goes on.
void VisitElement(INetFwRules* rules, const VARIANT& element, WalkCounts& counts)
{
    ComPtr<INetFwRule> rule;
    Bstr name;
    HRESULT read = RuleOf(element, rule);
    if (SUCCEEDED(read)) read = rule->get_Name(name.put());
    if (FAILED(read)) {
        std::cout << "读取规则名称失败: " << CodeText(read) << std::endl;
        ++counts.unreadable;
        return;
    }
    const std::wstring_view text = NameOf(name);
    if (!HasRulePrefix(text)) return;
    const bool removed = SUCCEEDED(rules->Remove(name.get()));
    std::wcout << (removed ? L"已删除规则: " : L"删除规则失败: ") << ShownText(text) << std::endl;
    ++(removed ? counts.removed : counts.refused);
}

void WriteRemovedCount(const WalkCounts& counts)
{
    std::cout << "本次删除了 " << counts.removed << " 条规则。" << std::endl;
}

// One walk over the firewall's rules. Everything it obtains is released when
// it returns, before the closing line is written.
WalkCounts RemoveToolRules(INetFwPolicy2* policy)
{
    ComPtr<INetFwRules> rules;
    ThrowIfFailed(policy->get_Rules(rules.put()), "get_Rules");
    ComPtr<IUnknown> enumeration;
    ThrowIfFailed(rules->get__NewEnum(enumeration.put()), "get__NewEnum");
    const ComPtr<IEnumVARIANT> enumerator = enumeration.query<IEnumVARIANT>();

    // The enumerator walks on over the rules not yet visited after a removal,
    // so the walk is never restarted. A failed Next leaves the rest of the
    // rules unvisited, so it fails the command: it is not the end of the walk.
    WalkCounts counts;
    Variant element;
    try {
        for (;;) {
            ULONG fetched = 0;
            ThrowIfFailed(enumerator->Next(1, element.get(), &fetched), "Next");
            if (fetched == 0) break;
            VisitElement(rules.get(), element, counts);
            element.reset();
        }
    } catch (...) {
        // The rules removed so far stay removed: say how many before the run
        // ends or the menu comes back.
        WriteRemovedCount(counts);
        throw;
    }
    return counts;
}

}  // namespace

bool HasRulePrefix(std::wstring_view name) { return name.substr(0, RulePrefixWide.size()) == RulePrefixWide; }

CommandStatus DeleteToolRules(INetFwPolicy2* policy)
{
    const WalkCounts counts = RemoveToolRules(policy);
    WriteRemovedCount(counts);
    if (counts.refused == 0 && counts.unreadable == 0) {
        std::cout << "防火墙规则删除成功。" << std::endl;
        return CommandStatus::Done;
    }
    std::cout << "防火墙规则删除失败，";
    if (counts.refused != 0) std::cout << "未能删除 " << counts.refused << " 条规则";
    if (counts.refused != 0 && counts.unreadable != 0) std::cout << "，";
    if (counts.unreadable != 0) std::cout << "未能读取 " << counts.unreadable << " 条规则的名称";
    std::cout << "。" << std::endl;
    return CommandStatus::ProblemReported;
}
