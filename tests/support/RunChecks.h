#pragma once
// What every run of the program against the Linux stand-in's store must hold,
// whatever its input and whatever call failed: shared by the fuzz target of
// the whole program (tests/fuzz/fuzz_program.cpp) and the fault sweep
// (tests/faults/FaultSweep_test.cpp).
//
// - The exit status is 1 exactly when the run wrote a line that reports a
//   problem (docs/messages.md, "Exit status").
// - Every COM object and string made in the run was released.
// - The store is sound. The rules that are not the tool's are all there and
//   unchanged.
// - Nothing is wider than asked: a rule the run made or changed holds the
//   tool's texts and consecutive entries of the address file, no more of them
//   than a rule may hold, and the settings asked for (only their ranges when
//   they are not known).
// - The counts the run wrote match the store: the add commands' "本次添加了 N
//   条规则" and the delete commands' "本次删除了 N 条规则" lines add up to the
//   rules that came and went.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/CaseFolder.h"
#include "support/ConsoleLines.h"
#include "support/StoreDatabase.h"

namespace runchecks {

inline constexpr std::string_view Prefix = "Vek.Firewall.Rules";

// How the lines that report a problem begin (code page 936, as written). A
// failed call's own line is always followed by the failure line.
inline constexpr std::string_view ProblemLineStarts[] = {
    InvalidLine,          "无法打开文件: ",          "文件中没有找到IP: ",    "ip.txt 第 ",
    "防火墙拒绝了包含 ",  "端口被防火墙拒绝: ",      "端口文本过长",          "内存不足，",
    "删除规则失败: ",     "读取规则名称失败: ",      "防火墙规则删除失败，",  "同步失败：",
    "操作已中断。",       FailureLineStart,
    "get_LocalPolicyModifyState失败: ", "组策略不应用本地防火墙规则", "防火墙设置为阻止所有入站连接",
    "防火墙的本地规则修改状态为 "};

inline bool ReportsAProblem(std::string_view transcript)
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

// The lines of a transcript, each without its line end.
inline std::vector<std::string_view> LinesOf(std::string_view transcript)
{
    std::vector<std::string_view> lines;
    for (std::size_t at = 0; at < transcript.size();) {
        const std::size_t end = transcript.find('\n', at);
        lines.push_back(transcript.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
        at = end == std::string_view::npos ? transcript.size() : end + 1;
    }
    return lines;
}

// Rules already in the store at the start of a run, in store order. The ones
// not named with the prefix (near misses among them) must survive every run;
// the others may be removed. The last is not the tool's: rowids are reused
// from the top, so it keeps every new rule's id above the old ones.
inline const std::vector<std::string>& BaselineNames()
{
    static const std::vector<std::string> names = {
        "Other program's rule", "Vek.Firewall.Rules",  "vek.firewall.rules1", "Vek.Firewall.Rules1",
        "Vek.Firewall.Rule",    "Vek.Firewall.Rules1", "Vek.Firewall.Rule5",  "Vek.Firewall.Rules\xE9\x98\xB2|x",
        " Vek.Firewall.Rules2", "VEK.FIREWALL.RULES3"};
    return names;
}

// Empties the store, then puts in the tool's rules of extra (those a command
// is to find) among the baseline's, before its last rule.
inline void ResetStore(const std::string& path, const std::vector<CaseRule>& extra = {})
{
    StoreDatabase db(path);
    db.CreateTable();
    db.Exec("BEGIN; DELETE FROM rules;");
    const std::vector<std::string>& names = BaselineNames();
    for (std::size_t i = 0; i + 1 < names.size(); ++i) {
        CaseRule rule;
        rule.name = names[i];
        db.Insert(rule);
    }
    for (const CaseRule& rule : extra) db.Insert(rule);
    CaseRule last;
    last.name = names.back();
    db.Insert(last);
    db.Exec("COMMIT;");
}

// The entries of the address file that carry an address, by the file's
// line rules (LF ends a line, CR before it goes, 0x1A ends the content).
inline std::vector<std::string> AddressEntries(std::string_view bytes)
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
inline std::int64_t ToolNumber(const std::string& name)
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

inline bool HasPrefix(const std::string& name) { return name.compare(0, Prefix.size(), Prefix) == 0; }

// The sum of the numbers N of the lines that begin with start and go on with
// "N 条规则" ("本次添加了 ", "本次删除了 ").
inline std::int64_t SumOfCounts(std::string_view transcript, std::string_view start)
{
    std::int64_t sum = 0;
    for (std::string_view line : LinesOf(transcript)) {
        if (line.substr(0, start.size()) != start) continue;
        std::int64_t number = 0;
        for (std::size_t i = start.size(); i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i)
            number = number * 10 + (line[i] - '0');
        sum += number;
    }
    return sum;
}

// The settings a run was asked for. Left out, a new rule's settings need only
// be in their ranges.
struct AskedRules {
    std::vector<int> directions;  // 1 in, 2 out
    int protocol = 6;
    int action = 1;
    std::string localPorts = "*";  // as the store keeps it
    std::size_t addressesPerRule = 1;
    std::string description, grouping;  // UTF-8, as the store keeps them
};

using Rows = std::vector<std::pair<std::int64_t, CaseRule>>;

struct RunRecord {
    std::string_view ipFile;  // the bytes of ip.txt (empty when there was none)
    std::string_view typed;   // standard input and the arguments: what a port text may come from
    std::string transcript;   // standard output
    int exitCode = -1;
    long objectsLeaked = 0, stringsLeaked = 0;
    Rows before, after;  // the store at the start and at the end
    std::optional<AskedRules> asked;
    bool countsLines = true;  // false when a command without count lines ran (sync)
    // A sync: it changes rules in place, so a rule holds entries of the file
    // that need not be consecutive, and a run cut short may leave a rule
    // with some of its settings set and the others as they were.
    bool inPlace = false;
};

// The comma-separated items of a remote-address text.
inline std::vector<std::string> ItemsOf(const std::string& text)
{
    std::vector<std::string> items;
    for (std::size_t at = 0; at <= text.size();) {
        const std::size_t comma = text.find(',', at);
        items.push_back(text.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    return items;
}

// Each thing the run got wrong, one text each; empty when it held to every
// promise above.
inline std::vector<std::string> RunProblems(const RunRecord& run)
{
    std::vector<std::string> problems;
    const auto check = [&](bool ok, const std::string& what) {
        if (!ok) problems.push_back(what);
    };

    const bool problem = ReportsAProblem(run.transcript);
    check(run.exitCode == (problem ? 1 : 0),
          "exit status " + std::to_string(run.exitCode) + (problem ? " after a problem line" : " without one"));
    check(run.objectsLeaked == 0, std::to_string(run.objectsLeaked) + " COM objects leaked");
    check(run.stringsLeaked == 0, std::to_string(run.stringsLeaked) + " strings leaked");

    // Rules from before the run: only the tool's may be gone or changed.
    std::map<std::int64_t, const CaseRule*> afterById;
    for (const auto& [id, rule] : run.after) afterById[id] = &rule;
    std::map<std::int64_t, const CaseRule*> beforeById;
    std::int64_t lastBefore = 0, gone = 0;
    for (const auto& [id, rule] : run.before) {
        beforeById[id] = &rule;
        lastBefore = std::max(lastBefore, id);
        const auto found = afterById.find(id);
        if (found == afterById.end()) {
            check(HasPrefix(rule.name), "a rule that is not the tool's was removed: " + rule.name);
            ++gone;
        } else {
            check(found->second->name == rule.name, "a rule was renamed: " + rule.name);
            check(HasPrefix(rule.name) || *found->second == rule, "a rule that is not the tool's was changed: " + rule.name);
        }
    }

    // Rules the run made or changed: nothing wider than asked.
    std::string joined = ",";
    const std::vector<std::string> entries = AddressEntries(run.ipFile);
    for (const std::string& entry : entries) joined += entry + ",";
    std::int64_t added = 0, lastNumber = 0;
    for (const auto& [id, row] : run.after) {
        const bool isNew = id > lastBefore;
        if (isNew) ++added;
        const auto old = beforeById.find(id);
        if (!isNew && (old == beforeById.end() || *old->second == row)) continue;
        if (isNew) {
            const std::int64_t number = ToolNumber(row.name);
            check(number > 0, "a new rule not named as the tool names them: " + row.name);
            // The menu's adds number on from the last; a sync fills the free numbers.
            check(!run.countsLines || number > lastNumber, "a new rule not numbered on from the last: " + row.name);
            lastNumber = number;
        }
        const CaseRule* was = isNew || old == beforeById.end() ? nullptr : old->second;
        if (run.inPlace) {
            // Each address an entry of the file, or one the rule held before
            // (leaving it).
            const std::vector<std::string> held = was ? ItemsOf(was->remoteAddresses) : std::vector<std::string>{};
            for (const std::string& item : ItemsOf(row.remoteAddresses))
                check(joined.find("," + item + ",") != std::string::npos ||
                          std::find(held.begin(), held.end(), item) != held.end(),
                      row.name + " holds an address that is neither in the file nor was in it: " + item);
        } else {
            check(joined.find("," + row.remoteAddresses + ",") != std::string::npos,
                  row.name + "'s addresses are not consecutive entries of the file: " + row.remoteAddresses);
        }
        // A sync cut short may have left a setting of a rule it was changing
        // as it was; a sync that ended well has set them all.
        const bool partial = run.inPlace && was != nullptr && problem;
        check((row.enabled == 1 || (partial && row.enabled == was->enabled)) && row.profiles == 0x7FFFFFFF &&
                  row.interfaceTypes == "All",
              row.name + " is not enabled on every profile and interface");
        if (const std::optional<AskedRules>& asked = run.asked; asked && partial) {
            bool directionAsked = row.direction == was->direction;
            for (int direction : asked->directions) directionAsked = directionAsked || row.direction == direction;
            const auto either = [&](const auto& now, const auto& wanted, const auto& before) {
                return now == wanted || now == before;
            };
            check(directionAsked && either(row.protocol, asked->protocol, was->protocol) &&
                      either(row.action, asked->action, was->action) &&
                      either(row.localPorts, asked->localPorts, was->localPorts) &&
                      either(row.description, asked->description, was->description) &&
                      either(row.grouping, asked->grouping, was->grouping),
                  row.name + "'s settings are neither the ones asked nor the ones it had: " + FormatRuleLine(row));
            check(CountOf("," + row.remoteAddresses + ",", ",") - 1 <= asked->addressesPerRule ||
                      row.remoteAddresses == was->remoteAddresses,
                  row.name + " holds more addresses than a rule may: " + row.remoteAddresses);
        } else if (asked) {
            bool directionAsked = false;
            for (int direction : asked->directions) directionAsked = directionAsked || row.direction == direction;
            check(directionAsked && row.protocol == asked->protocol && row.action == asked->action &&
                      row.localPorts == asked->localPorts,
                  row.name + "'s settings are not the ones asked: " + FormatRuleLine(row));
            check(row.description == asked->description && row.grouping == asked->grouping,
                  row.name + "'s description or group is not the tool's: " + FormatRuleLine(row));
            check(CountOf("," + row.remoteAddresses + ",", ",") - 1 <= asked->addressesPerRule,
                  row.name + " holds more addresses than a rule may: " + row.remoteAddresses);
        } else {
            check((row.direction == 1 || row.direction == 2) && (row.action == 0 || row.action == 1) &&
                      (row.protocol == 6 || row.protocol == 17),
                  row.name + "'s settings: " + FormatRuleLine(row));
            check(row.localPorts == "*" || run.typed.find(row.localPorts) != std::string_view::npos,
                  row.name + "'s ports were not typed: " + row.localPorts);
        }
    }

    // The counts written add up to what came and went. A rule added and then
    // deleted in the same run is in both counts and in neither store.
    if (run.countsLines) {
        const std::int64_t reportedAdded = SumOfCounts(run.transcript, "本次添加了 ");
        const std::int64_t reportedRemoved = SumOfCounts(run.transcript, "本次删除了 ");
        check(reportedAdded - reportedRemoved == added - gone,
              "the counts written (" + std::to_string(reportedAdded) + " added, " + std::to_string(reportedRemoved) +
                  " removed) do not match the store (" + std::to_string(added) + " new rules left, " +
                  std::to_string(gone) + " of the old ones gone)");
        check(added <= reportedAdded, std::to_string(added) + " new rules, more than the " +
                                          std::to_string(reportedAdded) + " reported");
    }
    return problems;
}

}  // namespace runchecks
