// What the Linux store opens and what it leaves behind when it refuses: a
// database of another shape stays byte for byte as it was, the file is never
// reached through a link, and a default folder that someone else could have
// filled is not used.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/posix/firewall/RuleStore.h"
#include "support/ToolRun.h"
#include "support/Transcript.h"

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

// The columns of a rule after id, as the store's schema has them.
const std::string RuleColumns =
    "name TEXT NOT NULL, description TEXT NOT NULL, grouping TEXT NOT NULL, action INTEGER NOT NULL,"
    " direction INTEGER NOT NULL, enabled INTEGER NOT NULL, protocol INTEGER NOT NULL, local_ports TEXT NOT NULL,"
    " remote_addresses TEXT NOT NULL, profiles INTEGER NOT NULL, interface_types TEXT NOT NULL";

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
    EXPECT_EQ(RuleStore::Open({path.string(), true}, store), BadFormat);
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
        ASSERT_EQ(RuleStore::Open({path.string(), true}, store), S_OK);
        EXPECT_EQ(store->Insert(NamedRule(L"ours")), S_OK);
        std::vector<std::wstring> names;
        EXPECT_EQ(store->Snapshot(names), S_OK);
        EXPECT_EQ(names.back(), L"ours");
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

TEST_P(StoreLocation, OpensOnlyWhereNoOneElseCouldHavePutTheFile)
{
    const LocationCase& c = GetParam();
    if (c.giveAway && geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
    Scratch scratch;
    const fs::path& dir = scratch.Dir();
    std::ofstream(dir / "victim").flush();
    c.plant(dir);
    if (c.giveAway) {
        ASSERT_EQ(::chown((dir / "state/vek-firewall").c_str(), OtherUser, OtherUser), 0);
    }
    ScopedEnv store("VEK_FIREWALL_STORE", c.chosen ? std::optional((dir / c.chosen).string()) : std::nullopt);
    ScopedEnv state("XDG_STATE_HOME", (dir / "state").string());

    std::shared_ptr<RuleStore> opened;
    EXPECT_EQ(RuleStore::Open(FindRuleStore(), opened), c.expected);
    EXPECT_EQ(opened != nullptr, SUCCEEDED(c.expected));
    opened.reset();
    EXPECT_EQ(fs::file_size(dir / "victim"), 0u);
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
    if (c.made) {
        EXPECT_EQ(ReadBytes(dir / c.made).substr(0, 16), std::string("SQLite format 3\0", 16));
    }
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

    EXPECT_EQ(result.out, transcript::StatusLine(true) + transcript::Failure("CoCreateInstance", E_ACCESSDENIED));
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
