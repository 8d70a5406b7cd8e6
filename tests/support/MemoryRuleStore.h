#pragma once
// A rule store in memory, for the tests of the simulated firewall's objects:
// the rules in a vector, in store order, each under a number of its own.
// Its rules and calls can be looked at and changed between the objects'
// calls, and a store operation can be made to fail.

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "standin/RuleSnapshot.h"
#include "standin/RuleStore.h"

class MemoryRuleStore final : public RuleStore {
public:
    struct Entry {
        std::int64_t number;
        RuleRecord rule;
    };
    std::vector<Entry> entries;
    std::optional<HRESULT> failure;  // every operation returns it, changing nothing
    int reads = 0;  // calls of Read and ReadMany, each one read of the store
    std::vector<std::size_t> readTogether;  // how many keys each ReadMany was given

    HRESULT Insert(const RuleRecord& rule) override
    {
        if (failure) return *failure;
        entries.push_back({++lastNumber_, rule});
        return S_OK;
    }

    HRESULT RemoveFirstNamed(std::wstring_view name) override
    {
        if (failure) return *failure;
        const auto found =
            std::find_if(entries.begin(), entries.end(), [&](const Entry& entry) { return entry.rule.name == name; });
        if (found != entries.end()) entries.erase(found);
        return S_OK;
    }

    HRESULT Snapshot(RuleSnapshot& rules) override
    {
        rules.Clear();
        if (failure) return *failure;
        for (const Entry& entry : entries) rules.Add(entry.number, entry.rule.name);
        return S_OK;
    }

    HRESULT Count(LONG& count) override
    {
        if (failure) return *failure;
        count = static_cast<LONG>(entries.size());
        return S_OK;
    }

    HRESULT Read(RuleKey key, RuleRecord& rule) override
    {
        ++reads;
        if (failure) return *failure;
        const Entry* entry = Find(key);
        if (entry == nullptr) return RuleGone;
        rule = entry->rule;
        return S_OK;
    }

    HRESULT ReadMany(std::span<const RuleKey> keys, std::vector<std::optional<RuleRecord>>& found) override
    {
        ++reads;
        readTogether.push_back(keys.size());
        found.assign(keys.size(), std::nullopt);
        if (failure) return *failure;
        for (std::size_t i = 0; i < keys.size(); ++i)
            if (const Entry* entry = Find(keys[i])) found[i] = entry->rule;
        return S_OK;
    }

    HRESULT Change(RuleKey key, const RuleRecord& rule) override
    {
        if (failure) return *failure;
        Entry* entry = Find(key);
        if (entry == nullptr) return RuleGone;
        entry->rule = rule;
        return S_OK;
    }

    std::vector<std::wstring> Names() const
    {
        std::vector<std::wstring> names;
        for (const Entry& entry : entries) names.push_back(entry.rule.name);
        return names;
    }

private:
    Entry* Find(RuleKey key)
    {
        for (Entry& entry : entries)
            if (entry.number == key) return &entry;
        return nullptr;
    }

    std::int64_t lastNumber_ = 0;
};
