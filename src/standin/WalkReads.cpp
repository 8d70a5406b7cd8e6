#include "standin/WalkReads.h"

#include <algorithm>
#include <atomic>

namespace {

std::atomic<std::uint64_t> storedChanges{0};

std::size_t TextOf(const RuleRecord& rule)
{
    return rule.name.size() + rule.description.size() + rule.grouping.size() + rule.localPorts.size() +
           rule.remoteAddresses.size() + rule.interfaceTypes.size() + rule.remotePorts.size() +
           rule.localAddresses.size() + rule.applicationName.size() + rule.serviceName.size();
}

}  // namespace

WalkReads::WalkReads(std::shared_ptr<RuleStore> store, std::vector<StoredRule> rules)
    : store_(std::move(store)), rules_(std::move(rules)), changes_(storedChanges.load(std::memory_order_relaxed))
{
}

void WalkReads::NoteStoredChange() noexcept { storedChanges.fetch_add(1, std::memory_order_relaxed); }

HRESULT WalkReads::Take(std::size_t index, RuleRecord& rule)
{
    std::lock_guard lock(mutex_);
    if (storedChanges.load(std::memory_order_relaxed) != changes_) {
        batch_.clear();
        taken_.clear();
        size_ = 1;
    }
    const bool inBatch = index >= first_ && index - first_ < batch_.size();
    // A rule asked for twice (a second object for it) is read on its own.
    if (inBatch && taken_[index - first_]) return store_->Read(rules_[index].key, rule);
    if (!inBatch)
        if (const HRESULT read = ReadBatch(index); FAILED(read)) return read;
    const std::size_t at = index - first_;
    taken_[at] = true;
    if (!batch_[at]) return RuleGone;
    rule = std::move(*batch_[at]);
    batch_[at].reset();
    return S_OK;
}

HRESULT WalkReads::ReadBatch(std::size_t first)
{
    batch_.clear();
    taken_.clear();
    const std::size_t count = std::min(size_, rules_.size() - first);
    std::vector<RuleKey> keys(count);
    for (std::size_t i = 0; i < count; ++i) keys[i] = rules_[first + i].key;
    changes_ = storedChanges.load(std::memory_order_relaxed);
    if (const HRESULT read = store_->ReadMany(keys, batch_); FAILED(read)) {
        batch_.clear();
        return read;
    }
    batch_.resize(count);
    first_ = first;
    taken_.assign(batch_.size(), false);
    std::size_t text = 0;
    for (const std::optional<RuleRecord>& rule : batch_)
        if (rule) text += TextOf(*rule);
    const std::size_t fits = text == 0 ? MostRules : std::max<std::size_t>(1, count * TextBudget / text);
    size_ = std::min({MostRules, count * 2, fits});
    return S_OK;
}
