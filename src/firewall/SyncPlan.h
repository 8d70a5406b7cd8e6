#pragma once
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "firewall/EntryTexts.h"

// What a sync writes, worked out from what the tool's rules hold and what the
// list asks for, without a firewall: a pure function, so that its rules can be
// tested as a table.
//
// Entries are remote-address items in the firewall's own form (what it gives
// back), each named by its number (EntryTexts.h): two entries are the same
// when their texts are. Rules are kept apart by slot: one slot per
// direction the command makes (inbound, outbound for --direction both).

// One of the tool's rules as found.
struct FoundRule {
    std::int32_t number = 0;           // the n of its name (1 to 2147483647, ToolRuleNumber)
    std::uint32_t first = 0, size = 0; // its remote-address items, in FoundRules' entries
    std::uint8_t slot = 0;             // which direction's rules it counts among
    bool settingsDiffer = false;       // a property other than the addresses is not the wanted one
};

// The tool's rules as found, in the firewall's order, the items of each one
// after another in one array: a walk over a million rules keeps a few bytes
// a rule beside its entries.
class FoundRules {
public:
    // Starts the next rule; its items are then appended to Entries().
    void Begin(std::int64_t number, std::size_t slot)
    {
        rules_.push_back({static_cast<std::int32_t>(number), static_cast<std::uint32_t>(entries_.size()), 0,
                          static_cast<std::uint8_t>(slot), false});
    }
    std::vector<EntryId>& Entries() { return entries_; }
    // Ends the rule begun last: it holds the items appended since, and
    // whether its settings differ is known.
    void End(bool settingsDiffer)
    {
        FoundRule& rule = rules_.back();
        rule.size = static_cast<std::uint32_t>(entries_.size() - rule.first);
        rule.settingsDiffer = settingsDiffer;
    }
    // A rule and its items at once.
    void Add(std::int64_t number, std::size_t slot, std::span<const EntryId> entries, bool settingsDiffer)
    {
        Begin(number, slot);
        entries_.insert(entries_.end(), entries.begin(), entries.end());
        End(settingsDiffer);
    }

    std::size_t size() const { return rules_.size(); }
    // The items of every rule together.
    std::size_t EntryCount() const { return entries_.size(); }
    bool empty() const { return rules_.empty(); }
    const FoundRule& operator[](std::size_t rule) const { return rules_[rule]; }
    std::span<const EntryId> EntriesOf(std::size_t rule) const
    {
        return {entries_.data() + rules_[rule].first, rules_[rule].size};
    }

private:
    std::vector<FoundRule> rules_;
    std::vector<EntryId> entries_;
};

struct PlannedWrite {
    enum class Kind { Add, Update, Remove };
    static constexpr std::size_t NoRule = std::numeric_limits<std::size_t>::max();

    Kind kind = Kind::Add;
    std::int64_t number = 0;            // the n its name has after the write
    std::size_t rule = NoRule;          // index into the found rules (Update, Remove)
    std::size_t slot = 0;
    std::vector<EntryId> entries;       // what it holds after the write (Add, Update)
    std::vector<EntryId> gained;        // entries it did not hold, in the order they go in
    std::vector<EntryId> lost;          // entries it held that leave it
    bool settings = false;              // its other properties are set back

    bool ChangesEntries() const { return !gained.empty() || !lost.empty(); }
};

// The writes, in an order that leaves no wanted address out at any moment:
// first the rules that gain entries and the rules added (by number), then the
// rules that only lose entries or have settings set back, then the removals.
//
// - wanted[slot] is the list's entries in file order; an entry repeated counts
//   once. Each slot's rules hold each wanted entry once.
// - An entry wanted and already in one of the slot's rules stays there; one
//   found in two stays in the first (lowest number, then firewall order) only.
// - No rule holds more than perRule: a rule over it keeps its first perRule
//   entries and hands the others on.
// - The entries no rule keeps go, in file order, into the slot's rules with
//   room, lowest number first, then into new rules of perRule each, numbered
//   from the lowest number no found rule has (for two slots, a new rule of
//   slot 0, then one of slot 1, in turn: as the add command numbers them).
// - A rule left with no entry is removed, never written empty.
// - A number held by two found rules or more (another program's doing): all
//   of them are removed, after their wanted entries have gone into other
//   rules (Remove takes the first rule of a name, so one cannot go alone).
// - A rule of a slot the command no longer makes (slot >= wanted.size()) is
//   removed.
std::vector<PlannedWrite> PlanSync(const FoundRules& found,
                                   const std::vector<std::vector<EntryId>>& wanted, std::size_t perRule);
