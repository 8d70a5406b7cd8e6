// The delete command: which names it takes, names too long for a case folder,
// and elements as an enumerator of another firewall may hand them out
// (tests/transcripts holds its lines and the failures of the walk).
#include "firewall/DeleteToolRules.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/ConsoleLines.h"
#include "support/RuleStub.h"
#include "support/ToolRun.h"

namespace {

struct PrefixCase {
    const char* label;
    const wchar_t* name;
    bool matches;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const PrefixCase& c, std::ostream* os) { *os << c.label; }

class Prefix : public testing::TestWithParam<PrefixCase> {};

TEST_P(Prefix, ComparesTheFirstEighteenCodeUnitsByValue)
{
    EXPECT_EQ(HasRulePrefix(GetParam().name), GetParam().matches);
}

INSTANTIATE_TEST_SUITE_P(Table, Prefix,
                         testing::Values(PrefixCase{"PrefixAlone", L"Vek.Firewall.Rules", true},
                                         PrefixCase{"Numbered", L"Vek.Firewall.Rules12", true},
                                         PrefixCase{"AnyTextAfter", L"Vek.Firewall.Rules 手工", true},
                                         PrefixCase{"OtherCase", L"vek.firewall.rules1", false},
                                         PrefixCase{"OneShort", L"Vek.Firewall.Rule", false},
                                         PrefixCase{"BlankBefore", L" Vek.Firewall.Rules1", false},
                                         PrefixCase{"Empty", L"", false},
                                         PrefixCase{"Other", L"Other", false}),
                         [](const testing::TestParamInfo<PrefixCase>& info) { return std::string(info.param.label); });

// ---- Through the program ------------------------------------------------------

struct LongNameCase {
    const char* label;
    std::string unitStored;   // one character of the name after the prefix, UTF-8 (the store)
    std::string unitPrinted;  // the same character as the program prints it (code page 936)
};

void PrintTo(const LongNameCase& c, std::ostream* os) { *os << c.label; }

class DeleteToolRulesLongName : public testing::TestWithParam<LongNameCase> {};

// A rule of 10,000 characters carrying the prefix is deleted and printed
// whole; one without the prefix stays.
TEST_P(DeleteToolRulesLongName, TenThousandCharacterNameIsDeletedWhole)
{
    constexpr std::size_t Characters = 10000;
    const std::string prefix = "Vek.Firewall.Rules";
    std::string stored = prefix, printed = prefix, foreign;
    for (std::size_t i = prefix.size(); i < Characters; ++i) {
        stored += GetParam().unitStored;
        printed += GetParam().unitPrinted;
    }
    for (std::size_t i = 0; i < Characters; ++i) foreign += GetParam().unitStored;

    ToolFolder folder;
    folder.SeedRules({foreign, stored});
    ToolResult result = folder.Run("2\n3\n");
    EXPECT_EQ(CountOf(result.out, DeletedLineStart), 1u);
    EXPECT_NE(result.out.find(DeletedLine(printed) + RemovedCountLine(1) + std::string(DeleteDoneLine)), std::string::npos);
    EXPECT_TRUE(EndsWith(result.out, LeaveLine));
    ExpectCleanRun(result);
    EXPECT_EQ(folder.RuleNames(), std::vector<std::string>{foreign});
}

INSTANTIATE_TEST_SUITE_P(Table, DeleteToolRulesLongName,
                         testing::Values(LongNameCase{"Ascii", "x", "x"},
                                         LongNameCase{"Chinese", Utf8(u8"防"), "防"}),
                         [](const testing::TestParamInfo<LongNameCase>& info) { return info.param.label; });

// ---- Elements as an enumerator may hand them out --------------------------

// Counts its references; Release never frees (the objects live on the stack).
template <class Interface>
class Counted : public Interface {
public:
    int references = 1;
    ULONG AddRef() override { return static_cast<ULONG>(++references); }
    ULONG Release() override { return static_cast<ULONG>(--references); }

protected:
    HRESULT Answer(bool known, void** object)
    {
        *object = known ? static_cast<Interface*>(this) : nullptr;
        if (!known) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
};

class FakeRule final : public RuleStub<Counted<INetFwRule>, E_FAIL> {
public:
    explicit FakeRule(const wchar_t* name) : name_(name) {}
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        return Answer(iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_INetFwRule, object);
    }
    HRESULT get_Name(BSTR* name) override
    {
        *name = SysAllocString(name_);
        return S_OK;
    }

private:
    const wchar_t* name_;
};

// An object that is no rule.
class NotARule final : public Counted<IUnknown> {
public:
    HRESULT QueryInterface(REFIID iid, void** object) override { return Answer(iid == IID_IUnknown, object); }
};

// Hands out each element once, with a reference of its own.
class FakeEnumerator final : public Counted<IEnumVARIANT> {
public:
    std::vector<std::pair<VARTYPE, IUnknown*>> elements;
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        return Answer(iid == IID_IUnknown || iid == IID_IEnumVARIANT, object);
    }
    HRESULT Next(ULONG, VARIANT* element, ULONG* fetched) override
    {
        *fetched = 0;
        if (next_ == elements.size()) return S_FALSE;
        const auto [type, object] = elements[next_++];
        element->vt = type;
        if (type == VT_BSTR) element->bstrVal = SysAllocString(L"Vek.Firewall.Rules9");
        if (type == VT_DISPATCH || type == VT_UNKNOWN) {
            element->punkVal = object;
            if (object != nullptr) object->AddRef();
        }
        *fetched = 1;
        return S_OK;
    }

private:
    std::size_t next_ = 0;
};

class FakeRules final : public Counted<INetFwRules> {
public:
    FakeEnumerator enumerator;
    std::vector<std::wstring> removed;
    HRESULT removeResult = S_OK;  // what Remove answers
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        return Answer(iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_INetFwRules, object);
    }
    HRESULT get_Count(LONG*) override { return E_FAIL; }
    HRESULT Add(INetFwRule*) override { return E_FAIL; }
    HRESULT Remove(BSTR name) override
    {
        if (FAILED(removeResult)) return removeResult;
        removed.emplace_back(name, SysStringLen(name));
        return S_OK;
    }
    HRESULT get__NewEnum(IUnknown** enumeration) override
    {
        enumerator.AddRef();
        *enumeration = &enumerator;
        return S_OK;
    }
};

class FakePolicy final : public Counted<INetFwPolicy2> {
public:
    FakeRules rules;
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        return Answer(iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_INetFwPolicy2, object);
    }
    HRESULT get_Rules(INetFwRules** out) override
    {
        rules.AddRef();
        *out = &rules;
        return S_OK;
    }
    HRESULT get_LocalPolicyModifyState(NET_FW_MODIFY_STATE* state) override
    {
        *state = NET_FW_MODIFY_STATE_OK;
        return S_OK;
    }
};

// A rule handed out as VT_UNKNOWN is a rule as one handed out as VT_DISPATCH
// is; an element of any other kind, or an object that is no rule, is
// reported and counted, and the walk goes on. Every reference handed out is
// given back once.
TEST(DeleteToolRules, ElementsAsUnknownAreAskedForTheRuleLikeDispatchOnes)
{
    FakeRule asDispatch(L"Vek.Firewall.Rules1"), asUnknown(L"Vek.Firewall.Rules2");
    NotARule other;
    FakePolicy policy;
    policy.rules.enumerator.elements = {{VT_DISPATCH, static_cast<INetFwRule*>(&asDispatch)},
                                        {VT_BSTR, nullptr},
                                        {VT_UNKNOWN, &other},
                                        {VT_UNKNOWN, nullptr},
                                        {VT_UNKNOWN, &asUnknown},
                                        {VT_EMPTY, nullptr}};
    std::string out;
    Reporter report(out);
    const CommandStatus status = DeleteToolRules(&policy, report, FirewallChanges(report));
    EXPECT_EQ(status, CommandStatus::ProblemReported);
    EXPECT_EQ(report.ExitStatus(), 1);
    EXPECT_EQ(report.LastCode(), E_NOINTERFACE);
    const std::string unreadable = "读取规则名称失败: -2147467262 (0x80004002)\n";  // E_NOINTERFACE
    EXPECT_EQ(out, DeletedLine("Vek.Firewall.Rules1") + unreadable + unreadable + unreadable +
                             DeletedLine("Vek.Firewall.Rules2") + unreadable + "本次删除了 2 条规则。\n" +
                             "防火墙规则删除失败，未能读取 4 条规则的名称。\n");
    // First, before the first removal, a probe rule an interrupted run may have left.
    EXPECT_EQ(policy.rules.removed, (std::vector<std::wstring>{L"Vek.Firewall.Probe", L"Vek.Firewall.Rules1",
                                                               L"Vek.Firewall.Rules2"}));
    EXPECT_EQ((std::vector<int>{asDispatch.references, asUnknown.references, other.references, policy.rules.references,
                                policy.rules.enumerator.references, policy.references}),
              std::vector<int>(6, 1));
}

// A refused removal reaches the reporter with the firewall's code, not only
// as a line: the run's exit status and the code are read from it.
TEST(DeleteToolRules, RefusedRemovalCarriesItsCodeToTheReporter)
{
    FakeRule rule(L"Vek.Firewall.Rules1");
    FakePolicy policy;
    policy.rules.enumerator.elements = {{VT_DISPATCH, static_cast<INetFwRule*>(&rule)}};
    policy.rules.removeResult = E_ACCESSDENIED;
    std::string out;
    Reporter report(out);
    EXPECT_EQ(DeleteToolRules(&policy, report, FirewallChanges(report)), CommandStatus::ProblemReported);
    EXPECT_EQ(out, "删除规则失败: Vek.Firewall.Rules1\n本次删除了 0 条规则。\n防火墙规则删除失败，未能删除 1 条规则。\n");
    EXPECT_EQ(report.LastCode(), E_ACCESSDENIED);
    EXPECT_EQ(report.ExitStatus(), 1);
    EXPECT_TRUE(policy.rules.removed.empty());
}

}  // namespace
