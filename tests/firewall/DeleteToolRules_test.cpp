// The delete command: which names it takes, and names too long for a case
// folder (tests/transcripts holds its lines and the failures of the walk).
#include "firewall/DeleteToolRules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ConsoleLines.h"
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
    EXPECT_NE(result.out.find(DeletedLine(printed) + std::string(DeleteDoneLine)), std::string::npos);
    EXPECT_TRUE(EndsWith(result.out, LeaveLine));
    ExpectCleanRun(result);
    EXPECT_EQ(folder.RuleNames(), std::vector<std::string>{foreign});
}

INSTANTIATE_TEST_SUITE_P(Table, DeleteToolRulesLongName,
                         testing::Values(LongNameCase{"Ascii", "x", "x"},
                                         LongNameCase{"Chinese", Utf8(u8"防"), "防"}),
                         [](const testing::TestParamInfo<LongNameCase>& info) { return info.param.label; });

}  // namespace
