// The simulated firewall's rules collection: what Add takes, the privilege,
// the count, and a store that fails.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/StandInFixtures.h"

namespace {

using StandInRules = StandInObjects;

TEST_F(StandInRules, AddRefusesARuleWithoutNameAndNoRule)
{
    ComPtr<INetFwRule> rule;
    // Made directly instead of through NewRule, which would give it a name.
    ASSERT_EQ(NetFwRule_create(IidOf<INetFwRule>(), rule.put_void()), S_OK);
    EXPECT_EQ(rules_->Add(rule.get()), E_INVALIDARG);
    EXPECT_EQ(rules_->Add(nullptr), E_POINTER);
    EXPECT_TRUE(store_->entries.empty());
}

TEST_F(StandInRules, WithoutPrivilegeAddAndRemoveAreRefused)
{
    // Done while the privilege is still there, so that the refused Remove has a rule it could have
    // removed.
    AddNamed(rules_.get(), L"kept");
    // The same collection accepted an Add a moment ago, so the privilege is looked up at each call
    // and not remembered from its creation.
    setenv("VEK_FIREWALL_ADMIN", "0", 1);
    ComPtr<INetFwRule> rule = NewRule(L"refused");
    Bstr name = Text(L"kept");
    EXPECT_EQ(rules_->Add(rule.get()), E_ACCESSDENIED);
    EXPECT_EQ(rules_->Remove(name.get()), E_ACCESSDENIED);
    // Reading needs no privilege.
    EXPECT_EQ(EnumeratedNames(rules_.get()), std::vector<std::wstring>{L"kept"});
    EXPECT_EQ(store_->Names(), std::vector<std::wstring>{L"kept"});
}

TEST_F(StandInRules, RemoveAndCountGoToTheStore)
{
    for (const wchar_t* name : {L"one", L"two", L"one"}) AddNamed(rules_.get(), name);
    LONG count = 0;
    EXPECT_EQ(rules_->get_Count(&count), S_OK);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(rules_->get_Count(nullptr), E_POINTER);
    Bstr one = Text(L"one");
    EXPECT_EQ(rules_->Remove(one.get()), S_OK);
    // Of two rules with one name, Remove takes the first only: one, two, one becomes two, one.
    EXPECT_EQ(store_->Names(), (std::vector<std::wstring>{L"two", L"one"}));
}

TEST_F(StandInRules, AStoreFailureIsTheCallsResult)
{
    // The HRESULT form of the Win32 error 170 (0xAA), resource busy. It differs from the codes the
    // collection returns itself in these tests, so it can only come from the store.
    constexpr HRESULT Busy = static_cast<HRESULT>(0x800700AA);
    store_->failure = Busy;
    Bstr name = Text(L"any");
    LONG count = 0;
    ComPtr<IUnknown> enumeration;
    EXPECT_EQ(rules_->Add(NewRule(L"any").get()), Busy);
    EXPECT_EQ(rules_->Remove(name.get()), Busy);
    EXPECT_EQ(rules_->get_Count(&count), Busy);
    // The store is already asked when the enumeration is made, so a failure shows here and not at
    // the first Next.
    EXPECT_EQ(rules_->get__NewEnum(enumeration.put()), Busy);
    EXPECT_FALSE(enumeration);
}

}  // namespace
