// The sync's entries kept as numbers: a text kept once, one byte a character
// where it is ASCII, given back exactly; the same number only for the same
// text, through the table's growth.
#include "firewall/EntryTexts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct SameCase {
    const char* label;
    std::wstring a, b;
    bool same;
};

void PrintTo(const SameCase& c, std::ostream* os) { *os << c.label; }

class EntryTextsSame : public testing::TestWithParam<SameCase> {};

TEST_P(EntryTextsSame, SameNumberOnlyForTheSameTextAndEachGivenBackAsKept)
{
    EntryTexts texts;
    const EntryId a = texts.Add(GetParam().a);
    const EntryId b = texts.Add(GetParam().b);
    EXPECT_EQ(a == b, GetParam().same);
    EXPECT_EQ(texts.Text(a), GetParam().a);
    EXPECT_EQ(texts.Text(b), GetParam().b);
    EXPECT_EQ(texts.Size(), GetParam().same ? 1u : 2u);
    EXPECT_TRUE(texts.Holds(a, GetParam().a));
    EXPECT_EQ(texts.Holds(a, GetParam().b), GetParam().same);
}

INSTANTIATE_TEST_SUITE_P(
    Table, EntryTextsSame,
    testing::Values(SameCase{"SameAscii", L"1.2.3.4/255.255.255.255", L"1.2.3.4/255.255.255.255", true},
                    SameCase{"OtherAscii", L"1.2.3.4/255.255.255.255", L"1.2.3.5/255.255.255.255", false},
                    SameCase{"CaseCounts", L"LocalSubnet", L"localsubnet", false},
                    SameCase{"PrefixIsAnother", L"10.0.0.1", L"10.0.0.10", false},
                    SameCase{"EmptyAndAscii", L"", L"a", false},
                    SameCase{"SameWide", L"地址\u00e9", L"地址\u00e9", true},
                    // A wide character whose low byte is an ASCII one is not it.
                    SameCase{"WideIsNotItsLowByte", L"\u0131.2", L"1.2", false},
                    SameCase{"WideIsNotItsLowByteReversed", L"1.2", L"\u0131.2", false},
                    SameCase{"Latin1IsWide", L"\u00ff", L"\u00ff", true},
                    SameCase{"EmbeddedNul", std::wstring(L"a\0b", 3), L"a", false}));

std::vector<std::wstring> TextsOf(const EntryTexts& texts, const std::vector<EntryId>& ids)
{
    std::vector<std::wstring> out;
    for (const EntryId id : ids) out.push_back(texts.Text(id));
    return out;
}

TEST(EntryTexts, ItemsAreSplitAtCommasAsTheRulesTextIsWithoutAnEmptyLastOne)
{
    EntryTexts texts;
    std::vector<EntryId> ids;
    texts.AddItems(L"", ids);
    EXPECT_TRUE(ids.empty());
    texts.AddItems(L"a,b,,a,c,", ids);
    EXPECT_EQ(TextsOf(texts, ids), (std::vector<std::wstring>{L"a", L"b", L"", L"a", L"c"}));
    EXPECT_EQ(ids[0], ids[3]);
    EXPECT_EQ(texts.Joined(ids), L"a,b,,a,c");
    EXPECT_EQ(texts.Joined({}), L"");
}

TEST(EntryTexts, NumbersStayThroughTheTablesGrowth)
{
    // Far more texts than the first table holds, in batches as a group's
    // items come, then each asked for again one at a time.
    EntryTexts texts;
    std::vector<EntryId> ids;
    std::wstring group;
    for (int i = 0; i < 20000; ++i) {
        group += (group.empty() ? L"" : L",") + std::to_wstring(i) + (i % 7 == 0 ? L"\u4e00" : L"");
        if (i % 999 == 998) {
            texts.AddItems(group, ids);
            group.clear();
        }
    }
    texts.AddItems(group, ids);
    ASSERT_EQ(ids.size(), 20000u);
    EXPECT_EQ(texts.Size(), 20000u);
    for (int i = 0; i < 20000; ++i) {
        const std::wstring text = std::to_wstring(i) + (i % 7 == 0 ? L"\u4e00" : L"");
        EXPECT_EQ(ids[static_cast<std::size_t>(i)], static_cast<EntryId>(i));
        EXPECT_EQ(texts.Add(text), static_cast<EntryId>(i)) << i;
        EXPECT_EQ(texts.Text(static_cast<EntryId>(i)), text);
    }
    EXPECT_EQ(texts.Size(), 20000u);
}

// A group's items are hashed and kept as bytes when the whole text is ASCII,
// unit by unit when it is not, and a rule's items one at a time: the same
// text has the same number whichever way it came, at every length around
// the hash's eight characters a step.
TEST(EntryTexts, TheSameTextHasTheSameNumberFromAnAsciiGroupAWideGroupOrAlone)
{
    EntryTexts texts;
    std::vector<std::wstring> items;
    for (std::size_t length = 1; length <= 25; ++length) items.push_back(std::wstring(length, L'0' + length % 10));
    std::wstring ascii;
    for (const std::wstring& item : items) ascii += (ascii.empty() ? L"" : L",") + item;
    std::vector<EntryId> fromAscii, fromWide;
    texts.AddItems(ascii, fromAscii);
    texts.AddItems(L"\u4e2d," + ascii, fromWide);
    ASSERT_EQ(fromAscii.size(), items.size());
    ASSERT_EQ(fromWide.size(), items.size() + 1);
    EXPECT_EQ(texts.Size(), items.size() + 1);
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(fromWide[i + 1], fromAscii[i]) << i;
        EXPECT_EQ(texts.Add(items[i]), fromAscii[i]) << i;
        EXPECT_EQ(texts.AddAscii(std::string(items[i].begin(), items[i].end())), fromAscii[i]) << i;
        EXPECT_TRUE(texts.HoldsAscii(fromAscii[i], std::string(items[i].begin(), items[i].end()))) << i;
    }
    EXPECT_FALSE(texts.HoldsAscii(fromWide[0], "?"));
    EXPECT_EQ(texts.Text(fromWide[0]), L"\u4e2d");
    EXPECT_EQ(texts.Size(), items.size() + 1);
}

TEST(KeptTexts, EveryTextKeptAgainGetsANumberOfItsOwn)
{
    KeptTexts texts;
    const EntryId a = texts.Keep(L"1.2.3.4");
    const EntryId b = texts.Keep(L"1.2.3.4");
    const EntryId c = texts.Keep(L"中");
    EXPECT_NE(a, b);
    EXPECT_EQ(texts.Text(b), L"1.2.3.4");
    EXPECT_EQ(texts.Text(c), L"中");
    EXPECT_EQ(texts.Length(c), 1u);
    std::wstring to = L"x";
    texts.AppendText(a, to);
    EXPECT_EQ(to, L"x1.2.3.4");
}

// Texts are kept in blocks: lengths on each side of the one-byte length
// (254, 255), ASCII and wide, texts that end a block exactly or do not fit
// what is left of it, and texts longer than a block, each given back whole
// and found again after many more were kept.
TEST(KeptTexts, TextsOfEveryLengthAreGivenBackWholeAcrossBlocks)
{
    const std::size_t block = KeptTexts::BlockBytes;
    std::vector<std::wstring> kept;
    const auto text = [](std::size_t length, wchar_t unit) { return std::wstring(length, unit); };
    for (const std::size_t length : {0u, 1u, 254u, 255u, 256u, 70000u}) {
        kept.push_back(text(length, L'a'));
        kept.push_back(text(length, L'\u4e2d'));
    }
    // Fills the rest of the block that far, then a text of exactly what is
    // left, then one a byte too long for what is left.
    std::size_t used = 0;
    for (const std::wstring& t : kept) used += t.size() * (t.size() == 0 || t[0] == L'a' ? 1 : sizeof(wchar_t)) + (t.size() < 255 ? 1 : 5);
    kept.push_back(text(block - used % block - 5, L'b'));
    kept.push_back(text(block - 4, L'c'));
    kept.push_back(text(block + 1, L'd'));       // longer than a block: one of its own
    kept.push_back(text(3, L'e'));               // after it, in a new block
    kept.push_back(text(block / 2, L'\u00e9'));  // wide, longer than a block in bytes
    for (int i = 0; i < 100000; ++i) kept.push_back(std::to_wstring(i) + L"/255.255.255.255");

    KeptTexts texts;
    for (std::size_t i = 0; i < kept.size(); ++i) ASSERT_EQ(texts.Keep(kept[i]), static_cast<EntryId>(i));
    ASSERT_EQ(texts.Size(), kept.size());
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const auto id = static_cast<EntryId>(i);
        ASSERT_EQ(texts.Length(id), kept[i].size()) << i;
        ASSERT_EQ(texts.Text(id), kept[i]) << i;
        ASSERT_TRUE(texts.Holds(id, kept[i])) << i;
        std::wstring longer = kept[i] + L"x";
        ASSERT_FALSE(texts.Holds(id, longer)) << i;
    }
}

}  // namespace
