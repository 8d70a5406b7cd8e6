// A rule's summary line, made piece by piece with its numbers written
// without formatted printing: each number as std::to_wstring writes it.
#include "firewall/RuleState.h"

#include <gtest/gtest.h>

#include <string>

#include "firewall/AddFirewallRule.h"

namespace {

struct SummaryCase {
    const char* label;
    // Direction and action values without a word of their own appear as bare numbers, such as -3;
    // such a protocol is written after 协议, as 47 is.
    LONG direction, action, protocol;
    // A lone "*" reads as all ports or all addresses; other address text counts as its commas plus
    // one, so "a,b" gives 2 and 1009 bare commas give 1010.
    std::wstring ports, addresses;
    std::wstring line;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SummaryCase.
void PrintTo(const SummaryCase& c, std::ostream* os) { *os << c.label; }

class Summary : public testing::TestWithParam<SummaryCase> {};

TEST_P(Summary, SaysEachPropertyAndHowManyAddresses)
{
    const SummaryCase& c = GetParam();
    EXPECT_EQ(RuleSummary(c.direction, c.action, c.protocol, c.ports, c.addresses), c.line);
}

// Labels become test names, so each must be unique and alphanumeric. The lowest LONG is spelled
// -2147483647 - 1 because 2147483648 overflows a 32-bit int before the minus applies.
INSTANTIATE_TEST_SUITE_P(
    Table, Summary,
    testing::Values(
        SummaryCase{"ToolRule", NET_FW_RULE_DIR_IN, NET_FW_ACTION_BLOCK, NET_FW_IP_PROTOCOL_TCP, L"80", L"a,b",
                    L"入站，阻止，TCP，端口 80，2 个地址"},
        SummaryCase{"AnyProtocolEveryAddress", NET_FW_RULE_DIR_OUT, NET_FW_ACTION_ALLOW, AnyProtocol, L"*", L"*",
                    L"出站，允许，任意协议，全部端口，全部地址"},
        SummaryCase{"OtherProtocolNumber", NET_FW_RULE_DIR_OUT, NET_FW_ACTION_ALLOW, 47, L"*", L"a",
                    L"出站，允许，协议 47，全部端口，1 个地址"},
        SummaryCase{"ProtocolZero", NET_FW_RULE_DIR_IN, NET_FW_ACTION_ALLOW, 0, L"*", L"a",
                    L"入站，允许，协议 0，全部端口，1 个地址"},
        SummaryCase{"NegativeNumbers", -3, -2147483647 - 1, -1, L"*", L"a",
                    L"-3，-2147483648，协议 -1，全部端口，1 个地址"},
        SummaryCase{"ManyAddresses", NET_FW_RULE_DIR_IN, NET_FW_ACTION_BLOCK, NET_FW_IP_PROTOCOL_UDP, L"1-100",
                    std::wstring(1009, L','), L"入站，阻止，UDP，端口 1-100，1010 个地址"}));

}  // namespace
