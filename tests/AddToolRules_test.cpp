// The add command: grouping, the questions, the rules as stored, and every
// failure on the way to the firewall.
#include "firewall/AddToolRules.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/ToolRun.h"
#include "support/Transcript.h"

namespace {

using namespace transcript;
using Texts = std::vector<std::string>;

// ---- Grouping ---------------------------------------------------------------

AddressList ListOf(const Texts& file)
{
    // Each entry gets its own newline, so an empty string in a table row becomes an empty line of
    // the file.
    std::string text;
    for (const std::string& entry : file) text += entry + "\n";
    return AddressList::FromText(text);
}

Texts Groups(const Texts& file, std::size_t perRule)
{
    const AddressList list = ListOf(file);
    Texts texts;
    // The loop has no step of its own: RemoteAddressText moves next past the group it returns. It
    // must also pass empty entries after the group, or a file ending in empty lines would give one
    // text too many.
    for (std::size_t next = NextAddress(list, 0); next < list.size();)
        texts.push_back(RemoteAddressText(list, next, perRule));
    return texts;
}

// One grouping case: remoteAddresses holds the expected text of each rule, in file order.
struct GroupCase {
    const char* label;
    Texts file;
    std::size_t perRule;
    Texts remoteAddresses;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const GroupCase& c, std::ostream* os) { *os << c.label; }

class Grouping : public testing::TestWithParam<GroupCase> {};

TEST_P(Grouping, RemoteAddressTexts) { EXPECT_EQ(Groups(GetParam().file, GetParam().perRule), GetParam().remoteAddresses); }

// Letters will do as addresses here, because grouping only tells empty entries from the others and
// does not parse them.
const Texts Five = {"a", "b", "c", "d", "e"};

// perRule counts only entries that are not empty: in EmptyEntriesDoNotShiftGroups a and b share a
// rule across the empty line between them, and c is left for the second. A group size far above
// the list still ends at the list's last entry, and a file of empty lines gives no group at all.
INSTANTIATE_TEST_SUITE_P(
    Table, Grouping,
    testing::Values(GroupCase{"FiveByTwo", Five, 2, {"a,b", "c,d", "e"}},
                    GroupCase{"FiveByFive", Five, 5, {"a,b,c,d,e"}},
                    GroupCase{"FiveByNine", Five, 9, {"a,b,c,d,e"}},
                    GroupCase{"FiveByOne", Five, 1, Five},
                    GroupCase{"OneByOne", {"10.0.0.0/8"}, 1, {"10.0.0.0/8"}},
                    GroupCase{"HugeGroupSize", Five, 2147483647u, {"a,b,c,d,e"}},
                    GroupCase{"EmptyEntriesCarryNoAddress", {"a", "", "b", "", ""}, 1, {"a", "b"}},
                    GroupCase{"EmptyEntriesDoNotShiftGroups", {"", "a", "", "b", "c", ""}, 2, {"a,b", "c"}},
                    GroupCase{"OnlyEmptyEntries", {"", ""}, 1, {}},
                    GroupCase{"BlanksAreNotEmpty", {" ", "a"}, 2, {" ,a"}}),
    [](const testing::TestParamInfo<GroupCase>& info) { return std::string(info.param.label); });

// ---- Through the program ------------------------------------------------------

TEST(AddToolRules, FiveEntriesByTwoMakeThreeRulesWithEveryProperty)
{
    ToolFolder folder;
    folder.WriteIpFile(FiveEntries);
    // After menu choice 1 the answers are inbound, TCP, block, all ports and 2 addresses per rule;
    // the last 3 leaves from the menu.
    ToolResult result = folder.Run("1\n1 1 2 1 2\n3\n");
    // When a command finishes, the argument of Added is one more than the rules made, here 4 for
    // three rules. Where a failure stops it midway, as in the AddFailures table, it equals the
    // rules made.
    EXPECT_EQ(result.out, Start(5) + Menu() + AskAll() + Added(4) + Menu() + Leave());
    ExpectCleanRun(result);

    const std::vector<StoredRule> rules = folder.Rules();
    // This has to be an ASSERT: with more rules than expected, addresses[i] below would read past
    // its end.
    ASSERT_EQ(rules.size(), 3u);
    const Texts addresses = {"1.1.1.1,2.2.2.0/24", "3.3.3.3-3.3.3.9,4.4.4.4", "5.5.5.5"};
    for (std::size_t i = 0; i < rules.size(); ++i) {
        const StoredRule& rule = rules[i];
        EXPECT_EQ(rule.name, "Vek.Firewall.Rules" + std::to_string(i + 1));
        EXPECT_EQ(rule.description, Utf8(u8"此规则由 Vek 防火墙规则批量添加工具创建。"));
        EXPECT_EQ(rule.grouping, Utf8(u8"Vek防火墙规则"));
        // Stored values are the firewall's own numbers, not the answers typed: block was answer 2
        // and is stored as 0, TCP was answer 1 and is stored as 6.
        EXPECT_EQ(rule.action, 0);     // block
        EXPECT_EQ(rule.direction, 1);  // inbound
        EXPECT_EQ(rule.enabled, 1);
        EXPECT_EQ(rule.protocol, 6);  // TCP
        EXPECT_EQ(rule.localPorts, "*");
        EXPECT_EQ(rule.remoteAddresses, addresses[i]);
        EXPECT_EQ(rule.profiles, 0x7FFFFFFF);
        EXPECT_EQ(rule.interfaceTypes, "All");
    }
}

TEST(AddToolRules, UdpAllowOutboundWithCustomPortTypedAheadOnOneLine)
{
    ToolFolder folder;
    folder.WriteIpFile(FiveEntries);
    // "80 443": the word 80 is the port, 443 answers the per-rule question.
    ToolResult result = folder.Run("1 2 2 1 2 80 443\n3\n");
    // AskAll covers the questions for ports answer 1. Answer 2 adds the custom port question, so
    // the sequence is spelled out; each question is still printed although its answer was typed
    // ahead.
    EXPECT_EQ(result.out, Start(5) + Menu() + AskDirection() + AskProtocol() + AskAction() + AskPorts() +
                              AskCustomPort() + AskPerRule() + Added(2) + Menu() + Leave());
    ExpectCleanRun(result);
    const std::vector<StoredRule> rules = folder.Rules();
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_EQ(rules[0].direction, 2);
    EXPECT_EQ(rules[0].protocol, 17);
    EXPECT_EQ(rules[0].action, 1);
    EXPECT_EQ(rules[0].localPorts, "80");
    EXPECT_EQ(rules[0].remoteAddresses, "1.1.1.1,2.2.2.0/24,3.3.3.3-3.3.3.9,4.4.4.4,5.5.5.5");
}

TEST(AddToolRules, BothDirectionsMakeAnInboundAndAnOutboundRulePerGroup)
{
    ToolFolder folder;
    folder.WriteIpFile(FiveEntries);
    // Direction answer 3 means both, and the last 3 is the group size: five entries make two
    // groups, times two directions is four rules.
    ToolResult result = folder.Run("1 3 1 1 1 3\n3\n");
    EXPECT_EQ(result.out, Start(5) + Menu() + AskAll() + Added(5) + Menu() + Leave());
    ExpectCleanRun(result);
    const std::vector<StoredRule> rules = folder.Rules();
    ASSERT_EQ(rules.size(), 4u);
    const Texts addresses = {"1.1.1.1,2.2.2.0/24,3.3.3.3-3.3.3.9", "4.4.4.4,5.5.5.5"};
    for (std::size_t i = 0; i < rules.size(); ++i) {
        EXPECT_EQ(rules[i].name, "Vek.Firewall.Rules" + std::to_string(i + 1));
        // The two rules of a group are neighbours, inbound first, so i / 2 picks the group: the
        // fourth rule (i = 3) is outbound with addresses[1].
        EXPECT_EQ(rules[i].direction, i % 2 == 0 ? 1 : 2);
        EXPECT_EQ(rules[i].remoteAddresses, addresses[i / 2]);
    }
}

TEST(AddToolRules, SecondCommandNumbersOnAndSeesTheFileAfresh)
{
    ToolFolder folder;
    folder.WriteIpFile("1.1.1.1\n");
    // The tenth rule ends in 10: no padding, no separator.
    std::string input = "1 1 1 1 1 1\n";
    // Each line is a whole add command, starting with menu choice 1. With one address in the file
    // each makes one rule, so the number must carry on from command to command to reach 10.
    for (int i = 0; i < 9; ++i) input += "1 2 1 1 1 1\n";
    input += "3\n";
    ToolResult result = folder.Run(input);
    ExpectCleanRun(result);
    Texts expected;
    for (int i = 1; i <= 10; ++i) expected.push_back("Vek.Firewall.Rules" + std::to_string(i));
    EXPECT_EQ(folder.RuleNames(), expected);
}

struct Rejection {
    const char* label;
    const char* answers;     // after the menu choice 1
    std::string questions;   // what is asked up to the rejection
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const Rejection& c, std::ostream* os) { *os << c.label; }

// Runs one add command that is refused partway, then a complete one in the same run.
class RejectedAnswers : public testing::TestWithParam<Rejection> {};

// A rejected answer stops the command at once; nothing is made and the next
// rule still takes number 1.
TEST_P(RejectedAnswers, StopAtOnceAndLeaveTheCounter)
{
    ToolFolder folder;
    folder.WriteIpFile(FiveEntries);
    // Each answers text ends with the refused word, so the next word read is the menu choice of
    // the second command. Its 5 per rule puts all entries into a single rule, which shows by its
    // name whether the refused command used up a number.
    ToolResult result = folder.Run(std::string("1 ") + GetParam().answers + "\n1 1 1 1 1 5\n3\n");
    EXPECT_EQ(result.out, Start(5) + Menu() + GetParam().questions + Invalid() + Menu() + AskAll() + Added(2) +
                              Menu() + Leave());
    ExpectCleanRun(result);
    EXPECT_EQ(folder.RuleNames(), Texts{"Vek.Firewall.Rules1"});
}

// The questions column stops at the one whose answer is refused: ActionZero fails on its third
// answer and shows three questions. 12345678901 does not fit in 32 bits and must be refused, not
// cut down to a number that fits.
INSTANTIATE_TEST_SUITE_P(
    Table, RejectedAnswers,
    testing::Values(Rejection{"DirectionZero", "0", AskDirection()},
                    Rejection{"DirectionFour", "4", AskDirection()},
                    Rejection{"DirectionText", "in", AskDirection()},
                    Rejection{"ProtocolThree", "1 3", AskDirection() + AskProtocol()},
                    Rejection{"ActionZero", "1 1 0", AskDirection() + AskProtocol() + AskAction()},
                    Rejection{"PortsThree", "1 1 1 3", AskDirection() + AskProtocol() + AskAction() + AskPorts()},
                    Rejection{"PerRuleZero", "1 1 1 1 0", AskAll()},
                    Rejection{"PerRuleNegative", "1 1 1 1 -2", AskAll()},
                    Rejection{"PerRuleElevenDigits", "1 1 1 1 12345678901", AskAll()}),
    [](const testing::TestParamInfo<Rejection>& info) { return std::string(info.param.label); });

TEST(AddToolRules, InputEndingInTheQuestionsIsRejectedAndTheRunLeaves)
{
    ToolFolder folder;
    folder.WriteIpFile(FiveEntries);
    // The input stops where the port text is due. The end of input counts as an invalid answer
    // there, and at the menu that follows it leaves the program as choice 3 would.
    ToolResult portEnds = folder.Run("1 1 1 1 2");
    EXPECT_EQ(portEnds.out, Start(5) + Menu() + AskDirection() + AskProtocol() + AskAction() + AskPorts() +
                                AskCustomPort() + Invalid() + Menu() + Leave());
    ExpectCleanRun(portEnds);
    ToolResult perRuleEnds = folder.Run("1 1 1 1 1");
    EXPECT_EQ(perRuleEnds.out, Start(5) + Menu() + AskAll() + Invalid() + Menu() + Leave());
    // Both runs used the same folder, so this covers the first one as well.
    EXPECT_TRUE(folder.Rules().empty());
}

TEST(AddToolRules, NoAddressFileAsksNothing)
{
    ToolFolder folder;
    // The 3 must reach the menu: without addresses the command returns before its first question,
    // which would otherwise take it as the direction.
    ToolResult result = folder.Run("1\n3\n");
    EXPECT_EQ(result.out, Start(0) + Menu() + CannotOpen() + NoAddresses() + Menu() + Leave());
    ExpectCleanRun(result);
}

// An empty remote address text is kept by the firewall as "*", so a rule made from an empty line
// would apply to every address.
TEST(AddToolRules, EmptyLinesNeverBecomeAnAnyAddressRule)
{
    ToolFolder folder;
    folder.WriteIpFile("\n1.1.1.1\n\n2.2.2.2\n\n");
    ToolResult result = folder.Run("1 1 1 1 1 1\n3\n");
    // Start counts all five lines, empty ones included, while only two of them give rules.
    EXPECT_EQ(result.out, Start(5) + Menu() + AskAll() + Added(3) + Menu() + Leave());
    ExpectCleanRun(result);
    const std::vector<StoredRule> rules = folder.Rules();
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_EQ(rules[0].remoteAddresses, "1.1.1.1");
    EXPECT_EQ(rules[1].remoteAddresses, "2.2.2.2");

    // The second line holds just a carriage return and has to count as empty too, leaving three
    // lines and no address.
    folder.WriteIpFile("\n\r\n\n");
    ToolResult onlyEmpty = folder.Run("1\n3\n");
    EXPECT_EQ(onlyEmpty.out, Start(3) + Menu() + NoAddresses() + Menu() + Leave());
}

// ---- Failures ---------------------------------------------------------------

constexpr std::int32_t InvalidArg = -2147024809;    // E_INVALIDARG
// HRESULTs are written as signed 32-bit numbers: 0x80070005 is 2147942405, and less 4294967296
// that is -2147024891.
constexpr std::int32_t AccessDenied = -2147024891;  // E_ACCESSDENIED
constexpr std::int32_t OutOfMemory = -2147024882;   // E_OUTOFMEMORY

// A failure while rules are being made ends the run, whereas a rejected answer goes back to the
// menu. That is why afterQuestions ends with Failure and the 3 sent after the answers has no
// effect.
struct AddFailure {
    const char* label;
    std::string ipFile;
    const char* answers;  // the whole add command, menu choice included
    std::map<std::string, std::string> env;
    std::string afterQuestions;  // from the first success line to the end
    Texts rulesLeft;             // remote addresses of the rules that stay
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const AddFailure& c, std::ostream* os) { *os << c.label; }

class AddFailures : public testing::TestWithParam<AddFailure> {};

TEST_P(AddFailures, ReportEndTheRunAndKeepEarlierRules)
{
    const AddFailure& c = GetParam();
    ToolFolder folder;
    folder.WriteIpFile(c.ipFile);
    ToolResult result = folder.Run(std::string(c.answers) + "\n3\n", c.env);
    const auto lines = static_cast<std::int32_t>(std::count(c.ipFile.begin(), c.ipFile.end(), '\n'));
    // A run without VEK_FIREWALL_ADMIN counts as privileged, the same as with 1. WithoutPrivilege
    // sets 0; the questions are still all asked, and the refusal comes only from Add.
    const bool admin = c.env.count("VEK_FIREWALL_ADMIN") == 0 || c.env.at("VEK_FIREWALL_ADMIN") == "1";
    EXPECT_EQ(result.out, Start(lines, admin) + Menu() + AskAll() + c.afterQuestions);
    ExpectCleanRun(result);
    Texts left;
    for (const StoredRule& rule : folder.Rules()) left.push_back(rule.remoteAddresses);
    EXPECT_EQ(left, c.rulesLeft);
}

// In a fault, #n picks the nth call of that operation and the value is the result it gives: Add#3
// lets two groups be stored and fails on the third. SysAllocString returns a pointer and no
// HRESULT, so its fault is just 1 and the program reports E_OUTOFMEMORY itself. RefusedAddressText
// needs no fault, since the setter refuses the second line after the first rule is already stored.
INSTANTIATE_TEST_SUITE_P(
    Table, AddFailures,
    testing::Values(
        AddFailure{"GetRules", FiveEntries, "1 1 1 1 1 2", {{"VEK_FIREWALL_FAULTS", "get_Rules=0x80004005"}},
                   Failure("get_Rules", -2147467259), {}},
        AddFailure{"SecondRuleObject", FiveEntries, "1 1 1 1 1 2",
                   {{"VEK_FIREWALL_FAULTS", "CoCreateInstance:NetFwRule#2=0x8007000E"}},
                   Added() + Failure("CoCreateInstance", OutOfMemory), {"1.1.1.1,2.2.2.0/24"}},
        AddFailure{"ThirdAdd", FiveEntries, "1 1 1 1 1 2", {{"VEK_FIREWALL_FAULTS", "Add#3=0x80004005"}},
                   Added(2) + Failure("Add", -2147467259), {"1.1.1.1,2.2.2.0/24", "3.3.3.3-3.3.3.9,4.4.4.4"}},
        AddFailure{"RefusedAddressText", "1.1.1.1\nnot-an-address\n", "1 1 1 1 1 1", {},
                   Added() + Failure("put_RemoteAddresses", InvalidArg), {"1.1.1.1"}},
        AddFailure{"AnySetterRefused", FiveEntries, "1 1 1 1 1 5", {{"VEK_FIREWALL_FAULTS", "put_Profiles=0x80070057"}},
                   Failure("put_Profiles", InvalidArg), {}},
        AddFailure{"NoAutomationString", FiveEntries, "1 1 1 1 1 5", {{"VEK_FIREWALL_FAULTS", "SysAllocString#4=1"}},
                   Failure("SysAllocString", OutOfMemory), {}},
        AddFailure{"WithoutPrivilege", FiveEntries, "1 1 1 1 1 5", {{"VEK_FIREWALL_ADMIN", "0"}},
                   Failure("Add", AccessDenied), {}}),
    [](const testing::TestParamInfo<AddFailure>& info) { return std::string(info.param.label); });

TEST(AddToolRules, RefusedPortTextIsReportedNotWidenedToAllPorts)
{
    ToolFolder folder;
    folder.WriteIpFile(FiveEntries);
    // The questions accept any word as the port, so http is followed by the per-rule question and
    // refused only when the rule is built. Nothing may be stored then, because a new rule's ports
    // start as "*".
    ToolResult result = folder.Run("1 1 1 1 2 http 5\n3\n");
    EXPECT_EQ(result.out, Start(5) + Menu() + AskDirection() + AskProtocol() + AskAction() + AskPorts() +
                              AskCustomPort() + AskPerRule() + Failure("put_LocalPorts", InvalidArg));
    ExpectCleanRun(result);
    EXPECT_TRUE(folder.Rules().empty());
}

}  // namespace
