// A walk's reads of the stored rules: many rules a read, never many rules'
// texts at once, and never a rule as it was before this process changed it.
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "support/StandInFixtures.h"

namespace {

using StandInWalkReads = StandInObjects;

struct ManyCase {
    const char* what;
    std::size_t rules;
    std::size_t addressText;  // characters of each rule's addresses
};

class StandInWalkReadsMany : public StandInObjects, public ::testing::WithParamInterface<ManyCase> {};

// Each rule read on its own was a read transaction (on SQLite) or a turn of
// the registry per rule.
TEST_P(StandInWalkReadsMany, AWalkReadsManyRulesAReadAndFewTextsAtOnce)
{
    const ManyCase& c = GetParam();
    for (std::size_t i = 0; i < c.rules; ++i) {
        RuleRecord rule;
        rule.name = L"r" + std::to_wstring(i);
        rule.description = rule.name;
        rule.remoteAddresses.assign(c.addressText, L'1');
        ASSERT_EQ(store_->Insert(rule), S_OK);
    }
    std::size_t walked = 0;
    WalkRules(rules_.get(), [&](INetFwRule* rule) {
        Bstr name, description;
        ASSERT_EQ(rule->get_Name(name.put()), S_OK);
        ASSERT_EQ(rule->get_Description(description.put()), S_OK);
        EXPECT_EQ(Whole(description), Whole(name));
        ++walked;
    });
    EXPECT_EQ(walked, c.rules);
    EXPECT_LE(store_->reads * 10, static_cast<int>(c.rules)) << c.what;
    const auto& together = store_->readTogether;
    EXPECT_EQ(std::accumulate(together.begin(), together.end(), std::size_t{0}), c.rules);
    for (std::size_t i = 0; i < together.size(); ++i) {
        EXPECT_LE(together[i], WalkReads::MostRules) << c.what;
        // The first batch is read before the walk knows how long the texts are.
        if (i > 0) {
            EXPECT_LE(together[i] * c.addressText, 2 * WalkReads::TextBudget) << c.what << " batch " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Walks, StandInWalkReadsMany,
                         ::testing::Values(ManyCase{"ShortRules", 5000, 1}, ManyCase{"LongRules", 2000, 20000}),
                         [](const auto& info) { return std::string(info.param.what); });

// What the walk read ahead is dropped once this process changes a stored
// rule: a rule it removed is gone, a rule it changed is as changed.
TEST_F(StandInWalkReads, ARuleThisProcessChangedMeanwhileIsReadAsItIsNow)
{
    AddNamed(rules_.get(), L"r1", L"d1");
    AddNamed(rules_.get(), L"r2", L"d2");
    AddNamed(rules_.get(), L"r3", L"d3");
    std::vector<ComPtr<INetFwRule>> others;  // from a walk of their own
    WalkRules(rules_.get(), [&](INetFwRule* rule) {
        rule->AddRef();
        others.emplace_back(rule);
    });
    ASSERT_EQ(others.size(), 3u);
    std::vector<HRESULT> read;
    std::vector<std::wstring> descriptions;
    WalkRules(rules_.get(), [&](INetFwRule* rule) {
        Bstr description;
        read.push_back(rule->get_Description(description.put()));
        descriptions.push_back(Whole(description));
        if (read.size() != 1) return;
        // The walk has read r1, and the rules after it with it.
        Bstr r2 = Text(L"r2"), changed = Text(L"changed");
        EXPECT_EQ(rules_->Remove(r2.get()), S_OK);
        EXPECT_EQ(others[2]->put_Description(changed.get()), S_OK);
    });
    EXPECT_EQ(read, (std::vector<HRESULT>{S_OK, RuleGone, S_OK}));
    EXPECT_EQ(descriptions, (std::vector<std::wstring>{L"d1", L"", L"changed"}));
}

// A caller may keep every rule object of a walk (a sync does, for its
// writes) without keeping every rule's properties: an object holds none, so
// once the walk has moved past its batch its getters read the stored rule
// again, with the rules after it, as it is now; after the walk as well.
// Each kept object held a copy of what the walk first read, and gave that.
TEST_F(StandInWalkReads, ARuleTheWalkHasMovedPastIsReadAgainAsItIsNow)
{
    constexpr int Rules = 40;  // more than one batch
    for (int i = 0; i < Rules; ++i) AddNamed(rules_.get(), L"r" + std::to_wstring(i), L"d" + std::to_wstring(i));
    std::vector<ComPtr<INetFwRule>> kept;
    std::wstring firstDuringTheWalk;
    WalkRules(rules_.get(), [&](INetFwRule* rule) {
        Bstr description;
        EXPECT_EQ(rule->get_Description(description.put()), S_OK);
        rule->AddRef();
        kept.emplace_back(rule);
        if (kept.size() != Rules) return;
        // The last rule's batch is not the first rule's.
        store_->entries[0].rule.description = L"by another program";
        store_->entries[1].rule.description = L"by another program too";
        const int reads = store_->reads;
        Bstr first;
        EXPECT_EQ(kept[0]->get_Description(first.put()), S_OK);
        firstDuringTheWalk = Whole(first);
        EXPECT_EQ(store_->reads, reads + 1);
    });
    ASSERT_EQ(kept.size(), static_cast<std::size_t>(Rules));
    EXPECT_EQ(firstDuringTheWalk, L"by another program");
    // After the walk, the rules after it were read with it.
    const int reads = store_->reads;
    Bstr second, last, name;
    EXPECT_EQ(kept[1]->get_Description(second.put()), S_OK);
    EXPECT_EQ(Whole(second), L"by another program too");
    EXPECT_EQ(kept[Rules - 1]->get_Description(last.put()), S_OK);
    EXPECT_EQ(Whole(last), L"d" + std::to_wstring(Rules - 1));
    EXPECT_EQ(store_->reads, reads);
    // The name is the one the walk met, kept in the walk's snapshot.
    EXPECT_EQ(kept[Rules - 1]->get_Name(name.put()), S_OK);
    EXPECT_EQ(Whole(name), L"r" + std::to_wstring(Rules - 1));
}

}  // namespace
