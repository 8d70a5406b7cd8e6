// The simulated firewall's enumeration of the rules: a snapshot, walked with
// Next.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/StandInFixtures.h"

namespace {

using StandInEnumerator = StandInObjects;

TEST_F(StandInEnumerator, NextGivesWhatIsLeftAndThenSFalse)
{
    for (const wchar_t* name : {L"r1", L"r2", L"r3"}) AddNamed(rules_.get(), name);
    ComPtr<IUnknown> enumeration;
    ASSERT_EQ(rules_->get__NewEnum(enumeration.put()), S_OK);
    ComPtr<IEnumVARIANT> enumerator;
    ASSERT_EQ(enumeration.queryTo(enumerator), S_OK);

    VARIANT elements[2];
    // A value Next would not give here, so a count that was not written is noticed.
    ULONG fetched = 99;
    EXPECT_EQ(enumerator->Next(2, elements, &fetched), S_OK);
    EXPECT_EQ(fetched, 2u);
    // The caller owns what Next filled in; clearing releases the rule each variant holds, and must
    // happen before the array is used again.
    for (VARIANT& element : elements) VariantClear(&element);
    // Three rules taken two at a time give 2, then 1, then 0. S_FALSE means fewer than asked for,
    // so the one element that came with it still counts and has to be cleared.
    EXPECT_EQ(enumerator->Next(2, elements, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 1u);
    VariantClear(&elements[0]);
    EXPECT_EQ(enumerator->Next(1, elements, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
    // Without a count the caller could not know how many of the two elements were filled.
    EXPECT_EQ(enumerator->Next(2, elements, nullptr), E_POINTER);
}

TEST_F(StandInEnumerator, TheWalkIsOverTheRulesAsTheyWereWhenItStarted)
{
    for (const wchar_t* name : {L"r1", L"r2"}) AddNamed(rules_.get(), name);
    std::vector<std::wstring> visited;
    // The callback changes the store under the walk: after r1 it holds r2, late, and after r2 it
    // holds late, late. A walk over the live store would meet the added rules, and each visit
    // would add another.
    Walk(rules_.get(), [&](const std::wstring& name) {
        visited.push_back(name);
        Bstr text = Text(name);
        EXPECT_EQ(rules_->Remove(text.get()), S_OK);
        AddNamed(rules_.get(), L"late");
    });
    EXPECT_EQ(visited, (std::vector<std::wstring>{L"r1", L"r2"}));
    EXPECT_EQ(store_->Names(), (std::vector<std::wstring>{L"late", L"late"}));
}

}  // namespace
