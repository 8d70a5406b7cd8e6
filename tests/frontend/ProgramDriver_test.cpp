// The whole program through its console where a case folder cannot say it:
// the release rows against the build's own project version, the status line's
// colours on a terminal, and a fault list that stops the run before it starts (tests/transcripts holds the start-up,
// the banner, the menu and the failures that end a run before the menu).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "support/ToolRun.h"

namespace {

// The release rows against CMake's project(VERSION) and VEK_RELEASE_TIME as
// handed to this test, not through the program's generated header.
TEST(ProgramDriver, BannerShowsTheProjectVersionAndReleaseTime)
{
    ToolFolder folder;
    ToolResult result = folder.Run("3\n");
    EXPECT_NE(result.out.find("\n版本: " VEK_PROJECT_VERSION "\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("\n发布时间: " VEK_PROJECT_RELEASE_TIME "\n"), std::string::npos) << result.out;
    ExpectCleanRun(result);
}

// Runs the program, with the argument if one is given, with standard output
// and standard error on a terminal of its own (raw, so line ends stay LF) and
// standard input at its end; gives what the terminal received, shown as UTF-8.
ToolResult RunOnTerminal(const ToolFolder& folder, const char* admin, const char* faults,
                         const char* argument = nullptr)
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return {};
    const std::string slaveName = ptsname(master);
    const pid_t child = fork();
    if (child == 0) {
        const int slave = open(slaveName.c_str(), O_RDWR | O_NOCTTY);
        termios mode{};
        tcgetattr(slave, &mode);
        cfmakeraw(&mode);
        tcsetattr(slave, TCSANOW, &mode);
        const int nothing = open("/dev/null", O_RDWR);
        dup2(nothing, STDIN_FILENO);
        dup2(slave, STDOUT_FILENO);
        dup2(slave, STDERR_FILENO);
        if (chdir(folder.Dir().c_str()) != 0) _exit(126);
        setenv("VEK_FIREWALL_STORE", folder.Store().c_str(), 1);
        setenv("VEK_FIREWALL_ADMIN", admin, 1);
        if (*faults != '\0') setenv("VEK_FIREWALL_FAULTS", faults, 1);
        else unsetenv("VEK_FIREWALL_FAULTS");
        setenv("LC_ALL", "C.UTF-8", 1);
        execl(VEK_FIREWALL_EXE, VEK_FIREWALL_EXE, argument, static_cast<char*>(nullptr));
        _exit(127);
    }
    ToolResult result;
    char buffer[4096];
    // The terminal reports EIO once the program has closed its side.
    for (ssize_t got; (got = read(master, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR);)
        if (got > 0) result.out.append(buffer, static_cast<std::size_t>(got));
    close(master);
    int status = 0;
    waitpid(child, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

struct TerminalCase {
    const char* label;
    const char* admin;
    const char* faults;
    std::string colourSet;  // the foreground of the status line
    std::u8string statusLine, lastLine;
    int exitStatus;
};

void PrintTo(const TerminalCase& c, std::ostream* os) { *os << c.label; }

class ColouredStatusLine : public testing::TestWithParam<TerminalCase> {};

// On a terminal the status line alone has its colour, the foreground only;
// right after it the terminal's own colours are back (SGR 39 and 49, not a
// fixed grey on black), on a run that fails as on one that leaves.
TEST_P(ColouredStatusLine, ChangesTheForegroundOnlyAndGivesTheTerminalsColoursBack)
{
    const TerminalCase& c = GetParam();
    ToolFolder folder;
    const ToolResult result = RunOnTerminal(folder, c.admin, c.faults);
    const std::string head = c.colourSet + Utf8(c.statusLine) + "\n\x1b[39;49m";
    EXPECT_EQ(result.out.substr(0, head.size()), head) << result.out;
    EXPECT_EQ(result.out.find("\x1b[", head.size()), std::string::npos) << "a colour change after the status line";
    const std::string last = Utf8(c.lastLine);
    EXPECT_TRUE(result.out.size() >= last.size() && result.out.substr(result.out.size() - last.size()) == last)
        << result.out;
    EXPECT_EQ(result.exitCode, c.exitStatus);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ColouredStatusLine,
    testing::Values(TerminalCase{"Administrator", "1", "", "\x1b[92m", u8"程序有管理员权限,可以正常运行!",
                                 u8"您已退出防火墙操作。\n", 0},
                    TerminalCase{"NoPrivilege", "0", "", "\x1b[91m",
                                 u8"哦豁,检测到程序没有使用管理员权限运行.请使用管理员权限运行.",
                                 u8"您已退出防火墙操作。\n", 0},
                    TerminalCase{"FailureEndsTheRun", "1", "CoInitializeEx=0x8007000E", "\x1b[92m",
                                 u8"程序有管理员权限,可以正常运行!", u8"防火墙操作失败，错误代码：-2147024882 (0x8007000E)\n",
                                 ProblemReported}),
    [](const testing::TestParamInfo<TerminalCase>& info) { return std::string(info.param.label); });

// Standard error reaches the terminal in its character set, as standard
// output does.
TEST(ProgramDriver, UsageErrorOnATerminalIsShownInItsCharacterSet)
{
    ToolFolder folder;
    const ToolResult result = RunOnTerminal(folder, "1", "", "--no-such-option");
    EXPECT_EQ(result.out, Utf8(u8"vek-firewall: 未知的选项: --no-such-option\n用法: vek-firewall --help\n"));
    EXPECT_EQ(result.exitCode, 2);
}

TEST(ProgramDriver, MalformedFaultListStopsBeforeTheRun)
{
    ToolFolder folder;
    ToolResult result = folder.Run("3\n", {{"VEK_FIREWALL_FAULTS", "NoSuchCall=1"}});
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err, "");
    EXPECT_NE(result.exitCode, 0);
}

}  // namespace
