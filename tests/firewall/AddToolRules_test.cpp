// The add command: grouping, and runs of the program too large or too
// changeable for a case folder (tests/transcripts holds the questions, the
// rules as stored and the failures on the way to the firewall).
#include "firewall/AddToolRules.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "firewall/ComCalls.h"
#include "firewall/RemoteAddresses.h"
#include "platform/AnsiText.h"
#include "support/AddressLists.h"
#include "support/ConsoleLines.h"
#include "support/PeakMemory.h"
#include "support/ToolRun.h"

namespace {

using Texts = std::vector<std::string>;

// ---- Grouping ---------------------------------------------------------------

AddressList ListOf(const Texts& file)
{
    std::string text;
    for (const std::string& entry : file) text += entry + "\n";
    return AddressList::FromText(text);
}

// Each group's remote-address text as the firewall is handed it.
std::vector<std::wstring> Groups(const Texts& file, std::size_t perRule)
{
    const AddressList list = ListOf(file);
    std::vector<std::wstring> texts;
    for (AddressList::const_iterator next = NextAddress(list, list.begin()); next != list.end();) {
        const Bstr text = RemoteAddresses(list, next, perRule);
        texts.emplace_back(text.get(), SysStringLen(text.get()));
    }
    return texts;
}

struct GroupCase {
    const char* label;
    Texts file;
    std::size_t perRule;
    Texts remoteAddresses;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const GroupCase& c, std::ostream* os) { *os << c.label; }

class Grouping : public testing::TestWithParam<GroupCase> {};

// The texts are the groups' bytes decoded as a whole from the ANSI code page
// (code page 936 here), whether the entries are ASCII or not.
TEST_P(Grouping, RemoteAddressTexts)
{
    std::vector<std::wstring> expected;
    for (const std::string& text : GetParam().remoteAddresses) expected.push_back(DecodeAnsi(text));
    EXPECT_EQ(Groups(GetParam().file, GetParam().perRule), expected);
}

// Each group's text as the preflight tries it (TrialAddresses), and whether
// it was cut.
std::vector<std::pair<std::wstring, bool>> Trials(const Texts& file, std::size_t perRule)
{
    const AddressList list = ListOf(file);
    std::vector<std::pair<std::wstring, bool>> trials;
    for (AddressList::const_iterator next = NextAddress(list, list.begin()); next != list.end();) {
        bool cut = true;
        const Bstr text = TrialAddresses(list, next, perRule, cut);
        trials.emplace_back(std::wstring(text.get(), SysStringLen(text.get())), cut);
    }
    return trials;
}

// Without an item longer than any address, or more items than a rule
// takes, a group is tried whole.
TEST_P(Grouping, TrialTextsAreTheWholeTexts)
{
    std::vector<std::pair<std::wstring, bool>> expected;
    for (const std::string& text : GetParam().remoteAddresses) expected.emplace_back(DecodeAnsi(text), false);
    EXPECT_EQ(Trials(GetParam().file, GetParam().perRule), expected);
}

const Texts Five = {"a", "b", "c", "d", "e"};

// Groups of thousands of entries, with empty and blank entries among them, and a
// double-byte entry late in a group: what is found on the way to a group's
// end is kept only for the first entries.
GroupCase LargeGroups(const char* label, bool doubleByteLate)
{
    const Texts addresses = Addresses(5000);
    GroupCase c{label, {}, 2500, {}};
    Texts group;
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        if (i % 7 == 3) c.file.push_back(i % 2 == 0 ? "" : " \t");
        const std::string entry = doubleByteLate && i == 2400 ? "\xD6\xD0" : addresses[i];
        c.file.push_back(entry);
        group.push_back(entry);
        if (group.size() == c.perRule) {
            c.remoteAddresses.push_back(Joined(group));
            group.clear();
        }
    }
    return c;
}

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
                    GroupCase{"BlankEntriesCarryNoAddress", {" ", "a", "\t", " \t  ", "b"}, 2, {"a,b"}},
                    GroupCase{"OnlyBlankEntries", {" ", "\t\t"}, 1, {}},
                    GroupCase{"BlanksAroundAnAddressAreKept", {" a", "b\t"}, 2, {" a,b\t"}},
                    GroupCase{"DoubleByteEntryAmongAscii", {"a", "\xD6\xD0", "b", "c"}, 2, {"a,\xD6\xD0", "b,c"}},
                    GroupCase{"LeadByteAtAnEntrysEnd", {"a\xD6", "b"}, 2, {"a\xD6,b"}},
                    GroupCase{"ByteOutsideAsciiInTheLastEntry", {"a", "b", "\x80"}, 3, {"a,b,\x80"}},
                    LargeGroups("ThousandsPerGroup", false), LargeGroups("DoubleByteLateInALargeGroup", true),
                    // Longer than a piece of its decoding (64 KiB), each entry
                    // ending on a lead byte that the comma after it leaves alone.
                    [] {
                        std::string entry;
                        for (int i = 0; i < 10; ++i) entry += "\xD6\xD0";
                        const Texts file(4000, entry + "\xA1");
                        return GroupCase{"DoubleByteGroupBeyondAPiece", file, 4000, {Joined(file)}};
                    }()),
    [](const testing::TestParamInfo<GroupCase>& info) { return std::string(info.param.label); });

// A group with an item longer than any address is tried by its text up to
// BeyondAnyAddress + 1 bytes into the first such item, one of more items
// than a rule takes by its first MostItemsTaken + 1 items, whichever ends
// first; the groups after it are as before.
struct TrialCase {
    const char* label;
    Texts file;
    std::size_t perRule;
    std::vector<std::pair<std::string, bool>> trials;  // bytes, decoded from the ANSI code page, and cut
};

void PrintTo(const TrialCase& c, std::ostream* os) { *os << c.label; }

class GroupTrial : public testing::TestWithParam<TrialCase> {};

TEST_P(GroupTrial, IsCutInTheFirstItemLongerThanAnyAddress)
{
    std::vector<std::pair<std::wstring, bool>> expected;
    for (const auto& [text, cut] : GetParam().trials) expected.emplace_back(DecodeAnsi(text), cut);
    EXPECT_EQ(Trials(GetParam().file, GetParam().perRule), expected);
}

const std::string Bound(BeyondAnyAddress, '9');
const std::string Beyond = Bound + "9";   // the first bytes of a trial's cut item
const std::string Long = Bound + "99999";  // an item longer than any address

Texts ManyThenLong(std::size_t before)
{
    Texts file = Addresses(before);
    file.push_back(Long);
    file.push_back("192.0.2.9");
    return file;
}

std::string JoinedThenBeyond(std::size_t before) { return Joined(Addresses(before)) + "," + Beyond; }

// The addresses of Addresses(count) three to an entry.
Texts ThreeToAnEntry(std::size_t count)
{
    const Texts addresses = Addresses(count);
    Texts file;
    for (std::size_t at = 0; at < addresses.size(); at += 3)
        file.push_back(Joined(Texts(addresses.begin() + static_cast<std::ptrdiff_t>(at),
                                    addresses.begin() + static_cast<std::ptrdiff_t>(std::min(at + 3, count)))));
    return file;
}

const std::string MostItems = Joined(Addresses(MostItemsTaken));
const std::string BeyondMostItems = Joined(Addresses(MostItemsTaken + 1));
const Texts DoubleByteItems(MostItemsTaken + 5, "\xD6\xD0");

// A double-byte item cut after an odd number of bytes: the lead byte left
// at the end is decoded as the decoding replaces it.
const std::string DoubleByteLong = [] {
    std::string text;
    while (text.size() <= BeyondAnyAddress + 10) text += "\xD6\xD0";
    return text;
}();

INSTANTIATE_TEST_SUITE_P(
    Table, GroupTrial,
    testing::Values(TrialCase{"ItemOfTheBoundIsWhole", {Bound}, 1, {{Bound, false}}},
                    TrialCase{"ItemBeyondTheBound", {Long, "a"}, 1, {{Beyond, true}, {"a", false}}},
                    TrialCase{"AfterItemsOfItsEntry", {"a,b," + Long + ",c"}, 1, {{"a,b," + Beyond, true}}},
                    TrialCase{"LongEntryOfShortItems",
                              {Joined(Addresses(600))},
                              1,
                              {{Joined(Addresses(600)), false}}},
                    TrialCase{"InALaterEntryOfTheGroup",
                              {"a", Long, "b", "c"},
                              3,
                              {{"a," + Beyond, true}, {"c", false}}},
                    TrialCase{"OnlyTheFirstLongItemCounts",
                              {Long + "," + Long},
                              1,
                              {{Beyond, true}}},
                    TrialCase{"BeyondTheKeptEntries", ManyThenLong(1500), 2000,
                              {{JoinedThenBeyond(1500), true}}},
                    TrialCase{"DoubleByteItem",
                              {"a", DoubleByteLong},
                              2,
                              {{"a," + DoubleByteLong.substr(0, BeyondAnyAddress + 1), true}}},
                    TrialCase{"ItemsOfTheMostAreWhole", {MostItems}, 1, {{MostItems, false}}},
                    TrialCase{"ItemsBeyondTheMostInOneEntry",
                              {Joined(Addresses(MostItemsTaken + 5))},
                              1,
                              {{BeyondMostItems, true}}},
                    TrialCase{"ItemsBeyondTheMostInManyEntries",
                              Addresses(MostItemsTaken + 5),
                              MostItemsTaken + 5,
                              {{BeyondMostItems, true}}},
                    TrialCase{"ItemsBeyondTheMostInsideAnEntry",
                              ThreeToAnEntry(MostItemsTaken + 5),
                              MostItemsTaken,
                              {{BeyondMostItems, true}}},
                    TrialCase{"EntriesOfTheMostAreWhole",
                              Addresses(MostItemsTaken + 5),
                              MostItemsTaken,
                              {{MostItems, false},
                               {[] {
                                    const Texts addresses = Addresses(MostItemsTaken + 5);
                                    return Joined(Texts(addresses.end() - 5, addresses.end()));
                                }(),
                                false}}},
                    TrialCase{"CommasInCommentsAreNoItems",
                              {"192.0.2.1 # " + std::string(MostItemsTaken + 5, ','), "192.0.2.2 ;,,,"},
                              2,
                              {{"192.0.2.1,192.0.2.2", false}}},
                    TrialCase{"LongItemBeforeTheMostItems",
                              [] {
                                  Texts file = {"a", Long};
                                  for (const std::string& address : Addresses(MostItemsTaken)) file.push_back(address);
                                  return file;
                              }(),
                              MostItemsTaken + 2,
                              {{"a," + Beyond, true}}},
                    TrialCase{"DoubleByteItemsBeyondTheMost",
                              DoubleByteItems,
                              DoubleByteItems.size(),
                              {{Joined(Texts(MostItemsTaken + 1, "\xD6\xD0")), true}}}),
    [](const testing::TestParamInfo<TrialCase>& info) { return std::string(info.param.label); });

// ---- Through the program ------------------------------------------------------

constexpr std::int32_t InvalidArgument = -2147024809;  // E_INVALIDARG, as the firewall refuses a value
const std::string OnePerRuleThenLeave = "1 1 1 1 1 1\n3\n";

// The add command holds the file's bytes and nothing per line beside them:
// an index of the line ends (4 bytes each, with lines of about 13 bytes)
// takes the peak to about 1.3 times the file, a second array of the entries
// or a buffer sized before the content was read and then copied, past twice
// the file. The first answer is rejected, so only the reading is measured.
// (Filter the *Heavy* suites out where a hundred megabytes matter.)
TEST(AddToolRulesHeavy, HundredMegabyteFileIsReadWithoutASecondArrayOfEntries)
{
    ToolFolder folder;
    const std::filesystem::path ipFile = folder.Dir() / "ip.txt";
    const std::int32_t lines = WriteLargeIpFile(ipFile, 100 * MiB);
    const auto size = static_cast<long>(std::filesystem::file_size(ipFile));
    MeasuredRun read = folder.RunMeasured("1\n0\n3\n");
    EXPECT_NE(read.result.out.find(CountLine(lines)), std::string::npos);
    EXPECT_EQ(CountOf(read.result.out, InvalidLine), 1u);
    EXPECT_TRUE(EndsWith(read.result.out, LeaveLine));
    ExpectCleanRun(read.result, ProblemReported);  // the 0 answer
    ExpectPeakBelow(read.peakKilobytes, size + size / 5, "read_100MiB");
}

struct HugeLineCase {
    const char* label;
    std::string piece;  // repeated to fill the line
    long timesLine;     // the peak's bound beside a one-line run's, in sizes of the line
};

// ctest shows each case by its label.
void PrintTo(const HugeLineCase& c, std::ostream* os) { *os << c.label; }

class AddToolRulesHugeLine : public testing::TestWithParam<HugeLineCase> {};

// One entry of 10 MB is refused by the firewall, and costs memory in
// proportion to its size only.
TEST_P(AddToolRulesHugeLine, IsRefusedByTheFirewallInBoundedMemory)
{
    constexpr std::size_t LineBytes = 10 * 1000 * 1000;
    ToolFolder control;
    control.WriteIpFile("192.0.2.1\n");
    const long oneLine = control.RunMeasured(OnePerRuleThenLeave).peakKilobytes;
    ToolFolder folder;
    {
        std::string line;
        line.reserve(LineBytes + GetParam().piece.size());
        while (line.size() < LineBytes) line += GetParam().piece;
        folder.WriteIpFile(line);
    }
    MeasuredRun run = folder.RunMeasured(OnePerRuleThenLeave);
    EXPECT_NE(run.result.out.find(CountLine(1)), std::string::npos);
    EXPECT_TRUE(EndsWith(run.result.out, FailureLines("put_RemoteAddresses", InvalidArgument)))
        << run.result.out.substr(run.result.out.size() > 400 ? run.result.out.size() - 400 : 0);
    EXPECT_EQ(CountOf(run.result.out, AddedLine), 0u);
    ExpectCleanRun(run.result, ProblemReported);
    EXPECT_TRUE(folder.Rules().empty());
    // The entry is held as bytes. One item longer than any address is tried
    // by its first bytes only (TrialAddresses): decoding it whole took the
    // peak to five times, and decoding it again to show it to seventeen. An
    // entry of more items than a rule takes is tried by its first ones: it
    // was decoded whole into an automation string (4 bytes a character
    // here), five times its size, and an entry outside ASCII ten times, its
    // bytes joined and its wide text whole beside the string.
    ExpectPeakBelow(run.peakKilobytes, oneLine * 1024 + GetParam().timesLine * static_cast<long>(LineBytes),
                    GetParam().label);
}

INSTANTIATE_TEST_SUITE_P(Table, AddToolRulesHugeLine,
                         testing::Values(HugeLineCase{"OneHugeItem", "9", 2},
                                         HugeLineCase{"ManyItemsInOneEntry", "10.0.0.1,", 2},
                                         HugeLineCase{"ManyItemsOutsideAscii", "\xD6\xD0\xB9\xFA,", 2},
                                         HugeLineCase{"DigitsAndDots", "1.2.3.4.", 2}),
                         [](const testing::TestParamInfo<HugeLineCase>& info) { return info.param.label; });

// The same line through the command line, its lines as text and as one JSON
// object, in ASCII and in double-byte characters. The JSON object holds the
// refused line whole, so that it was decoded to wide text whole (4 bytes a
// character here), copied with the object and made into one string before
// it was written: nearly nine times the line. Now the line goes into the
// object as UTF-8 made a piece at a time (an ASCII one as it is), and the
// object is written as it is made: the line's bytes and the object's, two
// and a half times the line for the double-byte one, whose wide text whole
// took it to six and a half.
struct CommandLineLine {
    const char* label;
    std::string character;  // code page 936, repeated to fill the line
    std::string utf8;       // the character as UTF-8
};

void PrintTo(const CommandLineLine& c, std::ostream* os) { *os << c.label; }

class AddToolRulesHugeLineOnTheCommandLine : public testing::TestWithParam<CommandLineLine> {};

TEST_P(AddToolRulesHugeLineOnTheCommandLine, IsRefusedInBoundedMemory)
{
    constexpr std::size_t LineBytes = 10 * 1000 * 1000;
    const CommandLineLine& kind = GetParam();
    const std::size_t characters = LineBytes / kind.character.size();
    const std::vector<std::string> add = {"add", "--direction", "in", "--protocol", "tcp",
                                          "--action", "allow", "--per-rule", "1"};
    std::vector<std::string> addJson = add;
    addJson.push_back("--json");
    ToolFolder folder;
    {
        // Not held while the runs are measured: a child's peak starts from
        // this process's size when it is forked.
        std::string line;
        line.reserve(LineBytes + 1);
        for (std::size_t i = 0; i < characters; ++i) line += kind.character;
        folder.WriteIpFile(line + "\n");
    }
    auto repeated = [characters](const std::string& character, std::size_t times) {
        std::string text;
        text.reserve(std::min(times, characters) * character.size());
        for (std::size_t i = 0; i < times && i < characters; ++i) text += character;
        return text;
    };
    for (const auto& arguments : {add, addJson}) {
        const bool json = arguments.size() != add.size();
        const std::string what = std::string(json ? "command_line_json_" : "command_line_") + kind.label;
        SCOPED_TRACE(what);
        ToolFolder control;
        control.WriteIpFile("192.0.2.1\n");
        const long oneLine = control.RunMeasured("", arguments).peakKilobytes;
        const MeasuredRun run = folder.RunMeasured("", arguments);
        ExpectCleanRun(run.result, ProblemReported);
        EXPECT_TRUE(folder.Rules().empty());
        if (json) {
            ASSERT_TRUE(EndsWith(run.result.out, "}\n"));
            const nlohmann::json object = nlohmann::json::parse(run.result.out);
            ASSERT_EQ(object["refusedLines"].size(), 1u);
            EXPECT_TRUE(object["refusedLines"][0]["text"] == repeated(kind.utf8, characters));
            EXPECT_EQ(object["failure"]["code"], InvalidArgument);
        } else {
            EXPECT_EQ(run.result.out, "ip.txt 第 1 行被防火墙拒绝: " + repeated(kind.character, 200) + "…（共 " +
                                          std::to_string(characters) + " 个字符）\n" +
                                          FailureLines("put_RemoteAddresses", InvalidArgument));
        }
        ExpectPeakBelow(run.peakKilobytes, oneLine * 1024 + 3 * static_cast<long>(LineBytes), what.c_str());
    }
}

INSTANTIATE_TEST_SUITE_P(Heavy, AddToolRulesHugeLineOnTheCommandLine,
                         testing::Values(CommandLineLine{"ascii", "9", "9"},
                                         CommandLineLine{"double_byte", "\xD6\xD0", "\xE4\xB8\xAD"}),
                         [](const testing::TestParamInfo<CommandLineLine>& info) { return info.param.label; });

void WriteBytes(const std::filesystem::path& path, std::string_view bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

struct ReplacementCase {
    const char* label;
    std::function<void(const std::filesystem::path&)> replace;  // given the ip.txt path
    std::vector<std::string> secondEntries;                      // what the second add must see
};

void PrintTo(const ReplacementCase& c, std::ostream* os) { *os << c.label; }

class AddToolRulesReplacedFile : public testing::TestWithParam<ReplacementCase> {};

// The address file changes while the program waits at the menu: the next add
// reads it afresh.
TEST_P(AddToolRulesReplacedFile, SecondAddSeesTheNewContent)
{
    const std::vector<std::string> first = {"1.1.1.1", "2.2.2.2"};
    ToolFolder folder;
    folder.WriteIpFile(Lines(first));
    ChildProcess child = folder.Start();
    child.Send("1 1 1 1 1 1\n");
    // Two rules and the closing success line, then the menu again.
    const auto backAtTheMenu = [](const std::string& out) {
        return CountOf(out, AddedLine) == 3 && EndsWith(out, MenuLastLine);
    };
    ASSERT_TRUE(child.ReadUntil(backAtTheMenu)) << child.Out();
    const std::size_t afterFirst = child.Out().size();

    GetParam().replace(folder.Dir() / "ip.txt");
    const std::vector<std::string>& second = GetParam().secondEntries;
    // Without entries the add asks nothing.
    child.Send(second.empty() ? "1\n3\n" : OnePerRuleThenLeave);
    const ChildEnd end = child.Wait();

    const std::string secondAdd = child.Out().substr(afterFirst);
    EXPECT_EQ(CountOf(secondAdd, "无法打开文件: ip.txt\n"), second.empty() ? 1u : 0u) << secondAdd;
    EXPECT_EQ(CountOf(secondAdd, NoAddressLine), 0u) << secondAdd;
    EXPECT_EQ(CountOf(secondAdd, AddedLine), second.empty() ? 0u : second.size() + 1) << secondAdd;
    EXPECT_TRUE(EndsWith(secondAdd, std::string(MenuLastLine) + std::string(LeaveLine))) << secondAdd;
    EXPECT_EQ(child.Err(), "");
    EXPECT_EQ(end.exitCode, second.empty() ? ProblemReported : 0);
    std::vector<std::string> expected = first;
    expected.insert(expected.end(), second.begin(), second.end());
    const std::vector<CaseRule> rules = folder.Rules();
    ASSERT_EQ(rules.size(), expected.size());
    for (std::size_t i = 0; i < rules.size(); ++i) {
        EXPECT_EQ(rules[i].name, RuleName(i + 1));
        EXPECT_EQ(rules[i].remoteAddresses, expected[i]);
    }
}

// The address file changes after the banner has counted (and kept) it: the
// first add reads it afresh rather than taking the banner's text.
TEST_P(AddToolRulesReplacedFile, FirstAddSeesAChangeMadeAfterTheBanner)
{
    ToolFolder folder;
    folder.WriteIpFile(Lines({"1.1.1.1", "2.2.2.2"}));
    ChildProcess child = folder.Start();
    ASSERT_TRUE(child.ReadUntil([](const std::string& out) { return EndsWith(out, MenuLastLine); })) << child.Out();
    const std::size_t atTheMenu = child.Out().size();

    GetParam().replace(folder.Dir() / "ip.txt");
    const std::vector<std::string>& second = GetParam().secondEntries;
    child.Send(second.empty() ? "1\n3\n" : OnePerRuleThenLeave);
    const ChildEnd end = child.Wait();

    const std::string add = child.Out().substr(atTheMenu);
    EXPECT_EQ(CountOf(add, "无法打开文件: ip.txt\n"), second.empty() ? 1u : 0u) << add;
    EXPECT_EQ(CountOf(add, AddedLine), second.empty() ? 0u : second.size() + 1) << add;
    EXPECT_EQ(child.Err(), "");
    EXPECT_EQ(end.exitCode, second.empty() ? ProblemReported : 0);
    const std::vector<CaseRule> rules = folder.Rules();
    ASSERT_EQ(rules.size(), second.size());
    for (std::size_t i = 0; i < rules.size(); ++i) EXPECT_EQ(rules[i].remoteAddresses, second[i]);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AddToolRulesReplacedFile,
    testing::Values(
        ReplacementCase{"RenamedOver",
                        [](const std::filesystem::path& ip) {
                            WriteBytes(ip.parent_path() / "ip.new", "3.3.3.3\n4.4.4.4\n5.5.5.5\n");
                            std::filesystem::rename(ip.parent_path() / "ip.new", ip);
                        },
                        {"3.3.3.3", "4.4.4.4", "5.5.5.5"}},
        ReplacementCase{"RewrittenShorter", [](const std::filesystem::path& ip) { WriteBytes(ip, "9.9.9.9"); },
                        {"9.9.9.9"}},
        ReplacementCase{"Removed", [](const std::filesystem::path& ip) { std::filesystem::remove(ip); }, {}},
        ReplacementCase{"ReplacedByAFolder",
                        [](const std::filesystem::path& ip) {
                            std::filesystem::remove(ip);
                            std::filesystem::create_directory(ip);
                        },
                        {}}),
    [](const testing::TestParamInfo<ReplacementCase>& info) { return info.param.label; });

struct ItemLimitCase {
    const char* label;
    std::size_t entries;
    bool accepted;
};

void PrintTo(const ItemLimitCase& c, std::ostream* os) { *os << c.label; }

class AddToolRulesItemLimit : public testing::TestWithParam<ItemLimitCase> {};

// The largest answer puts every entry in one rule: the firewall takes 10,000
// addresses in a rule and refuses one more.
TEST_P(AddToolRulesItemLimit, LargestPerRuleAnswerMakesOneRule)
{
    const ItemLimitCase& c = GetParam();
    ToolFolder folder;
    const std::vector<std::string> addresses = Addresses(c.entries);
    folder.WriteIpFile(Lines(addresses));
    ToolResult result = folder.Run("1\n1\n1\n1\n1\n2147483647\n3\n");
    EXPECT_NE(result.out.find(CountLine(static_cast<std::int64_t>(c.entries))), std::string::npos);
    if (c.accepted) {
        EXPECT_EQ(CountOf(result.out, AddedLine), 2u);
        EXPECT_TRUE(EndsWith(result.out, LeaveLine));
        const std::vector<CaseRule> rules = folder.Rules();
        ASSERT_EQ(rules.size(), 1u);
        EXPECT_EQ(rules[0].name, RuleName(1));
        EXPECT_EQ(rules[0].remoteAddresses, Joined(addresses));
    } else {
        EXPECT_EQ(CountOf(result.out, AddedLine), 0u);
        EXPECT_TRUE(EndsWith(result.out, FailureLines("put_RemoteAddresses", InvalidArgument)));
        EXPECT_TRUE(folder.Rules().empty());
    }
    ExpectCleanRun(result, c.accepted ? 0 : ProblemReported);
}

INSTANTIATE_TEST_SUITE_P(Table, AddToolRulesItemLimit,
                         testing::Values(ItemLimitCase{"TenThousand", 10000, true},
                                         ItemLimitCase{"TenThousandAndOne", 10001, false}),
                         [](const testing::TestParamInfo<ItemLimitCase>& info) { return info.param.label; });

}  // namespace
