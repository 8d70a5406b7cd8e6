// Stores that must be refused, seen through the real program, with what
// SQLite would otherwise recover into them lying beside them: a log with
// frames not yet checkpointed (with and without its shared memory), a hot
// journal, a FIFO or a device in a companion's place; and stores that are
// not files at all. Each row: the run fails at the policy, every file of the
// store's name is as it was, and nothing is new in the folder. A run that
// blocks (a FIFO opened without O_NONBLOCK) is ended by the test's timeout.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "support/ConsoleLines.h"
#include "support/StoreDatabase.h"
#include "support/ToolRun.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

enum class Damage { None, WrongShape, Corrupt };

// What lies at the store's name or beside it.
enum class Setting { LogFrames, LogWithMemory, HotJournal, FifoAsLog, DeviceAsJournal };

// Every entry below folder: its type, and the bytes of a regular file.
std::map<std::string, std::string> Listing(const fs::path& folder)
{
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const fs::file_status status = fs::symlink_status(entry.path());
        const std::string name = fs::relative(entry.path(), folder).string();
        entries[name] = fs::is_regular_file(status) ? "file " + ReadFile(entry.path())
                                                    : "type " + std::to_string(static_cast<int>(status.type()));
    }
    return entries;
}

constexpr char WrongTable[] = "CREATE TABLE rules (id INTEGER PRIMARY KEY, name TEXT, note TEXT);";
constexpr char FillWrong[] =
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)"
    " INSERT INTO rules SELECT NULL, 'rule ' || i, printf('%.300c', 'n') FROM n;";
constexpr char FillStore[] =
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)"
    " INSERT INTO rules "
                "(id, name, description, grouping, action, direction, enabled, protocol, local_ports, remote_addresses, profiles, interface_types) SELECT NULL, 'rule ' || i, printf('%.300c', 'd'), '', 1, 1, 1, 6, '*', '*', 7, 'All' FROM n;";

// Makes the store's files in the folder `into` while a connection of a
// program that is still writing holds them, as a copy taken then, or a
// program killed then, leaves them.
void MakeStore(Setting setting, Damage damage, const fs::path& into)
{
    const fs::path maker = into / "maker";
    fs::create_directory(maker);
    const fs::path source = maker / "rules.db";
    const fs::path store = into / "rules.db";
    const bool logged = setting == Setting::LogFrames || setting == Setting::LogWithMemory;
    {
        StoreDatabase db(source);
        if (damage != Damage::WrongShape) {
            db.CreateTable();
            db.Exec(FillStore);
        } else if (!logged) {
            db.Exec(WrongTable);
            db.Exec(FillWrong);
        }
        if (logged) {
            // The rules below are in the log alone: the store file itself
            // holds what was there before.
            db.Exec("PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;");
            if (damage == Damage::WrongShape) {
                db.Exec(WrongTable);
                db.Exec(FillWrong);
            } else {
                db.Exec("UPDATE rules SET name = name || ' again' WHERE id <= 10;");
            }
        } else if (setting == Setting::HotJournal) {
            // A transaction that spills into the store, left open.
            db.Exec("PRAGMA cache_size=1; BEGIN; UPDATE rules SET name = name || ' again' WHERE id <= 1000;");
        }
        fs::copy_file(source, store);
        for (const char* suffix : {"-wal", "-journal"}) {
            if (fs::exists(source.string() + suffix)) fs::copy_file(source.string() + suffix, store.string() + suffix);
        }
        if (setting == Setting::LogWithMemory) fs::copy_file(source.string() + "-shm", store.string() + "-shm");
    }
    fs::remove_all(maker);
    // Corrupt: the second half of the store is lost, which no replay gives back.
    if (damage == Damage::Corrupt) fs::resize_file(store, fs::file_size(store) / 2 / 4096 * 4096);
    if (setting == Setting::FifoAsLog) {
        ASSERT_EQ(mkfifo((store.string() + "-wal").c_str(), 0600), 0);
    }
    if (setting == Setting::DeviceAsJournal) {
        ASSERT_EQ(mknod((store.string() + "-journal").c_str(), S_IFCHR | 0600, makedev(1, 3)), 0);  // as /dev/null
    }
}

void ExpectRefusedAndUntouched(const ToolFolder& folder, const std::map<std::string, std::string>& env = {})
{
    const std::map<std::string, std::string> before = Listing(folder.Dir());
    const ToolResult result = folder.Run("3\n", env);
    const std::string head = std::string(AdminStatusLine) + "CoCreateInstance失败: -";
    EXPECT_EQ(result.out.compare(0, head.size(), head), 0) << result.out;
    ExpectCleanRun(result, ProblemReported);
    const std::map<std::string, std::string> after = Listing(folder.Dir());
    EXPECT_EQ(after.size(), before.size()) << "files were made or removed";
    for (const auto& [name, content] : before) {
        const auto found = after.find(name);
        EXPECT_TRUE(found != after.end() && found->second == content) << name << " changed or went";
    }
}

struct Row {
    Setting setting;
    Damage damage;
    const char* label;
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.label; }

class RefusedStore : public testing::TestWithParam<Row> {};

TEST_P(RefusedStore, IsLeftAsItWasWithEverythingBesideIt)
{
    if (GetParam().setting == Setting::DeviceAsJournal && geteuid() != 0)
        GTEST_SKIP() << "making a device node needs root";
    ToolFolder folder;
    MakeStore(GetParam().setting, GetParam().damage, folder.Dir());
    ExpectRefusedAndUntouched(folder);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RefusedStore,
    testing::Values(Row{Setting::LogFrames, Damage::WrongShape, "LogFramesWrongShape"},
                    Row{Setting::LogFrames, Damage::Corrupt, "LogFramesCorrupt"},
                    Row{Setting::LogWithMemory, Damage::WrongShape, "LogWithMemoryWrongShape"},
                    Row{Setting::LogWithMemory, Damage::Corrupt, "LogWithMemoryCorrupt"},
                    Row{Setting::HotJournal, Damage::WrongShape, "HotJournalWrongShape"},
                    Row{Setting::HotJournal, Damage::Corrupt, "HotJournalCorrupt"},
                    Row{Setting::FifoAsLog, Damage::WrongShape, "FifoAsLogWrongShape"},
                    Row{Setting::FifoAsLog, Damage::Corrupt, "FifoAsLogCorrupt"},
                    Row{Setting::DeviceAsJournal, Damage::WrongShape, "DeviceAsJournalWrongShape"},
                    Row{Setting::DeviceAsJournal, Damage::Corrupt, "DeviceAsJournalCorrupt"}),
    [](const testing::TestParamInfo<Row>& info) { return info.param.label; });

// A sound store with a log or a journal beside it, as a killed program
// leaves it, is taken: what the log holds is kept, what the journal holds is
// rolled back.
class RecoveredStore : public testing::TestWithParam<Setting> {};

TEST_P(RecoveredStore, IsTakenWithWhatWasCommitted)
{
    ToolFolder folder;
    MakeStore(GetParam(), Damage::None, folder.Dir());
    const ToolResult result = folder.Run("3\n");
    EXPECT_EQ(result.out.find("失败"), std::string::npos) << result.out;
    ExpectCleanRun(result);
    const std::vector<CaseRule> rules = StoreDatabase(folder.Store(), StoreDatabase::Access::ReadOnly).Rules();
    ASSERT_EQ(rules.size(), 2000u);
    EXPECT_EQ(rules[0].name, GetParam() == Setting::HotJournal ? "rule 1" : "rule 1 again");
}

INSTANTIATE_TEST_SUITE_P(Table, RecoveredStore,
                         testing::Values(Setting::LogFrames, Setting::LogWithMemory, Setting::HotJournal),
                         [](const testing::TestParamInfo<Setting>& info) {
                             return info.param == Setting::LogFrames       ? "LogFrames"
                                    : info.param == Setting::LogWithMemory ? "LogWithMemory"
                                                                           : "HotJournal";
                         });

// The store itself is not a file: refused at once, without waiting for a
// writer or a terminal, and nothing is made beside it.
TEST(StoreThatIsNotAFile, FifoIsRefusedAtOnce)
{
    ToolFolder folder;
    ASSERT_EQ(mkfifo(folder.Store().c_str(), 0600), 0);
    ExpectRefusedAndUntouched(folder);
}

TEST(StoreThatIsNotAFile, CharacterDeviceIsRefused)
{
    if (geteuid() != 0) GTEST_SKIP() << "making a device node needs root";
    ToolFolder folder;
    ASSERT_EQ(mknod(folder.Store().c_str(), S_IFCHR | 0600, makedev(5, 0)), 0);  // as /dev/tty
    ExpectRefusedAndUntouched(folder);
}

TEST(StoreThatIsNotAFile, DevNullIsRefusedAndNothingAppearsInDev)
{
    ToolFolder folder;
    const auto beside = [] {
        int count = 0;
        for (const char* suffix : {"-journal", "-wal", "-shm"}) count += fs::exists(std::string("/dev/null") + suffix);
        return count;
    };
    ASSERT_EQ(beside(), 0);
    ExpectRefusedAndUntouched(folder, {{"VEK_FIREWALL_STORE", "/dev/null"}});
    EXPECT_EQ(beside(), 0);
}

}  // namespace
