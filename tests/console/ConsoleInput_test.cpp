#include "console/ConsoleInput.h"

#include <gtest/gtest.h>

#include <iostream>
#include <limits>
#include <sstream>

#include "support/StreamSwap.h"

namespace {

struct IntegerCase {
    const char* label;
    const char* input;
    ReadStatus status;
    std::int32_t value;  // what the variable holds afterwards (it starts at 42)
    const char* rest;    // what the next word read gets ("" at end of input)
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const IntegerCase& c, std::ostream* os) { *os << c.label; }

class ReadIntegerTable : public testing::TestWithParam<IntegerCase> {};

TEST_P(ReadIntegerTable, StoresAndLeavesTheRest)
{
    const IntegerCase& c = GetParam();
    std::istringstream in(c.input);
    StreamSwap swap(std::cin, in.rdbuf());
    std::int32_t value = 42;
    EXPECT_EQ(ReadInteger(value), c.status);
    EXPECT_EQ(value, c.value);
    if (c.status != ReadStatus::EndOfInput) {
        EXPECT_FALSE(std::cin.fail());  // the next read can go on
    }
    std::string rest;
    ReadWord(rest);
    EXPECT_EQ(rest, c.rest);
}

constexpr std::int32_t Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t Min = std::numeric_limits<std::int32_t>::min();

// A rejected answer leaves the variable alone (42) and its whole word read,
// so that the next read gets what follows the word.
INSTANTIATE_TEST_SUITE_P(
    Table, ReadIntegerTable,
    testing::Values(IntegerCase{"Plain", "3", ReadStatus::Ok, 3, ""},
                    IntegerCase{"Negative", "-1\n", ReadStatus::Ok, -1, ""},
                    IntegerCase{"Plus", "+2 x", ReadStatus::Ok, 2, "x"},
                    IntegerCase{"MinusZero", "-0", ReadStatus::Ok, 0, ""},
                    IntegerCase{"LeadingZeros", "007\t8", ReadStatus::Ok, 7, "8"},
                    IntegerCase{"LeadingWhiteSpace", " \t\r\n\n 7", ReadStatus::Ok, 7, ""},
                    IntegerCase{"TypedAhead", "2 3\n", ReadStatus::Ok, 2, "3"},
                    IntegerCase{"EndsAtCarriageReturn", "2\r\n3", ReadStatus::Ok, 2, "3"},
                    IntegerCase{"Limit", "2147483647", ReadStatus::Ok, Max, ""},
                    IntegerCase{"NegativeLimit", "-2147483648", ReadStatus::Ok, Min, ""},
                    // Only the whole word is the number.
                    IntegerCase{"TrailingLetter", "2x 3", ReadStatus::Rejected, 42, "3"},
                    IntegerCase{"TrailingLetterAtEnd", "3abc", ReadStatus::Rejected, 42, ""},
                    IntegerCase{"TrailingDot", "2.\n3", ReadStatus::Rejected, 42, "3"},
                    IntegerCase{"Comma", "2,3", ReadStatus::Rejected, 42, ""},
                    IntegerCase{"LetterOInside", "1O0 1", ReadStatus::Rejected, 42, "1"},
                    IntegerCase{"Hexadecimal", "0x2", ReadStatus::Rejected, 42, ""},
                    // "２" (U+FF12) in code page 936.
                    IntegerCase{"FullWidthDigit", "\xA3\xB2 1", ReadStatus::Rejected, 42, "1"},
                    IntegerCase{"DigitThenFullWidthDigit", "2\xA3\xB2", ReadStatus::Rejected, 42, ""},
                    IntegerCase{"Exponent", "1e2", ReadStatus::Rejected, 42, ""},
                    IntegerCase{"NotANumberDiscardsTheWord", "abc 3", ReadStatus::Rejected, 42, "3"},
                    IntegerCase{"SignAloneDiscarded", "-x 1", ReadStatus::Rejected, 42, "1"},
                    IntegerCase{"SignOnly", "+ 1", ReadStatus::Rejected, 42, "1"},
                    IntegerCase{"TwoSigns", "+-1 2", ReadStatus::Rejected, 42, "2"},
                    IntegerCase{"JustBeyondTheLimit", "2147483648", ReadStatus::Rejected, 42, ""},
                    IntegerCase{"JustBelowTheNegativeLimit", "-2147483649", ReadStatus::Rejected, 42, ""},
                    IntegerCase{"ElevenDigits", "12345678901 5", ReadStatus::Rejected, 42, "5"},
                    IntegerCase{"TooNegative", "-99999999999", ReadStatus::Rejected, 42, ""},
                    IntegerCase{"ManyDigitsThenLetter", "99999999999999999999x 4", ReadStatus::Rejected, 42, "4"},
                    IntegerCase{"EndOfInput", "", ReadStatus::EndOfInput, 42, ""},
                    IntegerCase{"OnlyWhiteSpace", " \n\t ", ReadStatus::EndOfInput, 42, ""}),
    [](const testing::TestParamInfo<IntegerCase>& info) { return std::string(info.param.label); });

TEST(ReadInteger, RecoversAfterEveryKindOfFailedRead)
{
    std::istringstream in("x 99999999999 -y 2x 4");
    StreamSwap swap(std::cin, in.rdbuf());
    std::int32_t value = 0;
    for (int word = 1; word <= 4; ++word) EXPECT_EQ(ReadInteger(value), ReadStatus::Rejected) << word;
    EXPECT_EQ(ReadInteger(value), ReadStatus::Ok);
    EXPECT_EQ(value, 4);
    EXPECT_EQ(ReadInteger(value), ReadStatus::EndOfInput);
    EXPECT_EQ(value, 4);
}

TEST(ReadWord, TakesOneWordAndStopsAtEndOfInput)
{
    std::istringstream in("  80 443");
    StreamSwap swap(std::cin, in.rdbuf());
    std::string word = "old";
    EXPECT_EQ(ReadWord(word), ReadStatus::Ok);
    EXPECT_EQ(word, "80");
    std::int32_t next = 0;
    EXPECT_EQ(ReadInteger(next), ReadStatus::Ok);
    EXPECT_EQ(next, 443);
    EXPECT_EQ(ReadWord(word), ReadStatus::EndOfInput);
    EXPECT_EQ(word, "80");
}

}  // namespace
