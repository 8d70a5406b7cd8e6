// The command line's parser: what each argument list asks for, and the line a
// usage error writes (tests/transcripts runs the program with them).
#include "frontend/CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "firewall/AddFirewallRule.h"
#include "platform/AnsiText.h"

namespace {

std::vector<ProgramArgument> Arguments(const std::vector<std::wstring>& texts)
{
    std::vector<ProgramArgument> arguments;
    for (const std::wstring& text : texts)
        arguments.push_back({text, std::string(text.begin(), text.end()), std::filesystem::path(text)});
    return arguments;
}

// What a request asks for: its command's name, or the word that asked for
// help or the version, or "usage error".
std::wstring Asked(const CommandRequest& request)
{
    switch (request.kind) {
    case CommandKind::Help: return L"--help";
    case CommandKind::Version: return L"--version";
    case CommandKind::UsageError: return L"usage error";
    case CommandKind::Run: return std::wstring(request.command->name);
    }
    return L"?";
}

const std::vector<std::wstring> AddBase = {L"add", L"--direction", L"in", L"--protocol", L"tcp",
                                           L"--action", L"block", L"--per-rule", L"2"};

std::vector<std::wstring> With(std::vector<std::wstring> base, const std::vector<std::wstring>& more)
{
    base.insert(base.end(), more.begin(), more.end());
    return base;
}

struct ProblemCase {
    const char* label;
    std::vector<std::wstring> arguments;
    std::wstring problem;  // the line, as wide text
};

void PrintTo(const ProblemCase& c, std::ostream* os) { *os << c.label; }

class UsageErrors : public testing::TestWithParam<ProblemCase> {};

TEST_P(UsageErrors, NameWhatIsWrong)
{
    const CommandRequest request = ParseCommandLine(Arguments(GetParam().arguments));
    EXPECT_EQ(request.kind, CommandKind::UsageError);
    EXPECT_EQ(request.problem, EncodeCodePage936(GetParam().problem));
}

INSTANTIATE_TEST_SUITE_P(
    Table, UsageErrors,
    testing::Values(
        ProblemCase{"UnknownCommand", {L"remove"}, L"未知的命令: remove"},
        ProblemCase{"CommandIsCaseSensitive", {L"ADD"}, L"未知的命令: ADD"},
        ProblemCase{"UnknownFirstOption", {L"--force"}, L"未知的选项: --force"},
        ProblemCase{"UnknownOption", With(AddBase, {L"--force"}), L"未知的选项: --force"},
        ProblemCase{"UnknownOptionWithValue", With(AddBase, {L"--name=x"}), L"未知的选项: --name"},
        ProblemCase{"OptionOfAnotherCommand", {L"delete", L"--per-rule", L"2"}, L"命令 delete 没有选项 --per-rule"},
        ProblemCase{"ListTakesNoWhatIf", {L"list", L"--what-if"}, L"命令 list 没有选项 --what-if"},
        ProblemCase{"StrayWord", With(AddBase, {L"extra"}), L"多余的参数: extra"},
        ProblemCase{"EmptyCommandShownAsQuotes", {L""}, L"未知的命令: \"\""},
        ProblemCase{"EmptyStrayArgumentShownAsQuotes", With(AddBase, {L""}), L"多余的参数: \"\""},
        ProblemCase{"VersionWithMore", {L"--version", L"x"}, L"多余的参数: x"},
        ProblemCase{"ValueMissingAtTheEnd", With(AddBase, {L"--ports"}), L"选项 --ports 缺少值"},
        ProblemCase{"ValueMissingBeforeOption", {L"add", L"--direction", L"--protocol", L"tcp"},
                    L"选项 --direction 缺少值"},
        ProblemCase{"EmptyValueAfterEquals", With(AddBase, {L"--file="}), L"选项 --file 缺少值"},
        ProblemCase{"UnknownDirection", {L"add", L"--direction", L"inbound"},
                    L"选项 --direction 的值无效: inbound（可用的值: in、out、both）"},
        ProblemCase{"ChoiceAsNumber", {L"add", L"--protocol=1"},
                    L"选项 --protocol 的值无效: 1（可用的值: tcp、udp、any）"},
        ProblemCase{"UnknownAction", {L"add", L"--action", L"deny"},
                    L"选项 --action 的值无效: deny（可用的值: allow、block）"},
        ProblemCase{"ValueShownWithoutControls", {L"add", L"--action", L"a\x1b[2Jb"},
                    L"选项 --action 的值无效: a?[2Jb（可用的值: allow、block）"},
        ProblemCase{"GivenTwice", With(AddBase, {L"--direction=out"}), L"选项 --direction 给出了两次"},
        ProblemCase{"WhatIfTwice", {L"delete", L"--what-if", L"--what-if"}, L"选项 --what-if 给出了两次"},
        ProblemCase{"WhatIfWithValue", {L"delete", L"--what-if=yes"}, L"选项 --what-if 不带值"},
        ProblemCase{"PerRuleZero", {L"add", L"--per-rule", L"0"},
                    L"选项 --per-rule 的值须为 1 到 2147483647 之间的整数: 0"},
        ProblemCase{"PerRuleBeyond32Bits", {L"add", L"--per-rule", L"2147483648"},
                    L"选项 --per-rule 的值须为 1 到 2147483647 之间的整数: 2147483648"},
        ProblemCase{"PerRuleNegative", {L"add", L"--per-rule=-1"},
                    L"选项 --per-rule 的值须为 1 到 2147483647 之间的整数: -1"},
        ProblemCase{"PerRuleNotDecimal", {L"add", L"--per-rule", L"1e3"},
                    L"选项 --per-rule 的值须为 1 到 2147483647 之间的整数: 1e3"},
        ProblemCase{"PerRuleEleventhDigit", {L"add", L"--per-rule", L"00000000001"},
                    L"选项 --per-rule 的值须为 1 到 2147483647 之间的整数: 00000000001"},
        ProblemCase{"DirectionMissing", {L"sync", L"--protocol", L"tcp", L"--action", L"block", L"--per-rule", L"1"},
                    L"缺少选项 --direction"},
        ProblemCase{"PerRuleMissing", {L"add", L"--direction", L"in", L"--protocol", L"tcp", L"--action", L"block"},
                    L"缺少选项 --per-rule"},
        // Values are taken in any case, option names only as written.
        ProblemCase{"OptionNameIsCaseSensitive", With(AddBase, {L"--File", L"x"}), L"未知的选项: --File"},
        ProblemCase{"AllowAnyWithValue", With(AddBase, {L"--allow-any=yes"}), L"选项 --allow-any 不带值"},
        ProblemCase{"DeleteTakesNoAllowAny", {L"delete", L"--allow-any"}, L"命令 delete 没有选项 --allow-any"},
        ProblemCase{"AddTakesNoAddresses", With(AddBase, {L"--addresses"}), L"命令 add 没有选项 --addresses"},
        ProblemCase{"AddressesWithValue", {L"list", L"--addresses=yes"}, L"选项 --addresses 不带值"},
        ProblemCase{"PortsWithAnyProtocol",
                    {L"add", L"--direction", L"in", L"--protocol", L"any", L"--action", L"block", L"--per-rule",
                     L"1", L"--ports", L"80"},
                    L"选项 --ports 不能与 --protocol any 同时使用（任意协议的规则适用于全部端口）"}),
    [](const testing::TestParamInfo<ProblemCase>& info) { return std::string(info.param.label); });

TEST(CommandLine, AddTakesEachWordAsTheQuestionsNumberIt)
{
    const CommandRequest request = ParseCommandLine(Arguments(
        {L"add", L"--direction=both", L"--protocol", L"udp", L"--action", L"allow", L"--ports", L"80,443",
         L"--per-rule", L"2147483647", L"--file", L"lists/a b.txt", L"--what-if"}));
    ASSERT_EQ(Asked(request), L"add") << request.problem;
    EXPECT_EQ(request.settings.directions, RuleDirections::Both);
    EXPECT_EQ(request.settings.protocol, NET_FW_IP_PROTOCOL_UDP);
    EXPECT_EQ(request.settings.action, NET_FW_ACTION_ALLOW);
    EXPECT_EQ(request.settings.portText, "80,443");
    EXPECT_EQ(request.settings.addressesPerRule, 2147483647u);
    EXPECT_EQ(request.file, std::filesystem::path("lists/a b.txt"));
    EXPECT_TRUE(request.whatIf);
}

TEST(CommandLine, SyncDefaultsToAllPortsAndIpTxt)
{
    const CommandRequest request = ParseCommandLine(Arguments(
        {L"sync", L"--direction", L"out", L"--protocol", L"any", L"--action", L"block", L"--per-rule", L"1"}));
    ASSERT_EQ(Asked(request), L"sync") << request.problem;
    EXPECT_EQ(request.settings.directions, RuleDirections::Outbound);
    EXPECT_EQ(request.settings.protocol, AnyProtocol);
    EXPECT_EQ(request.settings.action, NET_FW_ACTION_BLOCK);
    EXPECT_EQ(request.settings.portText, "*");
    EXPECT_EQ(request.file, std::filesystem::path("ip.txt"));
    EXPECT_FALSE(request.whatIf);
}

// As Windows tools take them: --protocol TCP, --direction In, --action Block.
TEST(CommandLine, ValuesAreTakenInAnyCase)
{
    const CommandRequest request = ParseCommandLine(Arguments({L"add", L"--direction", L"In", L"--protocol=TCP",
                                                               L"--action", L"Block", L"--per-rule", L"1",
                                                               L"--ports", L"ALL", L"--allow-any"}));
    ASSERT_EQ(Asked(request), L"add") << request.problem;
    EXPECT_EQ(request.settings.directions, RuleDirections::Inbound);
    EXPECT_EQ(request.settings.protocol, NET_FW_IP_PROTOCOL_TCP);
    EXPECT_EQ(request.settings.action, NET_FW_ACTION_BLOCK);
    EXPECT_EQ(request.settings.portText, "*");
    EXPECT_TRUE(request.settings.allowAny);
    for (const auto& [direction, protocol, action] :
         {std::tuple{L"OUT", L"Udp", L"ALLOW"}, std::tuple{L"Both", L"aNy", L"bLoCk"}}) {
        const CommandRequest other = ParseCommandLine(Arguments({L"sync", L"--direction", direction, L"--protocol",
                                                                 protocol, L"--action", action, L"--per-rule", L"1"}));
        EXPECT_EQ(Asked(other), L"sync") << other.problem;
        EXPECT_FALSE(other.settings.allowAny);
    }
    // No letter outside ASCII is folded: a full-width "ＴＣＰ" is no word.
    std::vector<ProgramArgument> fullWidth = Arguments({L"add", L"--protocol"});
    fullWidth.push_back({L"\uFF34\uFF23\uFF30", "\xA3\xD4\xA3\xC3\xA3\xD0", std::filesystem::path("x")});
    const CommandRequest refused = ParseCommandLine(fullWidth);
    EXPECT_EQ(refused.kind, CommandKind::UsageError);
    EXPECT_EQ(refused.problem, EncodeCodePage936(L"选项 --protocol 的值无效: \uFF34\uFF23\uFF30（可用的值: tcp、udp、any）"));
}

TEST(CommandLine, ListTakesAddresses)
{
    const CommandRequest plain = ParseCommandLine(Arguments({L"list"}));
    ASSERT_EQ(Asked(plain), L"list") << plain.problem;
    EXPECT_FALSE(plain.listAddresses);
    const CommandRequest request = ParseCommandLine(Arguments({L"list", L"--addresses"}));
    ASSERT_EQ(Asked(request), L"list") << request.problem;
    EXPECT_TRUE(request.listAddresses);
}

TEST(CommandLine, PortsAllWithAnyProtocolIsAccepted)
{
    const CommandRequest request = ParseCommandLine(Arguments(With(
        {L"add", L"--direction", L"in", L"--protocol", L"any", L"--action", L"block", L"--per-rule", L"1"},
        {L"--ports=all"})));
    EXPECT_EQ(Asked(request), L"add") << request.problem;
}

// After '=' each form of the value is cut from its own form of the argument,
// never made again from the text.
TEST(CommandLine, ValuesAfterEqualsKeepTheirOwnForms)
{
    std::vector<ProgramArgument> arguments = Arguments(AddBase);
    arguments.push_back({L"--file=?.txt", "--file=?.txt", std::filesystem::path("--file=lists/x.txt")});
    arguments.push_back({L"--ports=?", "--ports=\xA3\xB8", std::filesystem::path("--ports=?")});
    const CommandRequest request = ParseCommandLine(arguments);
    ASSERT_EQ(Asked(request), L"add") << request.problem;
    EXPECT_EQ(request.file, std::filesystem::path("lists/x.txt"));
    EXPECT_EQ(request.settings.portText, "\xA3\xB8");
}

TEST(CommandLine, OtherCommandsAndWords)
{
    struct Case {
        std::vector<std::wstring> arguments;
        const wchar_t* asked;
        bool whatIf;
    };
    const Case cases[] = {
        {{L"delete"}, L"delete", false},
        {{L"delete", L"--what-if"}, L"delete", true},
        {{L"list"}, L"list", false},
        {{L"--version"}, L"--version", false},
        {{L"--help"}, L"--help", false},
        {{L"-h"}, L"--help", false},
        {{L"/?"}, L"--help", false},
        {{L"add", L"--help"}, L"--help", false},
        {{L"delete", L"-h", L"--bogus"}, L"--help", false},
    };
    for (const Case& c : cases) {
        const CommandRequest request = ParseCommandLine(Arguments(c.arguments));
        EXPECT_EQ(Asked(request), c.asked) << request.problem;
        EXPECT_EQ(request.whatIf, c.whatIf);
    }
}

}  // namespace
