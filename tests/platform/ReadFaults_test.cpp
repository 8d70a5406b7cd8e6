// The read seam's entries in VEK_FIREWALL_FAULTS: their form, the other
// entries passed over, and which bytes of a read each one takes.
#include "platform/ReadFaults.h"

#include <gtest/gtest.h>

namespace {

TEST(ReadFaults, ReadFileEntriesAreTakenAndOthersPassedOver)
{
    std::string problem;
    EXPECT_EQ(ParseReadFaults("Add#2=0x80004005,ReadFile@20=5,Next=-1,ReadFile@0=1117", problem),
              (std::vector<ReadFault>{{20, 5}, {0, 1117}}));
    EXPECT_EQ(problem, "");
    EXPECT_TRUE(ParseReadFaults("", problem).empty());
    EXPECT_EQ(problem, "");
}

TEST(ReadFaults, MalformedReadFileEntriesNameTheEntry)
{
    const struct {
        const char* list;
        const char* problem;
    } cases[] = {
        {"ReadFile=5", "\"ReadFile=5\": a read fault names its byte: ReadFile@OFFSET=CODE"},
        {"ReadFile#2=5", "\"ReadFile#2=5\": a read fault names its byte: ReadFile@OFFSET=CODE"},
        {"ReadFile@", "\"ReadFile@\": missing '='"},
        {"ReadFile@x=5", "\"ReadFile@x=5\": bad offset"},
        {"ReadFile@-1=5", "\"ReadFile@-1=5\": bad offset"},
        {"ReadFile@1=0", "\"ReadFile@1=0\": bad error code"},
        {"ReadFile@1=-5", "\"ReadFile@1=-5\": bad error code"},
        {"ReadFile@1=0x5", "\"ReadFile@1=0x5\": bad error code"},
        {"Add=-1,ReadFile@1=5,ReadFile@2=", "\"ReadFile@2=\": bad error code"},
    };
    for (const auto& c : cases) {
        std::string problem;
        EXPECT_TRUE(ParseReadFaults(c.list, problem).empty()) << c.list;
        EXPECT_EQ(problem, c.problem) << c.list;
    }
}

// A read that would bring the faulty byte gives the bytes before it; the
// read that starts at it fails; reads around it stand.
TEST(ReadFaults, AReadStopsBeforeTheByteAndTheNextOneFails)
{
    SetReadFaults({{100, 5}, {300, 13}});
    const struct {
        std::uint64_t offset;
        std::size_t count;
        std::size_t given;
        int error;
    } cases[] = {
        {0, 100, 100, 0}, {0, 101, 100, 0}, {50, 1000, 50, 0}, {100, 1, 0, 5},
        {101, 100, 100, 0}, {101, 1000, 199, 0}, {300, 8, 0, 13}, {301, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const ReadCut cut = ReadFaultIn(c.offset, c.count);
        EXPECT_EQ(cut.count, c.given) << c.offset << "+" << c.count;
        EXPECT_EQ(cut.error, c.error) << c.offset << "+" << c.count;
    }
    SetReadFaults({});
    EXPECT_EQ(ReadFaultIn(100, 1).error, 0);
}

}  // namespace
