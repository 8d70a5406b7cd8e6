#include "firewall/SyncPlan.h"

#include <algorithm>
#include <numeric>
#include <cstdint>
#include <span>
#include <utility>

namespace {

// One rule of a slot as it will be: a found one (rule set) or a new one. Its
// entries are those it keeps, then those it gains: each a run of its slot's
// pools (Pools), as the rules are laid out in order and each gains its
// entries before the next does, so that a rule's runs begin where the rule
// before it in the slot ends them.
struct Layout {
    static constexpr std::uint32_t NoRule = static_cast<std::uint32_t>(-1);

    std::int64_t number = 0;
    std::uint32_t rule = NoRule;  // an index into the found rules
    std::uint32_t kept = 0, added = 0;

    std::size_t Size() const { return std::size_t{kept} + added; }
};

// A layout's entries: what it keeps, then what it gains.
struct Runs {
    std::span<const EntryId> kept, added;

    // Calls see(entry) for each entry, in order.
    template <class See>
    void Each(See see) const
    {
        for (const EntryId entry : kept) see(entry);
        for (const EntryId entry : added) see(entry);
    }
    std::vector<EntryId> Entries() const
    {
        std::vector<EntryId> entries;
        entries.reserve(kept.size() + added.size());
        Each([&entries](EntryId entry) { entries.push_back(entry); });
        return entries;
    }
    bool Same(std::span<const EntryId> entries) const
    {
        return entries.size() == kept.size() + added.size() &&
               std::equal(kept.begin(), kept.end(), entries.begin()) &&
               std::equal(added.begin(), added.end(), entries.begin() + static_cast<std::ptrdiff_t>(kept.size()));
    }
};

// The entries of one slot's layouts, one after another, and where the runs
// of the layout met next begin.
class Pools {
public:
    std::vector<EntryId> kept, added;

    // The runs of the next layout of the slot, in order from the first
    // (after Rewind).
    Runs Next(const Layout& rule)
    {
        const Runs runs{{kept.data() + keptAt_, rule.kept}, {added.data() + addedAt_, rule.added}};
        keptAt_ += rule.kept;
        addedAt_ += rule.added;
        return runs;
    }
    void Rewind() { keptAt_ = addedAt_ = 0; }

private:
    std::size_t keptAt_ = 0, addedAt_ = 0;
};

// The lowest numbers that no rule holds, one at a time, from the numbers
// held, ascending, each once.
class FreeNumbers {
public:
    explicit FreeNumbers(const std::vector<std::int32_t>& held) : held_(held) {}
    std::int64_t Take()
    {
        while (at_ < held_.size() && held_[at_] < next_) ++at_;
        for (; at_ < held_.size() && held_[at_] == next_; ++at_) ++next_;
        return next_++;
    }

private:
    const std::vector<std::int32_t>& held_;
    std::size_t at_ = 0;
    std::int64_t next_ = 1;
};

// One byte of flags an entry, each use of them cleared after it (by going
// over the entries it set), so that a use costs what it touches.
class EntryMarks {
public:
    static constexpr std::uint8_t Wanted = 1, Placed = 2, Now = 4, Before = 8, Said = 16;

    explicit EntryMarks(std::size_t entries) : marks_(entries, 0) {}
    std::uint8_t& operator[](EntryId entry) { return marks_[entry]; }
    void Clear(std::span<const EntryId> entries)
    {
        for (const EntryId entry : entries) marks_[entry] = 0;
    }

private:
    std::vector<std::uint8_t> marks_;
};

// One more than the highest number of an entry met.
std::size_t EntryBound(const FoundRules& found, const std::vector<std::vector<EntryId>>& wanted)
{
    std::size_t bound = 0;
    const auto see = [&bound](std::span<const EntryId> entries) {
        for (const EntryId entry : entries) bound = std::max<std::size_t>(bound, std::size_t{entry} + 1);
    };
    for (std::size_t i = 0; i < found.size(); ++i) see(found.EntriesOf(i));
    for (const std::vector<EntryId>& entries : wanted) see(entries);
    return bound;
}

}  // namespace

std::vector<PlannedWrite> PlanSync(const FoundRules& found, const std::vector<std::vector<EntryId>>& wanted,
                                   std::size_t perRule)
{
    perRule = std::max<std::size_t>(perRule, 1);

    // Found rules by number, then firewall order: "the first" of two that
    // hold an entry is the lowest number.
    const auto byNumber = [&](std::uint32_t a, std::uint32_t b) {
        return found[a].number != found[b].number ? found[a].number < found[b].number : a < b;
    };
    // The tool's rules are most often met in their numbers' order already:
    // then that is the firewall order, and no order is made.
    bool inOrder = true;
    for (std::size_t i = 1; i < found.size() && inOrder; ++i)
        inOrder = byNumber(static_cast<std::uint32_t>(i - 1), static_cast<std::uint32_t>(i));
    std::vector<std::uint32_t> order;
    if (!inOrder) {
        order.resize(found.size());
        std::iota(order.begin(), order.end(), std::uint32_t{0});
        // (std::sort, with the index breaking ties: a stable sort may go on
        // without its buffer when memory is short, which nothing would say.)
        std::sort(order.begin(), order.end(), byNumber);
    }
    // The found rule that comes at place k in that order.
    const auto ruleAt = [&order](std::size_t k) {
        return order.empty() ? static_cast<std::uint32_t>(k) : order[k];
    };

    // A number held by two rules: Remove takes the first rule of a name, so
    // neither can be removed alone. Both go, after their entries have been
    // put in other rules.
    // (Ascending, each once: order is by number.)
    std::vector<std::int32_t> held, twice;
    for (std::size_t k = 0; k < found.size(); ++k) {
        const std::int32_t number = found[ruleAt(k)].number;
        if (held.empty() || held.back() != number) held.push_back(number);
        else if (twice.empty() || twice.back() != number) twice.push_back(number);
    }
    const auto heldTwice = [&twice](std::int64_t number) {
        return !twice.empty() && std::binary_search(twice.begin(), twice.end(), number);
    };
    FreeNumbers free(held);

    EntryMarks mark(EntryBound(found, wanted));
    std::vector<std::vector<Layout>> slots(wanted.size());
    std::vector<Pools> pools(wanted.size());
    for (std::size_t slot = 0; slot < wanted.size(); ++slot) {
        // Wanted: not yet kept by a rule; Placed: kept.
        for (const EntryId entry : wanted[slot]) mark[entry] = EntryMarks::Wanted;
        std::vector<Layout>& layout = slots[slot];
        Pools& pool = pools[slot];
        // Room asked for at once (what is not used is not touched).
        layout.reserve(found.size());
        pool.kept.reserve(found.EntryCount());
        for (std::size_t k = 0; k < found.size(); ++k) {
            const std::uint32_t i = ruleAt(k);
            if (found[i].slot != slot || heldTwice(found[i].number)) continue;
            Layout rule{found[i].number, i, 0, 0};
            for (const EntryId entry : found.EntriesOf(i)) {
                if (rule.kept == perRule) break;  // the rest is handed on
                if (mark[entry] != EntryMarks::Wanted) continue;  // not wanted, or kept by an earlier rule
                mark[entry] = EntryMarks::Placed;
                pool.kept.push_back(entry);
                ++rule.kept;
            }
            layout.push_back(rule);
        }
        // The entries kept by no rule, into the rules with room in order:
        // each rule's gains are a run of the pool.
        std::size_t into = 0;
        for (const EntryId entry : wanted[slot]) {
            if (mark[entry] == EntryMarks::Placed) continue;
            mark[entry] = EntryMarks::Placed;
            while (into < layout.size() && layout[into].Size() >= perRule) ++into;
            if (into == layout.size()) break;  // no room left: new rules below
            pool.added.push_back(entry);
            ++layout[into].added;
        }
        mark.Clear(wanted[slot]);  // every entry a layout holds is wanted
    }

    // New rules, in turn across the slots, for what found no room.
    std::vector<std::vector<EntryId>> rest(wanted.size());
    for (std::size_t slot = 0; slot < wanted.size(); ++slot) {
        Pools& pool = pools[slot];
        for (const Layout& rule : slots[slot])
            pool.Next(rule).Each([&mark](EntryId entry) { mark[entry] = EntryMarks::Placed; });
        for (const EntryId entry : wanted[slot]) {
            if (mark[entry] != 0) continue;
            mark[entry] = EntryMarks::Placed;
            rest[slot].push_back(entry);
        }
        mark.Clear(wanted[slot]);
    }
    std::vector<std::size_t> next(wanted.size(), 0);
    for (bool more = true; more;) {
        more = false;
        for (std::size_t slot = 0; slot < wanted.size(); ++slot) {
            if (next[slot] >= rest[slot].size()) continue;
            more = true;
            std::vector<EntryId>& added = pools[slot].added;
            const std::size_t end = std::min(rest[slot].size(), next[slot] + perRule);
            Layout rule{free.Take(), Layout::NoRule, 0, static_cast<std::uint32_t>(end - next[slot])};
            added.insert(added.end(), rest[slot].begin() + static_cast<std::ptrdiff_t>(next[slot]),
                         rest[slot].begin() + static_cast<std::ptrdiff_t>(end));
            next[slot] = end;
            slots[slot].push_back(rule);
        }
    }
    std::vector<std::vector<EntryId>>().swap(rest);

    std::vector<PlannedWrite> gaining, losing, removing;
    for (std::size_t slot = 0; slot < wanted.size(); ++slot) {
        Pools& pool = pools[slot];
        pool.Rewind();
        for (const Layout& rule : slots[slot]) {
            const Runs runs = pool.Next(rule);
            if (rule.rule == Layout::NoRule) {
                PlannedWrite write;
                write.kind = PlannedWrite::Kind::Add;
                write.number = rule.number;
                write.slot = slot;
                write.entries = runs.Entries();
                write.gained = write.entries;
                gaining.push_back(std::move(write));
                continue;
            }
            const FoundRule& was = found[rule.rule];
            const std::span<const EntryId> wasEntries = found.EntriesOf(rule.rule);
            // A rule that keeps what it held, settings and all, is not
            // written (one that holds its entries twice is, once each).
            if (rule.Size() != 0 && !was.settingsDiffer && runs.Same(wasEntries)) continue;
            PlannedWrite write;
            write.number = rule.number;
            write.rule = rule.rule;
            write.slot = slot;
            write.entries = runs.Entries();
            for (const EntryId entry : write.entries) mark[entry] |= EntryMarks::Now;
            for (const EntryId entry : wasEntries) mark[entry] |= EntryMarks::Before;
            for (const EntryId entry : write.entries)
                if ((mark[entry] & EntryMarks::Before) == 0) write.gained.push_back(entry);
            for (const EntryId entry : wasEntries) {
                if ((mark[entry] & (EntryMarks::Now | EntryMarks::Said)) != 0) continue;
                mark[entry] |= EntryMarks::Said;
                write.lost.push_back(entry);
            }
            mark.Clear(write.entries);
            mark.Clear(wasEntries);
            if (write.entries.empty()) {
                write.kind = PlannedWrite::Kind::Remove;
                removing.push_back(std::move(write));
                continue;
            }
            write.kind = PlannedWrite::Kind::Update;
            write.settings = was.settingsDiffer;
            (write.gained.empty() ? losing : gaining).push_back(std::move(write));
        }
    }
    for (std::size_t k = 0; k < found.size(); ++k) {
        const std::uint32_t i = ruleAt(k);
        if (found[i].slot < wanted.size() && !heldTwice(found[i].number)) continue;
        PlannedWrite write;
        write.kind = PlannedWrite::Kind::Remove;
        write.number = found[i].number;
        write.rule = i;
        write.slot = found[i].slot;
        for (const EntryId entry : found.EntriesOf(i)) {
            if (mark[entry] != 0) continue;
            mark[entry] = EntryMarks::Said;
            write.lost.push_back(entry);
        }
        mark.Clear(found.EntriesOf(i));
        removing.push_back(std::move(write));
    }
    // Two writes share a number only as the removals of a number held twice,
    // in firewall order.
    const auto writeOrder = [](const PlannedWrite& a, const PlannedWrite& b) {
        return a.number != b.number ? a.number < b.number : a.rule < b.rule;
    };
    std::sort(gaining.begin(), gaining.end(), writeOrder);
    std::sort(losing.begin(), losing.end(), writeOrder);
    std::sort(removing.begin(), removing.end(), writeOrder);
    std::vector<PlannedWrite> writes = std::move(gaining);
    for (PlannedWrite& write : losing) writes.push_back(std::move(write));
    for (PlannedWrite& write : removing) writes.push_back(std::move(write));
    return writes;
}
