// The whole program in this process, against the stand-in's store.
//
// Input: IP-FILE "\n%%\n" STDIN ["\n%%\n" FAULTS]. Without the first marker
// there is no ip.txt and the whole input is standard input. FAULTS is a fault
// list as VEK_FIREWALL_FAULTS takes it (only failure codes are kept, as a real
// call never succeeds without its result); a leading '!' runs without the
// administrator privilege.
//
// Every run must end with the leave line or the failure line, exit with 1
// exactly when it wrote a line that reports a problem, release every
// COM object and string, and leave the store sound: rules that are not the
// tool's untouched, the tool's new rules numbered in order and no more of them
// than success lines were written, each holding consecutive entries of the
// address file.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "FuzzSupport.h"
#include "frontend/ProgramDriver.h"
#include "platform/linux/com/Accounting.h"
#include "standin/ObjectCount.h"
#include "standin/Faults.h"
#include "support/ConsoleLines.h"
#include "support/StoreDatabase.h"

namespace {

constexpr std::string_view Marker = "\n%%\n";
constexpr std::string_view Prefix = "Vek.Firewall.Rules";

// How the lines that report a problem begin; a run that writes any of them
// exits with 1, any other run with 0. A failed call's own line is always
// followed by the failure line.
constexpr std::string_view ProblemLineStarts[] = {
    InvalidLine,      "无法打开文件: ",       "文件中没有找到IP: ", "ip.txt 第 ",     OutOfMemoryLine,
    "删除规则失败: ", "防火墙规则删除失败，", FailureLineStart};

// Rules already in the store at the start of every run, in store order. The
// ones not named with the prefix (near misses among them) must survive every
// run; the others may be removed. The last is not the tool's: rowids are
// reused from the top, so it keeps every new rule's id above the old ones.
const std::vector<std::string> BaselineNames = {
    "Other program's rule", "Vek.Firewall.Rules",  "vek.firewall.rules1", "Vek.Firewall.Rules1",
    "Vek.Firewall.Rule",    "Vek.Firewall.Rules1", "Vek.Firewall.Rule5",  "Vek.Firewall.Rules\xE9\x98\xB2|x",
    " Vek.Firewall.Rules2", "VEK.FIREWALL.RULES3"};

using Rows = std::vector<std::pair<std::int64_t, CaseRule>>;

void ResetStore(const std::string& path)
{
    StoreDatabase db(path);
    db.CreateTable();
    db.Exec("BEGIN; DELETE FROM rules;");
    for (const std::string& name : BaselineNames) {
        CaseRule rule;
        rule.name = name;
        db.Insert(rule);
    }
    db.Exec("COMMIT;");
}

// The entries of the address file that carry an address, by the file's
// line rules (LF ends a line, CR before it goes, 0x1A ends the content).
std::vector<std::string> AddressEntries(std::string_view bytes)
{
    const std::size_t stop = bytes.find('\x1A');
    if (stop != std::string_view::npos) bytes = bytes.substr(0, stop);
    std::vector<std::string> entries;
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t end = bytes.find('\n', at);
        std::string_view line = bytes.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        if (end != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line.empty()) entries.emplace_back(line);
        if (end == std::string_view::npos) break;
        at = end + 1;
    }
    return entries;
}

// The number after the prefix, when name is the prefix and a decimal number
// without a leading zero; 0 otherwise.
std::int64_t ToolNumber(const std::string& name)
{
    if (name.size() <= Prefix.size() || name.compare(0, Prefix.size(), Prefix) != 0) return 0;
    const std::string digits = name.substr(Prefix.size());
    if (digits.size() > 10 || digits[0] == '0') return 0;
    std::int64_t number = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return 0;
        number = number * 10 + (c - '0');
    }
    return number;
}

bool HasPrefix(const std::string& name) { return name.compare(0, Prefix.size(), Prefix) == 0; }

void ApplyFaults(std::string_view text)
{
    std::vector<FaultRule> kept;
    const FaultList list = ParseFaultList(text);
    if (list.ok())
        for (const FaultRule& rule : list.rules)
            if (rule.result < 0) kept.push_back(rule);
    SetActiveFaults(std::move(kept));
}

struct Setup {
    std::string dir, store, ipFile;
    int home = -1;  // the folder libFuzzer was started in, for its relative paths
};

// The program reads ip.txt from the working folder; libFuzzer's own paths
// (corpus, artifacts) are relative to the folder it started in.
class WorkingFolder {
public:
    explicit WorkingFolder(const Setup& setup) : setup_(setup)
    {
        if (chdir(setup.dir.c_str()) != 0) fuzz::Fail("chdir", setup.dir);
    }
    ~WorkingFolder()
    {
        if (fchdir(setup_.home) != 0) fuzz::Fail("fchdir back");
    }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

private:
    const Setup& setup_;
};

bool ReportsAProblem(std::string_view transcript)
{
    for (std::size_t at = 0; at < transcript.size();) {
        const std::string_view line = transcript.substr(at);
        for (std::string_view start : ProblemLineStarts)
            if (line.substr(0, start.size()) == start) return true;
        const std::size_t end = transcript.find('\n', at);
        at = end == std::string_view::npos ? transcript.size() : end + 1;
    }
    return false;
}

const Setup& Prepare()
{
    static const Setup setup = [] {
        Setup made;
        made.dir = fuzz::ScratchDir().string();
        made.store = made.dir + "/rules.db";
        made.ipFile = made.dir + "/ip.txt";
        setenv("VEK_FIREWALL_STORE", made.store.c_str(), 1);
        made.home = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (made.home < 0) fuzz::Fail("cannot open the working folder");
        return made;
    }();
    return setup;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const Setup& setup = Prepare();
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    std::string_view ipPart, stdinPart = input, faultPart;
    bool hasIpFile = false;
    if (const std::size_t split = input.find(Marker); split != std::string_view::npos) {
        hasIpFile = true;
        ipPart = input.substr(0, split);
        stdinPart = input.substr(split + Marker.size());
        if (const std::size_t next = stdinPart.find(Marker); next != std::string_view::npos) {
            faultPart = stdinPart.substr(next + Marker.size());
            stdinPart = stdinPart.substr(0, next);
        }
    }
    const bool admin = faultPart.empty() || faultPart.front() != '!';
    if (!admin) faultPart.remove_prefix(1);

    ResetStore(setup.store);
    const Rows before = StoreDatabase(setup.store).RulesWithIds();
    const std::int64_t lastBaselineId = before.back().first;
    if (hasIpFile)
        fuzz::WriteFile(setup.ipFile, ipPart);
    else
        unlink(setup.ipFile.c_str());
    setenv("VEK_FIREWALL_ADMIN", admin ? "1" : "0", 1);
    ApplyFaults(faultPart);

    const long objectsBefore = LiveObjects(), stringsBefore = LiveStrings();
    std::istringstream in{std::string(stdinPart)};
    std::ostringstream out;
    std::streambuf* savedIn = std::cin.rdbuf(in.rdbuf());
    std::streambuf* savedOut = std::cout.rdbuf(out.rdbuf());
    std::cin.clear();
    int exitCode = -1;
    {
        WorkingFolder working(setup);
        exitCode = RunProgram();
    }
    std::wcout.flush();
    std::cout.flush();
    std::cin.rdbuf(savedIn);
    std::cout.rdbuf(savedOut);
    std::cin.clear();
    std::cout.clear();
    SetActiveFaults({});

    const std::string transcript = out.str();
    fuzz::Check(exitCode == (ReportsAProblem(transcript) ? 1 : 0), "exit code", std::to_string(exitCode));
    fuzz::Check(LiveObjects() == objectsBefore, "COM objects leaked",
                std::to_string(LiveObjects() - objectsBefore));
    fuzz::Check(LiveStrings() == stringsBefore, "strings leaked", std::to_string(LiveStrings() - stringsBefore));

    // The run ends with leaving or with the failure line, and nothing after it.
    const std::size_t lastLine = transcript.rfind('\n', transcript.size() >= 2 ? transcript.size() - 2 : 0);
    const std::string_view last = std::string_view(transcript).substr(lastLine == std::string::npos ? 0 : lastLine + 1);
    fuzz::Check(last == LeaveLine || last.substr(0, FailureLineStart.size()) == FailureLineStart,
                "run did not end with the leave or failure line", std::string(last));

    StoreDatabase db(setup.store);
    const std::string integrity = db.IntegrityCheck();
    fuzz::Check(integrity == "ok", "store integrity", integrity);
    const Rows after = db.RulesWithIds();

    // Rules from before the run: only the tool's may be gone, and none changed.
    std::size_t kept = 0;
    for (const auto& [id, rule] : before) {
        while (kept < after.size() && after[kept].first < id) ++kept;
        const bool present = kept < after.size() && after[kept].first == id;
        if (present)
            fuzz::Check(after[kept].second.name == rule.name, "existing rule renamed", rule.name);
        else
            fuzz::Check(HasPrefix(rule.name), "a rule that is not the tool's was removed", rule.name);
    }

    // New rules: numbered upwards, within what the transcript reports, each
    // holding consecutive address entries.
    std::string joined = ",";
    for (const std::string& entry : AddressEntries(ipPart)) joined += entry + ",";
    std::size_t added = 0;
    std::int64_t lastNumber = 0;
    for (const auto& [id, row] : after) {
        if (id <= lastBaselineId) continue;
        ++added;
        const std::int64_t number = ToolNumber(row.name);
        fuzz::Check(number > lastNumber, "new rule not numbered on from the last", row.name);
        lastNumber = number;
        fuzz::Check(row.enabled == 1 && (row.direction == 1 || row.direction == 2) &&
                        (row.action == 0 || row.action == 1) && (row.protocol == 6 || row.protocol == 17) &&
                        row.profiles == 0x7FFFFFFF && row.interfaceTypes == "All",
                    "new rule's settings", row.name);
        fuzz::Check(joined.find("," + row.remoteAddresses + ",") != std::string::npos,
                    "new rule's addresses are not consecutive entries of the file", row.remoteAddresses);
        fuzz::Check(row.localPorts == "*" || stdinPart.find(row.localPorts) != std::string_view::npos,
                    "new rule's ports were not typed", row.localPorts);
    }
    fuzz::Check(added <= CountOf(transcript, AddedLine), "more rules stored than reported",
                std::to_string(added));
    return 0;
}
