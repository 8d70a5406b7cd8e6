// The stand-in's store: where it is and with what rights, stores that are
// not sound databases, and processes that share one; then the same through
// the program: a run killed in the middle of an add, damaged stores, and two
// runs adding into one store at once.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "support/AddressLists.h"
#include "support/ConsoleLines.h"
#include "support/StandInFixtures.h"
#include "support/ToolRun.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A sound store of that many rules, spanning many pages.
std::string ValidStoreBytes(const fs::path& path, int rules)
{
    {
        StoreDatabase db(path);
        db.CreateTable();
        db.Exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(rules) +
                ") INSERT INTO rules SELECT NULL, 'rule ' || i, printf('%.200c', 'd'), '', 1, 1, 1, 6, '*', '*',"
                " 7, 'All' FROM n");
    }
    return ReadFile(path);
}

TEST_F(StandInStore, AStoreThatIsNotAValidDatabaseIsRefusedAndLeftAsItWas)
{
    const std::string valid = ValidStoreBytes(dir_ / "valid.db", 2000);
    ASSERT_GT(valid.size(), 100000u);
    const std::vector<std::pair<const char*, std::string>> cases{
        {"text", "192.168.0.1\n10.0.0.1\n"},
        {"one byte", "x"},
        {"a header only", valid.substr(0, 100)},
        {"truncated", valid.substr(0, valid.size() / 2)},
        {"zeroed page", valid.substr(0, 8192) + std::string(valid.size() - 8192, '\0')},
    };
    for (const auto& [label, bytes] : cases) {
        SCOPED_TRACE(label);
        WriteFile(store_, bytes);
        ComPtr<INetFwPolicy2> policy;
        EXPECT_TRUE(FAILED(CreatePolicy(policy)));
        EXPECT_FALSE(policy);
        EXPECT_TRUE(ReadFile(store_) == bytes);
        EXPECT_FALSE(fs::exists(store_.string() + "-wal"));
    }
}

TEST_F(StandInStore, AFolderAtTheStorePathIsRefused)
{
    fs::create_directory(store_);
    ComPtr<INetFwPolicy2> policy;
    EXPECT_TRUE(FAILED(CreatePolicy(policy)));
}

TEST_F(StandInStore, DefaultLocationIsMadePrivate)
{
    unsetenv("VEK_FIREWALL_STORE");
    const char* savedHome = std::getenv("HOME");
    const std::optional<std::string> home = savedHome ? std::optional<std::string>(savedHome) : std::nullopt;
    const fs::path homeStore = dir_ / "home/.local/state/vek-firewall/rules.db";
    struct Case {
        std::optional<std::string> xdgStateHome;
        fs::path expected;
    };
    for (const Case& c : {Case{(dir_ / "state").string(), dir_ / "state/vek-firewall/rules.db"},
                          Case{std::nullopt, homeStore}, Case{"", homeStore},
                          Case{"relative/ignored", homeStore}}) {
        SCOPED_TRACE(c.expected);
        fs::remove_all(dir_ / "state");
        fs::remove_all(dir_ / "home");
        fs::create_directory(dir_ / "home");
        setenv("HOME", (dir_ / "home").c_str(), 1);
        if (c.xdgStateHome)
            setenv("XDG_STATE_HOME", c.xdgStateHome->c_str(), 1);
        else
            unsetenv("XDG_STATE_HOME");
        {
            ComPtr<INetFwRules> rules = OpenRules();
            AddNamed(rules.get(), L"here");
        }
        struct stat file{}, folder{};
        ASSERT_EQ(stat(c.expected.c_str(), &file), 0);
        ASSERT_EQ(stat(c.expected.parent_path().c_str(), &folder), 0);
        EXPECT_EQ(file.st_mode & 0777, 0600u);
        EXPECT_EQ(folder.st_mode & 0777, 0700u);
        const std::vector<CaseRule> stored = StoreDatabase(c.expected).Rules();
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_EQ(stored[0].name, "here");
    }
    EXPECT_FALSE(fs::exists("relative"));
    unsetenv("XDG_STATE_HOME");
    if (home)
        setenv("HOME", home->c_str(), 1);
    else
        unsetenv("HOME");
}

TEST_F(StandInStore, TwoProcessesAddingAtOnceLoseNothing)
{
    { ComPtr<INetFwRules> rules = OpenRules(); }
    constexpr int PerProcess = 300;
    std::vector<pid_t> children;
    for (int process = 0; process < 2; ++process) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // A connection of the child's own, as a second run would have.
            int failures = 0;
            {
                ComPtr<INetFwPolicy2> policy;
                ComPtr<INetFwRules> rules;
                failures += FAILED(CreatePolicy(policy)) || FAILED(policy->get_Rules(rules.put()));
                for (int i = 0; i < PerProcess && failures == 0; ++i) {
                    ComPtr<INetFwRule> rule;
                    CoCreateInstance(CLSID_NetFwRule, nullptr, CLSCTX_INPROC_SERVER, IidOf<INetFwRule>(),
                                     rule.put_void());
                    const std::wstring name = L"p" + std::to_wstring(process) + L"-" + std::to_wstring(i);
                    Bstr text = Text(name);
                    failures += FAILED(rule->put_Name(text.get())) || FAILED(rules->Add(rule.get()));
                }
            }
            _exit(failures == 0 ? 0 : 1);
        }
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(StoredRules().size(), 2u * PerProcess);
}

// ---- Through the program ------------------------------------------------------

std::string IntegrityCheck(const fs::path& store)
{
    return StoreDatabase(store, StoreDatabase::Access::ReadOnly).IntegrityCheck();
}

const std::string OnePerRuleThenLeave = "1 1 1 1 1 1\n3\n";

// Every Add is committed before the program reports it: a run killed in the
// middle of an add keeps every rule it printed (and at most the one it was
// about to print), and the next run deletes them all.
TEST(RuleStoreCrash, KilledAddKeepsEveryReportedRuleAndTheNextRunDeletesThem)
{
    constexpr std::size_t Entries = 20000;
    constexpr std::size_t KillAfter = 1000;  // success lines read before the kill
    ToolFolder folder;
    const std::vector<std::string> addresses = Addresses(Entries);
    folder.WriteIpFile(Lines(addresses));

    ChildProcess child = folder.Start();
    child.Send(OnePerRuleThenLeave);
    ASSERT_TRUE(child.ReadUntil([&](const std::string& out) { return CountOf(out, AddedLine) >= KillAfter; }))
        << child.Out();
    child.Kill(SIGKILL);
    const ChildEnd end = child.Wait();
    ASSERT_EQ(end.exitCode, 128 + SIGKILL) << "the add ended before the kill; make it longer";

    // Lines still in the pipe when the kill came were printed too.
    const std::size_t printed = CountOf(child.Out(), AddedLine);
    ASSERT_LT(printed, Entries);
    EXPECT_EQ(IntegrityCheck(folder.Store()), "ok");
    const std::vector<CaseRule> rules = folder.Rules();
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
    std::string deleted;
    for (std::size_t i = 0; i < rules.size(); ++i) deleted += DeletedLine(RuleName(i + 1));
    EXPECT_NE(deletion.out.find(deleted + std::string(DeleteDoneLine)), std::string::npos);
    EXPECT_EQ(CountOf(deletion.out, DeletedLineStart), rules.size());
    EXPECT_TRUE(EndsWith(deletion.out, LeaveLine));
    ExpectCleanRun(deletion);
    EXPECT_TRUE(folder.Rules().empty());
    EXPECT_EQ(IntegrityCheck(folder.Store()), "ok");
}

TEST(RuleStoreDamaged, TextInsteadOfADatabaseFailsThePolicyAndStaysUntouched)
{
    ToolFolder folder;
    const std::string garbage = "this is not a database, just text\n";
    WriteFile(folder.Store(), garbage);
    ToolResult result = folder.Run("3\n");
    EXPECT_EQ(result.out.rfind(std::string(AdminStatusLine) + "CoCreateInstance失败: -", 0), 0u) << result.out;
    EXPECT_NE(result.out.find(FailureLineStart), std::string::npos);
    ExpectCleanRun(result);
    EXPECT_EQ(ReadFile(folder.Store()), garbage);
}

std::string RandomBytes(std::size_t size)
{
    std::mt19937 random(20261221);
    std::string bytes(size, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random() & 0xFF);
    return bytes;
}

struct DamagedStoreCase {
    const char* label;
    std::function<std::string(const std::string& valid)> damage;  // the store's bytes from a valid store's
};

void PrintTo(const DamagedStoreCase& c, std::ostream* os) { *os << c.label; }

class RuleStoreDamagedStore : public testing::TestWithParam<DamagedStoreCase> {};

// A store that is not a sound database fails the policy's creation with a
// negative code, ends the run there, and is left byte for byte as it was.
TEST_P(RuleStoreDamagedStore, FailsThePolicyAndStaysByteIdentical)
{
    ToolFolder scratch;
    const std::string valid = ValidStoreBytes(scratch.Dir() / "valid.db", 2000);
    ASSERT_GT(valid.size(), 16u * 4096u);
    const std::string damaged = GetParam().damage(valid);

    ToolFolder folder;
    folder.WriteIpFile("1.1.1.1\n");
    WriteFile(folder.Store(), damaged);
    ToolResult result = folder.Run(OnePerRuleThenLeave);

    const std::string head = std::string(AdminStatusLine) + "CoCreateInstance失败: ";
    ASSERT_EQ(result.out.compare(0, head.size(), head), 0) << result.out;
    const std::int32_t code = std::stoi(result.out.substr(head.size()));
    EXPECT_LT(code, 0);
    EXPECT_EQ(result.out, std::string(AdminStatusLine) + FailureLines("CoCreateInstance", code));
    ExpectCleanRun(result);
    EXPECT_TRUE(ReadFile(folder.Store()) == damaged) << "the store was changed";
}

INSTANTIATE_TEST_SUITE_P(
    Table, RuleStoreDamagedStore,
    testing::Values(
        DamagedStoreCase{"RandomBytes", [](const std::string&) { return RandomBytes(64 * 1024); }},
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
TEST(RuleStoreShared, TwoRunsAddingAtOnceKeepEveryRule)
{
    constexpr std::size_t Entries = 1000;
    ToolFolder first, second;
    const std::vector<std::string> firstAddresses = Addresses(Entries, 10);
    const std::vector<std::string> secondAddresses = Addresses(Entries, 11);
    first.WriteIpFile(Lines(firstAddresses));
    second.WriteIpFile(Lines(secondAddresses));

    ChildProcess a = first.Start();
    ChildProcess b = second.Start({{"VEK_FIREWALL_STORE", first.Store().string()}});
    const auto atMenu = [](const std::string& out) { return EndsWith(out, MenuLastLine); };
    for (ChildProcess* child : {&a, &b}) ASSERT_TRUE(child->ReadUntil(atMenu)) << child->Out();
    a.Send(OnePerRuleThenLeave);
    b.Send(OnePerRuleThenLeave);
    const ChildEnd endA = a.Wait();
    const ChildEnd endB = b.Wait();

    for (const auto& [child, end] : {std::pair{&a, endA}, std::pair{&b, endB}}) {
        EXPECT_EQ(CountOf(child->Out(), AddedLine), Entries + 1);
        EXPECT_EQ(CountOf(child->Out(), FailureLineStart), 0u);
        EXPECT_TRUE(EndsWith(child->Out(), LeaveLine));
        EXPECT_EQ(child->Err(), "");
        EXPECT_EQ(end.exitCode, 0);
    }
    EXPECT_EQ(IntegrityCheck(first.Store()), "ok");
    std::map<std::string, std::string> byAddress;  // remote address -> rule name
    std::map<std::string, int> names;
    for (const CaseRule& rule : first.Rules()) {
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
