// The stand-in's COM runtime: apartments and object creation.
#include <gtest/gtest.h>

#include <vector>

#include "support/StandInFixtures.h"

namespace {

using StandInRuntime = StandInCom;

TEST_F(StandInRuntime, ApartmentStartsAreCountedPerThread)
{
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
    CoUninitialize();
    ComPtr<INetFwRule> rule;
    // Still started once.
    EXPECT_EQ(CoCreateInstance(CLSID_NetFwRule, nullptr, CLSCTX_INPROC_SERVER, IidOf<INetFwRule>(), rule.put_void()),
              S_OK);
    rule.reset();
    CoUninitialize();
    EXPECT_EQ(CoCreateInstance(CLSID_NetFwRule, nullptr, CLSCTX_INPROC_SERVER, IidOf<INetFwRule>(), rule.put_void()),
              CO_E_NOTINITIALIZED);
    EXPECT_FALSE(rule);
    // Ended: a new start is a first one again, in any mode.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    CoUninitialize();
}

TEST_F(StandInRuntime, CreationFailuresLeaveNoObject)
{
    const GUID unknownClass = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
    ComPtr<INetFwRule> outer;
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_NetFwRule, nullptr, CLSCTX_INPROC_SERVER, IidOf<INetFwRule>(), outer.put_void()),
              S_OK);
    struct Case {
        const char* label;
        const CLSID& clsid;
        IUnknown* outer;
        const IID& iid;
        HRESULT expected;
    };
    for (const Case& c : std::vector<Case>{
             {"aggregation", CLSID_NetFwRule, outer.get(), IID_INetFwRule, CLASS_E_NOAGGREGATION},
             {"unknown class", unknownClass, nullptr, IID_IUnknown, REGDB_E_CLASSNOTREG},
             {"interface the class lacks", CLSID_NetFwRule, nullptr, IID_INetFwRules, E_NOINTERFACE},
         }) {
        SCOPED_TRACE(c.label);
        void* object = &outer;
        EXPECT_EQ(CoCreateInstance(c.clsid, c.outer, CLSCTX_INPROC_SERVER, c.iid, &object), c.expected);
        EXPECT_EQ(object, nullptr);
        EXPECT_EQ(LiveObjects(), 1);  // only the outer rule
    }
    outer.reset();
    CoUninitialize();
}

}  // namespace
