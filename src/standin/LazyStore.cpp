#include "standin/LazyStore.h"

#include <mutex>
#include <new>
#include <utility>

#include "standin/RuleSnapshot.h"

namespace {

class StoreMadeAtFirstAdd final : public RuleStore {
public:
    explicit StoreMadeAtFirstAdd(StoreOpener open) : open_(std::move(open)) {}

    HRESULT Insert(const RuleRecord& rule) override
    {
        RuleStore* store = nullptr;
        if (const HRESULT opened = Current(true, store); FAILED(opened)) return opened;
        return store->Insert(rule);
    }

    HRESULT RemoveFirstNamed(std::wstring_view name) override
    {
        RuleStore* store = nullptr;
        if (const HRESULT opened = Current(false, store); FAILED(opened)) return opened;
        return store != nullptr ? store->RemoveFirstNamed(name) : S_OK;
    }

    HRESULT Snapshot(RuleSnapshot& rules) override
    {
        rules.Clear();
        RuleStore* store = nullptr;
        if (const HRESULT opened = Current(false, store); FAILED(opened)) return opened;
        return store != nullptr ? store->Snapshot(rules) : S_OK;
    }

    HRESULT Count(LONG& count) override
    {
        count = 0;
        RuleStore* store = nullptr;
        if (const HRESULT opened = Current(false, store); FAILED(opened)) return opened;
        return store != nullptr ? store->Count(count) : S_OK;
    }

    // A key comes from a snapshot, so a store without one has no rule to name.
    HRESULT Read(RuleKey key, RuleRecord& rule) override
    {
        RuleStore* store = nullptr;
        if (const HRESULT opened = Current(false, store); FAILED(opened)) return opened;
        return store != nullptr ? store->Read(key, rule) : RuleGone;
    }

    HRESULT ReadMany(std::span<const RuleKey> keys, std::vector<std::optional<RuleRecord>>& found) override
    {
        RuleStore* store = nullptr;
        const HRESULT opened = Current(false, store);
        // The store's own ReadMany may read into the records found holds.
        if (SUCCEEDED(opened) && store != nullptr) return store->ReadMany(keys, found);
        found.assign(keys.size(), std::nullopt);
        return opened;
    }

    HRESULT Change(RuleKey key, const RuleRecord& rule) override
    {
        RuleStore* store = nullptr;
        if (const HRESULT opened = Current(false, store); FAILED(opened)) return opened;
        return store != nullptr ? store->Change(key, rule) : RuleGone;
    }

private:
    // The store once it is there; null (and S_OK) while there is none and
    // create is false. Once opened it stays open for the policy's life.
    HRESULT Current(bool create, RuleStore*& store)
    {
        std::lock_guard lock(mutex_);
        if (!opened_)
            if (const HRESULT opened = open_(create, opened_); FAILED(opened)) return opened;
        store = opened_.get();
        return S_OK;
    }

    StoreOpener open_;
    std::mutex mutex_;
    std::shared_ptr<RuleStore> opened_;
};

}  // namespace

HRESULT OpenStoreAtFirstAdd(StoreOpener open, std::shared_ptr<RuleStore>& store)
{
    store.reset();
    std::shared_ptr<RuleStore> existing;
    if (const HRESULT opened = open(false, existing); FAILED(opened)) return opened;
    if (existing) {
        store = std::move(existing);
        return S_OK;
    }
    store.reset(new (std::nothrow) StoreMadeAtFirstAdd(std::move(open)));
    return store ? S_OK : E_OUTOFMEMORY;
}
