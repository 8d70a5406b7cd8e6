// The stand-in's COM objects: QueryInterface along the interface chain, and
// reference counts.
#include <gtest/gtest.h>


#include "support/StandInFixtures.h"

namespace {

using StandInObject = StandInCom;

TEST_F(StandInObject, QueryInterfaceFollowsTheInterfaceChain)
{
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    ComPtr<INetFwRule> rule;
    ASSERT_EQ(CoCreateInstance(CLSID_NetFwRule, nullptr, CLSCTX_INPROC_SERVER, IidOf<INetFwRule>(), rule.put_void()),
              S_OK);
    ComPtr<IUnknown> unknown;
    ComPtr<IDispatch> dispatch;
    ComPtr<INetFwRule> again;
    ComPtr<IEnumVARIANT> enumerator;
    EXPECT_EQ(rule.queryTo(unknown), S_OK);
    EXPECT_EQ(rule.queryTo(dispatch), S_OK);
    EXPECT_EQ(dispatch.queryTo(again), S_OK);
    EXPECT_EQ(static_cast<void*>(again.get()), static_cast<void*>(rule.get()));
    EXPECT_EQ(rule.queryTo(enumerator), E_NOINTERFACE);
    EXPECT_EQ(rule->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
    // Four references now: rule, unknown, dispatch, again.
    EXPECT_EQ(rule->AddRef(), 5u);
    EXPECT_EQ(rule->Release(), 4u);
    unknown.reset();
    dispatch.reset();
    again.reset();
    EXPECT_EQ(LiveComObjects(), 1);
    rule.reset();
    EXPECT_EQ(LiveComObjects(), 0);
    CoUninitialize();
}

}  // namespace
