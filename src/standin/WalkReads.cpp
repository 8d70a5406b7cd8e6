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

WalkReads::WalkReads(std::shared_ptr<RuleStore> store, RuleSnapshot rules)
    : store_(std::move(store)), rules_(std::move(rules)), changes_(storedChanges.load(std::memory_order_relaxed))
{
}

WalkRef::WalkRef(const WalkRef& other) noexcept : walk_(other.walk_)
{
    if (walk_ != nullptr) walk_->holds_.fetch_add(1, std::memory_order_relaxed);
}

WalkRef::~WalkRef()
{
    if (walk_ != nullptr && walk_->holds_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete walk_;
}

void WalkReads::NoteStoredChange() noexcept { storedChanges.fetch_add(1, std::memory_order_relaxed); }

HRESULT WalkReads::Give(std::size_t index, const std::function<HRESULT(const RuleRecord&)>& give)
{
    std::lock_guard lock(mutex_);
    if (storedChanges.load(std::memory_order_relaxed) != changes_) {
        batch_.clear();
        size_ = 1;
    }
    if (index < first_ || index - first_ >= batch_.size())
        if (const HRESULT read = ReadBatch(index); FAILED(read)) return read;
    const std::optional<RuleRecord>& rule = batch_[index - first_];
    return rule ? give(*rule) : RuleGone;
}

HRESULT WalkReads::ReadBatch(std::size_t first)
{
    // The records of the batch before are read into (ReadMany), so a walk
    // makes its records' texts once rather than once a rule.
    const std::size_t count = std::min(size_, rules_.Size() - first);
    std::vector<RuleKey> keys(count);
    for (std::size_t i = 0; i < count; ++i) keys[i] = rules_.KeyOf(first + i);
    changes_ = storedChanges.load(std::memory_order_relaxed);
    first_ = rules_.Size();  // no rule's batch until the read is whole
    if (const HRESULT read = store_->ReadMany(keys, batch_); FAILED(read)) {
        batch_.clear();
        return read;
    }
    batch_.resize(count);
    first_ = first;
    std::size_t text = 0;
    for (const std::optional<RuleRecord>& rule : batch_)
        if (rule) text += TextOf(*rule);
    const std::size_t fits = text == 0 ? MostRules : std::max<std::size_t>(1, count * TextBudget / text);
    size_ = std::min({MostRules, count * 2, fits});
    return S_OK;
}
