// What the simulated firewall accepts for each rule property.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "standin/RuleValidation.h"

namespace {

// A std::wstring and not a pointer, so that a case can carry a NUL inside its text.
struct TextCase {
    std::wstring text;
    bool accepted;
};

struct NumberCase {
    LONG value;
    bool accepted;
};

// Goes on after a failing case, so one run shows each wrong answer. The message narrows the text
// character by character; non-ASCII cases are garbled there, but the check itself gets the full
// text.
template <class Check>
void ExpectTexts(Check check, const std::vector<TextCase>& cases)
{
    for (const TextCase& c : cases)
        EXPECT_EQ(check(c.text), c.accepted) << "for \"" << std::string(c.text.begin(), c.text.end()) << '"';
}

// The value is passed as a LONG, so negative numbers and values outside the enumerations can be
// tried.
template <class Check>
void ExpectNumbers(Check check, const std::vector<NumberCase>& cases)
{
    for (const NumberCase& c : cases) EXPECT_EQ(check(c.value), c.accepted) << "for " << c.value;
}

std::wstring AddressList(std::size_t count)
{
    std::wstring list;
    for (std::size_t i = 0; i < count; ++i) {
        if (i != 0) list += L',';
        list += L"10.0." + std::to_wstring(i / 256) + L"." + std::to_wstring(i % 256);
    }
    return list;
}

TEST(RuleValidation, RemoteAddresses)
{
    ExpectTexts(IsValidRemoteAddresses, {
        {L"", true},                        // every address, as "*"
        {L"*", true},
        {L"*,1.2.3.4", false},              // "*" only alone
        {L"1.2.3.4", true},
        {L"1.2.3.4,5.6.7.8", true},
        {L"1.2.3.4, 5.6.7.8", false},       // no blanks
        {L"1.2.3.4,", false},
        {L",1.2.3.4", false},
        {L"1.2.3.4,,5.6.7.8", false},
        {L"dhcp", true},
        {L"LOCALSUBNET", true},
        {L"DefaultGateway,DNS,wins", true},
        {L"Gateway", false},
        {L"256.1.1.1", false},
        {L"1.2.3", false},
        {L"10.0.0.0/8", true},
        {L"10.0.0.0/0", true},
        {L"10.0.0.0/32", true},
        {L"10.0.0.0/33", false},
        {L"10.0.0.0/", false},
        {L"10.0.0.0/-1", false},
        {L"10.0.0.0/255.255.0.0", true},
        {L"10.0.0.0/255.0.255.0", false},   // not a mask
        {L"::1", true},
        {L"2001:db8::1,10.1.1.1", true},
        {L"fe80::/10", true},
        {L"fe80::/128", true},
        {L"fe80::/129", false},
        {L"fe80::/ffff::", false},          // dotted masks are IPv4 only
        {L"fe80::1%eth0", false},
        {L"1.2.3.4-1.2.3.10", true},
        {L"1.2.3.4-1.2.3.4", true},
        {L"1.2.3.10-1.2.3.4", false},       // start above end
        {L"9.255.255.255-10.0.0.0", true},
        {L"1.2.3.4-::1", false},            // one family
        {L"::1-::2", true},
        {L"::2-::1", false},
        {L"1.2.3.4-", false},
        {L"1.2.3.0/24-1.2.4.0", false},
        {std::wstring(L"1.2.3.4\0", 8), false},
        {std::wstring(L"1.2.3.4\0,5.6.7.8", 16), false},
        {L"\uFF11.2.3.4", false},           // a full-width digit
    });
}

// The address forms, as glibc's inet_pton reads them (the parser is our own,
// so that the Windows stand-in DLL answers the same).
TEST(RuleValidation, AddressTexts)
{
    ExpectTexts(IsValidRemoteAddresses, {
        {L"0.0.0.0", true},
        {L"01.2.3.4", false},
        {L"1.02.3.4", false},
        {L"1.2.3.04", false},
        {L"1.2.3.0", true},
        {L"10.0.0.255", true},
        {L"1.2.3.4.", false},
        {L".1.2.3.4", false},
        {L"1..2.3", false},
        {L"1.2.3.4.5", false},
        {L"1.2.3.256", false},
        {L"4294967295", false},
        {L"0x1.2.3.4", false},
        {L"::", true},
        {L"1::", true},
        {L"::1", true},
        {L":1", false},
        {L"1:", false},
        {L":::", false},
        {L"1::2::3", false},
        {L"1:2:3:4:5:6:7:8", true},
        {L"1:2:3:4:5:6:7:8:9", false},
        {L"1:2:3:4:5:6:7::", true},
        {L"1:2:3:4:5:6:7:8::", false},
        {L"::1:2:3:4:5:6:7", true},
        {L"1:2:3:4:5:6:7", false},
        {L"FE80::ABCD", true},
        {L"0000::", true},
        {L"00000::", false},
        {L"12345::", false},
        {L"g::", false},
        {L"::ffff:1.2.3.4", true},
        {L"::1.2.3.4", true},
        {L"1:2:3:4:5:6:1.2.3.4", true},
        {L"1:2:3:4:5:6:7:1.2.3.4", false},
        {L"::1.2.3", false},
        {L"::01.2.3.4", false},
        {L"::1.2.3.4:5", false},
        {L"::1.2.3.4.5", false},
        {L"1.2.3.4::", false},
        {L"::ffff:1a.2.3.4", false},
        {L"::1.2.3.4-::1.2.3.5", true},     // ranges and masks compare the parsed bytes
        {L"::1.2.3.5-::1.2.3.4", false},
        {L"::ffff:0.0.0.1-::1:0:0:0", true},
        {L"1:0::-0:ffff::", false},
        {L"1.2.3.255-1.2.4.0", true},
        {L"10.0.0.0/255.255.255.255", true},
        {L"10.0.0.0/0.0.0.0", true},
        {L"10.0.0.0/255.255.254.1", false},
        {L"10.0.0.0/255.255.0", false},
        {L"\xD83D\xDE00", false},           // a UTF-16 surrogate pair is no address character
        {L"1.2.3.4\xD800", false},
        {L"1.2.3.4a", false},               // an address is the whole run of hex digits, dots and colons
        {L"1.2.3.4:5", false},
        {L"1.2.3.4.", false},
        {L"1.2.3.45x", false},
        {L"1.2.3:4", false},
        {L"::1:", false},
        {L"::1:,1.2.3.4", false},           // a trailing colon before the next item
        {L"1::,2::", true},
        {L"::ffff:1.2.3.4,::1", true},
        {L"::ffff:1.2.3.4a", false},
        {L"::ffff:1.2.3.4:1", false},
        {L"1:2:3:4:5:6:7:8,1.2.3.4", true},
        {L"1:2:3:4:5:6:7:8:,1.2.3.4", false},
        {L"1:2:3:4:5:6:7::8", false},       // "::" standing for no group
        {L"a:B:c:D:e:F:aBcD:0", true},
        {L"::g", false},
        {L"\xFF10::1", false},              // a full-width digit
    });
}

// An item's form is read to the comma after it: a prefix, a mask or a range
// end that runs on, or that is followed by another separator, is refused
// wherever the item stands in the list.
TEST(RuleValidation, ItemsInALongerList)
{
    // A prefix length may have up to ten digits: 0000000032 is read as 32, and one more zero makes
    // it eleven digits and is refused. Octets are stricter and take no leading zero at all.
    // Keywords are compared whole, so DN and DNS1 both fail, and a keyword takes neither a prefix
    // nor a range.
    ExpectTexts(IsValidRemoteAddresses, {
        {L"10.0.0.0/8,1.2.3.4", true},
        {L"1.2.3.4,10.0.0.0/255.255.0.0,::1", true},
        {L"1.2.3.4-1.2.3.9,::1-::2,DNS", true},
        {L"10.0.0.0/024", true},            // a prefix length is a decimal number, leading zeros and all
        {L"10.0.0.0/0000000032", true},
        {L"10.0.0.0/00000000032", false},
        {L"fe80::/0128", true},
        {L"10.0.0.0/8/8", false},
        {L"10.0.0.0/8-10.0.0.9", false},
        {L"10.0.0.0/8x,1.2.3.4", false},
        {L"10.0.0.0/255.255.0.0x", false},
        {L"10.0.0.0/255.255.0.0/8", false},
        {L"10.0.0.0/::", false},
        {L"::/1.2.3.4", false},
        {L"1.2.3.4-1.2.3.5-1.2.3.6", false},
        {L"1.2.3.4-1.2.3.5/24", false},
        {L"1.2.3.4-1.2.3.5x,DNS", false},
        {L"1.2.3.4--1.2.3.5", false},
        {L"-1.2.3.4", false},
        {L"/8", false},
        {L"1.2.3.4/", false},
        {L"1.2.3.4/,5.6.7.8", false},
        {L"1.2.3.4-,5.6.7.8", false},
        {L"1.2.3.4,DNS,::1", true},
        {L"1.2.3.4,DNS1", false},
        {L"1.2.3.4,DN", false},
        {L"DNS,", false},
        {L"DNS/8", false},
        {L"dns-1.2.3.4", false},
        {L"Defaultgateway,DHCP,LocalSubnet", true},
        {L"1.2.3.4,*", false},
        {L"**", false},
        {L"1.2.3.4, ", false},
        {std::wstring(L"1.2.3.4,\0", 9), false},
        {std::wstring(L"10.0.0.0/8\0", 11), false},
    });
}

// Items of every form, the count limit apart.
std::wstring MixedList(std::size_t count)
{
    // Nine forms, so a list of 9999 items is 1111 full rounds and ends with the last form. A form
    // added here must be valid by itself, or the accepted 10000-item list fails.
    const std::wstring forms[] = {L"10.0.0.1", L"2001:db8::1", L"10.0.0.0/8", L"fe80::/10", L"10.0.0.0/255.255.0.0",
                                  L"1.2.3.4-1.2.3.9", L"::1-::2", L"DNS", L"::ffff:1.2.3.4"};
    std::wstring list;
    for (std::size_t i = 0; i < count; ++i) {
        if (i != 0) list += L',';
        // The forms repeat, so the long lists also show that the same item may occur many times.
        list += forms[i % std::size(forms)];
    }
    return list;
}

// Both sides of the limit are tried with short uniform items and with mixed ones of varying
// length, so the limit is shown to count items and not characters.
TEST(RuleValidation, RemoteAddressesTakeAtMostTenThousandItems)
{
    EXPECT_TRUE(IsValidRemoteAddresses(AddressList(10000)));
    EXPECT_FALSE(IsValidRemoteAddresses(AddressList(10001)));
    EXPECT_TRUE(IsValidRemoteAddresses(MixedList(10000)));
    EXPECT_FALSE(IsValidRemoteAddresses(MixedList(10001)));
    // One refused item anywhere refuses the list.
    std::wstring refusedLast = MixedList(9999) + L",1.2.3.256";
    // The list has exactly 10000 items and is within the limit, so only the octet 256 at its very
    // end can refuse it. The check has to read through to the last item.
    EXPECT_FALSE(IsValidRemoteAddresses(refusedLast));
}

TEST(RuleValidation, LocalPorts)
{
    // Unlike the addresses, an empty text is refused here. RPC-EPMap contains the dash that
    // otherwise separates a range, so it must be recognised as a keyword and not split.
    // 99999999999999 does not fit 32 bits; a parser that let it wrap round could mistake it for a
    // port.
    ExpectTexts(IsValidLocalPorts, {
        {L"*", true},
        {L"0", true},
        {L"80", true},
        {L"65535", true},
        {L"65536", false},
        {L"99999999999999", false},
        {L"80-443", true},
        {L"443-443", true},
        {L"443-80", false},
        {L"80-", false},
        {L"-80", false},
        {L"80,443,8000-8080", true},
        {L"80, 443", false},
        {L"80,", false},
        {L"", false},
        {L"8o", false},
        {L"+80", false},
        {L"rpc", true},
        {L"RPC-EPMap", true},
        {L"TEREDO", true},
        {L"IPHTTPS,443", true},
        {L"RPC-EP", false},
        {std::wstring(L"80\0", 3), false},
    });
}

// The port keywords are for inbound rules only; numbers and "*" fit both.
TEST(RuleValidation, PortsFitDirection)
{
    struct Case {
        std::wstring ports;
        bool inbound, outbound;
    };
    for (const Case& c : std::vector<Case>{
             {L"*", true, true},
             {L"80,443-445", true, true},
             {L"RPC", true, false},
             {L"rpc-epmap", true, false},
             {L"Teredo", true, false},
             {L"IPHTTPS", true, false},
             {L"80,RPC", true, false},
             {L"RPC-EP", true, true},  // no keyword: IsValidLocalPorts refuses it in either direction
         }) {
        const std::string shown(c.ports.begin(), c.ports.end());
        EXPECT_EQ(PortsFitDirection(c.ports, NET_FW_RULE_DIR_IN), c.inbound) << shown;
        EXPECT_EQ(PortsFitDirection(c.ports, NET_FW_RULE_DIR_OUT), c.outbound) << shown;
    }
}

TEST(RuleValidation, InterfaceTypes)
{
    // All stands alone, as "*" does for addresses, while the other types can be combined in any
    // order. Letter case is ignored, and an empty text is refused.
    ExpectTexts(IsValidInterfaceTypes, {
        {L"All", true},
        {L"Lan", true},
        {L"RemoteAccess,Wireless,Lan", true},
        {L"wireless", true},
        {L"Lan,All", false},
        {L"Lan,", false},
        {L"", false},
        {L"Ethernet", false},
    });
}

TEST(RuleValidation, Names)
{
    // The refused names are the empty one and one with a bar; dots, blanks and non-ASCII
    // characters are accepted.
    ExpectTexts(IsValidRuleName, {
        {L"Vek.Firewall.Rules1", true},
        {L"\u89c4\u5219 1", true},
        {L"", false},
        {L"a|b", false},
    });
}

TEST(RuleValidation, Numbers)
{
    // The values on either side of each range are tried too. Direction starts at 1, so a
    // zero-initialised value is refused, while for the action below 0 is a real value.
    ExpectNumbers(IsValidDirection, {{0, false}, {1, true}, {2, true}, {3, false}});
    ExpectNumbers(IsValidAction, {{-1, false}, {0, true}, {1, true}, {2, false}});
    ExpectNumbers(IsValidProtocol, {{-1, false}, {0, true}, {6, true}, {256, true}, {257, false}});
    // Profiles are the bits 1, 2 and 4 in any combination, at least one of them. 9 is 8 + 1: a
    // single unknown bit refuses the value although the other is known. 0x7FFFFFFF is accepted as
    // one special value and not as a mask, which is why clearing its lowest bit makes it invalid.
    ExpectNumbers(IsValidProfiles, {{0, false}, {1, true}, {6, true}, {7, true}, {8, false}, {9, false},
                                    {-1, false}, {0x7FFFFFFF, true}, {0x7FFFFFFE, false}});
    // Of these only TCP (6) and UDP (17) have ports. 256 covers them too, but a rule for any
    // protocol still takes no ports.
    ExpectNumbers(ProtocolHasPorts, {{6, true}, {17, true}, {1, false}, {256, false}});
}

// What the firewall gives back for a text it took: a caller comparing the
// texts as typed would see a change where there is none.
TEST(RemoteAddressForm, EachItemInTheFirewallsOwnForm)
{
    const std::vector<std::pair<std::wstring, std::wstring>> cases{
        {L"", L"*"},
        {L"*", L"*"},
        {L"10.0.0.1", L"10.0.0.1/255.255.255.255"},
        {L"10.0.0.0/8", L"10.0.0.0/255.0.0.0"},
        {L"10.0.0.0/0", L"10.0.0.0/0.0.0.0"},
        {L"10.1.2.3/32", L"10.1.2.3/255.255.255.255"},
        {L"10.0.0.0/255.255.0.0", L"10.0.0.0/255.255.0.0"},
        {L"192.0.2.1-192.0.2.9", L"192.0.2.1-192.0.2.9"},
        {L"2001:DB8:0:0:0:0:0:1", L"2001:db8::1"},
        {L"2001:db8:0:1:0:0:0:1", L"2001:db8:0:1::1"},
        {L"2001:db8::/32", L"2001:db8::/32"},
        {L"::", L"::"},
        {L"::ffff:1.2.3.4", L"::ffff:102:304"},
        {L"2001:db8::1-2001:db8::A", L"2001:db8::1-2001:db8::a"},
        {L"localsubnet,dns,DefaultGateway", L"LocalSubnet,DNS,Defaultgateway"},
        {L"192.0.2.7,10.0.0.0/8", L"192.0.2.7/255.255.255.255,10.0.0.0/255.0.0.0"},
        // Put in the store by another program: kept as it is.
        {L"not an address,192.0.2.7", L"not an address,192.0.2.7/255.255.255.255"},
    };
    // Each text is converted item by item, so an unreadable item is passed through and its
    // neighbour still gets its mask.
    for (const auto& [given, normal] : cases)
        EXPECT_EQ(NormalRemoteAddresses(given), normal) << std::string(given.begin(), given.end());
}

// The normal form is written digit by digit: each case below is a place
// where a hand-written writer goes wrong (the edge values of a part, every
// prefix length's mask, the choice of the zero run, the IPv4 tail's groups)
// or where an item must be left exactly as it is.
TEST(RemoteAddressForm, WrittenDigitByDigit)
{
    const std::vector<std::pair<std::wstring, std::wstring>> cases{
        // IPv4 parts at their edges.
        {L"0.0.0.0", L"0.0.0.0/255.255.255.255"},
        {L"255.255.255.255", L"255.255.255.255/255.255.255.255"},
        {L"9.10.99.100", L"9.10.99.100/255.255.255.255"},
        {L"199.200.249.250", L"199.200.249.250/255.255.255.255"},
        {L"0.255.0.255/16", L"0.255.0.255/255.255.0.0"},
        // A prefix length is read as a number; a mask is kept as written.
        {L"10.0.0.0/024", L"10.0.0.0/255.255.255.0"},
        {L"10.0.0.0/0000000032", L"10.0.0.0/255.255.255.255"},
        {L"10.0.0.0/00", L"10.0.0.0/0.0.0.0"},
        {L"10.0.0.0/255.255.254.0", L"10.0.0.0/255.255.254.0"},
        {L"10.0.0.0/0.0.0.0", L"10.0.0.0/0.0.0.0"},
        {L"10.0.0.0/255.255.255.255", L"10.0.0.0/255.255.255.255"},
        // Ranges are their two addresses.
        {L"0.0.0.0-255.255.255.255", L"0.0.0.0-255.255.255.255"},
        {L"9.255.255.255-10.0.0.0", L"9.255.255.255-10.0.0.0"},
        {L"1.2.3.4-1.2.3.4", L"1.2.3.4-1.2.3.4"},
        // IPv6: the longest run of two or more zero groups, the first of
        // equal runs; a single zero group stays "0".
        {L"0:0:0:0:0:0:0:0", L"::"},
        {L"0:0:0:0:0:0:0:1", L"::1"},
        {L"1:0:0:0:0:0:0:0", L"1::"},
        {L"1:0:1:0:0:1:0:0", L"1:0:1::1:0:0"},
        {L"0:0:1:0:0:1:0:0", L"::1:0:0:1:0:0"},
        {L"1:0:0:1:0:0:0:1", L"1:0:0:1::1"},
        {L"1:0:0:2:0:0:0:0", L"1:0:0:2::"},
        {L"1:0:2:3:4:5:6:0", L"1:0:2:3:4:5:6:0"},
        {L"1:2:3:4:5:6:7::", L"1:2:3:4:5:6:7:0"},
        {L"::2:3:4:5:6:7:8", L"0:2:3:4:5:6:7:8"},
        {L"1:2:3::5:6:7:8", L"1:2:3:0:5:6:7:8"},
        {L"0000:0:00:000::", L"::"},
        // Groups in lower case without leading zeros, every width.
        {L"ABCD:EF01:2345:6789:abcd:Ef01:F:ffff", L"abcd:ef01:2345:6789:abcd:ef01:f:ffff"},
        {L"0001:0010:0100:1000:000a:00B0:0c00:D000", L"1:10:100:1000:a:b0:c00:d000"},
        // An IPv4 tail is two groups.
        {L"::ffff:0.0.0.0", L"::ffff:0:0"},
        {L"::ffff:255.255.255.255", L"::ffff:ffff:ffff"},
        {L"::0.0.0.1", L"::1"},
        {L"::1.0.0.0", L"::100:0"},
        {L"1:2:3:4:5:6:10.0.0.1", L"1:2:3:4:5:6:a00:1"},
        {L"1:2:3:4:5:6:0.0.0.0", L"1:2:3:4:5:6::"},
        {L"::FFFF:192.168.1.1-::ffff:192.168.1.254", L"::ffff:c0a8:101-::ffff:c0a8:1fe"},
        // An IPv6 prefix stays a length, written as a number.
        {L"::/0", L"::/0"},
        {L"fe80::/0128", L"fe80::/128"},
        {L"2001:DB8::/064", L"2001:db8::/64"},
        {L"2001:db8::/9", L"2001:db8::/9"},
        {L"2001:db8::/100", L"2001:db8::/100"},
        {L"::1-::FFFF", L"::1-::ffff"},
        // Keywords in any case, in the firewall's spelling.
        {L"DEFAULTGATEWAY,dhcp,Dns,wins,LOCALSUBNET", L"Defaultgateway,DHCP,DNS,WINS,LocalSubnet"},
        {L"localSubnet,1.2.3.4", L"LocalSubnet,1.2.3.4/255.255.255.255"},
        // Not valid: each item as it is, beside items that are.
        {L"01.2.3.4,1.2.3.4", L"01.2.3.4,1.2.3.4/255.255.255.255"},
        {L"1.2.3.256,10.0.0.0/33,fe80::/129", L"1.2.3.256,10.0.0.0/33,fe80::/129"},
        {L"10.0.0.0/255.0.255.0,10.0.0.0/", L"10.0.0.0/255.0.255.0,10.0.0.0/"},
        {L"1.2.3.10-1.2.3.4,1.2.3.4-::1", L"1.2.3.10-1.2.3.4,1.2.3.4-::1"},
        {L"fe80::1%eth0,FE80::1,1:2:3:4:5:6:7:8:9", L"fe80::1%eth0,fe80::1,1:2:3:4:5:6:7:8:9"},
        {L"1.2.3.4,*", L"1.2.3.4/255.255.255.255,*"},
        {L"DNS1,Gateway,dns", L"DNS1,Gateway,DNS"},
        {L"10.0.0.0/4294967304", L"10.0.0.0/4294967304"},  // no prefix length, however many digits wrap
        {L"1.2.3.4,,::1,", L"1.2.3.4/255.255.255.255,,::1,"},
        {std::wstring(L"1.2.3.4\0,5.6.7.8", 16), std::wstring(L"1.2.3.4\0,5.6.7.8/255.255.255.255", 32)},
        // Empty items before the first that is not are left out, as the
        // stand-ins have always given them back.
        {L",,1.2.3.4", L"1.2.3.4/255.255.255.255"},
        {L",", L""},
    };
    for (const auto& [given, normal] : cases)
        EXPECT_EQ(NormalRemoteAddresses(given), normal) << std::string(given.begin(), given.end());
}

// Each prefix length's dotted mask.
TEST(RemoteAddressForm, EveryIpv4PrefixLengthAsItsMask)
{
    const wchar_t* const masks[] = {
        L"0.0.0.0",         L"128.0.0.0",       L"192.0.0.0",       L"224.0.0.0",       L"240.0.0.0",
        L"248.0.0.0",       L"252.0.0.0",       L"254.0.0.0",       L"255.0.0.0",       L"255.128.0.0",
        L"255.192.0.0",     L"255.224.0.0",     L"255.240.0.0",     L"255.248.0.0",     L"255.252.0.0",
        L"255.254.0.0",     L"255.255.0.0",     L"255.255.128.0",   L"255.255.192.0",   L"255.255.224.0",
        L"255.255.240.0",   L"255.255.248.0",   L"255.255.252.0",   L"255.255.254.0",   L"255.255.255.0",
        L"255.255.255.128", L"255.255.255.192", L"255.255.255.224", L"255.255.255.240", L"255.255.255.248",
        L"255.255.255.252", L"255.255.255.254", L"255.255.255.255",
    };
    for (int length = 0; length <= 32; ++length)
        EXPECT_EQ(NormalRemoteAddresses(L"10.0.0.0/" + std::to_wstring(length)), std::wstring(L"10.0.0.0/") + masks[length])
            << "/" << length;
}

// The forms that grow the most, many to a list: the output has room for
// all of them (the sanitizer builds see any write beyond it).
TEST(RemoteAddressForm, ListsOfTheItemsThatGrowTheMost)
{
    const std::pair<std::wstring, std::wstring> forms[] = {
        {L"0.0.0.0", L"0.0.0.0/255.255.255.255"},
        {L"0.0.0.0/32", L"0.0.0.0/255.255.255.255"},
        {L"1:2:3:4:5:6:7::", L"1:2:3:4:5:6:7:0"},
        {L"1::2:3:4:5:6:7-1:2:3:4:5:6:7::", L"1:0:2:3:4:5:6:7-1:2:3:4:5:6:7:0"},
    };
    for (const auto& [item, normal] : forms) {
        std::wstring list, expected;
        for (int i = 0; i < 10000; ++i) {
            if (i != 0) {
                list += L',';
                expected += L',';
            }
            list += item;
            expected += normal;
        }
        EXPECT_EQ(NormalRemoteAddresses(list), expected) << std::string(item.begin(), item.end());
    }
}

}  // namespace
