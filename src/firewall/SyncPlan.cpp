#include "firewall/SyncPlan.h"

#include <algorithm>
#include <numeric>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace {

// One rule of a slot as it will be: a found one (rule set) or a new one.
struct Layout {
    std::int64_t number = 0;
    std::size_t rule = PlannedWrite::NoRule;
    std::vector<std::wstring> entries;
};

// The lowest numbers that no rule holds, one at a time.
class FreeNumbers {
public:
    explicit FreeNumbers(std::set<std::int64_t> held) : held_(std::move(held)) {}
    std::int64_t Take()
    {
        while (held_.count(next_) != 0) ++next_;
        held_.insert(next_);
        return next_;
    }

private:
    std::set<std::int64_t> held_;
    std::int64_t next_ = 1;
};

}  // namespace

std::vector<PlannedWrite> PlanSync(const std::vector<FoundRule>& found,
                                   const std::vector<std::vector<std::wstring>>& wanted, std::size_t perRule)
{
    perRule = std::max<std::size_t>(perRule, 1);

    // Found rules by number, then firewall order: "the first" of two that
    // hold an entry is the lowest number.
    std::vector<std::size_t> order(found.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // (std::sort, with the index breaking ties: a stable sort may go on
    // without its buffer when memory is short, which nothing would say.)
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return found[a].number != found[b].number ? found[a].number < found[b].number : a < b;
    });

    // A number held by two rules: Remove takes the first rule of a name, so
    // neither can be removed alone. Both go, after their entries have been
    // put in other rules.
    std::set<std::int64_t> held;
    std::set<std::int64_t> twice;
    for (const FoundRule& rule : found)
        if (!held.insert(rule.number).second) twice.insert(rule.number);
    FreeNumbers free(held);

    std::vector<std::vector<Layout>> slots(wanted.size());
    std::vector<std::size_t> removedRules;
    for (std::size_t slot = 0; slot < wanted.size(); ++slot) {
        std::unordered_map<std::wstring_view, bool> placed;  // wanted entry -> kept by a rule
        for (const std::wstring& entry : wanted[slot]) placed.emplace(entry, false);
        std::vector<Layout>& layout = slots[slot];
        for (std::size_t i : order) {
            if (found[i].slot != slot || twice.count(found[i].number) != 0) continue;
            Layout rule{found[i].number, i, {}};
            for (const std::wstring& entry : found[i].entries) {
                if (rule.entries.size() == perRule) break;  // the rest is handed on
                auto it = placed.find(entry);
                if (it == placed.end() || it->second) continue;  // not wanted, or kept by an earlier rule
                it->second = true;
                rule.entries.push_back(entry);
            }
            layout.push_back(std::move(rule));
        }
        std::size_t into = 0;
        for (const std::wstring& entry : wanted[slot]) {
            auto it = placed.find(entry);
            if (it->second) continue;
            it->second = true;
            while (into < layout.size() && layout[into].entries.size() >= perRule) ++into;
            if (into == layout.size()) break;  // no room left: new rules below
            layout[into].entries.push_back(entry);
        }
    }

    // New rules, in turn across the slots, for what found no room.
    std::vector<std::vector<std::wstring>> rest(wanted.size());
    for (std::size_t slot = 0; slot < wanted.size(); ++slot) {
        std::unordered_set<std::wstring_view> in;
        for (const Layout& rule : slots[slot])
            for (const std::wstring& entry : rule.entries) in.insert(entry);
        for (const std::wstring& entry : wanted[slot])
            if (in.insert(entry).second) rest[slot].push_back(entry);
    }
    std::vector<std::size_t> next(wanted.size(), 0);
    for (bool more = true; more;) {
        more = false;
        for (std::size_t slot = 0; slot < wanted.size(); ++slot) {
            if (next[slot] >= rest[slot].size()) continue;
            more = true;
            Layout rule{free.Take(), PlannedWrite::NoRule, {}};
            const std::size_t end = std::min(rest[slot].size(), next[slot] + perRule);
            rule.entries.assign(rest[slot].begin() + static_cast<std::ptrdiff_t>(next[slot]),
                                rest[slot].begin() + static_cast<std::ptrdiff_t>(end));
            next[slot] = end;
            slots[slot].push_back(std::move(rule));
        }
    }

    std::vector<PlannedWrite> gaining, losing, removing;
    for (std::size_t slot = 0; slot < wanted.size(); ++slot) {
        for (Layout& rule : slots[slot]) {
            PlannedWrite write;
            write.number = rule.number;
            write.rule = rule.rule;
            write.slot = slot;
            if (rule.rule == PlannedWrite::NoRule) {
                write.kind = PlannedWrite::Kind::Add;
                write.gained = rule.entries;
                write.entries = std::move(rule.entries);
                gaining.push_back(std::move(write));
                continue;
            }
            const FoundRule& was = found[rule.rule];
            const std::unordered_set<std::wstring_view> now(rule.entries.begin(), rule.entries.end());
            const std::unordered_set<std::wstring_view> before(was.entries.begin(), was.entries.end());
            for (const std::wstring& entry : rule.entries)
                if (before.count(entry) == 0) write.gained.push_back(entry);
            std::unordered_set<std::wstring_view> said;
            for (const std::wstring& entry : was.entries)
                if (now.count(entry) == 0 && said.insert(entry).second) write.lost.push_back(entry);
            if (rule.entries.empty()) {
                write.kind = PlannedWrite::Kind::Remove;
                removing.push_back(std::move(write));
                continue;
            }
            write.kind = PlannedWrite::Kind::Update;
            write.settings = was.settingsDiffer;
            // A rule that holds its entries twice is written too, once each.
            const bool sameEntries = rule.entries == was.entries;
            write.entries = std::move(rule.entries);
            if (sameEntries && !write.settings) continue;
            (write.gained.empty() ? losing : gaining).push_back(std::move(write));
        }
    }
    for (std::size_t i : order) {
        if (found[i].slot < wanted.size() && twice.count(found[i].number) == 0) continue;
        PlannedWrite write;
        write.kind = PlannedWrite::Kind::Remove;
        write.number = found[i].number;
        write.rule = i;
        write.slot = found[i].slot;
        std::unordered_set<std::wstring_view> said;
        for (const std::wstring& entry : found[i].entries)
            if (said.insert(entry).second) write.lost.push_back(entry);
        removing.push_back(std::move(write));
    }
    // Two writes share a number only as the removals of a number held twice,
    // in firewall order.
    const auto byNumber = [](const PlannedWrite& a, const PlannedWrite& b) {
        return a.number != b.number ? a.number < b.number : a.rule < b.rule;
    };
    std::sort(gaining.begin(), gaining.end(), byNumber);
    std::sort(losing.begin(), losing.end(), byNumber);
    std::sort(removing.begin(), removing.end(), byNumber);
    std::vector<PlannedWrite> writes = std::move(gaining);
    for (PlannedWrite& write : losing) writes.push_back(std::move(write));
    for (PlannedWrite& write : removing) writes.push_back(std::move(write));
    return writes;
}
