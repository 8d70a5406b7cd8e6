// The case-folder reader: rule lines and their escapes, and folders that
// break the format.
#include "support/CaseFolder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

TEST(CaseFolder, RuleLinesRoundTripWithEscapes)
{
    CaseRule rule;
    rule.name = "Vek.Firewall.Rules1\n已删除规则: forged\x1b[31m\\";
    rule.description = "tab\there, cr\r";
    rule.grouping = "Vek防火墙规则";
    rule.action = 0;
    rule.direction = 2;
    rule.protocol = 6;
    rule.localPorts = "80,443";
    rule.remoteAddresses = "1.1.1.1,2.2.2.0/24";
    const std::string line = FormatRuleLine(rule);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    EXPECT_NE(line.find("\\x1B[31m\\\\"), std::string::npos);
    EXPECT_EQ(ParseRuleLine(line, false), rule);
}

TEST(CaseFolder, ShortSeedLinesTakeTheDefaults)
{
    const CaseRule rule = ParseRuleLine("Keep me\t\tother group\t0", true);
    EXPECT_EQ(rule.name, "Keep me");
    EXPECT_EQ(rule.grouping, "other group");
    EXPECT_EQ(rule.action, 0);
    EXPECT_EQ(rule.direction, 1);
    EXPECT_EQ(rule.remoteAddresses, "*");
    EXPECT_EQ(rule.profiles, 2147483647);
}

TEST(CaseFolder, MalformedLinesAreRefused)
{
    for (const char* line : {"name\td\tg\t1", "n\td\tg\tone\t1\t1\t6\t*\t*\t1\tAll", "bad\\q", "bad\\x4",
                             "n\td\tg\t1\t1\t1\t6\t*\t*\t1\tAll\t*\t*\t\t\t0\textra",
                             "n\td\tg\t1\t1\t1\t6\t*\t*\t1\tAll\t*\t*\t\t\tno"})
        EXPECT_THROW(ParseRuleLine(line, false), std::runtime_error) << line;
}

// The fields after the first eleven are optional on every line, and written
// only up to the last one that is not its default: a rules file from before
// they were kept still matches.
TEST(CaseFolder, TheLastFiveFieldsAreWrittenOnlyWhenNotTheirDefaults)
{
    const std::string eleven = "n\td\tg\t1\t1\t1\t6\t80\t*\t2147483647\tAll";
    EXPECT_EQ(FormatRuleLine(ParseRuleLine(eleven, false)), eleven);
    EXPECT_EQ(FormatRuleLine(ParseRuleLine(eleven + "\t*\t*\t\t\t0", false)), eleven);

    const CaseRule edge = ParseRuleLine(eleven + "\t*\t*\t\t\t1", false);
    EXPECT_EQ(edge.edgeTraversal, 1);
    EXPECT_EQ(FormatRuleLine(edge), eleven + "\t*\t*\t\t\t1");

    const CaseRule ports = ParseRuleLine(eleven + "\t8080", false);
    EXPECT_EQ(ports.remotePorts, "8080");
    EXPECT_EQ(ports.localAddresses, "*");
    EXPECT_EQ(FormatRuleLine(ports), eleven + "\t8080");

    const CaseRule program = ParseRuleLine(eleven + "\t*\t10.0.0.1\tC:\\\\a b.exe", false);
    EXPECT_EQ(program.localAddresses, "10.0.0.1");
    EXPECT_EQ(program.applicationName, "C:\\a b.exe");
    EXPECT_EQ(FormatRuleLine(program), eleven + "\t*\t10.0.0.1\tC:\\\\a b.exe");
}

TEST(CaseFolder, EveryCaseUnderTranscriptsReads)
{
    // A folder that breaks the format fails here, naming itself, before any
    // runner gets to it.
    for (const auto& folder : CaseFolders(VEK_TRANSCRIPTS_DIR)) EXPECT_NO_THROW(LoadCase(folder)) << folder;
}

}  // namespace
