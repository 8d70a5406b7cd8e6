// The line difference the case runners print: a reader must see what differs.
#include "support/TextDiff.h"

#include <gtest/gtest.h>

namespace {

TEST(LineDiff, EqualTextsGiveNothing) { EXPECT_EQ(LineDiff("a\nb\n", "a\nb\n"), ""); }

TEST(LineDiff, ShowsChangedLinesWithTheirContext)
{
    const std::string expected = "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13\n";
    const std::string actual = "1\n2\n3\n4\nfive\n6\n7\n8\n9\n10\n11\n12\n13\nfourteen\n";
    EXPECT_EQ(LineDiff(expected, actual),
              "@@ line 2\n  2\n  3\n  4\n- 5\n+ five\n  6\n  7\n  8\n"
              "@@ line 11\n  11\n  12\n  13\n+ fourteen\n");
}

TEST(LineDiff, MarksWhatLinesAloneCannotShow)
{
    EXPECT_EQ(LineDiff("a\n", "a"), "@@ line 1\n- a\n+ a (no line end)\n");
    EXPECT_EQ(LineDiff("a\n", "a\r\n"), "@@ line 1\n- a\n+ a<CR>\n");
    // Here expected holds the four characters <CR> and actual a real CR, so both would be shown as
    // "a<CR>".
    EXPECT_EQ(LineDiff("a<CR>\n", "a\r\n"), "the texts differ in bytes that look alike as lines\n");
}

TEST(LineDiff, MissingAndExtraLines)
{
    EXPECT_EQ(LineDiff("a\nb\nc\n", "a\nc\n"), "@@ line 1\n  a\n- b\n  c\n");
    EXPECT_EQ(LineDiff("", "x\n"), "@@ line 1\n+ x\n");
}

}  // namespace
