#include "support/ToolRun.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

extern char** environ;

namespace {

const char* const Schema =
    "CREATE TABLE IF NOT EXISTS rules (id INTEGER PRIMARY KEY, name TEXT NOT NULL, description TEXT NOT NULL,"
    " grouping TEXT NOT NULL, action INTEGER NOT NULL, direction INTEGER NOT NULL, enabled INTEGER NOT NULL,"
    " protocol INTEGER NOT NULL, local_ports TEXT NOT NULL, remote_addresses TEXT NOT NULL,"
    " profiles INTEGER NOT NULL, interface_types TEXT NOT NULL);";

struct Database {
    sqlite3* handle = nullptr;
    explicit Database(const std::filesystem::path& path)
    {
        if (sqlite3_open(path.c_str(), &handle) != SQLITE_OK) throw std::runtime_error("cannot open store");
        sqlite3_busy_timeout(handle, 30000);
    }
    ~Database() { sqlite3_close(handle); }
    void Exec(const std::string& sql) const
    {
        char* message = nullptr;
        if (sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
            std::string text = message ? message : "?";
            sqlite3_free(message);
            throw std::runtime_error("SQL failed: " + text);
        }
    }
};

std::string Column(sqlite3_stmt* statement, int index)
{
    const unsigned char* text = sqlite3_column_text(statement, index);
    return text ? std::string(reinterpret_cast<const char*>(text), sqlite3_column_bytes(statement, index)) : "";
}

void CloseFd(int& fd)
{
    if (fd >= 0) close(fd);
    fd = -1;
}

}  // namespace

void ExpectCleanRun(const ToolResult& result, int exitStatus)
{
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exitCode, exitStatus);
}

std::string Utf8(std::u8string_view text) { return std::string(text.begin(), text.end()); }

ToolFolder::ToolFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "vek-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
    store_ = dir_ / "rules.db";
}

ToolFolder::~ToolFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

void ToolFolder::WriteIpFile(std::string_view bytes) const
{
    std::ofstream file(dir_ / "ip.txt", std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

ToolResult ToolFolder::Run(std::string_view stdinBytes, const std::map<std::string, std::string>& env) const
{
    std::map<std::string, std::string> environment = {
        {"VEK_FIREWALL_STORE", store_.string()}, {"VEK_FIREWALL_ADMIN", "1"}, {"VEK_FIREWALL_FAULTS", ""}};
    for (const auto& [key, value] : env) environment[key] = value;
    return RunProcess(VEK_FIREWALL_EXE, {}, dir_, environment, stdinBytes);
}

std::vector<StoredRule> ToolFolder::Rules() const
{
    std::vector<StoredRule> rules;
    if (!std::filesystem::exists(store_)) return rules;
    Database db(store_);
    sqlite3_stmt* statement = nullptr;
    const char* query =
        "SELECT id, name, description, grouping, action, direction, enabled, protocol, local_ports,"
        " remote_addresses, profiles, interface_types FROM rules ORDER BY id";
    if (sqlite3_prepare_v2(db.handle, query, -1, &statement, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db.handle));
    while (sqlite3_step(statement) == SQLITE_ROW) {
        StoredRule rule;
        rule.id = sqlite3_column_int64(statement, 0);
        rule.name = Column(statement, 1);
        rule.description = Column(statement, 2);
        rule.grouping = Column(statement, 3);
        rule.action = sqlite3_column_int(statement, 4);
        rule.direction = sqlite3_column_int(statement, 5);
        rule.enabled = sqlite3_column_int(statement, 6);
        rule.protocol = sqlite3_column_int(statement, 7);
        rule.localPorts = Column(statement, 8);
        rule.remoteAddresses = Column(statement, 9);
        rule.profiles = sqlite3_column_int64(statement, 10);
        rule.interfaceTypes = Column(statement, 11);
        rules.push_back(std::move(rule));
    }
    sqlite3_finalize(statement);
    return rules;
}

std::vector<std::string> ToolFolder::RuleNames() const
{
    std::vector<std::string> names;
    for (const StoredRule& rule : Rules()) names.push_back(rule.name);
    return names;
}

void ToolFolder::Sql(const std::string& statements) const
{
    Database db(store_);
    db.Exec(Schema);
    db.Exec(statements);
}

void ToolFolder::SeedRules(const std::vector<std::string>& names) const
{
    Database db(store_);
    db.Exec(Schema);
    sqlite3_stmt* insert = nullptr;
    if (sqlite3_prepare_v2(db.handle,
                           "INSERT INTO rules (name, description, grouping, action, direction, enabled, protocol,"
                           " local_ports, remote_addresses, profiles, interface_types)"
                           " VALUES (?1, '', '', 1, 1, 1, 256, '*', '*', 2147483647, 'All')",
                           -1, &insert, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db.handle));
    for (const std::string& name : names) {
        sqlite3_bind_text(insert, 1, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
        const int stepped = sqlite3_step(insert);
        sqlite3_reset(insert);
        if (stepped != SQLITE_DONE) {
            sqlite3_finalize(insert);
            throw std::runtime_error("seeding a rule failed");
        }
    }
    sqlite3_finalize(insert);
}

ToolResult RunProcess(const std::string& program, const std::vector<std::string>& arguments,
                      const std::filesystem::path& workDir, const std::map<std::string, std::string>& environment,
                      std::string_view stdinBytes)
{
    std::map<std::string, std::string> merged;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string text = *entry;
        std::size_t equals = text.find('=');
        if (equals != std::string::npos) merged[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const auto& [key, value] : environment) {
        if (value.empty())
            merged.erase(key);
        else
            merged[key] = value;
    }
    std::vector<std::string> envText;
    for (const auto& [key, value] : merged) envText.push_back(key + "=" + value);
    std::vector<char*> envp;
    for (std::string& text : envText) envp.push_back(text.data());
    envp.push_back(nullptr);
    std::vector<std::string> argText = {program};
    argText.insert(argText.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& text : argText) argv.push_back(text.data());
    argv.push_back(nullptr);

    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        if (chdir(workDir.c_str()) != 0) _exit(126);
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    int toChild = in[1], fromOut = out[0], fromErr = err[0];
    fcntl(toChild, F_SETFL, O_NONBLOCK);
    signal(SIGPIPE, SIG_IGN);

    ToolResult result;
    std::size_t written = 0;
    if (stdinBytes.empty()) CloseFd(toChild);
    char buffer[1 << 16];
    while (fromOut >= 0 || fromErr >= 0) {
        pollfd fds[3];
        int count = 0;
        if (fromOut >= 0) fds[count++] = {fromOut, POLLIN, 0};
        if (fromErr >= 0) fds[count++] = {fromErr, POLLIN, 0};
        if (toChild >= 0) fds[count++] = {toChild, POLLOUT, 0};
        if (poll(fds, count, -1) < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("poll failed");
        }
        for (int i = 0; i < count; ++i) {
            if (fds[i].revents == 0) continue;
            if (fds[i].fd == toChild) {
                ssize_t n = write(toChild, stdinBytes.data() + written, stdinBytes.size() - written);
                if (n > 0) written += static_cast<std::size_t>(n);
                if (n < 0 && errno != EAGAIN) written = stdinBytes.size();  // the program stopped reading
                if (written == stdinBytes.size()) CloseFd(toChild);
                continue;
            }
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                (fds[i].fd == fromOut ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                CloseFd(fds[i].fd == fromOut ? fromOut : fromErr);
            }
        }
    }
    CloseFd(toChild);
    int status = 0;
    waitpid(child, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}
