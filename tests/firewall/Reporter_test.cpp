// The reporter: a reporter over a string records the very bytes the one over
// the standard streams writes (narrow and wide text in the order written),
// counts exactly the problem lines, and is the one a failed call reports to
// while it lives.
#include "firewall/Reporter.h"

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <sstream>
#include <string>

#include "firewall/FirewallException.h"
#include "platform/Com.h"
#include "platform/Console.h"
#include "support/StreamSwap.h"

namespace {

struct LineCase {
    const char* label;
    std::function<void(Reporter&)> write;
    bool problem;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.label; }

class ReporterLines : public testing::TestWithParam<LineCase> {};

TEST_P(ReporterLines, RecordHoldsWhatTheStreamsGetAndCountsProblemsOnly)
{
    std::string recorded;
    std::uint64_t recordedProblems = 0;
    {
        Reporter report(recorded);
        GetParam().write(report);
        recordedProblems = report.Problems();
        EXPECT_EQ(report.ExitStatus(), GetParam().problem ? 1 : 0);
    }
    PrepareConsole();  // the wide lines reach std::cout, as in the program
    std::ostringstream out;
    {
        StreamSwap capture(std::cout, out.rdbuf());
        Reporter report;
        GetParam().write(report);
        EXPECT_EQ(report.Problems(), recordedProblems);
    }
    EXPECT_EQ(recorded, out.str());
    EXPECT_EQ(recordedProblems, GetParam().problem ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReporterLines,
    testing::Values(
        LineCase{"CallFailed", [](Reporter& r) { r.CallFailed("Add", E_ACCESSDENIED); }, true},
        LineCase{"EntryRefusedMixesNarrowAndWide",
                 [](Reporter& r) { r.EntryRefused("ip.txt", 3, "10.0.0.\xD6\xD0"); }, true},
        LineCase{"PortsRefusedInbound", [](Reporter& r) { r.PortsRefused(L"入站规则的", L"8\x1b[0"); }, true},
        LineCase{"AddedCountOfNone", [](Reporter& r) { r.AddedCount(1, 0); }, false},
        LineCase{"AddedCountOfThree", [](Reporter& r) { r.AddedCount(4, 3); }, false},
        LineCase{"Preview", [](Reporter& r) { r.Preview(L"将删除规则: ", L"Vek.Firewall.Rules\n1", L"入站"); }, false},
        // A listing's lines are not flushed one by one: the count's line
        // after them hands them on first.
        LineCase{"ListedThenCount",
                 [](Reporter& r) {
                     r.Listed(L"Vek.Firewall.Rules1", L"入站，阻止，TCP");
                     r.ListedAddress(L"10.0.0.1/255.255.255.255");
                     r.ListedCount(1);
                 },
                 false},
        LineCase{"RemoveRefused", [](Reporter& r) { r.RemoveRefused(L"Vek.Firewall.Rules1", E_ACCESSDENIED); },
                 true},
        LineCase{"DeleteFailedBoth", [](Reporter& r) { r.DeleteFailed(2, 1); }, true},
        LineCase{"SyncEndNoChange", [](Reporter& r) { r.SyncEnd(0, 0, 0, 0, 0); }, false},
        LineCase{"SyncEndRefused", [](Reporter& r) { r.SyncEnd(1, 2, 3, 4, 0); }, true},
        LineCase{"PreviewEnd", [](Reporter& r) { r.PreviewEnd(); }, false},
        LineCase{"WrittenElsewhere", [](Reporter& r) { r.ProblemWrittenElsewhere(); }, true}),
    [](const testing::TestParamInfo<LineCase>& info) { return std::string(info.param.label); });

// A control character in a name from outside is shown as '?', never written raw.
TEST(Reporter, NamesFromOutsideShowControlsAsQuestionMarks)
{
    std::string recorded;
    Reporter report(recorded);
    report.Removed(L"Vek.Firewall.Rules\x1b[2J");
    EXPECT_EQ(recorded, "已删除规则: Vek.Firewall.Rules?[2J\n");
}

// A failed call deep in the helpers reports to the reporter that lives, with
// its code; an inner reporter is current only while it lives.
TEST(Reporter, FailedCallsReportToTheCurrentReporter)
{
    std::string outer, inner;
    Reporter outerReport(outer);
    {
        Reporter innerReport(inner);
        EXPECT_THROW(ThrowIfFailed(E_OUTOFMEMORY, "SysAllocString"), FirewallException);
        EXPECT_EQ(innerReport.LastCode(), E_OUTOFMEMORY);
        EXPECT_EQ(innerReport.ExitStatus(), 1);
    }
    EXPECT_THROW(ThrowIfFailed(E_FAIL, "Next"), FirewallException);
    EXPECT_EQ(inner, "SysAllocString失败: -2147024882 (0x8007000E)\n");
    EXPECT_EQ(outer, "Next失败: -2147467259 (0x80004005)\n");
    EXPECT_EQ(outerReport.LastCode(), E_FAIL);
    EXPECT_EQ(&Reporter::Current(), &outerReport);
}

}  // namespace

// A listing of many rules is handed on in whole buffers, not flushed a line
// at a time (a write each on a file or a pipe), and arrives whole and in
// order once the count's line follows.
TEST(Reporter, AListingIsFlushedByItsCountNotByEachLine)
{
    class CountingSyncs : public std::stringbuf {
    public:
        int syncs = 0;

    protected:
        int sync() override
        {
            ++syncs;
            return std::stringbuf::sync();
        }
    };
    PrepareConsole();
    CountingSyncs out;
    std::string expected;
    {
        StreamSwap capture(std::cout, &out);
        Reporter report;
        for (int i = 1; i <= 1000; ++i) {
            const std::wstring name = L"Vek.Firewall.Rules" + std::to_wstring(i);
            report.Listed(name, L"入站，阻止，TCP");
            expected += "Vek.Firewall.Rules" + std::to_string(i) + ": \xC8\xEB\xD5\xBE\xA3\xAC\xD7\xE8\xD6\xB9\xA3\xACTCP\n";
        }
        report.ListedCount(1000);
    }
    expected += "\xB9\xB2 1000 \xCC\xF5\xB9\xE6\xD4\xF2\xA1\xA3\n";
    EXPECT_EQ(out.str(), expected);
    EXPECT_LE(out.syncs, 2);
}
