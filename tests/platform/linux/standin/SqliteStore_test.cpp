// The stand-in's store: where it is and with what rights, stores that are
// not sound databases, and processes that share one; then the same through
// the program: a run killed in the middle of an add, damaged stores, and two
// runs adding into one store at once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <signal.h>
#include <sqlite3.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/linux/standin/SqliteStore.h"
#include "standin/RuleSnapshot.h"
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
                ") INSERT INTO rules "
                "(id, name, description, grouping, action, direction, enabled, protocol, local_ports, remote_addresses, profiles, interface_types) SELECT NULL, 'rule ' || i, printf('%.200c', 'd'), '', 1, 1, 1, 6, '*', '*',"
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
    EXPECT_NE(deletion.out.find(deleted + RemovedCountLine(static_cast<std::int64_t>(rules.size())) + std::string(DeleteDoneLine)), std::string::npos);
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
    ExpectCleanRun(result, ProblemReported);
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
    ExpectCleanRun(result, ProblemReported);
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
                         [](const std::string& valid) { return valid.substr(0, valid.size() - 1000); }}),
    [](const testing::TestParamInfo<DamagedStoreCase>& info) { return info.param.label; });

// Opening reads the header, the schema and the table's two ends, not every
// page: a page damaged inside the store is found by the call that reaches it.
// The delete walk reads every rule, so it fails there, before removing any.
TEST(RuleStoreDamaged, APageDamagedInsideFailsTheCallThatReachesIt)
{
    ToolFolder scratch;
    const fs::path valid = scratch.Dir() / "valid.db";
    ValidStoreBytes(valid, 2000);
    StoreDatabase(valid).Exec("CREATE INDEX rules_by_name ON rules(name);");  // as the program leaves a store
    std::string bytes = ReadFile(valid);
    ASSERT_GT(bytes.size(), 64u * 4096u);
    for (std::size_t i = 40 * 4096; i < 41 * 4096; ++i) bytes[i] = '\x5A';

    ToolFolder folder;
    WriteFile(folder.Store(), bytes);
    ToolResult result = folder.Run("2\n3\n");
    const std::string failure = "get__NewEnum失败: -";
    EXPECT_NE(result.out.find(failure), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("已删除规则"), std::string::npos) << result.out;
    ExpectCleanRun(result, ProblemReported);
}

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

// What the Linux store opens and what it leaves behind when it refuses: a
// database of another shape stays byte for byte as it was, the file is never
// reached through a link, and a default folder that someone else could have
// filled is not used.
namespace {

namespace fs = std::filesystem;

constexpr HRESULT BadFormat = static_cast<HRESULT>(0x8007000B);         // ERROR_BAD_FORMAT
constexpr HRESULT StoppedOnSymlink = static_cast<HRESULT>(0x800702A9);  // ERROR_STOPPED_ON_SYMLINK
constexpr uid_t OtherUser = 65534;                                      // nobody

std::string ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void MakeDatabase(const fs::path& path, const std::string& sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* message = nullptr;
    const int code = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
    const std::string text = message != nullptr ? message : "";
    sqlite3_free(message);
    sqlite3_close(db);
    ASSERT_EQ(code, SQLITE_OK) << sql << ": " << text;
}

void MakeFolder(const fs::path& path, mode_t mode)
{
    fs::create_directories(path);
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

RuleRecord NamedRule(const wchar_t* name)
{
    RuleRecord rule;
    rule.name = name;
    return rule;
}

// An environment variable set for one test and put back after it.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name)
    {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

class Scratch {
public:
    Scratch()
    {
        std::string pattern = (fs::temp_directory_path() / "vek-store-hygiene-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        dir_ = pattern;
    }
    ~Scratch()
    {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    const fs::path& Dir() const { return dir_; }

private:
    fs::path dir_;
};

// The columns of a rule after id, taken from the store's own schema text.
std::string ColumnsAfterId()
{
    const std::string schema = RuleStoreSchema;
    const std::string id = " id INTEGER PRIMARY KEY,";
    const std::size_t idAt = schema.find(id);
    const std::size_t end = schema.rfind(");");
    if (idAt == std::string::npos || end == std::string::npos)
        throw std::logic_error("the store's schema has changed its form; update ColumnsAfterId");
    const std::size_t start = idAt + id.size();
    std::string columns = schema.substr(start, end - start);
    columns.erase(0, columns.find_first_not_of(' '));
    return columns;
}
const std::string RuleColumns = ColumnsAfterId();

struct ShapeCase {
    const char* label;
    std::string sql;  // what another program put in the database
};

void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.label; }

class RefusedShape : public testing::TestWithParam<ShapeCase> {};

// The refusal comes before any write: once WAL was switched on (header bytes
// 18 and 19) and, with a name column, the name index was added first.
TEST_P(RefusedShape, IsLeftByteIdentical)
{
    Scratch scratch;
    const fs::path path = scratch.Dir() / "theirs.db";
    MakeDatabase(path, GetParam().sql);
    const std::string before = ReadBytes(path);
    ASSERT_EQ(before.substr(18, 2), std::string("\x01\x01", 2));  // a rollback-journal database

    std::shared_ptr<RuleStore> store;
    EXPECT_EQ(SqliteStore::Open({path.string(), true}, store), BadFormat);
    EXPECT_EQ(store, nullptr);
    EXPECT_TRUE(ReadBytes(path) == before) << "the database was changed";
    EXPECT_FALSE(fs::exists(path.string() + "-wal"));
    EXPECT_FALSE(fs::exists(path.string() + "-shm"));
}

std::string WithoutInterfaceTypes()
{
    std::string columns = RuleColumns;
    return columns.erase(columns.find(", interface_types"));
}

INSTANTIATE_TEST_SUITE_P(
    Table, RefusedShape,
    testing::Values(
        ShapeCase{"IdAndName", "CREATE TABLE rules (id, name); INSERT INTO rules VALUES (1, 'theirs');"},
        ShapeCase{"MissingColumn", "CREATE TABLE rules (id INTEGER PRIMARY KEY, " + WithoutInterfaceTypes() + ");"},
        ShapeCase{"ExtraColumn", "CREATE TABLE rules (id INTEGER PRIMARY KEY, " + RuleColumns + ", owner TEXT);"},
        // INT, not INTEGER: a key with an index of its own, not the rowid.
        ShapeCase{"IdNotTheRowid", "CREATE TABLE rules (id INT PRIMARY KEY, " + RuleColumns + ");"},
        ShapeCase{"WithoutRowid", "CREATE TABLE rules (id INTEGER PRIMARY KEY, " + RuleColumns + ") WITHOUT ROWID;"},
        ShapeCase{"KeyOfTwoColumns", "CREATE TABLE rules (id INTEGER, " + RuleColumns + ", PRIMARY KEY (id, name));"},
        ShapeCase{"RulesIsAView", "CREATE TABLE theirs (x); CREATE VIEW rules AS SELECT x AS id FROM theirs;"},
        ShapeCase{"IndexNameTaken",
                  "CREATE TABLE rules (id INTEGER PRIMARY KEY, " + RuleColumns + "); CREATE TABLE rules_by_name (x);"}),
    [](const testing::TestParamInfo<ShapeCase>& info) { return std::string(info.param.label); });

class AcceptedShape : public testing::TestWithParam<ShapeCase> {};

// The check is no stricter than the store needs: these become stores, in WAL
// mode, with the name index, keeping what was in them.
TEST_P(AcceptedShape, BecomesAStore)
{
    Scratch scratch;
    const fs::path path = scratch.Dir() / "rules.db";
    MakeDatabase(path, GetParam().sql);
    {
        std::shared_ptr<RuleStore> store;
        ASSERT_EQ(SqliteStore::Open({path.string(), true}, store), S_OK);
        EXPECT_EQ(store->Insert(NamedRule(L"ours")), S_OK);
        RuleSnapshot rules;
        EXPECT_EQ(store->Snapshot(rules), S_OK);
        ASSERT_FALSE(rules.Empty());
        EXPECT_EQ(rules.Name(rules.Size() - 1), L"ours");
    }
    EXPECT_EQ(ReadBytes(path).substr(18, 2), std::string("\x02\x02", 2));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* query = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master WHERE name = 'rules_by_name' AND type = 'index'", -1,
                       &query, nullptr);
    ASSERT_EQ(sqlite3_step(query), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(query, 0), 1);
    sqlite3_finalize(query);
    sqlite3_close(db);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AcceptedShape,
    testing::Values(
        ShapeCase{"TheStoresOwnSchema",
                  std::string(RuleStoreSchema) +
                      "INSERT INTO rules "
                      "(id, name, description, grouping, action, direction, enabled, protocol, local_ports, remote_addresses, profiles, interface_types) VALUES (NULL, 'by sql', '', '', 1, 1, 1, 6, '*', '*', 1, 'All');"},
        ShapeCase{"TheEarlierElevenColumns",
                  std::string(EarlierRuleStoreSchema) +
                      "INSERT INTO rules VALUES (NULL, 'by sql', '', '', 1, 1, 1, 6, '*', '*', 1, 'All');"},
        ShapeCase{"ColumnsInAnotherOrderAndCase", "CREATE TABLE Rules (" + RuleColumns + ", ID INTEGER PRIMARY KEY);"},
        ShapeCase{"AnotherProgramsDatabaseWithoutRules", "CREATE TABLE theirs (x); INSERT INTO theirs VALUES (1);"}),
    [](const testing::TestParamInfo<ShapeCase>& info) { return std::string(info.param.label); });

// Where the store is, and what is already on the disk there. The default
// store is state/vek-firewall/rules.db under the scratch folder
// (XDG_STATE_HOME); victim is an empty file of the user's that a followed
// link would turn into a database.
struct LocationCase {
    const char* label;
    std::function<void(const fs::path& dir)> plant;
    const char* chosen;  // VEK_FIREWALL_STORE under the scratch folder; nullptr for the default store
    HRESULT expected;
    const char* made = nullptr;  // where the database is when it opens
    bool giveAway = false;       // the default folder belongs to another user (needs root)
};

void PrintTo(const LocationCase& c, std::ostream* os) { *os << c.label; }

class StoreLocation : public testing::TestWithParam<LocationCase> {};

// Every path under dir, relative to it, sorted.
std::vector<std::string> Listing(const fs::path& dir)
{
    std::vector<std::string> paths;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir))
        paths.push_back(fs::relative(entry.path(), dir).string());
    std::sort(paths.begin(), paths.end());
    return paths;
}

// The scratch folder of a location case, planted, with the environment
// that points at its store.
class PlantedLocation {
public:
    explicit PlantedLocation(const LocationCase& c)
        : store_("VEK_FIREWALL_STORE", c.chosen ? std::optional((scratch_.Dir() / c.chosen).string()) : std::nullopt),
          state_("XDG_STATE_HOME", (scratch_.Dir() / "state").string())
    {
        std::ofstream(Dir() / "victim").flush();
        c.plant(Dir());
        if (c.giveAway) {
            EXPECT_EQ(::chown((Dir() / "state/vek-firewall").c_str(), OtherUser, OtherUser), 0);
        }
    }

    const fs::path& Dir() const { return scratch_.Dir(); }

    // Neither the victim nor the dangling link's target was written.
    void ExpectVictimsUntouched() const
    {
        EXPECT_EQ(fs::file_size(Dir() / "victim"), 0u);
        EXPECT_FALSE(fs::exists(Dir() / "nowhere"));
    }

private:
    Scratch scratch_;
    ScopedEnv store_, state_;
};

TEST_P(StoreLocation, OpensOnlyWhereNoOneElseCouldHavePutTheFile)
{
    const LocationCase& c = GetParam();
    if (c.giveAway && geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
    const PlantedLocation planted(c);
    const fs::path& dir = planted.Dir();

    std::shared_ptr<RuleStore> opened;
    EXPECT_EQ(SqliteStore::Open(FindRuleStore(), opened), c.expected);
    EXPECT_EQ(opened != nullptr, SUCCEEDED(c.expected));
    opened.reset();
    planted.ExpectVictimsUntouched();
    if (c.made) {
        EXPECT_EQ(ReadBytes(dir / c.made).substr(0, 16), std::string("SQLite format 3\0", 16));
    }
}

// What a run that only reads does: where Open would make the store there is
// none yet, and nothing is made; what Open refuses is refused the same.
TEST_P(StoreLocation, LookingForTheStoreMakesNothing)
{
    const LocationCase& c = GetParam();
    if (c.giveAway && geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
    const PlantedLocation planted(c);
    const std::vector<std::string> before = Listing(planted.Dir());

    std::shared_ptr<RuleStore> opened;
    EXPECT_EQ(SqliteStore::OpenExisting(FindRuleStore(), opened), c.expected);
    EXPECT_EQ(opened, nullptr);  // in no case is a store there yet
    planted.ExpectVictimsUntouched();
    EXPECT_EQ(Listing(planted.Dir()), before);
}

void PlantLink(const fs::path& dir, const fs::path& folder, mode_t mode, const char* target = "victim")
{
    MakeFolder(dir / folder, mode);
    fs::create_symlink(dir / target, dir / folder / "rules.db");
}

INSTANTIATE_TEST_SUITE_P(
    Table, StoreLocation,
    testing::Values(
        LocationCase{"DefaultFolderOfAnotherUser", [](const fs::path& d) { PlantLink(d, "state/vek-firewall", 0755); },
                     nullptr, E_ACCESSDENIED, nullptr, true},
        LocationCase{"DefaultFolderTheGroupMayWrite",
                     [](const fs::path& d) { PlantLink(d, "state/vek-firewall", 0770); }, nullptr, E_ACCESSDENIED},
        LocationCase{"DefaultFolderOthersMayWriteEvenSticky",
                     [](const fs::path& d) { PlantLink(d, "state/vek-firewall", 01777); }, nullptr, E_ACCESSDENIED},
        LocationCase{"DefaultFolderIsALink",
                     [](const fs::path& d) {
                         MakeFolder(d / "private", 0700);
                         MakeFolder(d / "state", 0700);
                         fs::create_directory_symlink(d / "private", d / "state/vek-firewall");
                     },
                     nullptr, StoppedOnSymlink},
        LocationCase{"LinkInAPrivateDefaultFolder",
                     [](const fs::path& d) { PlantLink(d, "state/vek-firewall", 0700); }, nullptr, StoppedOnSymlink},
        // Creating the missing file must not make the link's target either.
        LocationCase{"DanglingLinkInAPrivateDefaultFolder",
                     [](const fs::path& d) { PlantLink(d, "state/vek-firewall", 0700, "nowhere"); }, nullptr,
                     StoppedOnSymlink},
        LocationCase{"ChosenStoreIsALink", [](const fs::path& d) { PlantLink(d, "mine", 0700); }, "mine/rules.db",
                     StoppedOnSymlink},
        LocationCase{"NoDefaultFolderYet", [](const fs::path&) {}, nullptr, S_OK, "state/vek-firewall/rules.db"},
        LocationCase{"ChosenStoreInFoldersNotMadeYet", [](const fs::path&) {}, "a/b/c/rules.db", S_OK,
                     "a/b/c/rules.db"},
        LocationCase{"DefaultFolderOthersMayRead", [](const fs::path& d) { MakeFolder(d / "state/vek-firewall", 0755); },
                     nullptr, S_OK, "state/vek-firewall/rules.db"},
        // A store the user names is the user's choice, folder and all.
        LocationCase{"ChosenStoreInAFolderOthersMayWrite", [](const fs::path& d) { MakeFolder(d / "shared", 01777); },
                     "shared/rules.db", S_OK, "shared/rules.db"},
        LocationCase{"ChosenStoreBehindALinkedFolder",
                     [](const fs::path& d) {
                         MakeFolder(d / "real", 0700);
                         fs::create_directory_symlink(d / "real", d / "linked");
                     },
                     "linked/rules.db", S_OK, "real/rules.db"}),
    [](const testing::TestParamInfo<LocationCase>& info) { return std::string(info.param.label); });

struct PlantedFolder {
    const char* label;
    mode_t mode;
    bool giveAway;
};

void PrintTo(const PlantedFolder& c, std::ostream* os) { *os << c.label; }

class PlantedLinkRun : public testing::TestWithParam<PlantedFolder> {};

// As an attacker would set it up: in a state folder everyone may write,
// another user makes vek-firewall/rules.db a link to a database of root's.
// Root runs the program; the run stops at the policy object with its line and
// the database behind the link is not touched (once it got WAL and a rules
// table, or became a store if it was empty).
TEST_P(PlantedLinkRun, FailsAtThePolicyAndLeavesTheTargetAlone)
{
    if (GetParam().giveAway && geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
    ToolFolder folder;
    folder.WriteIpFile("1.1.1.1\n");
    const fs::path shared = folder.Dir() / "shared", planted = shared / "vek-firewall";
    const fs::path target = folder.Dir() / "accounts.db";
    MakeDatabase(target, "CREATE TABLE accounts (user TEXT, secret TEXT); INSERT INTO accounts VALUES ('root', 'x');");
    const std::string before = ReadBytes(target);
    MakeFolder(shared, 01777);
    MakeFolder(planted, GetParam().mode);
    fs::create_symlink(target, planted / "rules.db");
    if (GetParam().giveAway) {
        ASSERT_EQ(::lchown(planted.c_str(), OtherUser, OtherUser), 0);
    }

    const ToolResult result =
        folder.Run("1 1 1 1 1 1\n3\n", {{"VEK_FIREWALL_STORE", ""}, {"XDG_STATE_HOME", shared.string()}});

    EXPECT_EQ(result.out, std::string(AdminStatusLine) + FailureLines("CoCreateInstance", E_ACCESSDENIED));
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(ReadBytes(target) == before) << "the link's target was changed";
    EXPECT_FALSE(fs::exists(target.string() + "-wal"));
}

INSTANTIATE_TEST_SUITE_P(Table, PlantedLinkRun,
                         testing::Values(PlantedFolder{"FolderOfAnotherUser", 0755, true},
                                         PlantedFolder{"FolderAnyoneMayWrite", 0777, false}),
                         [](const testing::TestParamInfo<PlantedFolder>& info) {
                             return std::string(info.param.label);
                         });

}  // namespace

// A store an earlier version made, with the first eleven columns only, is read
// as it is: the columns it lacks read as a new rule's defaults, and reading
// adds nothing. The first change adds the columns, keeping every rule.
TEST(RuleStoreEarlierShape, IsReadAsItIsAndGainsTheColumnsAtTheFirstChange)
{
    Scratch scratch;
    const fs::path path = scratch.Dir() / "rules.db";
    {
        StoreDatabase db(path);
        db.CreateEarlierTable();
        CaseRule theirs;
        theirs.name = "theirs";
        theirs.protocol = 6;
        theirs.localPorts = "80";
        db.Insert(theirs);
        theirs.name = "second";
        db.Insert(theirs);
    }
    const auto columns = [&] {
        StoreDatabase db(path, StoreDatabase::Access::ReadOnly);
        std::vector<CaseRule> rules = db.Rules();
        return rules;
    };
    std::shared_ptr<RuleStore> store;
    ASSERT_EQ(SqliteStore::OpenExisting({path.string(), true}, store), S_OK);
    ASSERT_TRUE(store);
    RuleSnapshot rules;
    ASSERT_EQ(store->Snapshot(rules), S_OK);
    ASSERT_EQ(rules.Size(), 2u);
    RuleRecord read;
    ASSERT_EQ(store->Read(rules.KeyOf(0), read), S_OK);
    EXPECT_EQ(read.localPorts, L"80");
    EXPECT_EQ(read.remotePorts, L"*");
    EXPECT_EQ(read.localAddresses, L"*");
    EXPECT_EQ(read.applicationName, L"");
    EXPECT_EQ(read.serviceName, L"");
    EXPECT_EQ(read.edgeTraversal, 0);

    const auto columnCount = [&] {
        sqlite3* db = nullptr;
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* query = nullptr;
        sqlite3_prepare_v2(db, "SELECT count(*) FROM pragma_table_info('rules')", -1, &query, nullptr);
        const int count = sqlite3_step(query) == SQLITE_ROW ? sqlite3_column_int(query, 0) : -1;
        sqlite3_finalize(query);
        sqlite3_close(db);
        return count;
    };
    EXPECT_EQ(columnCount(), 12);  // id and the eleven: reading added none

    read.remotePorts = L"8080";
    read.edgeTraversal = 1;
    ASSERT_EQ(store->Change(rules.KeyOf(0), read), S_OK);
    EXPECT_EQ(columnCount(), 17);
    RuleRecord again;
    ASSERT_EQ(store->Read(rules.KeyOf(0), again), S_OK);
    EXPECT_EQ(again.remotePorts, L"8080");
    EXPECT_EQ(again.edgeTraversal, 1);
    ASSERT_EQ(store->Read(rules.KeyOf(1), again), S_OK);
    EXPECT_EQ(again.name, L"second");
    EXPECT_EQ(again.localPorts, L"80");
    EXPECT_EQ(again.remotePorts, L"*");
    EXPECT_EQ(columns().size(), 2u);
}

// Another program's value of another type where a number belongs reads as
// UnknownForm, which no setter takes, so a comparison sees it differ; a flag
// other than 1 or 0 is neither VARIANT_TRUE nor VARIANT_FALSE.
TEST(RuleStoreUnknownForm, ANumberOfAnotherTypeReadsAsNoValidValue)
{
    Scratch scratch;
    const fs::path path = scratch.Dir() / "rules.db";
    {
        StoreDatabase db(path);
        db.CreateTable();
        db.Exec("INSERT INTO rules (name, description, grouping, action, direction, enabled, protocol, local_ports,"
                " remote_addresses, profiles, interface_types, edge_traversal)"
                " VALUES ('odd', '', '', 'allow', 1, 7, 6, '*', '*', 'all', 'All', 'yes')");
    }
    std::shared_ptr<RuleStore> store;
    ASSERT_EQ(SqliteStore::OpenExisting({path.string(), true}, store), S_OK);
    RuleSnapshot rules;
    ASSERT_EQ(store->Snapshot(rules), S_OK);
    ASSERT_EQ(rules.Size(), 1u);
    RuleRecord read;
    ASSERT_EQ(store->Read(rules.KeyOf(0), read), S_OK);
    EXPECT_EQ(read.action, UnknownForm);
    EXPECT_EQ(read.profiles, UnknownForm);
    EXPECT_EQ(read.edgeTraversal, UnknownForm);
    EXPECT_EQ(read.direction, 1);
    EXPECT_NE(RuleFlag(read.enabled), VARIANT_TRUE);
    EXPECT_NE(RuleFlag(read.enabled), VARIANT_FALSE);
    EXPECT_NE(RuleFlag(read.edgeTraversal), VARIANT_FALSE);
}
