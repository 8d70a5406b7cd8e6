// Reliability of the real program: killed in the middle of an add, given
// hostile address files and answers, and run against damaged and shared
// stores. Memory is the child's peak resident set (wait4).
//
// The suites named *Heavy write or read files of tens of megabytes; filter
// them out with --gtest_filter=-*Heavy* (or ctest -E Heavy) where that matters.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <ctime>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "support/ToolRun.h"
#include "support/Transcript.h"

extern char** environ;

namespace {

using namespace transcript;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool UnderSanitizer = true;  // the sanitizers' shadow memory makes resident sizes meaningless
#else
constexpr bool UnderSanitizer = false;
#endif

constexpr std::int32_t InvalidArgument = -2147024809;  // E_INVALIDARG, as the firewall refuses a value
constexpr long MiB = 1024 * 1024;

// A child that is still silent this many seconds after the test started
// waiting on it has hung. (<chrono> cannot be compiled to code page 936.)
constexpr std::time_t HangLimitSeconds = 300;

// ---------------------------------------------------------------------------
// The program as a child process that the test talks to while it runs.

struct Ended {
    int exitCode = -1;      // the exit status, or 128 + the signal that ended it
    long peakKilobytes = 0;  // peak resident set
};

class Child {
public:
    explicit Child(const ToolFolder& folder, const std::map<std::string, std::string>& env = {})
        : Child(folder.Dir(), folder.Store(), env)
    {
    }
    Child(const std::filesystem::path& dir, const std::filesystem::path& store,
          const std::map<std::string, std::string>& env = {})
    {
        std::map<std::string, std::string> merged;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string text = *entry;
            const std::size_t equals = text.find('=');
            if (equals != std::string::npos) merged[text.substr(0, equals)] = text.substr(equals + 1);
        }
        merged["VEK_FIREWALL_STORE"] = store.string();
        merged["VEK_FIREWALL_ADMIN"] = "1";
        merged.erase("VEK_FIREWALL_FAULTS");
        for (const auto& [key, value] : env) merged[key] = value;
        std::vector<std::string> envText;
        for (const auto& [key, value] : merged) envText.push_back(key + "=" + value);
        std::vector<char*> envp;
        for (std::string& text : envText) envp.push_back(text.data());
        envp.push_back(nullptr);
        std::string program = VEK_FIREWALL_EXE;
        char* argv[] = {program.data(), nullptr};

        int in[2], out[2], err[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        // fork, not vfork or posix_spawn: the child's peak resident set then
        // starts from this (small) test process, not from its high-water mark.
        pid_ = fork();
        if (pid_ < 0) throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            dup2(err[1], 2);
            if (chdir(dir.c_str()) != 0) _exit(126);
            execve(program.c_str(), argv, envp.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        close(err[1]);
        toChild_ = in[1];
        fromOut_ = out[0];
        fromErr_ = err[0];
        fcntl(toChild_, F_SETFL, O_NONBLOCK);
        signal(SIGPIPE, SIG_IGN);
    }
    ~Child()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        for (int fd : {toChild_, fromOut_, fromErr_})
            if (fd >= 0) close(fd);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Queues bytes for standard input; they are written while the output is read.
    void Send(std::string_view bytes) { pending_.append(bytes); }
    void CloseInput() { closeWhenSent_ = true; }

    // Writes what is queued and reads the outputs until done(out) holds or
    // standard output ends. True when done(out) holds.
    bool ReadUntil(const std::function<bool(const std::string&)>& done)
    {
        const std::time_t deadline = std::time(nullptr) + HangLimitSeconds;
        char buffer[1 << 16];
        while (!done(out_)) {
            if (fromOut_ < 0) return false;
            if (std::time(nullptr) > deadline) throw std::runtime_error("the program hangs");
            if (toChild_ >= 0 && pending_.empty() && closeWhenSent_) Close(toChild_);
            pollfd fds[3];
            int count = 0;
            fds[count++] = {fromOut_, POLLIN, 0};
            if (fromErr_ >= 0) fds[count++] = {fromErr_, POLLIN, 0};
            if (toChild_ >= 0 && !pending_.empty()) fds[count++] = {toChild_, POLLOUT, 0};
            if (poll(fds, count, 1000) < 0) {
                if (errno == EINTR) continue;
                throw std::runtime_error("poll failed");
            }
            for (int i = 0; i < count; ++i) {
                if (fds[i].revents == 0) continue;
                if (fds[i].fd == toChild_) {
                    const ssize_t n = write(toChild_, pending_.data(), pending_.size());
                    if (n > 0) pending_.erase(0, static_cast<std::size_t>(n));
                    if (n < 0 && errno != EAGAIN) {  // the program stopped reading
                        pending_.clear();
                        Close(toChild_);
                    }
                    continue;
                }
                const bool isOut = fds[i].fd == fromOut_;
                const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
                if (n > 0)
                    (isOut ? out_ : err_).append(buffer, static_cast<std::size_t>(n));
                else if (n == 0 || errno != EINTR)
                    Close(isOut ? fromOut_ : fromErr_);
            }
        }
        return true;
    }

    void Kill(int signalNumber) { kill(pid_, signalNumber); }

    // Closes the input once it is written, reads both outputs to their ends
    // and waits for the child.
    Ended Wait()
    {
        CloseInput();
        ReadUntil([](const std::string&) { return false; });
        while (fromErr_ >= 0) {
            char buffer[4096];
            const ssize_t n = read(fromErr_, buffer, sizeof buffer);
            if (n > 0)
                err_.append(buffer, static_cast<std::size_t>(n));
            else if (n == 0 || errno != EINTR)
                Close(fromErr_);
        }
        int status = 0;
        rusage usage{};
        while (wait4(pid_, &status, 0, &usage) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        Ended ended;
        ended.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        ended.peakKilobytes = usage.ru_maxrss;
        return ended;
    }

    const std::string& Out() const { return out_; }
    const std::string& Err() const { return err_; }

private:
    static void Close(int& fd)
    {
        if (fd >= 0) close(fd);
        fd = -1;
    }

    pid_t pid_ = -1;
    int toChild_ = -1, fromOut_ = -1, fromErr_ = -1;
    std::string pending_;
    bool closeWhenSent_ = false;
    std::string out_, err_;
};

struct MeasuredRun {
    ToolResult result;
    long peakKilobytes = 0;
};

// A whole run, like ToolFolder::Run, with the child's peak resident set.
MeasuredRun RunMeasured(const ToolFolder& folder, std::string_view stdinBytes)
{
    Child child(folder);
    child.Send(stdinBytes);
    const Ended ended = child.Wait();
    return {{child.Out(), child.Err(), ended.exitCode}, ended.peakKilobytes};
}

void ExpectPeakBelow(long peakKilobytes, long limitBytes, const char* what)
{
    testing::Test::RecordProperty(std::string("peak_kib_") + what, static_cast<int>(peakKilobytes));
    std::printf("[ peak RSS ] %s: %ld KiB (limit %ld KiB)\n", what, peakKilobytes, limitBytes / 1024);
    if (UnderSanitizer) return;
    EXPECT_LT(peakKilobytes * 1024, limitBytes) << what;
}

// ---------------------------------------------------------------------------
// Helpers for files, stores and transcripts.

std::size_t CountOf(std::string_view text, std::string_view piece)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(piece); at != std::string_view::npos; at = text.find(piece, at + piece.size()))
        ++count;
    return count;
}

std::string ReadBytes(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

void WriteBytes(const std::filesystem::path& path, std::string_view bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string IntegrityCheck(const std::filesystem::path& store)
{
    sqlite3* db = nullptr;
    std::string answer;
    if (sqlite3_open_v2(store.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        answer = db != nullptr ? sqlite3_errmsg(db) : "cannot open";
    } else {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr) != SQLITE_OK) {
            answer = sqlite3_errmsg(db);
        } else {
            while (sqlite3_step(statement) == SQLITE_ROW)
                answer += reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
            sqlite3_finalize(statement);
        }
    }
    sqlite3_close(db);
    return answer;
}

// Distinct IPv4 addresses, one per entry.
std::vector<std::string> Addresses(std::size_t count, int firstOctet = 10)
{
    std::vector<std::string> addresses;
    addresses.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        addresses.push_back(std::to_string(firstOctet) + "." + std::to_string((i >> 16) & 255) + "." +
                            std::to_string((i >> 8) & 255) + "." + std::to_string(i & 255));
    return addresses;
}

std::string Lines(const std::vector<std::string>& entries)
{
    std::string text;
    for (const std::string& entry : entries) text += entry + "\n";
    return text;
}

std::string Joined(const std::vector<std::string>& entries)
{
    std::string text;
    for (const std::string& entry : entries) text += (text.empty() ? "" : ",") + entry;
    return text;
}

std::string RuleName(std::size_t number) { return "Vek.Firewall.Rules" + std::to_string(number); }

// The number of entries by the address file's line rules, worked out here on
// its own: LF ends a line, a final line without LF counts when not empty, and
// 0x1A ends the content.
std::int32_t EntryCount(std::string_view bytes)
{
    bytes = bytes.substr(0, bytes.find('\x1A'));
    std::int32_t count = static_cast<std::int32_t>(CountOf(bytes, "\n"));
    if (!bytes.empty() && bytes.back() != '\n') ++count;
    return count;
}

// The answers of an add command: inbound, TCP, allow, all ports, then the
// number of entries per rule.
std::string AddAnswers(const std::string& perRule) { return "1\n1\n1\n1\n1\n" + perRule + "\n"; }

const std::string OnePerRuleThenLeave = "1 1 1 1 1 1\n3\n";

// ---------------------------------------------------------------------------
// Crash safety: a run killed in the middle of an add.

TEST(ReliabilityCrash, KilledAddKeepsEveryReportedRuleAndTheNextRunDeletesThem)
{
    constexpr std::size_t Entries = 20000;
    constexpr std::size_t KillAfter = 1000;  // success lines read before the kill
    ToolFolder folder;
    const std::vector<std::string> addresses = Addresses(Entries);
    folder.WriteIpFile(Lines(addresses));

    Child child(folder);
    child.Send(OnePerRuleThenLeave);
    const std::string added = Added();
    ASSERT_TRUE(child.ReadUntil([&](const std::string& out) { return CountOf(out, added) >= KillAfter; }))
        << child.Out();
    child.Kill(SIGKILL);
    const Ended ended = child.Wait();
    ASSERT_EQ(ended.exitCode, 128 + SIGKILL) << "the add ended before the kill; make it longer";

    // Lines still in the pipe when the kill came were printed too.
    const std::size_t printed = CountOf(child.Out(), added);
    ASSERT_LT(printed, Entries);
    EXPECT_EQ(IntegrityCheck(folder.Store()), "ok");
    const std::vector<StoredRule> rules = folder.Rules();
    RecordProperty("printed", static_cast<int>(printed));
    RecordProperty("stored", static_cast<int>(rules.size()));
    std::printf("[ killed   ] %zu success lines printed, %zu rules stored\n", printed, rules.size());
    EXPECT_GE(rules.size(), printed);
    EXPECT_LE(rules.size(), printed + 1);
    for (std::size_t i = 0; i < rules.size(); ++i) {
        ASSERT_EQ(rules[i].name, RuleName(i + 1));
        ASSERT_EQ(rules[i].remoteAddresses, addresses[i]);
    }

    ToolResult deletion = folder.Run("2\n3\n");
    std::string expected = Start(static_cast<std::int32_t>(Entries)) + Menu();
    for (std::size_t i = 0; i < rules.size(); ++i) expected += Deleted(RuleName(i + 1));
    expected += DeleteDone() + Menu() + Leave();
    EXPECT_EQ(deletion.out, expected);
    EXPECT_EQ(deletion.err, "");
    EXPECT_TRUE(folder.Rules().empty());
    EXPECT_EQ(IntegrityCheck(folder.Store()), "ok");
}

// ---------------------------------------------------------------------------
// Hostile address files.

// 100 MiB of addresses, written a block at a time so that this process stays
// small (the child's peak is measured from it).
std::int32_t WriteLargeIpFile(const std::filesystem::path& path, long targetBytes)
{
    std::string block;
    std::int32_t blockLines = 0;
    for (std::uint32_t i = 0; block.size() < static_cast<std::size_t>(MiB); ++i, ++blockLines)
        block += std::to_string(1 + i % 223) + "." + std::to_string((i / 7) % 256) + "." +
                 std::to_string((i / 3) % 256) + "." + std::to_string(i % 256) + "\n";
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    std::int32_t lines = 0;
    for (long written = 0; written < targetBytes; written += static_cast<long>(block.size())) {
        file.write(block.data(), static_cast<std::streamsize>(block.size()));
        lines += blockLines;
    }
    return lines;
}

TEST(ReliabilityHeavy, HundredMegabyteFileIsCountedInTheBannerWithoutKeepingIt)
{
    ToolFolder folder;
    const std::int32_t lines = WriteLargeIpFile(folder.Dir() / "ip.txt", 100 * MiB);
    MeasuredRun counted = RunMeasured(folder, "3\n");
    EXPECT_EQ(counted.result.out, Start(lines) + Menu() + Leave());
    EXPECT_EQ(counted.result.err, "");
    ExpectPeakBelow(counted.peakKilobytes, 64 * MiB, "count_100MiB");
}

// The add command holds the file's bytes and the position of each line end
// (4 bytes each), about 1.3 times the file when lines are about 13 bytes. A
// second array of the entries, or a buffer sized before the content was read
// and then copied, takes the peak past twice the file. The first answer is
// rejected, so only the reading is measured.
TEST(ReliabilityHeavy, HundredMegabyteFileIsReadWithoutASecondArrayOfEntries)
{
    ToolFolder folder;
    const std::filesystem::path ipFile = folder.Dir() / "ip.txt";
    const std::int32_t lines = WriteLargeIpFile(ipFile, 100 * MiB);
    const auto size = static_cast<long>(std::filesystem::file_size(ipFile));
    MeasuredRun read = RunMeasured(folder, "1\n0\n3\n");
    EXPECT_EQ(read.result.out, Start(lines) + Menu() + AskDirection() + Invalid() + Menu() + Leave());
    EXPECT_EQ(read.result.err, "");
    ExpectPeakBelow(read.peakKilobytes, 2 * size, "read_100MiB");
}

struct HugeLineCase {
    const char* label;
    std::string piece;  // repeated to fill the line
};

// ctest shows each case by its label.
void PrintTo(const HugeLineCase& c, std::ostream* os) { *os << c.label; }

class ReliabilityHugeLine : public testing::TestWithParam<HugeLineCase> {};

// One entry of 10 MB is refused by the firewall, and costs memory in
// proportion to its size only.
TEST_P(ReliabilityHugeLine, IsRefusedByTheFirewallInBoundedMemory)
{
    constexpr std::size_t LineBytes = 10 * 1000 * 1000;
    ToolFolder folder;
    {
        std::string line;
        line.reserve(LineBytes + GetParam().piece.size());
        while (line.size() < LineBytes) line += GetParam().piece;
        folder.WriteIpFile(line);
    }
    MeasuredRun run = RunMeasured(folder, OnePerRuleThenLeave);
    EXPECT_EQ(run.result.out, Start(1) + Menu() + AskAll() + Failure("put_RemoteAddresses", InvalidArgument));
    EXPECT_EQ(run.result.err, "");
    EXPECT_EQ(run.result.exitCode, 0);
    EXPECT_TRUE(folder.Rules().empty());
    // The entry is held as bytes, joined, widened (4 bytes a character here)
    // and copied into an automation string: about ten times its size.
    ExpectPeakBelow(run.peakKilobytes, 20 * static_cast<long>(LineBytes), GetParam().label);
}

INSTANTIATE_TEST_SUITE_P(Table, ReliabilityHugeLine,
                         testing::Values(HugeLineCase{"OneHugeItem", "9"},
                                         HugeLineCase{"ManyItemsInOneEntry", "10.0.0.1,"},
                                         HugeLineCase{"DigitsAndDots", "1.2.3.4."}),
                         [](const testing::TestParamInfo<HugeLineCase>& info) { return info.param.label; });

struct OddFileCase {
    const char* label;
    std::string bytes;
    std::int32_t count;  // the banner count, worked out by hand from the bytes
    std::int32_t nulLine;  // the line of the first NUL before any 0x1A, 0 for none
};

void PrintTo(const OddFileCase& c, std::ostream* os) { *os << c.label; }

class ReliabilityOddFile : public testing::TestWithParam<OddFileCase> {};

// The line (from 1) of the first NUL byte before any 0x1A, or 0.
std::int32_t NulLine(std::string_view bytes)
{
    bytes = bytes.substr(0, bytes.find('\x1A'));
    const std::size_t nul = bytes.find('\0');
    return nul == std::string_view::npos ? 0 : static_cast<std::int32_t>(CountOf(bytes.substr(0, nul), "\n")) + 1;
}

// Files that are not lists of addresses: counted by the line rules; an entry
// with a NUL byte stops the add before its questions, otherwise the first
// entry refused by the firewall ends the run. Nothing is stored.
TEST_P(ReliabilityOddFile, IsCountedAndNothingIsStored)
{
    const OddFileCase& c = GetParam();
    ASSERT_EQ(EntryCount(c.bytes), c.count);
    ToolFolder folder;
    folder.WriteIpFile(c.bytes);
    MeasuredRun run = RunMeasured(folder, c.nulLine != 0 ? "1\n3\n" : OnePerRuleThenLeave);
    const std::string add = c.nulLine != 0 ? NulInLine(static_cast<std::uint64_t>(c.nulLine)) + Menu() + Leave()
                                           : AskAll() + Failure("put_RemoteAddresses", InvalidArgument);
    EXPECT_EQ(run.result.out, Start(c.count) + Menu() + add);
    EXPECT_EQ(run.result.err, "");
    EXPECT_EQ(run.result.exitCode, 0);
    EXPECT_TRUE(folder.Rules().empty());
    EXPECT_EQ(IntegrityCheck(folder.Store()), "ok");
    ExpectPeakBelow(run.peakKilobytes, 64 * MiB + 30 * static_cast<long>(c.bytes.size()), c.label);
}

std::string RandomBytes(std::size_t size, bool withCtrlZ)
{
    std::mt19937 random(20261221);
    std::string bytes(size, '\0');
    for (char& byte : bytes) {
        do
            byte = static_cast<char>(random() & 0xFF);
        while (!withCtrlZ && byte == '\x1A');
    }
    return bytes;
}

// Random bytes with every NUL made a 0x01: nothing stops the add before the
// firewall sees the first entry.
std::string WithoutNul(std::string bytes)
{
    for (char& byte : bytes)
        if (byte == '\0') byte = '\x01';
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReliabilityOddFile,
    testing::Values(
        // About one byte in 256 is an LF, and as many are NUL.
        OddFileCase{"RandomBytesWithoutCtrlZ", RandomBytes(1 << 20, false), EntryCount(RandomBytes(1 << 20, false)),
                    NulLine(RandomBytes(1 << 20, false))},
        OddFileCase{"RandomBytesWithoutCtrlZOrNul", WithoutNul(RandomBytes(1 << 20, false)),
                    EntryCount(RandomBytes(1 << 20, false)), 0},
        // 0x1A comes within the first few hundred bytes and ends the content there.
        OddFileCase{"RandomBytes", RandomBytes(1 << 20, true), EntryCount(RandomBytes(1 << 20, true)),
                    NulLine(RandomBytes(1 << 20, true))}),
    [](const testing::TestParamInfo<OddFileCase>& info) { return info.param.label; });

TEST(ReliabilityFiles, FolderNamedIpTxtIsCountedZeroAndCannotBeOpened)
{
    ToolFolder folder;
    std::filesystem::create_directory(folder.Dir() / "ip.txt");
    ToolResult result = folder.Run("1\n3\n");
    EXPECT_EQ(result.out, Start(0) + Menu() + CannotOpen() + NoAddresses() + Menu() + Leave());
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(folder.Rules().empty());
}

struct ReplacementCase {
    const char* label;
    std::function<void(const std::filesystem::path&)> replace;  // given the ip.txt path
    std::vector<std::string> secondEntries;                      // what the second add must see
};

void PrintTo(const ReplacementCase& c, std::ostream* os) { *os << c.label; }

class ReliabilityReplacedFile : public testing::TestWithParam<ReplacementCase> {};

// The address file changes while the program waits at the menu: the next add
// reads it afresh.
TEST_P(ReliabilityReplacedFile, SecondAddSeesTheNewContent)
{
    const std::vector<std::string> first = {"1.1.1.1", "2.2.2.2"};
    ToolFolder folder;
    folder.WriteIpFile(Lines(first));
    Child child(folder);
    child.Send("1 1 1 1 1 1\n");
    const std::string afterFirst = Start(2) + Menu() + AskAll() + Added(3) + Menu();
    ASSERT_TRUE(child.ReadUntil([&](const std::string& out) { return out.size() >= afterFirst.size(); }));
    ASSERT_EQ(child.Out(), afterFirst);

    GetParam().replace(folder.Dir() / "ip.txt");
    const std::vector<std::string>& second = GetParam().secondEntries;
    // Without entries the add asks nothing.
    child.Send(second.empty() ? "1\n3\n" : OnePerRuleThenLeave);
    const Ended ended = child.Wait();

    const std::string secondAdd = second.empty()
                                      ? CannotOpen() + NoAddresses()
                                      : AskAll() + Added(static_cast<int>(second.size()) + 1);
    EXPECT_EQ(child.Out(), afterFirst + secondAdd + Menu() + Leave());
    EXPECT_EQ(child.Err(), "");
    EXPECT_EQ(ended.exitCode, 0);
    std::vector<std::string> expected = first;
    expected.insert(expected.end(), second.begin(), second.end());
    const std::vector<StoredRule> rules = folder.Rules();
    ASSERT_EQ(rules.size(), expected.size());
    for (std::size_t i = 0; i < rules.size(); ++i) {
        EXPECT_EQ(rules[i].name, RuleName(i + 1));
        EXPECT_EQ(rules[i].remoteAddresses, expected[i]);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReliabilityReplacedFile,
    testing::Values(
        ReplacementCase{"RenamedOver",
                        [](const std::filesystem::path& ip) {
                            WriteBytes(ip.parent_path() / "ip.new", "3.3.3.3\n4.4.4.4\n5.5.5.5\n");
                            std::filesystem::rename(ip.parent_path() / "ip.new", ip);
                        },
                        {"3.3.3.3", "4.4.4.4", "5.5.5.5"}},
        ReplacementCase{"RewrittenShorter", [](const std::filesystem::path& ip) { WriteBytes(ip, "9.9.9.9"); },
                        {"9.9.9.9"}},
        ReplacementCase{"Removed", [](const std::filesystem::path& ip) { std::filesystem::remove(ip); }, {}},
        ReplacementCase{"ReplacedByAFolder",
                        [](const std::filesystem::path& ip) {
                            std::filesystem::remove(ip);
                            std::filesystem::create_directory(ip);
                        },
                        {}}),
    [](const testing::TestParamInfo<ReplacementCase>& info) { return info.param.label; });

struct ChangeCase {
    const char* label;
    std::size_t emptyLines;  // after the two addresses: enough makes a file the reader maps
    std::function<void(const std::filesystem::path&)> change;  // given the ip.txt path
};

void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.label; }

class ReliabilityChangedDuringQuestions : public testing::TestWithParam<ChangeCase> {};

// The address file changes while the add command waits for its last answer:
// the command goes on with the entries it read. A file read through a plain
// mapping would show the new bytes, or end the program with SIGBUS once the
// file is shorter than what was mapped.
TEST_P(ReliabilityChangedDuringQuestions, CommandKeepsTheEntriesItRead)
{
    const ChangeCase& c = GetParam();
    ToolFolder folder;
    folder.WriteIpFile("1.1.1.1\n2.2.2.2\n" + std::string(c.emptyLines, '\n'));
    Child child(folder);
    child.Send("1 1 1 1 1\n");
    const std::string asked = Start(2 + c.emptyLines) + Menu() + AskAll();
    ASSERT_TRUE(child.ReadUntil([&](const std::string& out) { return out.size() >= asked.size(); }));
    ASSERT_EQ(child.Out(), asked);

    c.change(folder.Dir() / "ip.txt");
    child.Send("1\n3\n");
    const Ended ended = child.Wait();
    EXPECT_EQ(child.Out(), asked + Added(3) + Menu() + Leave());
    EXPECT_EQ(child.Err(), "");
    EXPECT_EQ(ended.exitCode, 0);
    std::vector<std::string> made;
    for (const StoredRule& rule : folder.Rules()) made.push_back(rule.remoteAddresses);
    EXPECT_EQ(made, (std::vector<std::string>{"1.1.1.1", "2.2.2.2"}));
}

void Truncate(const std::filesystem::path& ip) { WriteBytes(ip, "9.9.9.9\n"); }

void RewriteInPlace(const std::filesystem::path& ip)
{
    std::fstream file(ip, std::ios::in | std::ios::out | std::ios::binary);
    file.write("8.8.8.8\n8.8.8.8\n", 16);
}

void RenameOver(const std::filesystem::path& ip)
{
    WriteBytes(ip.parent_path() / "ip.new", "7.7.7.7\n");
    std::filesystem::rename(ip.parent_path() / "ip.new", ip);
}

constexpr std::size_t MappedSize = 2 << 20;

INSTANTIATE_TEST_SUITE_P(Table, ReliabilityChangedDuringQuestions,
                         testing::Values(ChangeCase{"SmallTruncated", 0, Truncate},
                                         ChangeCase{"SmallRewrittenInPlace", 0, RewriteInPlace},
                                         ChangeCase{"LargeTruncated", MappedSize, Truncate},
                                         ChangeCase{"LargeRewrittenInPlace", MappedSize, RewriteInPlace},
                                         ChangeCase{"LargeRenamedOver", MappedSize, RenameOver}),
                         [](const testing::TestParamInfo<ChangeCase>& info) { return info.param.label; });

struct ItemLimitCase {
    const char* label;
    std::size_t entries;
    bool accepted;
};

void PrintTo(const ItemLimitCase& c, std::ostream* os) { *os << c.label; }

class ReliabilityItemLimit : public testing::TestWithParam<ItemLimitCase> {};

// The largest answer puts every entry in one rule: the firewall takes 10,000
// addresses in a rule and refuses one more.
TEST_P(ReliabilityItemLimit, LargestPerRuleAnswerMakesOneRule)
{
    const ItemLimitCase& c = GetParam();
    ToolFolder folder;
    const std::vector<std::string> addresses = Addresses(c.entries);
    folder.WriteIpFile(Lines(addresses));
    ToolResult result = folder.Run(AddAnswers("2147483647") + "3\n");
    const std::string start = Start(static_cast<std::int32_t>(c.entries)) + Menu() + AskAll();
    if (c.accepted) {
        EXPECT_EQ(result.out, start + Added(2) + Menu() + Leave());
        const std::vector<StoredRule> rules = folder.Rules();
        ASSERT_EQ(rules.size(), 1u);
        EXPECT_EQ(rules[0].name, RuleName(1));
        EXPECT_EQ(rules[0].remoteAddresses, Joined(addresses));
    } else {
        EXPECT_EQ(result.out, start + Failure("put_RemoteAddresses", InvalidArgument));
        EXPECT_TRUE(folder.Rules().empty());
    }
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exitCode, 0);
}

INSTANTIATE_TEST_SUITE_P(Table, ReliabilityItemLimit,
                         testing::Values(ItemLimitCase{"TenThousand", 10000, true},
                                         ItemLimitCase{"TenThousandAndOne", 10001, false}),
                         [](const testing::TestParamInfo<ItemLimitCase>& info) { return info.param.label; });

struct LongNameCase {
    const char* label;
    std::string unitStored;   // one character of the name after the prefix, UTF-8 (the store)
    std::string unitPrinted;  // the same character as the program prints it (code page 936)
};

void PrintTo(const LongNameCase& c, std::ostream* os) { *os << c.label; }

class ReliabilityLongName : public testing::TestWithParam<LongNameCase> {};

// A rule of 10,000 characters carrying the prefix is deleted and printed
// whole; one without the prefix stays.
TEST_P(ReliabilityLongName, TenThousandCharacterNameIsDeletedWhole)
{
    constexpr std::size_t Characters = 10000;
    const std::string prefix = "Vek.Firewall.Rules";
    std::string stored = prefix, printed = prefix, foreign;
    for (std::size_t i = prefix.size(); i < Characters; ++i) {
        stored += GetParam().unitStored;
        printed += GetParam().unitPrinted;
    }
    for (std::size_t i = 0; i < Characters; ++i) foreign += GetParam().unitStored;

    ToolFolder folder;
    folder.SeedRules({foreign, stored});
    ToolResult result = folder.Run("2\n3\n");
    EXPECT_EQ(result.out, Start(0) + Menu() + Deleted(printed) + DeleteDone() + Menu() + Leave());
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(folder.RuleNames(), std::vector<std::string>{foreign});
}

INSTANTIATE_TEST_SUITE_P(Table, ReliabilityLongName,
                         testing::Values(LongNameCase{"Ascii", "x", "x"},
                                         LongNameCase{"Chinese", Utf8(u8"防"), "防"}),
                         [](const testing::TestParamInfo<LongNameCase>& info) { return info.param.label; });

// ---------------------------------------------------------------------------
// The store under faults.

std::string ValidStoreBytes(const ToolFolder& scratch)
{
    // Enough rules for the table to span many pages.
    std::string sql = "BEGIN;";
    for (int i = 0; i < 2000; ++i)
        sql += "INSERT INTO rules (name, description, grouping, action, direction, enabled, protocol, local_ports,"
               " remote_addresses, profiles, interface_types) VALUES ('Vek.Firewall.Rules" +
               std::to_string(i) + "', 'd', 'g', 1, 1, 1, 6, '*', '10.0.0." + std::to_string(i % 256) +
               "', 2147483647, 'All');";
    scratch.Sql(sql + "COMMIT;");
    return ReadBytes(scratch.Store());
}

struct DamagedStoreCase {
    const char* label;
    std::function<std::string(const std::string& valid)> damage;  // the store's bytes from a valid store's
};

void PrintTo(const DamagedStoreCase& c, std::ostream* os) { *os << c.label; }

class ReliabilityDamagedStore : public testing::TestWithParam<DamagedStoreCase> {};

// A store that is not a sound database fails the policy's creation with a
// negative code, ends the run there, and is left byte for byte as it was.
TEST_P(ReliabilityDamagedStore, FailsThePolicyAndStaysByteIdentical)
{
    ToolFolder scratch;
    const std::string valid = ValidStoreBytes(scratch);
    ASSERT_GT(valid.size(), 16u * 4096u);
    const std::string damaged = GetParam().damage(valid);

    ToolFolder folder;
    folder.WriteIpFile("1.1.1.1\n");
    WriteBytes(folder.Store(), damaged);
    ToolResult result = folder.Run(OnePerRuleThenLeave);

    const std::string head = StatusLine(true) + "CoCreateInstance失败: ";
    ASSERT_EQ(result.out.compare(0, head.size(), head), 0) << result.out;
    const std::int32_t code = std::stoi(result.out.substr(head.size()));
    EXPECT_LT(code, 0);
    EXPECT_EQ(result.out, StatusLine(true) + Failure("CoCreateInstance", code));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(ReadBytes(folder.Store()) == damaged) << "the store was changed";
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReliabilityDamagedStore,
    testing::Values(
        DamagedStoreCase{"RandomBytes", [](const std::string&) { return RandomBytes(64 * 1024, true); }},
        DamagedStoreCase{"TruncatedInTheHeader", [](const std::string& valid) { return valid.substr(0, 50); }},
        DamagedStoreCase{"TruncatedToTheFirstPage", [](const std::string& valid) { return valid.substr(0, 4096); }},
        DamagedStoreCase{"TruncatedToHalf", [](const std::string& valid) { return valid.substr(0, valid.size() / 2); }},
        DamagedStoreCase{"TruncatedInAPage",
                         [](const std::string& valid) { return valid.substr(0, valid.size() - 1000); }},
        DamagedStoreCase{"PageOverwritten",
                         [](const std::string& valid) {
                             std::string bytes = valid;
                             for (std::size_t i = 3 * 4096; i < 4 * 4096; ++i) bytes[i] = '\x5A';
                             return bytes;
                         }}),
    [](const testing::TestParamInfo<DamagedStoreCase>& info) { return info.param.label; });

// Two programs adding into one store at the same time: each has its store
// open and is given its add at once, and every rule of both is kept.
TEST(ReliabilityStore, TwoRunsAddingAtOnceKeepEveryRule)
{
    constexpr std::size_t Entries = 1000;
    ToolFolder first, second;
    const std::vector<std::string> firstAddresses = Addresses(Entries, 10);
    const std::vector<std::string> secondAddresses = Addresses(Entries, 11);
    first.WriteIpFile(Lines(firstAddresses));
    second.WriteIpFile(Lines(secondAddresses));

    Child a(first.Dir(), first.Store()), b(second.Dir(), first.Store());
    const std::string atMenu = Start(static_cast<std::int32_t>(Entries)) + Menu();
    for (Child* child : {&a, &b})
        ASSERT_TRUE(child->ReadUntil([&](const std::string& out) { return out.size() >= atMenu.size(); }));
    a.Send(OnePerRuleThenLeave);
    b.Send(OnePerRuleThenLeave);
    const Ended endedA = a.Wait();
    const Ended endedB = b.Wait();

    const std::string expected = atMenu + AskAll() + Added(static_cast<int>(Entries) + 1) + Menu() + Leave();
    for (const auto& [child, ended] : {std::pair{&a, endedA}, std::pair{&b, endedB}}) {
        EXPECT_EQ(child->Out(), expected);
        EXPECT_EQ(child->Err(), "");
        EXPECT_EQ(ended.exitCode, 0);
    }
    EXPECT_EQ(IntegrityCheck(first.Store()), "ok");
    std::map<std::string, std::string> byAddress;  // remote address -> rule name
    std::map<std::string, int> names;
    for (const StoredRule& rule : first.Rules()) {
        EXPECT_TRUE(byAddress.emplace(rule.remoteAddresses, rule.name).second) << rule.remoteAddresses;
        ++names[rule.name];
    }
    ASSERT_EQ(byAddress.size(), 2 * Entries);
    for (std::size_t i = 0; i < Entries; ++i) {
        EXPECT_EQ(byAddress[firstAddresses[i]], RuleName(i + 1));
        EXPECT_EQ(byAddress[secondAddresses[i]], RuleName(i + 1));
        EXPECT_EQ(names[RuleName(i + 1)], 2);
    }
}

}  // namespace
