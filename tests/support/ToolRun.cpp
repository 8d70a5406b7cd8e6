#include "support/ToolRun.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <stdexcept>

#include "support/StoreDatabase.h"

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
    std::filesystem::create_directory(dir_ / "home");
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
    if (!file.flush()) throw std::runtime_error("cannot write ip.txt");
}

std::map<std::string, std::string> ToolFolder::Environment(const std::map<std::string, std::string>& env) const
{
    std::map<std::string, std::string> environment = {{"VEK_FIREWALL_STORE", store_.string()},
                                                      {"VEK_FIREWALL_ADMIN", "1"},
                                                      {"VEK_FIREWALL_FAULTS", ""},
                                                      {"HOME", (dir_ / "home").string()},
                                                      {"XDG_STATE_HOME", (dir_ / "home/.local/state").string()}};
    for (const auto& [key, value] : env) environment[key] = value;
    return environment;
}

ToolResult ToolFolder::Run(std::string_view stdinBytes, const std::map<std::string, std::string>& env,
                           const std::vector<std::string>& arguments) const
{
    return RunProcess(VEK_FIREWALL_EXE, arguments, dir_, Environment(env), stdinBytes);
}

MeasuredRun ToolFolder::RunMeasured(std::string_view stdinBytes, const std::vector<std::string>& arguments) const
{
    ChildProcess child = Start({}, arguments);
    child.Send(stdinBytes);
    const ChildEnd end = child.Wait();
    return {{child.Out(), child.Err(), end.exitCode}, end.peakKilobytes};
}

ChildProcess ToolFolder::Start(const std::map<std::string, std::string>& env,
                               const std::vector<std::string>& arguments) const
{
    return ChildProcess(VEK_FIREWALL_EXE, arguments, dir_, Environment(env));
}

std::vector<CaseRule> ToolFolder::Rules() const
{
    if (!std::filesystem::exists(store_)) return {};
    return StoreDatabase(store_, StoreDatabase::Access::ReadOnly).Rules();
}

std::vector<std::string> ToolFolder::RuleNames() const
{
    std::vector<std::string> names;
    for (const CaseRule& rule : Rules()) names.push_back(rule.name);
    return names;
}

void ToolFolder::Seed(const std::vector<CaseRule>& rules, StoreShape shape) const
{
    StoreDatabase db(store_);
    if (shape == StoreShape::Earlier) db.CreateEarlierTable();
    else db.CreateTable();
    db.Exec("BEGIN");
    for (const CaseRule& rule : rules) db.Insert(rule);
    db.Exec("COMMIT");
}

void ToolFolder::SeedRules(const std::vector<std::string>& names) const
{
    std::vector<CaseRule> rules;
    for (const std::string& name : names) {
        CaseRule rule;
        rule.name = name;
        rules.push_back(rule);
    }
    Seed(rules);
}
