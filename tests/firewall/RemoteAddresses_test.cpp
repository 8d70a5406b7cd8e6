// The address an entry of the address file carries: its text before a
// comment, as the grouping into rules sees it.
#include "firewall/RemoteAddresses.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct CommentCase {
    const char* entry;
    const char* address;  // what the entry carries; "" for none
};

void PrintTo(const CommentCase& c, std::ostream* os) { *os << '"' << c.entry << '"'; }

class EntryAddress : public testing::TestWithParam<CommentCase> {};

TEST_P(EntryAddress, IsTheTextBeforeItsComment)
{
    EXPECT_EQ(AddressOf(GetParam().entry), GetParam().address);
    EXPECT_EQ(CarriesAddress(GetParam().entry), *GetParam().address != '\0');
}

INSTANTIATE_TEST_SUITE_P(
    Table, EntryAddress,
    testing::Values(
        CommentCase{"192.0.2.1", "192.0.2.1"}, CommentCase{"", ""}, CommentCase{" \t ", ""},
        // A comment line.
        CommentCase{"#", ""}, CommentCase{";", ""}, CommentCase{"# Entries: 3", ""}, CommentCase{"  ; indented", ""},
        CommentCase{"\t#192.0.2.1", ""},
        // A comment after blanks goes with them.
        CommentCase{"1.10.16.0/20 ; SBL256894", "1.10.16.0/20"}, CommentCase{"192.0.2.1\t# office", "192.0.2.1"},
        CommentCase{"192.0.2.1 \t  #", "192.0.2.1"}, CommentCase{"192.0.2.1 ; a # b", "192.0.2.1"},
        CommentCase{"192.0.2.1;x ;y", "192.0.2.1;x"},
        // Without a blank before it, '#' and ';' are part of the entry; so
        // are blanks before the entry, or after it without a comment.
        CommentCase{"192.0.2.1#x", "192.0.2.1#x"}, CommentCase{"192.0.2.1;x", "192.0.2.1;x"},
        CommentCase{" 192.0.2.1", " 192.0.2.1"}, CommentCase{"192.0.2.1 ", "192.0.2.1 "},
        CommentCase{" 192.0.2.1 # x", " 192.0.2.1"},
        // Code page 936: no byte of a double-byte character is a blank or a mark.
        CommentCase{"192.0.2.1 # \xB1\xB1\xBE\xA9", "192.0.2.1"}, CommentCase{"\xB1\xB1 # x", "\xB1\xB1"}));

// Entries are looked over eight bytes at a time for a mark: a comment is
// found, and a mark without a blank before it kept, wherever it falls.
TEST(EntryAddress, TheCommentIsFoundAtEveryPlace)
{
    struct Tail {
        const char* text;
        const char* kept;  // what of the tail stays with the address
    };
    const Tail tails[] = {{" # c", ""}, {"\t#", ""}, {"  ;", ""}, {"#x", "#x"}, {";x ;y", ";x"}, {"#x\t;y # z", "#x"},
                          {"", ""}};
    for (std::size_t length = 1; length <= 40; ++length)
        for (const Tail& tail : tails) {
            const std::string address(length, '1');
            EXPECT_EQ(AddressOf(address + tail.text), address + tail.kept) << length << " \"" << tail.text << '"';
        }
}

}  // namespace
