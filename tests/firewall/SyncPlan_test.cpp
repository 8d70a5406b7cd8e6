// The sync plan: which rules a sync writes, with what, in which order. A table
// of layouts (rules as "n:a,b,c", wanted entries as "a,b,c"), then properties
// over random edits of a list: no wanted address is ever out, the result is
// what was asked, a second plan is empty, and the writes stay within the
// bound of the change.
#include "firewall/SyncPlan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Entries are numbers to the plan; the tests name them, each name its number.
EntryTexts& Names()
{
    static EntryTexts names;
    return names;
}
EntryId Entry(const std::string& name) { return Names().Add(std::wstring(name.begin(), name.end())); }
std::string Narrow(EntryId entry)
{
    const std::wstring name = Names().Text(entry);
    return std::string(name.begin(), name.end());
}

std::vector<EntryId> Entries(const std::string& list)
{
    std::vector<EntryId> entries;
    std::stringstream in(list);
    for (std::string item; std::getline(in, item, ',');)
        if (!item.empty()) entries.push_back(Entry(item));
    return entries;
}

// A found rule as the tests write it.
struct TestRule {
    std::int64_t number = 0;
    std::size_t slot = 0;
    std::vector<EntryId> entries;
    bool settingsDiffer = false;
};

// "n:a,b" or "n/slot:a,b" or "n!:a,b" (settings differ).
TestRule Found(const std::string& text)
{
    TestRule rule;
    const std::size_t colon = text.find(':');
    std::string head = text.substr(0, colon);
    if (!head.empty() && head.back() == '!') {
        rule.settingsDiffer = true;
        head.pop_back();
    }
    const std::size_t slash = head.find('/');
    rule.number = std::stoll(head.substr(0, slash));
    if (slash != std::string::npos) rule.slot = std::stoul(head.substr(slash + 1));
    rule.entries = Entries(text.substr(colon + 1));
    return rule;
}

std::string Join(const std::vector<EntryId>& entries)
{
    std::string text;
    for (const EntryId entry : entries) text += (text.empty() ? "" : ",") + Narrow(entry);
    return text;
}

// One line a write: "add 3 = a,b", "update 1 = a,c +c -b", "remove 2 -a",
// with "!" after the number for settings set back.
std::vector<std::string> Describe(const std::vector<PlannedWrite>& writes)
{
    std::vector<std::string> lines;
    for (const PlannedWrite& write : writes) {
        std::string line = write.kind == PlannedWrite::Kind::Add      ? "add "
                           : write.kind == PlannedWrite::Kind::Update ? "update "
                                                                      : "remove ";
        line += std::to_string(write.number);
        if (write.slot != 0) line += "/" + std::to_string(write.slot);
        if (write.settings) line += "!";
        if (write.kind != PlannedWrite::Kind::Remove) line += " = " + Join(write.entries);
        if (write.kind == PlannedWrite::Kind::Update && !write.gained.empty()) line += " +" + Join(write.gained);
        if (write.kind != PlannedWrite::Kind::Add && !write.lost.empty()) line += " -" + Join(write.lost);
        lines.push_back(line);
    }
    return lines;
}

struct PlanCase {
    const char* label;
    std::vector<std::string> found;
    std::vector<std::string> wanted;  // one list a slot
    std::size_t perRule;
    std::vector<std::string> writes;
};

void PrintTo(const PlanCase& c, std::ostream* os) { *os << c.label; }

class Plan : public testing::TestWithParam<PlanCase> {};

TEST_P(Plan, WritesWhatTheChangeTouchesInAnOrderWithoutAGap)
{
    FoundRules found;
    for (const std::string& text : GetParam().found) {
        const TestRule rule = Found(text);
        found.Add(rule.number, rule.slot, rule.entries, rule.settingsDiffer);
    }
    std::vector<std::vector<EntryId>> wanted;
    for (const std::string& list : GetParam().wanted) wanted.push_back(Entries(list));
    EXPECT_EQ(Describe(PlanSync(found, wanted, GetParam().perRule)), GetParam().writes);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Plan,
    testing::Values(
        PlanCase{"EmptyFirewallLaysOutAsAddDoes", {}, {"a,b,c,d,e"}, 2,
                 {"add 1 = a,b", "add 2 = c,d", "add 3 = e"}},
        PlanCase{"BothDirectionsOnAnEmptyFirewallInTurn", {}, {"a,b,c", "a,b,c"}, 2,
                 {"add 1 = a,b", "add 2/1 = a,b", "add 3 = c", "add 4/1 = c"}},
        PlanCase{"NothingChangedWritesNothing", {"1:a,b", "2:c,d", "3:e"}, {"a,b,c,d,e"}, 2, {}},
        PlanCase{"RepeatedEntryCountsOnce", {"1:a,b", "2:c"}, {"a,b,a,c,b"}, 2, {}},
        PlanCase{"FirstLineDroppedTouchesOneRule", {"1:a,b", "2:c,d", "3:e"}, {"b,c,d,e"}, 2, {"update 1 = b -a"}},
        PlanCase{"LastRuleEmptiedIsRemovedNeverWrittenEmpty", {"1:a,b", "2:c"}, {"a,b"}, 2, {"remove 2 -c"}},
        PlanCase{"NewEntryGoesIntoTheLowestRuleWithRoom", {"1:a", "2:c,d", "3:e"}, {"a,c,d,e,x"}, 2,
                 {"update 1 = a,x +x"}},
        PlanCase{"InsertionAtTheTopFillsTheRoomThenANewRule", {"1:a,b", "2:c,d"}, {"x,y,z,a,b,c,d"}, 2,
                 {"add 3 = x,y", "add 4 = z"}},
        PlanCase{"ReplacedLineStaysInItsRule", {"1:a,b", "2:c,d", "3:e"}, {"a,b,x,d,e"}, 2,
                 {"update 2 = d,x +x -c"}},
        PlanCase{"RoomFreedByAGoneEntryTakesTheNewOne", {"1:a,b", "2:c", "3:d,e"}, {"a,x,d,e"}, 2,
                 {"update 1 = a,x +x -b", "remove 2 -c"}},
        PlanCase{"RemovalAfterTheGainsWhateverItsNumber", {"1/1:b", "2:a"}, {"a,x", ""}, 2,
                 {"update 2 = a,x +x", "remove 1/1 -b"}},
        PlanCase{"MovedEntryGoesInBeforeItComesOut", {"1:a,b", "2:c,d", "3:e,f"}, {"c,d,e,f,g"}, 2,
                 {"update 1 = g +g -a,b"}},
        PlanCase{"FreedRoomIsFilledBeforeANewRule", {"1:a,b", "2:c,d", "3:e"}, {"a,b,e,x,y,z"}, 2,
                 {"update 2 = x,y +x,y -c,d", "update 3 = e,z +z"}},
        PlanCase{"EntryInTwoRulesStaysInTheFirstOnly", {"2:a,b", "1:b,c"}, {"a,b,c"}, 2, {"update 2 = a -b"}},
        PlanCase{"EntryTwiceInOneRuleWrittenOnce", {"1:a,a,b"}, {"a,b"}, 3, {"update 1 = a,b"}},
        PlanCase{"PerRuleLoweredHandsTheSurplusOn", {"1:a,b,c,d", "2:e"}, {"a,b,c,d,e"}, 2,
                 {"update 2 = e,c +c", "add 3 = d", "update 1 = a,b -c,d"}},
        PlanCase{"PerRuleRaisedMovesNothing", {"1:a,b", "2:c"}, {"a,b,c"}, 5, {}},
        PlanCase{"NewRulesTakeTheLowestFreeNumbers", {"2:a", "5:b"}, {"a,b,c,d,e,f,g,h"}, 2,
                 {"add 1 = e,f", "update 2 = a,c +c", "add 3 = g,h", "update 5 = b,d +d"}},
        PlanCase{"SettingsSetBackInPlace", {"1!:a,b", "2:c"}, {"a,b,c"}, 2, {"update 1! = a,b"}},
        PlanCase{"SettingsAndAddressesInOneWrite", {"1!:a,b", "2:c"}, {"a,x,c"}, 2, {"update 1! = a,x +x -b"}},
        PlanCase{"SettingsOfARuleThatGoesAreNotSet", {"1:a,b", "2!:c"}, {"a,b"}, 2, {"remove 2 -c"}},
        PlanCase{"NumberHeldTwiceBothGoAfterTheirEntriesMoved", {"1:a,b", "1:c", "2:d"}, {"a,b,c,d"}, 2,
                 {"update 2 = d,a +a", "add 3 = b,c", "remove 1 -a,b", "remove 1 -c"}},
        PlanCase{"DirectionNoLongerMadeIsRemoved", {"1:a", "2/1:a"}, {"a"}, 2, {"remove 2/1 -a"}},
        PlanCase{"SecondDirectionAddedFromTheLowestFreeNumber", {"1:a,b", "2:c"}, {"a,b,c", "a,b,c"}, 2,
                 {"add 3/1 = a,b", "add 4/1 = c"}},
        PlanCase{"EverythingGoneRemovesEveryRule", {"1:a", "2:b"}, {""}, 2, {"remove 1 -a", "remove 2 -b"}}));

// A firewall of the plan's own: rules by number, each with its slot and
// entries, the plan's writes applied one at a time.
struct Firewall {
    std::map<std::int64_t, TestRule> rules;

    FoundRules Found() const
    {
        FoundRules found;
        for (const auto& [number, rule] : rules) found.Add(rule.number, rule.slot, rule.entries, rule.settingsDiffer);
        return found;
    }

    void Apply(const PlannedWrite& write, const FoundRules& found)
    {
        if (write.kind != PlannedWrite::Kind::Add) rules.erase(found[write.rule].number);
        if (write.kind == PlannedWrite::Kind::Remove) return;
        ASSERT_FALSE(write.entries.empty()) << "a rule written with no entry holds any address";
        ASSERT_EQ(rules.count(write.number), 0u) << "rule " << write.number << " written twice";
        rules[write.number] = TestRule{write.number, write.slot, write.entries, false};
    }

    std::set<EntryId> Held(std::size_t slot) const
    {
        std::set<EntryId> held;
        for (const auto& [number, rule] : rules)
            if (rule.slot == slot) held.insert(rule.entries.begin(), rule.entries.end());
        return held;
    }
};

// Syncs firewall to wanted, checking at every write that no entry wanted
// before and after has left the firewall; returns how many rules it wrote.
std::size_t Sync(Firewall& firewall, const std::vector<std::vector<EntryId>>& before,
                 const std::vector<std::vector<EntryId>>& after, std::size_t perRule)
{
    const FoundRules found = firewall.Found();
    const std::vector<PlannedWrite> writes = PlanSync(found, after, perRule);
    std::vector<std::set<EntryId>> kept(after.size());
    for (std::size_t slot = 0; slot < after.size() && slot < before.size(); ++slot) {
        const std::set<EntryId> was(before[slot].begin(), before[slot].end());
        const std::set<EntryId> held = firewall.Held(slot);
        for (const EntryId entry : after[slot])
            if (was.count(entry) != 0 && held.count(entry) != 0) kept[slot].insert(entry);
    }
    for (const PlannedWrite& write : writes) {
        firewall.Apply(write, found);
        for (std::size_t slot = 0; slot < kept.size(); ++slot) {
            const std::set<EntryId> held = firewall.Held(slot);
            for (const EntryId entry : kept[slot])
                EXPECT_EQ(held.count(entry), 1u) << Narrow(entry) << " out of the firewall after writing rule "
                                                 << write.number;
        }
    }
    return writes.size();
}

void ExpectExactly(const Firewall& firewall, const std::vector<std::vector<EntryId>>& wanted, std::size_t perRule)
{
    for (std::size_t slot = 0; slot < wanted.size(); ++slot) {
        std::map<EntryId, int> times;
        for (const auto& [number, rule] : firewall.rules) {
            if (rule.slot != slot) continue;
            EXPECT_LE(rule.entries.size(), perRule) << "rule " << number;
            EXPECT_FALSE(rule.entries.empty()) << "rule " << number;
            for (const EntryId entry : rule.entries) ++times[entry];
        }
        const std::set<EntryId> asked(wanted[slot].begin(), wanted[slot].end());
        for (const auto& [entry, count] : times) {
            EXPECT_EQ(count, 1) << Narrow(entry) << " held " << count << " times";
            EXPECT_EQ(asked.count(entry), 1u) << Narrow(entry) << " held but not wanted";
        }
        EXPECT_EQ(times.size(), asked.size());
    }
}

// The list after k random one-line edits (a line removed, inserted, or
// replaced, each counted as the lines a diff shows: out, in, out and in).
std::vector<EntryId> Edit(std::vector<EntryId> list, std::mt19937& random, int edits, int& next,
                               std::size_t& diffLines, std::size_t& newEntries)
{
    for (int i = 0; i < edits; ++i) {
        const int kind = static_cast<int>(random() % 3);
        const std::size_t at = list.empty() ? 0 : random() % list.size();
        const EntryId fresh = Entry("n" + std::to_string(next++));
        if (kind == 0 && !list.empty()) {
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(at));
            diffLines += 1;
        } else if (kind == 1 || list.empty()) {
            list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), fresh);
            diffLines += 1;
            newEntries += 1;
        } else {
            list[at] = fresh;
            diffLines += 2;
            newEntries += 1;
        }
    }
    return list;
}

TEST(PlanProperties, RandomEditsKeepEveryAddressInConvergeAndStayWithinTheBound)
{
    std::mt19937 random(27);
    for (int round = 0; round < 300; ++round) {
        const std::size_t perRule = 1 + random() % 6;
        const std::size_t slots = 1 + random() % 2;
        int next = 0;
        std::vector<EntryId> list;
        const std::size_t lines = random() % 40;
        for (std::size_t i = 0; i < lines; ++i) list.push_back(Entry("n" + std::to_string(next++)));
        Firewall firewall;
        const std::vector<std::vector<EntryId>> none(slots);
        std::vector<std::vector<EntryId>> wanted(slots, list);
        Sync(firewall, none, wanted, perRule);
        ExpectExactly(firewall, wanted, perRule);
        // The first sync on an empty firewall is the add command's layout.
        EXPECT_EQ(firewall.rules.size(), slots * ((lines + perRule - 1) / perRule));

        for (int step = 0; step < 4; ++step) {
            std::size_t room = 0;
            std::size_t diffLines = 0, newEntries = 0;
            const int edits = 1 + static_cast<int>(random() % 5);
            std::vector<EntryId> edited = Edit(list, random, edits, next, diffLines, newEntries);
            // Room after the entries that go have left their rules.
            const std::set<EntryId> stays(edited.begin(), edited.end());
            for (const auto& [number, rule] : firewall.rules) {
                if (rule.slot != 0) continue;
                std::size_t kept = 0;
                for (const EntryId entry : rule.entries) kept += stays.count(entry);
                room += perRule - kept;
            }
            const std::size_t beyond = newEntries > room ? newEntries - room : 0;
            const std::size_t bound = slots * (diffLines + (beyond + perRule - 1) / perRule);
            const std::vector<std::vector<EntryId>> after(slots, edited);
            const std::size_t written = Sync(firewall, wanted, after, perRule);
            EXPECT_LE(written, bound) << "round " << round << " step " << step;
            if (diffLines == 2 && slots == 1) {
                EXPECT_LE(written, 2u);
            }
            ExpectExactly(firewall, after, perRule);
            EXPECT_TRUE(PlanSync(firewall.Found(), after, perRule).empty()) << "round " << round;
            list = std::move(edited);
            wanted = after;
        }
    }
}

TEST(PlanProperties, LoweredPerRuleLeavesNoRuleOverItAndNoAddressOut)
{
    std::mt19937 random(5);
    for (int round = 0; round < 100; ++round) {
        std::vector<EntryId> list;
        for (int i = 0; i < 30; ++i) list.push_back(Entry("e" + std::to_string(i)));
        const std::size_t high = 3 + random() % 8, low = 1 + random() % high;
        Firewall firewall;
        const std::vector<std::vector<EntryId>> wanted{list};
        Sync(firewall, {{}}, wanted, high);
        Sync(firewall, wanted, wanted, low);
        ExpectExactly(firewall, wanted, low);
        EXPECT_TRUE(PlanSync(firewall.Found(), wanted, low).empty());
    }
}

}  // namespace
