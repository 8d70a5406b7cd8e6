// The simulated firewall through its COM interfaces, with the store read back
// by SQL.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "firewall/ComOwners.h"
#include "platform/posix/com/Accounting.h"

namespace {

namespace fs = std::filesystem;

// Drives the rule collection through COM pointers, then opens the same SQLite file on a separate
// connection and compares its rows, so what the interface reports and what reaches the disk are
// checked apart. The fixture gives each test a temporary folder and names the store and the
// privilege flag through environment variables, which must be set before a policy object is
// created. Tests go from a policy to its rules, add or remove through those, and read back either
// by enumeration or by SQL. Teardown then expects the counts of live objects and strings to be
// zero, so a leaked reference fails the test that caused it.
struct Row {
    std::string name, description, grouping;
    int action, direction, enabled, protocol;
    std::string localPorts, remoteAddresses;
    long long profiles;
    std::string interfaceTypes;
    bool operator==(const Row&) const = default;
};

// GoogleTest finds this through the namespace of Row and uses it to print rows when a comparison
// fails.
std::ostream& operator<<(std::ostream& out, const Row& row)
{
    return out << row.name << '|' << row.description << '|' << row.grouping << '|' << row.action << '|'
               << row.direction << '|' << row.enabled << '|' << row.protocol << '|' << row.localPorts << '|'
               << row.remoteAddresses << '|' << row.profiles << '|' << row.interfaceTypes;
}

// Binary mode keeps the bytes exact. A file that cannot be opened reads as an empty string.
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The temporary stream closes at the end of the statement, so the bytes have been handed to the
// file before the caller's next step opens it.
void WriteFile(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Mostly used as a temporary, so the connection lasts for one statement and holds no lock while
// the COM side works. Opening a path that does not exist creates the database, which
// ValidStoreBytes relies on.
class Database {
public:
    explicit Database(const fs::path& path)
    {
        // EXPECT rather than ASSERT, because ASSERT returns from the function and a constructor
        // cannot do that.
        EXPECT_EQ(sqlite3_open(path.c_str(), &db_), SQLITE_OK);
        // Waits up to 30 seconds for a lock held by another connection instead of failing at once
        // with SQLITE_BUSY.
        sqlite3_busy_timeout(db_, 30000);
    }
    ~Database() { sqlite3_close(db_); }

    // ASSERT leaves only this function, so the calling test goes on after a failed statement, with
    // the failure recorded.
    void Exec(const std::string& sql) { ASSERT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql; }

    // The selected columns must stay in the order of Row's members, because each row is built by
    // position. The id sets the order but is not returned, so expectations do not depend on its
    // value.
    std::vector<Row> Rows()
    {
        std::vector<Row> rows;
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db_,
                           "SELECT name, description, grouping, action, direction, enabled, protocol, local_ports,"
                           " remote_addresses, profiles, interface_types FROM rules ORDER BY id",
                           -1, &s, nullptr);
        // The length comes from SQLite and not from a terminator, so a name of a, NUL, b keeps its
        // three bytes.
        const auto text = [&](int column) {
            return std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, column)),
                               sqlite3_column_bytes(s, column));
        };
        while (sqlite3_step(s) == SQLITE_ROW)
            rows.push_back({text(0), text(1), text(2), sqlite3_column_int(s, 3), sqlite3_column_int(s, 4),
                            sqlite3_column_int(s, 5), sqlite3_column_int(s, 6), text(7), text(8),
                            sqlite3_column_int64(s, 9), text(10)});
        // Must come before the connection closes: sqlite3_close refuses while a statement is still
        // open.
        sqlite3_finalize(s);
        return rows;
    }

    std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        for (const Row& row : Rows()) names.push_back(row.name);
        return names;
    }

private:
    sqlite3* db_ = nullptr;
};

// Allocates by length, so embedded NULs survive. The Bstr owns the string, and teardown counts any
// that are still alive.
Bstr Text(std::wstring_view text) { return Bstr(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))); }

// A row as a rule with only its name set is stored.
Row DefaultRow(const std::string& name) { return {name, "", "", 1, 1, 0, 256, "*", "*", 0x7FFFFFFF, "All"}; }

class StandInStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A writable array, because mkdtemp replaces the X characters in place.
        char pattern[] = "/tmp/standin_store_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        // Only the path is chosen here. The file appears when a test first opens the rules, which
        // lets other tests put their own bytes or a folder there beforehand.
        store_ = dir_ / "rules.db";
        setenv("VEK_FIREWALL_STORE", store_.c_str(), 1);
        setenv("VEK_FIREWALL_ADMIN", "1", 1);
        // S_FALSE would mean COM was already initialised on this thread, for example by a test
        // that did not balance its calls, so only S_OK will do.
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    }

    // Runs after the test body has returned, so the body's local pointers and strings are already
    // destroyed when the counts are taken.
    void TearDown() override
    {
        CoUninitialize();
        unsetenv("VEK_FIREWALL_STORE");
        unsetenv("VEK_FIREWALL_ADMIN");
        fs::remove_all(dir_);
        // Every test gives back every object and string it was handed.
        EXPECT_EQ(LiveComObjects(), 0);
        EXPECT_EQ(LiveStrings(), 0);
    }

    // Hands back the result instead of asserting, because some tests expect creation to fail.
    static HRESULT CreatePolicy(ComPtr<INetFwPolicy2>& policy)
    {
        return CoCreateInstance(CLSID_NetFwPolicy2, nullptr, CLSCTX_INPROC_SERVER, IidOf<INetFwPolicy2>(),
                                policy.put_void());
    }

    // The policy is released on return, so the tests also rely on the collection staying usable
    // without it. Gives a null pointer if the policy could not be created.
    static ComPtr<INetFwRules> OpenRules()
    {
        ComPtr<INetFwPolicy2> policy;
        EXPECT_EQ(CreatePolicy(policy), S_OK);
        ComPtr<INetFwRules> rules;
        if (policy) {
            EXPECT_EQ(policy->get_Rules(rules.put()), S_OK);
        }
        return rules;
    }

    // The rule exists only in memory until it is passed to Add.
    static ComPtr<INetFwRule> NewRule(std::wstring_view name)
    {
        ComPtr<INetFwRule> rule;
        EXPECT_EQ(CoCreateInstance(CLSID_NetFwRule, nullptr, CLSCTX_INPROC_SERVER, IidOf<INetFwRule>(),
                                   rule.put_void()),
                  S_OK);
        Bstr text = Text(name);
        EXPECT_EQ(rule->put_Name(text.get()), S_OK);
        return rule;
    }

    static void AddNamed(INetFwRules* rules, std::wstring_view name, std::wstring_view description = L"")
    {
        ComPtr<INetFwRule> rule = NewRule(name);
        Bstr text = Text(description);
        EXPECT_EQ(rule->put_Description(text.get()), S_OK);
        EXPECT_EQ(rules->Add(rule.get()), S_OK);
    }

    // Walks a fresh enumeration, calling visit with each rule's name.
    template <class Visit>
    static void Walk(INetFwRules* rules, Visit visit)
    {
        // The collection hands out its enumerator as a plain IUnknown, so IEnumVARIANT has to be
        // asked for separately.
        ComPtr<IUnknown> enumeration;
        ASSERT_EQ(rules->get__NewEnum(enumeration.put()), S_OK);
        ComPtr<IEnumVARIANT> enumerator;
        ASSERT_EQ(enumeration.queryInterface(enumerator), S_OK);
        Variant element;
        ULONG fetched = 0;
        // Asks for one element at a time; S_FALSE with a count of zero ends the walk.
        while (enumerator->Next(1, element.get(), &fetched) == S_OK && fetched == 1) {
            ASSERT_EQ((*element).vt, VT_DISPATCH);
            ComPtr<INetFwRule> rule;
            // This takes a reference of its own, so the rule stays valid whatever happens to the
            // variant.
            ASSERT_EQ((*element).pdispVal->QueryInterface(IidOf<INetFwRule>(), rule.put_void()), S_OK);
            Bstr name;
            ASSERT_EQ(rule->get_Name(name.put()), S_OK);
            visit(std::wstring(name.get(), SysStringLen(name.get())));
            // Next writes over the variant without releasing what it held, so skipping this would
            // leak one reference per rule and fail the teardown count.
            element.clear();
        }
    }

    static std::vector<std::wstring> EnumeratedNames(INetFwRules* rules)
    {
        std::vector<std::wstring> names;
        Walk(rules, [&](const std::wstring& name) { names.push_back(name); });
        return names;
    }

    fs::path dir_;
    fs::path store_;
};

TEST_F(StandInStore, NewRuleIsStoredWithWindowsDefaults)
{
    ComPtr<INetFwRules> rules = OpenRules();
    ComPtr<INetFwRule> rule = NewRule(L"plain");
    ASSERT_EQ(rules->Add(rule.get()), S_OK);
    EXPECT_EQ(Database(store_).Rows(), std::vector<Row>{DefaultRow("plain")});
}

// Each value differs from the one in DefaultRow, so a setter that did nothing, or wrote to the
// wrong column, shows up in the comparison.
TEST_F(StandInStore, EverySetterReachesItsColumn)
{
    ComPtr<INetFwRules> rules = OpenRules();
    ComPtr<INetFwRule> rule = NewRule(L"Vek.Firewall.Rules1");
    Bstr description = Text(L"\u6b64\u89c4\u5219"), group = Text(L"Vek\u9632\u706b\u5899"), ports = Text(L"80-443"),
         addresses = Text(L"1.2.3.4,10.0.0.0/8"), types = Text(L"Lan");
    EXPECT_EQ(rule->put_Description(description.get()), S_OK);
    EXPECT_EQ(rule->put_Grouping(group.get()), S_OK);
    EXPECT_EQ(rule->put_Action(NET_FW_ACTION_BLOCK), S_OK);
    EXPECT_EQ(rule->put_Direction(NET_FW_RULE_DIR_OUT), S_OK);
    // VARIANT_TRUE is -1, yet the column is expected to hold 1.
    EXPECT_EQ(rule->put_Enabled(VARIANT_TRUE), S_OK);
    // Has to come before the ports, which are refused while the protocol is still the default 256.
    EXPECT_EQ(rule->put_Protocol(NET_FW_IP_PROTOCOL_TCP), S_OK);
    EXPECT_EQ(rule->put_LocalPorts(ports.get()), S_OK);
    EXPECT_EQ(rule->put_RemoteAddresses(addresses.get()), S_OK);
    // Private is 2 and public is 4, so the column holds 6.
    EXPECT_EQ(rule->put_Profiles(NET_FW_PROFILE2_PRIVATE | NET_FW_PROFILE2_PUBLIC), S_OK);
    EXPECT_EQ(rule->put_InterfaceTypes(types.get()), S_OK);
    ASSERT_EQ(rules->Add(rule.get()), S_OK);

    const Row expected{"Vek.Firewall.Rules1", "\xe6\xad\xa4\xe8\xa7\x84\xe5\x88\x99",
                       "Vek\xe9\x98\xb2\xe7\x81\xab\xe5\xa2\x99", 0, 2, 1, 6, "80-443", "1.2.3.4,10.0.0.0/8", 6,
                       "Lan"};
    EXPECT_EQ(Database(store_).Rows(), std::vector<Row>{expected});
}

// Each refused call follows a value that was accepted or a default, and the single row read at the
// end proves that none of them changed anything.
TEST_F(StandInStore, RefusedValuesLeaveTheOldOnes)
{
    ComPtr<INetFwRules> rules = OpenRules();
    ComPtr<INetFwRule> rule = NewRule(L"kept");
    Bstr ports = Text(L"80"), badPorts = Text(L"80-"), badAddresses = Text(L"1.2.3.4 "), empty = Text(L""),
         badName = Text(L"a|b"), badTypes = Text(L"Ethernet");
    // Ports are refused until the protocol has ports.
    EXPECT_EQ(rule->put_LocalPorts(ports.get()), E_INVALIDARG);
    EXPECT_EQ(rule->put_Protocol(NET_FW_IP_PROTOCOL_UDP), S_OK);
    EXPECT_EQ(rule->put_LocalPorts(ports.get()), S_OK);
    EXPECT_EQ(rule->put_LocalPorts(badPorts.get()), E_INVALIDARG);
    // One past 256, the value that stands for any protocol.
    EXPECT_EQ(rule->put_Protocol(257), E_INVALIDARG);
    EXPECT_EQ(rule->put_RemoteAddresses(badAddresses.get()), E_INVALIDARG);
    EXPECT_EQ(rule->put_Name(badName.get()), E_INVALIDARG);
    EXPECT_EQ(rule->put_Name(empty.get()), E_INVALIDARG);
    // One past outbound, which is 2. The action below is likewise one past allow, which is 1.
    EXPECT_EQ(rule->put_Direction(static_cast<NET_FW_RULE_DIRECTION>(3)), E_INVALIDARG);
    EXPECT_EQ(rule->put_Action(static_cast<NET_FW_ACTION>(2)), E_INVALIDARG);
    EXPECT_EQ(rule->put_Profiles(0), E_INVALIDARG);
    EXPECT_EQ(rule->put_InterfaceTypes(badTypes.get()), E_INVALIDARG);
    ASSERT_EQ(rules->Add(rule.get()), S_OK);

    Row expected = DefaultRow("kept");
    expected.protocol = 17;
    expected.localPorts = "80";
    EXPECT_EQ(Database(store_).Rows(), std::vector<Row>{expected});
}

TEST_F(StandInStore, EmptyRemoteAddressesMeanEveryAddress)
{
    ComPtr<INetFwRules> rules = OpenRules();
    ComPtr<INetFwRule> rule = NewRule(L"wide");
    Bstr one = Text(L"1.2.3.4"), empty = Text(L"");
    // An address is set first because the default is already "*"; without this step the test would
    // pass even if the empty string were ignored.
    EXPECT_EQ(rule->put_RemoteAddresses(one.get()), S_OK);
    EXPECT_EQ(rule->put_RemoteAddresses(empty.get()), S_OK);
    ASSERT_EQ(rules->Add(rule.get()), S_OK);
    EXPECT_EQ(Database(store_).Rows().at(0).remoteAddresses, "*");
}

TEST_F(StandInStore, RemoveTakesTheFirstRuleOfThatNameInStoreOrder)
{
    ComPtr<INetFwRules> rules = OpenRules();
    AddNamed(rules.get(), L"twin", L"first");
    AddNamed(rules.get(), L"other");
    AddNamed(rules.get(), L"twin", L"second");

    Bstr twin = Text(L"twin"), missing = Text(L"nobody"), prefix = Text(L"twi");
    // Removing a name that is not there succeeds and changes nothing. The next call shows that a
    // prefix does not match: "twi" leaves both twins in place.
    EXPECT_EQ(rules->Remove(missing.get()), S_OK);
    EXPECT_EQ(rules->Remove(prefix.get()), S_OK);
    EXPECT_EQ(rules->Remove(twin.get()), S_OK);

    const std::vector<Row> rows = Database(store_).Rows();
    ASSERT_EQ(rows.size(), 2u);
    // The rows were twin/first, other, twin/second. One Remove takes the first twin, which leaves
    // "other" and then the twin described as "second".
    EXPECT_EQ(rows[0].name, "other");
    EXPECT_EQ(rows[1].description, "second");
}

TEST_F(StandInStore, NamesKeepEmbeddedNulsThroughTheStore)
{
    ComPtr<INetFwRules> rules = OpenRules();
    // The explicit length is needed, since the constructor would otherwise stop at the NUL and
    // give just "a".
    const std::wstring name(L"a\0b", 3);
    AddNamed(rules.get(), name);
    EXPECT_EQ(EnumeratedNames(rules.get()), std::vector<std::wstring>{name});
    Bstr text = Text(name);
    EXPECT_EQ(rules->Remove(text.get()), S_OK);
    EXPECT_TRUE(Database(store_).Rows().empty());
}

TEST_F(StandInStore, EnumerationWalksTheSnapshotWhileRulesAreRemovedAndAdded)
{
    ComPtr<INetFwRules> rules = OpenRules();
    for (const wchar_t* name : {L"r1", L"r2", L"r3"}) AddNamed(rules.get(), name);

    std::vector<std::wstring> visited;
    Walk(rules.get(), [&](const std::wstring& name) {
        visited.push_back(name);
        Bstr text = Text(name);
        EXPECT_EQ(rules->Remove(text.get()), S_OK);
        // Added during the first visit, so a live view of the store would reach it after r3. The
        // snapshot does not, and it is the one row left at the end.
        if (name == L"r1") AddNamed(rules.get(), L"late");
    });

    EXPECT_EQ(visited, (std::vector<std::wstring>{L"r1", L"r2", L"r3"}));
    EXPECT_EQ(Database(store_).Names(), std::vector<std::string>{"late"});
}

TEST_F(StandInStore, NextGivesWhatIsLeftAndThenSFalse)
{
    ComPtr<INetFwRules> rules = OpenRules();
    for (const wchar_t* name : {L"r1", L"r2", L"r3"}) AddNamed(rules.get(), name);
    ComPtr<IUnknown> enumeration;
    ASSERT_EQ(rules->get__NewEnum(enumeration.put()), S_OK);
    ComPtr<IEnumVARIANT> enumerator;
    ASSERT_EQ(enumeration.queryInterface(enumerator), S_OK);

    // Left uninitialised because Next treats the array as output. Only elements it reports as
    // fetched may be cleared.
    VARIANT elements[2];
    // Starts at a value that Next would not give here, so the checks prove that the count was
    // written.
    ULONG fetched = 99;
    EXPECT_EQ(enumerator->Next(2, elements, &fetched), S_OK);
    EXPECT_EQ(fetched, 2u);
    for (VARIANT& element : elements) VariantClear(&element);
    // Two of the three rules are gone, so a request for two gets one element and S_FALSE. Only
    // elements[0] is cleared afterwards, and the next call gets zero.
    EXPECT_EQ(enumerator->Next(2, elements, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 1u);
    VariantClear(&elements[0]);
    EXPECT_EQ(enumerator->Next(1, elements, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
    // Without a count the caller could not tell how many elements were filled, so null is refused
    // when more than one is requested.
    EXPECT_EQ(enumerator->Next(2, elements, nullptr), E_POINTER);
}

TEST_F(StandInStore, RowsPutByPlainSqlAreOrdinaryRules)
{
    { ComPtr<INetFwRules> rules = OpenRules(); }  // creates the store
    // The CAST stores the raw bytes as text, which is how a name that is not valid UTF-8 gets into
    // the table. A bare X'...' literal would be stored as a blob.
    Database(store_).Exec(
        "INSERT INTO rules (name, description, grouping, action, direction, enabled, protocol, local_ports,"
        " remote_addresses, profiles, interface_types) VALUES"
        " ('by sql', '', '', 1, 1, 1, 6, '*', '*', 1, 'All'),"
        " (CAST(X'566B80' AS TEXT), '', '', 1, 1, 1, 6, '*', '*', 1, 'All')");

    ComPtr<INetFwRules> rules = OpenRules();
    // Bytes that are not UTF-8 read as U+FFFD.
    EXPECT_EQ(EnumeratedNames(rules.get()), (std::vector<std::wstring>{L"by sql", L"Vk\uFFFD"}));
    Bstr name = Text(L"by sql");
    EXPECT_EQ(rules->Remove(name.get()), S_OK);
    EXPECT_EQ(Database(store_).Rows().size(), 1u);
}

TEST_F(StandInStore, WithoutPrivilegeAddAndRemoveAreRefused)
{
    ComPtr<INetFwRules> rules = OpenRules();
    AddNamed(rules.get(), L"kept");
    // Changed after the collection was opened, so the refusals below show that the flag is
    // consulted later than that. Creating and naming a rule still succeeds without privilege.
    setenv("VEK_FIREWALL_ADMIN", "0", 1);
    ComPtr<INetFwRule> rule = NewRule(L"refused");
    Bstr name = Text(L"kept");
    EXPECT_EQ(rules->Add(rule.get()), E_ACCESSDENIED);
    EXPECT_EQ(rules->Remove(name.get()), E_ACCESSDENIED);
    // Reading needs no privilege.
    EXPECT_EQ(EnumeratedNames(rules.get()), std::vector<std::wstring>{L"kept"});
    EXPECT_EQ(Database(store_).Names(), std::vector<std::string>{"kept"});
}

TEST_F(StandInStore, AddRefusesARuleWithoutName)
{
    ComPtr<INetFwRules> rules = OpenRules();
    ComPtr<INetFwRule> rule;
    // Created directly because NewRule would give it a name.
    ASSERT_EQ(CoCreateInstance(CLSID_NetFwRule, nullptr, CLSCTX_INPROC_SERVER, IidOf<INetFwRule>(), rule.put_void()),
              S_OK);
    EXPECT_EQ(rules->Add(rule.get()), E_INVALIDARG);
    EXPECT_EQ(rules->Add(nullptr), E_POINTER);
    EXPECT_TRUE(Database(store_).Rows().empty());
}

// Builds a well-formed store without the COM code and gives its bytes. The inner block closes the
// connection first, so the file is complete when it is read.
std::string ValidStoreBytes(const fs::path& path, int rules)
{
    {
        Database db(path);
        db.Exec("CREATE TABLE rules (id INTEGER PRIMARY KEY, name TEXT NOT NULL, description TEXT NOT NULL,"
                " grouping TEXT NOT NULL, action INTEGER NOT NULL, direction INTEGER NOT NULL,"
                " enabled INTEGER NOT NULL, protocol INTEGER NOT NULL, local_ports TEXT NOT NULL,"
                " remote_addresses TEXT NOT NULL, profiles INTEGER NOT NULL, interface_types TEXT NOT NULL)");
        // The recursive query counts from 1 to the given number, and 200 repeated characters per
        // description make the file large. The first row comes from the seed, so a count of 0
        // would still insert one rule.
        db.Exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(rules) +
                ") INSERT INTO rules SELECT NULL, 'rule ' || i, printf('%.200c', 'd'), '', 1, 1, 1, 6, '*', '*',"
                " 7, 'All' FROM n");
    }
    return ReadFile(path);
}

TEST_F(StandInStore, AStoreThatIsNotAValidDatabaseIsRefusedAndLeftAsItWas)
{
    const std::string valid = ValidStoreBytes(dir_ / "valid.db", 2000);
    // Keeps the cuts below meaningful: with fewer than 8192 bytes, the size of the zeroed part
    // would wrap round to a huge number.
    ASSERT_GT(valid.size(), 100000u);
    // The damage gets harder to notice down the list. The last case keeps the true header and the
    // full length, so checking the start or the size of the file would not reveal it.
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
        // Compared inside EXPECT_TRUE so that a mismatch does not print hundreds of kilobytes.
        EXPECT_TRUE(ReadFile(store_) == bytes);
        // SQLite keeps its write-ahead log beside the database under this suffix, so finding one
        // would mean the refused file had been opened for more than a look.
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
    // With no explicit path, the location comes from XDG_STATE_HOME or, failing that, from HOME.
    unsetenv("VEK_FIREWALL_STORE");
    const char* savedHome = std::getenv("HOME");
    // Copied into a string because the pointer from getenv may not survive the setenv calls below.
    const std::optional<std::string> home = savedHome ? std::optional<std::string>(savedHome) : std::nullopt;
    const fs::path homeStore = dir_ / "home/.local/state/vek-firewall/rules.db";
    struct Case {
        std::optional<std::string> xdgStateHome;
        fs::path expected;
    };
    // Only an absolute XDG_STATE_HOME is used. Unset, empty and relative values all lead to the
    // folder under HOME.
    for (const Case& c : {Case{(dir_ / "state").string(), dir_ / "state/vek-firewall/rules.db"},
                          Case{std::nullopt, homeStore}, Case{"", homeStore},
                          Case{"relative/ignored", homeStore}}) {
        SCOPED_TRACE(c.expected);
        // Three of the cases share one path, so each starts from nothing. Otherwise the second
        // would find two rules, and the permissions would be those left by the first.
        fs::remove_all(dir_ / "state");
        fs::remove_all(dir_ / "home");
        fs::create_directory(dir_ / "home");
        setenv("HOME", (dir_ / "home").c_str(), 1);
        if (c.xdgStateHome)
            setenv("XDG_STATE_HOME", c.xdgStateHome->c_str(), 1);
        else
            unsetenv("XDG_STATE_HOME");
        {
            // The block releases the collection before the file is inspected.
            ComPtr<INetFwRules> rules = OpenRules();
            AddNamed(rules.get(), L"here");
        }
        struct stat file{}, folder{};
        ASSERT_EQ(stat(c.expected.c_str(), &file), 0);
        ASSERT_EQ(stat(c.expected.parent_path().c_str(), &folder), 0);
        // Read and write for the owner alone; the folder also needs the execute bit so that it can
        // be entered.
        EXPECT_EQ(file.st_mode & 0777, 0600u);
        EXPECT_EQ(folder.st_mode & 0777, 0700u);
        EXPECT_EQ(Database(c.expected).Names(), std::vector<std::string>{"here"});
    }
    // The relative value would have been created under the working directory, outside the
    // temporary folder that teardown deletes.
    EXPECT_FALSE(fs::exists("relative"));
    unsetenv("XDG_STATE_HOME");
    // The environment belongs to the whole process, so HOME is put back for the tests that follow.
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
        // The collection that created the store is already released, so no open SQLite connection
        // is carried across the fork. The child inherits the COM initialisation from SetUp.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // A connection of the child's own, as a second run would have.
            int failures = 0;
            {
                ComPtr<INetFwPolicy2> policy;
                ComPtr<INetFwRules> rules;
                // The || stops at the first failure, so the policy is not used when it could not
                // be created.
                failures += FAILED(CreatePolicy(policy)) || FAILED(policy->get_Rules(rules.put()));
                for (int i = 0; i < PerProcess && failures == 0; ++i) {
                    ComPtr<INetFwRule> rule;
                    CoCreateInstance(CLSID_NetFwRule, nullptr, CLSCTX_INPROC_SERVER, IidOf<INetFwRule>(),
                                     rule.put_void());
                    // The process number keeps the names apart: p0-0 to p0-299 and p1-0 to p1-299.
                    const std::wstring name = L"p" + std::to_wstring(process) + L"-" + std::to_wstring(i);
                    Bstr text = Text(name);
                    failures += FAILED(rule->put_Name(text.get())) || FAILED(rules->Add(rule.get()));
                }
            }
            // Skips the rest of the test run and TearDown, which would delete the folder the
            // parent and the other child still use. It runs no destructors either, so the block
            // above has to release the COM objects first.
            _exit(failures == 0 ? 0 : 1);
        }
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // A child killed by a signal has not exited normally, so it counts as a failure too.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // 2 times 300 makes 600 rows; fewer would mean that one process's additions were lost to the
    // other's.
    EXPECT_EQ(Database(store_).Rows().size(), 2u * PerProcess);
}

}  // namespace
