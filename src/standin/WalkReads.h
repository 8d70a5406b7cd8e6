#pragma once
// What one walk over the rules reads: the snapshot it walks, and the stored
// properties of its rules, read ahead many rules at a time (RuleStore::ReadMany)
// so that a walk that reads every rule costs a read transaction, or a turn
// of the registry, per batch rather than per rule.
//
// A rule's properties are as the batch read them: a change another program
// makes between that read and the rule's first getter is not seen, and a
// rule it removes meanwhile still gives what was read (its setters, which
// read the rule as it is now, find it gone). A change made through this
// process's own objects (a setter of a stored rule, Remove) drops what was
// read ahead, so the walk never gives a rule as it was before this process
// changed it. Each batch is a read of its own, so the store's writers (this
// process's included) are never kept waiting behind a walk, and a walk
// holds at most one batch of properties besides the snapshot (its keys and
// names, RuleSnapshot.h, the one copy of each name the walk's rules have): a
// rule the walk has moved past is read again when asked for, with the
// rules after it, so a caller may keep every rule object of a walk without
// keeping every rule's properties. The reads outlive the walk: a rule
// object kept after it reads its rule as during the walk.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "standin/RuleSnapshot.h"
#include "standin/RuleStore.h"

class WalkReads;

// A shared hold on a walk's reads, in a pointer's room (every rule object of
// a walk holds one): the last hold to go frees them.
class WalkRef {
public:
    WalkRef() = default;
    // The first hold on walk, made by new (or none, for null).
    explicit WalkRef(WalkReads* walk) noexcept : walk_(walk) {}
    WalkRef(const WalkRef& other) noexcept;
    WalkRef(WalkRef&& other) noexcept : walk_(other.walk_) { other.walk_ = nullptr; }
    WalkRef& operator=(WalkRef other) noexcept
    {
        std::swap(walk_, other.walk_);
        return *this;
    }
    ~WalkRef();

    WalkReads* operator->() const noexcept { return walk_; }
    explicit operator bool() const noexcept { return walk_ != nullptr; }

private:
    WalkReads* walk_ = nullptr;
};

class WalkReads {
public:
    WalkReads(std::shared_ptr<RuleStore> store, RuleSnapshot rules);

    RuleStore& Store() const { return *store_; }
    // The rules of the snapshot, where each is, and the name the snapshot
    // met it by.
    const RuleSnapshot& Rules() const { return rules_; }
    std::size_t Size() const { return rules_.Size(); }
    RuleKey KeyOf(std::size_t index) const { return rules_.KeyOf(index); }

    // give(the stored properties of the snapshot's rule at index), as the
    // walk reads them: from the batch that holds it, read when first asked
    // for (again, when the batch has moved on). RuleGone when it was no
    // longer there; what give returns else.
    HRESULT Give(std::size_t index, const std::function<HRESULT(const RuleRecord&)>& give);

    // Tells every walk of the process that a stored rule was changed or
    // removed through this process.
    static void NoteStoredChange() noexcept;

    // The most rules one batch reads, and the characters of text a batch
    // aims to stay under (rules of many addresses make smaller batches).
    static constexpr std::size_t MostRules = 64;
    static constexpr std::size_t TextBudget = std::size_t{1} << 18;

private:
    friend class WalkRef;
    HRESULT ReadBatch(std::size_t first);

    std::atomic<std::size_t> holds_{1};  // WalkRef's

    std::mutex mutex_;
    std::shared_ptr<RuleStore> store_;
    const RuleSnapshot rules_;
    std::size_t first_ = 0;                      // the index of batch_[0]
    std::vector<std::optional<RuleRecord>> batch_;
    // Rules in the next batch: a few at first, as a rule may hold thousands
    // of addresses; more while batches stay under the budget; one again
    // after a change, so that a caller that changes a rule after reading
    // each one does not read ahead again and again.
    std::size_t size_ = 16;
    std::uint64_t changes_;  // NoteStoredChange's count when batch_ was read
};
