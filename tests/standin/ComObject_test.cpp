// The simulated firewall's COM objects: QueryInterface along the interface
// chain, and reference counts.
#include <gtest/gtest.h>

#include "support/StandInFixtures.h"

namespace {

using StandInObject = StandInCom;

TEST_F(StandInObject, QueryInterfaceFollowsTheInterfaceChain)
{
    ComPtr<INetFwRule> rule;
    ASSERT_EQ(NetFwRule_create(IidOf<INetFwRule>(), rule.put_void()), S_OK);
    ComPtr<IUnknown> unknown;
    ComPtr<IDispatch> dispatch;
    ComPtr<INetFwRule> again;
    ComPtr<IEnumVARIANT> enumerator;
    EXPECT_EQ(rule.queryTo(unknown), S_OK);
    EXPECT_EQ(rule.queryTo(dispatch), S_OK);
    EXPECT_EQ(dispatch.queryTo(again), S_OK);
    // The way back from IDispatch must end at the pointer it started from, not at a second object.
    EXPECT_EQ(static_cast<void*>(again.get()), static_cast<void*>(rule.get()));
    EXPECT_EQ(rule.queryTo(enumerator), E_NOINTERFACE);
    // The refused IEnumVARIANT query and this one must take no reference, or AddRef below would
    // give more than 5.
    EXPECT_EQ(rule->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
    // Four references now: rule, unknown, dispatch, again.
    EXPECT_EQ(rule->AddRef(), 5u);
    EXPECT_EQ(rule->Release(), 4u);
    unknown.reset();
    dispatch.reset();
    again.reset();
    // LiveObjects counts objects, not references: three pointers are gone, and rule still holds
    // the one object.
    EXPECT_EQ(LiveObjects(), 1);
    rule.reset();
    EXPECT_EQ(LiveObjects(), 0);
}

TEST_F(StandInObject, ARefusedInterfaceFreesTheNewObject)
{
    // Starts as a non-null value, so the null checks below prove that the refused call itself
    // cleared it.
    void* object = &object;
    EXPECT_EQ(NetFwRule_create(IidOf<IEnumVARIANT>(), &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(NetFwPolicy2_create(std::make_shared<MemoryRuleStore>(), IidOf<INetFwRules>(), &object),
              E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(LiveObjects(), 0);
}

}  // namespace
