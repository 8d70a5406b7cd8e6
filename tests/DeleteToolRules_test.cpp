// The delete command: which names it takes, its lines on the wide stream, and
// the failures of the walk.
#include "firewall/DeleteToolRules.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/StreamSwap.h"
#include "support/ToolRun.h"
#include "support/Transcript.h"

namespace {

using namespace transcript;
using Texts = std::vector<std::string>;

struct PrefixCase {
    const wchar_t* name;
    bool matches;
};

class Prefix : public testing::TestWithParam<PrefixCase> {};

// The prefix "Vek.Firewall.Rules" is 18 code units long, and whatever follows it is ignored.
TEST_P(Prefix, ComparesTheFirstEighteenCodeUnitsByValue)
{
    EXPECT_EQ(HasRulePrefix(GetParam().name), GetParam().matches);
}

// The bare prefix matches, as does any tail, digits or Chinese text alike. A different case, a
// name one unit short (17) and a leading blank, which shifts every unit by one, do not match.
INSTANTIATE_TEST_SUITE_P(Table, Prefix,
                         testing::Values(PrefixCase{L"Vek.Firewall.Rules", true},
                                         PrefixCase{L"Vek.Firewall.Rules12", true},
                                         PrefixCase{L"Vek.Firewall.Rules 手工", true},
                                         PrefixCase{L"vek.firewall.rules1", false},
                                         PrefixCase{L"Vek.Firewall.Rule", false},
                                         PrefixCase{L" Vek.Firewall.Rules1", false},
                                         PrefixCase{L"", false},
                                         PrefixCase{L"Other", false}));

TEST(DeleteToolRules, RemovesExactlyTheNamesWithThePrefix)
{
    ToolFolder folder;
    folder.SeedRules({"Vek.Firewall.Rules", "Other", "Vek.Firewall.Rules7", "vek.firewall.rules1", Utf8(u8"Vek.Firewall.Rules手工"),
                  "Vek.Firewall.Rule", " Vek.Firewall.Rules1", Utf8(u8"规则")});
    // Answer 2 runs the delete command and 3 leaves the program; most runs below use the same two
    // answers.
    ToolResult result = folder.Run("2\n3\n");
    // Names come back on the console as code page 936, like the narrow lines.
    EXPECT_EQ(result.out, Start(0) + Menu() + Deleted("Vek.Firewall.Rules") + Deleted("Vek.Firewall.Rules7") +
                              Deleted("Vek.Firewall.Rules手工") + DeleteDone() + Menu() + Leave());
    ExpectCleanRun(result);
    // The names left keep the order in which they were seeded, so the comparison also shows that
    // removal does not reorder the store.
    EXPECT_EQ(folder.RuleNames(),
              (Texts{"Other", "vek.firewall.rules1", "Vek.Firewall.Rule", " Vek.Firewall.Rules1", Utf8(u8"规则")}));
}

TEST(DeleteToolRules, NothingToRemoveWritesOnlyTheFinalLine)
{
    ToolFolder folder;
    folder.SeedRules({"Other"});
    ToolResult result = folder.Run("2\n3\n");
    EXPECT_EQ(result.out, Start(0) + Menu() + DeleteDone() + Menu() + Leave());
    ExpectCleanRun(result);
}

TEST(DeleteToolRules, RemovesWhatAnEarlierRunAddedAndTheSecondCallFindsNothing)
{
    ToolFolder folder;
    folder.WriteIpFile("1.1.1.1\n2.2.2.2\n");
    // The last answer is the number of addresses per rule, so two addresses with 1 per rule make
    // two rules.
    ToolResult add = folder.Run("1 1 1 1 1 1\n3\n");
    ExpectCleanRun(add);
    // An ASSERT, because the delete run below expects exactly these two rules.
    ASSERT_EQ(folder.Rules().size(), 2u);

    ToolResult remove = folder.Run("2\n2\n3\n");
    // Start(2) counts the lines of ip.txt, which the delete command leaves alone. The second
    // delete meets an empty store and writes only its final line.
    EXPECT_EQ(remove.out, Start(2) + Menu() + Deleted("Vek.Firewall.Rules1") + Deleted("Vek.Firewall.Rules2") +
                              DeleteDone() + Menu() + DeleteDone() + Menu() + Leave());
    ExpectCleanRun(remove);
    EXPECT_TRUE(folder.Rules().empty());
}

// Removal goes by name, so equal names could make the walk skip a rule or report one twice. Two
// visits must give two lines and leave only "Keep".
TEST(DeleteToolRules, TwoRulesOfOneNameEachGetTheirVisit)
{
    ToolFolder folder;
    folder.SeedRules({"Vek.Firewall.Rules1", "Keep", "Vek.Firewall.Rules1"});
    ToolResult result = folder.Run("2\n3\n");
    EXPECT_EQ(result.out, Start(0) + Menu() + Deleted("Vek.Firewall.Rules1") + Deleted("Vek.Firewall.Rules1") +
                              DeleteDone() + Menu() + Leave());
    ExpectCleanRun(result);
    EXPECT_EQ(folder.RuleNames(), Texts{"Keep"});
}

TEST(DeleteToolRules, WithoutPrivilegeEveryRemovalIsRefusedAndTheWalkGoesOnToAFailure)
{
    ToolFolder folder;
    folder.SeedRules({"Vek.Firewall.Rules1", "Vek.Firewall.Rules2"});
    // With VEK_FIREWALL_ADMIN at 0 the program still starts and offers the menu, but the opening
    // text differs, hence the false given to Start.
    ToolResult result = folder.Run("2\n3\n", {{"VEK_FIREWALL_ADMIN", "0"}});
    // A refusal does not stop the walk: both rules are tried, the closing line carries the count
    // 2, and the exit status reports the problem even though the menu came back and the run ended
    // normally.
    EXPECT_EQ(result.out, Start(0, false) + Menu() + NotDeleted("Vek.Firewall.Rules1") +
                              NotDeleted("Vek.Firewall.Rules2") + DeleteFailed(2) + Menu() + Leave());
    ExpectCleanRun(result, ProblemReported);
    EXPECT_EQ(folder.RuleNames(), (Texts{"Vek.Firewall.Rules1", "Vek.Firewall.Rules2"}));
}

TEST(DeleteToolRules, CharacterCodePage936CannotShowIsWrittenAsQuestionMark)
{
    ToolFolder folder;
    folder.SeedRules({Utf8(u8"Vek.Firewall.Rules\U0001F525x")});
    ToolResult result = folder.Run("2\n3\n");
    // The character outside the code page becomes a single '?', and the x after it shows that the
    // rest of the name is still written.
    EXPECT_EQ(result.out, Start(0) + Menu() + Deleted("Vek.Firewall.Rules?x") + DeleteDone() + Menu() + Leave());
    ExpectCleanRun(result);
    EXPECT_TRUE(folder.Rules().empty());
}

// No best-fit look-alike (à for À, μ for µ), and one '?' for a character
// beyond the Basic Multilingual Plane.
TEST(DeleteToolRules, EveryCharacterCodePage936CannotShowIsOneQuestionMark)
{
    ToolFolder folder;
    folder.SeedRules({Utf8(u8"Vek.Firewall.Rules\u00C0\u00B5\U0001F525\U0001F600x")});
    ToolResult result = folder.Run("2\n3\n");
    EXPECT_EQ(result.out, Start(0) + Menu() + Deleted("Vek.Firewall.Rules????x") + DeleteDone() + Menu() + Leave());
    ExpectCleanRun(result);
}

// A name is another program's text: its control characters are shown as '?'
// (no escape sequence reaches the terminal, no line can be forged), and the
// rule is removed by its real name, so none is left behind.
TEST(DeleteToolRules, ControlCharactersOfANameAreShownAsQuestionMarks)
{
    ToolFolder folder;
    // The NUL is added through std::string(1, '\0') because a plain literal would end there when
    // converted. The last name has an escape sequence but not the prefix, so it must be neither
    // shown nor removed.
    folder.SeedRules({Utf8(u8"Vek.Firewall.Rules1\n已删除规则: Other"), "Vek.Firewall.Rules\x1b[2J\x1b]0;title\x07",
                      "Vek.Firewall.Rules" + std::string(1, '\0') + "\x01\x1f ~\x7f",
                      Utf8(u8"Vek.Firewall.Rules\u0080\u009f\u00b7\t\r"), "Vek.Firewall.Rules?", "Other\x1b[31m"});
    ToolResult result = folder.Run("2\n3\n");
    EXPECT_EQ(result.out, Start(0) + Menu() + Deleted("Vek.Firewall.Rules1?已删除规则: Other") +
                              Deleted("Vek.Firewall.Rules?[2J?]0;title?") + Deleted("Vek.Firewall.Rules??? ~?") +
                              Deleted("Vek.Firewall.Rules??·??") + Deleted("Vek.Firewall.Rules?") + DeleteDone() +
                              Menu() + Leave());
    ExpectCleanRun(result);
    EXPECT_EQ(folder.RuleNames(), Texts{"Other\x1b[31m"});
}

// One failure injected into the delete command. The fault text names a method, optionally an
// interface after ':' and the number of the call after '#', then the HRESULT to return; without a
// number every call fails.
struct WalkFault {
    const char* label;
    const char* faults;
    std::string lines;  // what the command writes
    // True when the failure ends the program, so that no second menu follows and the answer 3 is
    // not used.
    bool runEnds;
    // Names still in the store afterwards; rules removed before the failure stay removed.
    Texts left;
    int exitStatus;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const WalkFault& c, std::ostream* os) { *os << c.label; }

class WalkFaults : public testing::TestWithParam<WalkFault> {};

TEST_P(WalkFaults, Transcript)
{
    const WalkFault& c = GetParam();
    ToolFolder folder;
    folder.SeedRules({"Vek.Firewall.Rules1", "Vek.Firewall.Rules2", "Vek.Firewall.Rules3"});
    ToolResult result = folder.Run("2\n3\n", {{"VEK_FIREWALL_FAULTS", c.faults}});
    // The menu and the leaving text are expected only when the run survives the fault.
    EXPECT_EQ(result.out, Start(0) + Menu() + c.lines + (c.runEnds ? "" : Menu() + Leave()));
    ExpectCleanRun(result, c.exitStatus);
    EXPECT_EQ(folder.RuleNames(), c.left);
}

// The store as seeded by the test, for the cases in which nothing is removed.
const Texts All = {"Vek.Firewall.Rules1", "Vek.Firewall.Rules2", "Vek.Firewall.Rules3"};

// Failures fall into three groups. One in reaching the list or in Next ends the run, keeping what
// was done: Next#2 fails after the first rule is gone and leaves two. An element that is no rule
// or whose name cannot be read is passed over, and the exit status stays 0. A refused Remove is
// counted while the walk goes on. Failure prints the HRESULT as a signed 32-bit decimal, so
// 0x8007000E appears as -2147024882.
INSTANTIATE_TEST_SUITE_P(
    Table, WalkFaults,
    testing::Values(
        WalkFault{"GetRules", "get_Rules=0x8007000E", Failure("get_Rules", -2147024882), true, All, ProblemReported},
        WalkFault{"NewEnum", "get__NewEnum=0x80004001", Failure("get__NewEnum", -2147467263), true, All,
                  ProblemReported},
        WalkFault{"Enumerator", "QueryInterface:IEnumVARIANT=0x80004002", Failure("QueryInterface", -2147467262), true,
                  All, ProblemReported},
        // A failed Next is not the end of the walk: the rules after it are still there.
        WalkFault{"FirstNextFails", "Next#1=0x80004005", Failure("Next", -2147467259), true, All, ProblemReported},
        WalkFault{"NextFailsMidWalk", "Next#2=0x80004005", Deleted("Vek.Firewall.Rules1") + Failure("Next", -2147467259),
                  true, {"Vek.Firewall.Rules2", "Vek.Firewall.Rules3"}, ProblemReported},
        WalkFault{"ElementNotARule", "QueryInterface:INetFwRule#1=0x80004002",
                  Deleted("Vek.Firewall.Rules2") + Deleted("Vek.Firewall.Rules3") + DeleteDone(), false,
                  {"Vek.Firewall.Rules1"}, 0},
        WalkFault{"NameUnreadable", "get_Name#1=0x80004005",
                  Deleted("Vek.Firewall.Rules2") + Deleted("Vek.Firewall.Rules3") + DeleteDone(), false,
                  {"Vek.Firewall.Rules1"}, 0},
        WalkFault{"RemoveRefused", "Remove#1=0x80070005",
                  NotDeleted("Vek.Firewall.Rules1") + Deleted("Vek.Firewall.Rules2") + Deleted("Vek.Firewall.Rules3") +
                      DeleteFailed(1),
                  false, {"Vek.Firewall.Rules1"}, ProblemReported},
        WalkFault{"EveryRemovalRefused", "Remove=0x80070005",
                  NotDeleted("Vek.Firewall.Rules1") + NotDeleted("Vek.Firewall.Rules2") +
                      NotDeleted("Vek.Firewall.Rules3") + DeleteFailed(3),
                  false, All, ProblemReported}),
    [](const testing::TestParamInfo<WalkFault>& info) { return std::string(info.param.label); });

// ---- Elements as an enumerator may hand them out --------------------------

// Counts its references; Release never frees (the objects live on the stack).
template <class Interface>
class Counted : public Interface {
public:
    // The 1 stands for the test's own hold on the object. After a balanced run the count is 1
    // again; a higher value means a reference was kept, a lower one that it was given back twice.
    int references = 1;
    ULONG AddRef() override { return static_cast<ULONG>(++references); }
    ULONG Release() override { return static_cast<ULONG>(--references); }

protected:
    // Common part of QueryInterface: the derived class decides whether it knows the interface. As
    // COM requires, success adds a reference for the caller and failure sets the pointer to null.
    // The one Interface pointer serves for every accepted id, so an interface that is not a base
    // of Interface must not be accepted here.
    HRESULT Answer(bool known, void** object)
    {
        *object = known ? static_cast<Interface*>(this) : nullptr;
        if (!known) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
};

// A rule that has only a name. Deleting must not change a rule, so all setters fail.
class FakeRule final : public Counted<INetFwRule> {
public:
    // Keeps the pointer, not a copy; the text must outlive the object, as the string literals used
    // here do.
    explicit FakeRule(const wchar_t* name) : name_(name) {}
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        return Answer(iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_INetFwRule, object);
    }
    // Allocates a new BSTR on each call, which the caller has to free.
    HRESULT get_Name(BSTR* name) override
    {
        *name = SysAllocString(name_);
        return S_OK;
    }
    HRESULT put_Name(BSTR) override { return E_FAIL; }
    HRESULT put_Description(BSTR) override { return E_FAIL; }
    HRESULT put_Grouping(BSTR) override { return E_FAIL; }
    HRESULT put_Action(NET_FW_ACTION) override { return E_FAIL; }
    HRESULT put_Direction(NET_FW_RULE_DIRECTION) override { return E_FAIL; }
    HRESULT put_Enabled(VARIANT_BOOL) override { return E_FAIL; }
    HRESULT put_Protocol(LONG) override { return E_FAIL; }
    HRESULT put_LocalPorts(BSTR) override { return E_FAIL; }
    HRESULT put_RemoteAddresses(BSTR) override { return E_FAIL; }
    HRESULT put_Profiles(LONG) override { return E_FAIL; }
    HRESULT put_InterfaceTypes(BSTR) override { return E_FAIL; }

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
    // The type to announce and the object to hand out, in walk order. The pointers are not counted
    // here, so the objects must outlive the walk.
    std::vector<std::pair<VARTYPE, IUnknown*>> elements;
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        return Answer(iid == IID_IUnknown || iid == IID_IEnumVARIANT, object);
    }
    // Gives one element per call whatever number is asked for, which suits a caller that asks for
    // one at a time.
    HRESULT Next(ULONG, VARIANT* element, ULONG* fetched) override
    {
        *fetched = 0;
        // The end of the list is S_FALSE with nothing fetched, which is a success code and so
        // differs from a failed Next.
        if (next_ == elements.size()) return S_FALSE;
        const auto [type, object] = elements[next_++];
        element->vt = type;
        // The string carries the rule prefix on purpose: if the walk took it for a name, Rules9
        // would turn up among the removed ones.
        if (type == VT_BSTR) element->bstrVal = SysAllocString(L"Vek.Firewall.Rules9");
        if (type == VT_DISPATCH || type == VT_UNKNOWN) {
            element->punkVal = object;
            // A null object can be announced as VT_UNKNOWN; it is handed out as it is, with no
            // reference to count.
            if (object != nullptr) object->AddRef();
        }
        *fetched = 1;
        return S_OK;
    }

private:
    std::size_t next_ = 0;
};

// Records the names it is asked to remove but leaves the enumerator's elements alone, so the walk
// is the same whatever gets removed.
class FakeRules final : public Counted<INetFwRules> {
public:
    FakeEnumerator enumerator;
    std::vector<std::wstring> removed;
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        return Answer(iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_INetFwRules, object);
    }
    HRESULT Add(INetFwRule*) override { return E_FAIL; }
    HRESULT Remove(BSTR name) override
    {
        // Takes the length from the BSTR, so that a NUL inside a name would not cut the record
        // short.
        removed.emplace_back(name, SysStringLen(name));
        return S_OK;
    }
    HRESULT get__NewEnum(IUnknown** enumeration) override
    {
        // The enumerator is a member, not a new object, so its count can be checked after the
        // walk; the added reference belongs to the caller.
        enumerator.AddRef();
        *enumeration = &enumerator;
        return S_OK;
    }
};

// The entry point given to DeleteToolRules. Through it the command reaches the rules, then the
// enumerator, then the elements.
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
};

// A rule handed out as VT_UNKNOWN is a rule as one handed out as VT_DISPATCH
// is; an element of any other kind, or an object that is no rule, is passed
// over. Every reference handed out is given back once.
TEST(DeleteToolRules, ElementsAsUnknownAreAskedForTheRuleLikeDispatchOnes)
{
    FakeRule asDispatch(L"Vek.Firewall.Rules1"), asUnknown(L"Vek.Firewall.Rules2");
    NotARule other;
    FakePolicy policy;
    // Two real rules, one of each object type, lie among four elements to pass over: a string, an
    // object that is no rule, a null pointer and an empty variant. The second rule comes after
    // three of these, so a walk that stopped at one would miss it.
    policy.rules.enumerator.elements = {{VT_DISPATCH, static_cast<INetFwRule*>(&asDispatch)},
                                        {VT_BSTR, nullptr},
                                        {VT_UNKNOWN, &other},
                                        {VT_UNKNOWN, nullptr},
                                        {VT_UNKNOWN, &asUnknown},
                                        {VT_EMPTY, nullptr}};
    std::ostringstream out;
    CommandStatus status;
    {
        // The capture lives only in this block, so std::cout has its own buffer back before the
        // expectations report anything.
        StreamSwap capture(std::cout, out.rdbuf());
        status = DeleteToolRules(&policy);
    }
    // Elements passed over are not failures, so the command still ends as Done.
    EXPECT_EQ(status, CommandStatus::Done);
    EXPECT_EQ(out.str(), Deleted("Vek.Firewall.Rules1") + Deleted("Vek.Firewall.Rules2") + DeleteDone());
    EXPECT_EQ(policy.rules.removed, (std::vector<std::wstring>{L"Vek.Firewall.Rules1", L"Vek.Firewall.Rules2"}));
    // Compared as one vector so that a mismatch prints all six counts together: the two rules, the
    // other object, the rule list, the enumerator and the policy.
    EXPECT_EQ((std::vector<int>{asDispatch.references, asUnknown.references, other.references, policy.rules.references,
                                policy.rules.enumerator.references, policy.references}),
              std::vector<int>(6, 1));
}

}  // namespace
