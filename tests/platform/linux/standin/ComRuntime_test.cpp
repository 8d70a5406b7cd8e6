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

TEST_F(StandInRuntime, ClassObjectsAreHandedOutForTheFirewallsClassesOnly)
{
    const GUID unknownClass = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
    int serverInfo = 0;
    struct Case {
        const char* label;
        bool started;
        const CLSID& clsid;
        void* reserved;
        const IID& iid;
        HRESULT expected;
    };
    for (const Case& c : std::vector<Case>{
             {"rule class", true, CLSID_NetFwRule, nullptr, IID_IClassFactory, S_OK},
             {"policy class, as IUnknown", true, CLSID_NetFwPolicy2, nullptr, IID_IUnknown, S_OK},
             {"before CoInitializeEx", false, CLSID_NetFwRule, nullptr, IID_IClassFactory, CO_E_NOTINITIALIZED},
             {"unknown class", true, unknownClass, nullptr, IID_IClassFactory, REGDB_E_CLASSNOTREG},
             {"a remote server", true, CLSID_NetFwRule, &serverInfo, IID_IClassFactory, E_INVALIDARG},
             {"an interface of the objects", true, CLSID_NetFwRule, nullptr, IID_INetFwRule, E_NOINTERFACE},
         }) {
        SCOPED_TRACE(c.label);
        if (c.started) {
            ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
        }
        void* object = &serverInfo;
        EXPECT_EQ(CoGetClassObject(c.clsid, CLSCTX_INPROC_SERVER, c.reserved, c.iid, &object), c.expected);
        EXPECT_EQ(object == nullptr, FAILED(c.expected));
        // A class object is not one of the simulated firewall's objects.
        EXPECT_EQ(LiveObjects(), 0);
        if (object != nullptr) static_cast<IUnknown*>(object)->Release();
        if (c.started) CoUninitialize();
    }
}

TEST_F(StandInRuntime, TheRuleClassMakesRulesAndRefusesAggregation)
{
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    ComPtr<IClassFactory> ruleClass;
    ASSERT_EQ(CoGetClassObject(CLSID_NetFwRule, CLSCTX_INPROC_SERVER, nullptr, IidOf<IClassFactory>(),
                               ruleClass.put_void()),
              S_OK);
    ComPtr<INetFwRule> rule, aggregated;
    EXPECT_EQ(ruleClass->CreateInstance(nullptr, IidOf<INetFwRule>(), rule.put_void()), S_OK);
    EXPECT_EQ(LiveObjects(), 1);
    EXPECT_EQ(ruleClass->CreateInstance(rule.get(), IidOf<INetFwRule>(), aggregated.put_void()),
              CLASS_E_NOAGGREGATION);
    EXPECT_FALSE(aggregated);
    EXPECT_EQ(LiveObjects(), 1);
    rule.reset();
    ruleClass.reset();
    CoUninitialize();
}

}  // namespace
