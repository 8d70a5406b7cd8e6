// Which entries of the address file stand for every address: the first look
// at the text that the preflight makes before the firewall's own.
#include "firewall/EveryAddress.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct EveryCase {
    const char* text;
    bool every;
};

void PrintTo(const EveryCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class EveryAddress : public testing::TestWithParam<EveryCase> {};

TEST_P(EveryAddress, IsToldByItsText) { EXPECT_EQ(StandsForEveryAddress(GetParam().text), GetParam().every); }

INSTANTIATE_TEST_SUITE_P(
    Table, EveryAddress,
    testing::Values(
        // Every address, in the spellings the firewall takes.
        EveryCase{"*", true}, EveryCase{"any", true}, EveryCase{"ANY", true}, EveryCase{"Any", true},
        EveryCase{"0.0.0.0/0", true}, EveryCase{"192.0.2.1/0", true}, EveryCase{"0.0.0.0/00", true},
        EveryCase{"0.0.0.0/0.0.0.0", true}, EveryCase{"10.1.2.3/0.0.0.0", true},
        EveryCase{"0.0.0.0-255.255.255.255", true}, EveryCase{"::/0", true}, EveryCase{"2001:db8::/0", true},
        EveryCase{"0:0:0:0:0:0:0:0/0", true}, EveryCase{"::0.0.0.0/0", true},
        EveryCase{"::-ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", true},
        EveryCase{"0::0-FFFF:FFFF:FFFF:FFFF:FFFF:FFFF:255.255.255.255", true},
        EveryCase{"0000:0000:0000:0000:0000:0000:0000:0000-ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", true},
        EveryCase{"000.0.00.0-255.255.255.255", true}, EveryCase{"10.1.2.3/000.00.0.0", true},
        // One item of several.
        EveryCase{"192.0.2.1,*", true}, EveryCase{"*,192.0.2.1", true}, EveryCase{"192.0.2.1,::/0,192.0.2.2", true},
        // Narrower, or not an address at all.
        EveryCase{"", false}, EveryCase{"192.0.2.1", false}, EveryCase{"0.0.0.0", false}, EveryCase{"::", false},
        EveryCase{"0.0.0.0/1", false}, EveryCase{"128.0.0.0/1", false}, EveryCase{"::/1", false},
        EveryCase{"0.0.0.0/128.0.0.0", false}, EveryCase{"0.0.0.0-255.255.255.254", false},
        EveryCase{"0.0.0.1-255.255.255.255", false}, EveryCase{"::-ffff:ffff:ffff:ffff:ffff:ffff:ffff:fffe", false},
        EveryCase{"0.0.0.0-ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", false}, EveryCase{"0.0.0.0/", false},
        EveryCase{"/0", false}, EveryCase{"x/0", false}, EveryCase{"::/0.0.0.0", false},
        EveryCase{"0.0.0.0/0 ", false}, EveryCase{" *", false}, EveryCase{"**", false}, EveryCase{"anything", false},
        EveryCase{"1:2:3:4:5:6:7:8:9/0", false}, EveryCase{"1::2::3/0", false},
        // The keywords stand for addresses the machine knows, not for every one.
        EveryCase{"LocalSubnet", false}, EveryCase{"DNS", false}, EveryCase{"DHCP", false}, EveryCase{"WINS", false},
        EveryCase{"DefaultGateway", false}));

}  // namespace
