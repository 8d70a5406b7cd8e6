// The preflight's lines that a case folder cannot hold: a refused entry as
// its line shows it, for every shape of a cut, and a refused line of 50 MB;
// the texts a firewall is handed for a line that cannot be an address.
// (tests/transcripts holds the preflight's whole runs.)
#include "firewall/Preflight.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "firewall/RemoteAddresses.h"

#include "support/ConsoleLines.h"
#include "support/RuleStub.h"
#include "support/ToolRun.h"

namespace {

struct ShownCase {
    const char* label;
    std::string entry;    // code page 936 bytes
    std::wstring shown;
};

void PrintTo(const ShownCase& c, std::ostream* os) { *os << c.label; }

class RefusedEntry : public testing::TestWithParam<ShownCase> {};

TEST_P(RefusedEntry, IsShownCutToTwoHundredCharacters)
{
    EXPECT_EQ(ShownEntry(GetParam().entry), GetParam().shown);
}

std::string Repeat(std::string_view piece, std::size_t times)
{
    std::string text;
    for (std::size_t i = 0; i < times; ++i) text += piece;
    return text;
}

std::wstring Repeat(std::wstring_view piece, std::size_t times)
{
    std::wstring text;
    for (std::size_t i = 0; i < times; ++i) text += piece;
    return text;
}

std::wstring Of(std::size_t length) { return L"…（共 " + std::to_wstring(length) + L" 个字符）"; }

const std::string A199(199, 'a');
const std::wstring WideA199(199, L'a');

// "\xD6\xD0" is 中 and "\xCE\xC4" is 文 in code page 936; "\x81\x40" is 丂,
// a character whose trail byte is the ASCII '@'.
INSTANTIATE_TEST_SUITE_P(
    Table, RefusedEntry,
    testing::Values(
        ShownCase{"Empty", "", L""},
        ShownCase{"ExactlyTwoHundred", std::string(200, 'a'), std::wstring(200, L'a')},
        ShownCase{"TwoHundredAndOne", std::string(201, 'a'), std::wstring(200, L'a') + Of(201)},
        ShownCase{"LongerThanTheBytesDecoded", std::string(5000, '9'), std::wstring(200, L'9') + Of(5000)},
        ShownCase{"TwoHundredDoubleByteCharacters", Repeat("\xD6\xD0", 200), Repeat(L"\u4e2d", 200)},
        ShownCase{"DoubleByteCharacterEndsAtTheCut", A199 + "\xD6\xD0", WideA199 + L"\u4e2d"},
        ShownCase{"DoubleByteCharactersAcrossTheCut", A199 + "\xD6\xD0\xCE\xC4", WideA199 + L"\u4e2d" + Of(201)},
        ShownCase{"OddByteOffsetAtTheCut", "a" + Repeat("\xD6\xD0", 300), L"a" + Repeat(L"\u4e2d", 199) + Of(301)},
        ShownCase{"DoubleByteCountedPastTheBytesDecoded", Repeat("\xCE\xC4", 3000), Repeat(L"\u6587", 200) + Of(3000)},
        ShownCase{"AsciiTrailByteAtTheCut", A199 + "\x81\x40" "b", WideA199 + L"\u4e02" + Of(201)},
        // A byte that is not valid is one character, shown as the decoding
        // replaces it; so is a lead byte whose next byte cannot follow it.
        ShownCase{"InvalidByteAtTheCut", A199 + "\xFF" "b", WideA199 + L"\uFFFD" + Of(201)},
        ShownCase{"LeadByteWithoutItsTrailAtTheCut", A199 + "\x81" "0", WideA199 + L"\uFFFD" + Of(201)},
        ShownCase{"InvalidBytesCountedPastTheBytesDecoded", std::string(1000, '\xFF'),
                  std::wstring(200, L'\uFFFD') + Of(1000)},
        ShownCase{"ControlCharactersAreShownAsQuestionMarks", std::string(300, '\x1B'),
                  std::wstring(200, L'?') + Of(300)}),
    [](const testing::TestParamInfo<ShownCase>& info) { return std::string(info.param.label); });

// ---- A line that cannot be an address, on a firewall of the test's own ----

// The firewall the scratch rules belong to: it takes every remote-address
// text, or (refusing) refuses one with an item longer than any address
// (91 characters), and notes the longest text it was handed.
struct FakeFirewall {
    bool refusesLongItems = true;
    std::size_t longestHanded = 0;
};

bool HasLongItem(std::wstring_view text)
{
    for (std::size_t start = 0;;) {
        const std::size_t comma = std::min(text.find(L',', start), text.size());
        if (comma - start > 91) return true;
        if (comma == text.size()) return false;
        start = comma + 1;
    }
}

// A rule object of the fake firewall: what the preflight calls, and
// E_NOTIMPL for the rest. Release never frees: the factory owns its rules.
class FakeRule final : public RuleStub<INetFwRule, E_NOTIMPL> {
public:
    explicit FakeRule(FakeFirewall& firewall) : firewall_(firewall) {}
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        const bool known = iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_INetFwRule;
        *object = known ? this : nullptr;
        return known ? S_OK : E_NOINTERFACE;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT put_RemoteAddresses(BSTR text) override
    {
        const std::wstring_view handed(text, SysStringLen(text));
        firewall_.longestHanded = std::max(firewall_.longestHanded, handed.size());
        if (firewall_.refusesLongItems && HasLongItem(handed)) return E_INVALIDARG;
        addresses_ = handed;
        return S_OK;
    }
    HRESULT get_RemoteAddresses(BSTR* text) override
    {
        *text = SysAllocStringLen(addresses_.data(), static_cast<UINT>(addresses_.size()));
        return S_OK;
    }
    HRESULT put_Direction(NET_FW_RULE_DIRECTION) override { return S_OK; }
    HRESULT put_Protocol(LONG) override { return S_OK; }
    HRESULT put_LocalPorts(BSTR) override { return S_OK; }
    HRESULT get_LocalPorts(BSTR* text) override
    {
        *text = SysAllocString(L"*");
        return S_OK;
    }

private:
    FakeFirewall& firewall_;
    std::wstring addresses_ = L"*";
};

class FakeRuleClass final : public IClassFactory {
public:
    explicit FakeRuleClass(FakeFirewall& firewall) : firewall_(firewall) {}
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        const bool known = iid == IID_IUnknown || iid == IID_IClassFactory;
        *object = known ? this : nullptr;
        return known ? S_OK : E_NOINTERFACE;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT CreateInstance(IUnknown*, REFIID iid, void** object) override
    {
        rules_.push_back(std::make_unique<FakeRule>(firewall_));
        return rules_.back()->QueryInterface(iid, object);
    }
    HRESULT LockServer(BOOL) override { return S_OK; }

private:
    FakeFirewall& firewall_;
    std::vector<std::unique_ptr<FakeRule>> rules_;
};

struct LongLineCase {
    const char* label;
    std::vector<std::string> file;  // its lines
    std::size_t perRule;
    std::vector<std::string> refused;  // the lines a refusing firewall names, as shown
};

void PrintTo(const LongLineCase& c, std::ostream* os) { *os << c.label; }

class PreflightLongLine : public testing::TestWithParam<LongLineCase> {};

std::string Lines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

std::string RefusedLine(std::size_t line, const std::string& shown)
{
    return "ip.txt 第 " + std::to_string(line) + " 行被防火墙拒绝: " + shown + "\n";
}

constexpr std::int32_t InvalidArgument = -2147024809;  // E_INVALIDARG

const std::string LongItem(20000, '9');
const std::string LongItemShown = std::string(200, '9') + "…（共 20000 个字符）";

// A line that cannot be an address was once made into wide text at its full
// size, twice (400 MB for a line of 100 MB on Linux): now the firewall that
// refuses it is handed its first bytes only, and its lines are as before.
TEST_P(PreflightLongLine, IsTriedByItsFirstBytesOnAFirewallThatRefusesIt)
{
    const AddressList addresses = AddressList::FromText(Lines(GetParam().file));
    RuleSettings settings;
    settings.addressesPerRule = GetParam().perRule;
    FakeFirewall firewall;
    FakeRuleClass ruleClass(firewall);
    std::string out;
    Reporter report(out);
    EXPECT_THROW(PreflightBatch(&ruleClass, addresses, "ip.txt", settings, L"*", report), FirewallException);
    std::string expected;
    for (const std::string& line : GetParam().refused) expected += line;
    expected += "put_RemoteAddresses失败: " + CodeText(InvalidArgument) + "\n";
    EXPECT_EQ(out, expected);
    // At most the address before the long item, and the item's first bytes.
    EXPECT_LE(firewall.longestHanded, std::string_view("192.0.2.1,").size() + BeyondAnyAddress + 1);
}

// A firewall that takes such a line all the same is handed the whole, and
// its form of the whole is what the preflight reads back.
TEST_P(PreflightLongLine, IsTriedWholeOnAFirewallThatTakesIt)
{
    const AddressList addresses = AddressList::FromText(Lines(GetParam().file));
    RuleSettings settings;
    settings.addressesPerRule = GetParam().perRule;
    FakeFirewall firewall;
    firewall.refusesLongItems = false;
    FakeRuleClass ruleClass(firewall);
    std::string out;
    Reporter report(out);
    FirewallForms forms;
    std::vector<std::wstring> formedGroups;
    std::vector<AddressList::const_iterator> formedFirsts;
    forms.group = [&](AddressList::const_iterator first, std::wstring_view formed) {
        formedFirsts.push_back(first);
        formedGroups.emplace_back(formed);
    };
    EXPECT_TRUE(PreflightBatch(&ruleClass, addresses, "ip.txt", settings, L"*", report, &forms));
    EXPECT_EQ(out, "");
    std::vector<std::wstring> wholeGroups;
    std::vector<AddressList::const_iterator> wholeFirsts;
    for (AddressList::const_iterator next = NextAddress(addresses, addresses.begin()); next != addresses.end();) {
        wholeFirsts.push_back(next);
        const Bstr text = RemoteAddresses(addresses, next, settings.addressesPerRule);
        wholeGroups.emplace_back(text.get(), SysStringLen(text.get()));
    }
    EXPECT_EQ(formedGroups, wholeGroups);
    EXPECT_TRUE(formedFirsts == wholeFirsts) << "each form is handed on with its group's first entry";
}

INSTANTIATE_TEST_SUITE_P(
    Table, PreflightLongLine,
    testing::Values(LongLineCase{"OneLongItem", {LongItem}, 1, {RefusedLine(1, LongItemShown)}},
                    LongLineCase{"AfterAnAddressInItsLine",
                                 {"192.0.2.1," + LongItem},
                                 1,
                                 {RefusedLine(1, "192.0.2.1," + std::string(190, '9') + "…（共 20010 个字符）")}},
                    LongLineCase{"AmongAddressesOfItsGroup",
                                 {"192.0.2.1", LongItem, "192.0.2.2", "192.0.2.3", LongItem + ",192.0.2.4"},
                                 3,
                                 {RefusedLine(2, LongItemShown),
                                  RefusedLine(5, std::string(200, '9') + "…（共 20010 个字符）")}}),
    [](const testing::TestParamInfo<LongLineCase>& info) { return std::string(info.param.label); });

ToolResult RunWithin(const ToolFolder& folder, const char* kilobytes, std::string_view stdinBytes)
{
    const std::string limit = std::string("ulimit -v ") + kilobytes + " && exec \"$0\"";
    return RunProcess("/bin/sh", {"-c", limit, VEK_FIREWALL_EXE}, folder.Dir(), folder.Environment(), stdinBytes);
}


// A refused line of 50 MB was once echoed whole: 50 MB of output and a peak
// of 835 MB, and under a memory limit its text was lost and the next line ran
// into the refusal line. Now the line is cut, and the run fits in 700,000 KB
// of address space, where the whole echo did not. (Filter the *Heavy* suites
// out where such a file matters.)
TEST(PreflightHeavy, FiftyMegabyteRefusedLineIsShownCutWithinAMemoryLimit)
{
    const char* const limit = "700000";
    ToolFolder control;
    control.WriteIpFile("192.0.2.1\n");
    if (CountOf(RunWithin(control, limit, "1 1 1 1 1 1\n3\n").out, AddedLine) != 2)
        GTEST_SKIP() << "the program does not run in this much address space here (a sanitizer build?)";

    constexpr std::size_t Length = 50 * 1000 * 1000;
    ToolFolder folder;
    folder.WriteIpFile(std::string(Length, 'x') + "\n");
    const ToolResult result = RunWithin(folder, limit, "1 1 1 1 1 1\n3\n");
    const std::string refused =
        "ip.txt 第 1 行被防火墙拒绝: " + std::string(200, 'x') + "…（共 " + std::to_string(Length) + " 个字符）\n";
    // A failed call ends the run, the refusal's call the last line but one.
    EXPECT_TRUE(EndsWith(result.out, refused + FailureLines("put_RemoteAddresses", InvalidArgument)))
        << result.out.substr(0, 4000);
    EXPECT_LT(result.out.size(), 4000u);
    ExpectCleanRun(result, ProblemReported);
    EXPECT_TRUE(folder.Rules().empty());
}

}  // namespace
