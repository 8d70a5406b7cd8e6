// The stand-in's COM runtime: apartments, object creation, reference counts,
// automation strings, variants and the live-object accounting.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

#include "firewall/ComOwners.h"
#include "platform/posix/com/Accounting.h"

namespace {

class StandInCom : public ::testing::Test {
protected:
    // Runs after each test of the fixture, so a test must have released its objects and strings by
    // its end; owners local to the test body are gone by then.
    void TearDown() override
    {
        EXPECT_EQ(LiveComObjects(), 0);
        EXPECT_EQ(LiveStrings(), 0);
    }
};

TEST_F(StandInCom, ApartmentStartsAreCountedPerThread)
{
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    // S_FALSE is still a success and counts as a second start, so it needs its own CoUninitialize.
    // The refused start in the other mode below counts for nothing: two starts, two ends.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
    CoUninitialize();
    ComPtr<INetFwRule> rule;
    // Still started once.
    EXPECT_EQ(CoCreateInstance(CLSID_NetFwRule, nullptr, CLSCTX_INPROC_SERVER, IidOf<INetFwRule>(), rule.put_void()),
              S_OK);
    // Released while the apartment is still there; the pointer is then empty for the attempt that
    // must fail.
    rule.reset();
    CoUninitialize();
    EXPECT_EQ(CoCreateInstance(CLSID_NetFwRule, nullptr, CLSCTX_INPROC_SERVER, IidOf<INetFwRule>(), rule.put_void()),
              CO_E_NOTINITIALIZED);
    EXPECT_FALSE(rule);
    // Ended: a new start is a first one again, in any mode.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    // Ends the start made just above, so the thread is left without an apartment for the next
    // test.
    CoUninitialize();
}

TEST_F(StandInCom, CreationFailuresLeaveNoObject)
{
    const GUID unknownClass = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
    // A real object to pass as the outer one. It also keeps the live count at 1 during the loop,
    // so a failed creation that left an object behind would show as 2.
    ComPtr<INetFwRule> outer;
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_NetFwRule, nullptr, CLSCTX_INPROC_SERVER, IidOf<INetFwRule>(), outer.put_void()),
              S_OK);
    struct Case {
        const char* label;
        // References are enough here: they are bound to named constants and to unknownClass, which
        // outlive the loop.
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
        // Filled with a non-null address, so the null afterwards proves that the failing call
        // cleared it. A caller that releases any non-null pointer depends on that.
        void* object = &outer;
        EXPECT_EQ(CoCreateInstance(c.clsid, c.outer, CLSCTX_INPROC_SERVER, c.iid, &object), c.expected);
        EXPECT_EQ(object, nullptr);
        EXPECT_EQ(LiveComObjects(), 1);  // only the outer rule
    }
    outer.reset();
    CoUninitialize();
}

TEST_F(StandInCom, QueryInterfaceFollowsTheInterfaceChain)
{
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    ComPtr<INetFwRule> rule;
    ASSERT_EQ(CoCreateInstance(CLSID_NetFwRule, nullptr, CLSCTX_INPROC_SERVER, IidOf<INetFwRule>(), rule.put_void()),
              S_OK);
    ComPtr<IUnknown> unknown;
    ComPtr<IDispatch> dispatch;
    ComPtr<INetFwRule> again;
    ComPtr<IEnumVARIANT> enumerator;
    EXPECT_EQ(rule.queryInterface(unknown), S_OK);
    EXPECT_EQ(rule.queryInterface(dispatch), S_OK);
    EXPECT_EQ(dispatch.queryInterface(again), S_OK);
    // Going through IDispatch and back gives the same address, so the interfaces belong to one
    // object and no wrapper was made on the way.
    EXPECT_EQ(static_cast<void*>(again.get()), static_cast<void*>(rule.get()));
    // A refused query must not take a reference; the count checked below would be one higher.
    EXPECT_EQ(rule.queryInterface(enumerator), E_NOINTERFACE);
    EXPECT_EQ(rule->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
    // Four references now: rule, unknown, dispatch, again.
    EXPECT_EQ(rule->AddRef(), 5u);
    EXPECT_EQ(rule->Release(), 4u);
    unknown.reset();
    dispatch.reset();
    again.reset();
    // Three of the four references are gone and the object still lives; only the last release,
    // below, destroys it.
    EXPECT_EQ(LiveComObjects(), 1);
    rule.reset();
    EXPECT_EQ(LiveComObjects(), 0);
    CoUninitialize();
}

TEST_F(StandInCom, StringsKeepTheirWholeText)
{
    // Four characters with a NUL in second place, so the text has two lengths: 4 when the length
    // is passed, 1 when it is read up to the NUL.
    const wchar_t text[] = L"a\0b\u4e2d";
    Bstr whole(SysAllocStringLen(text, 4));
    ASSERT_NE(whole.get(), nullptr);
    EXPECT_EQ(SysStringLen(whole.get()), 4u);
    EXPECT_EQ(std::wmemcmp(whole.get(), text, 4), 0);
    // The terminator lies behind the counted characters and is not part of the length.
    EXPECT_EQ(whole.get()[4], L'\0');
    Bstr upToNul(SysAllocString(text));
    EXPECT_EQ(SysStringLen(upToNul.get()), 1u);
    Bstr blank(SysAllocStringLen(nullptr, 3));
    EXPECT_EQ(std::wstring(blank.get(), SysStringLen(blank.get())), std::wstring(3, L'\0'));
    // Counts whole, upToNul and blank. The null calls below add nothing, which the fixture
    // confirms at teardown.
    EXPECT_EQ(LiveStrings(), 3);

    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    SysFreeString(nullptr);
}

TEST_F(StandInCom, VariantClearReleasesWhatItHolds)
{
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    VARIANT dispatch, unknown, text;
    for (VARIANT* v : {&dispatch, &unknown, &text}) VariantInit(v);
    // A raw pointer, as its references are handed over to the variants; an owner here would
    // release one too many.
    INetFwRule* rule = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_NetFwRule, nullptr, CLSCTX_INPROC_SERVER, IidOf<INetFwRule>(),
                               reinterpret_cast<void**>(&rule)),
              S_OK);
    // Creation gave one reference and this adds the second, one for each of the two variants that
    // will hold the rule.
    rule->AddRef();
    dispatch.vt = VT_DISPATCH;
    dispatch.pdispVal = rule;
    unknown.vt = VT_UNKNOWN;
    unknown.punkVal = rule;
    text.vt = VT_BSTR;
    // The variant takes over the string, so nothing else in the test frees it.
    text.bstrVal = SysAllocString(L"x");

    for (VARIANT* v : {&dispatch, &unknown, &text}) {
        EXPECT_EQ(VariantClear(v), S_OK);
        // The type set back to VT_EMPTY is what makes the second clear harmless: left at
        // VT_DISPATCH, it would release the same reference twice.
        EXPECT_EQ(v->vt, VT_EMPTY);
        EXPECT_EQ(VariantClear(v), S_OK);  // clearing an empty variant is harmless
    }
    EXPECT_EQ(LiveComObjects(), 0);
    EXPECT_EQ(LiveStrings(), 0);
    CoUninitialize();
}

using StandInComDeathTest = StandInCom;

TEST_F(StandInComDeathTest, ObjectsAndStringsAliveAtExitAreReportedInOneLine)
{
    // Held in a global, so that a leak checker sees them reachable and keeps
    // quiet: the stand-in's line is what is under test.
    static void* kept[8];
    // Runs in the child process of EXPECT_EXIT, so the leaks never reach the counts this process
    // checks in TearDown. Objects fill kept first and strings follow, so both numbers together may
    // not exceed its 8 places.
    const auto leakAndExit = [](int objects, int strings) {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        int held = 0;
        for (int i = 0; i < objects; ++i)
            CoCreateInstance(CLSID_NetFwRule, nullptr, CLSCTX_INPROC_SERVER, IidOf<INetFwRule>(), &kept[held++]);
        for (int i = 0; i < strings; ++i) kept[held++] = SysAllocString(L"leaked");
        // std::exit runs the handlers registered for a normal exit, where the report can be made;
        // _exit or abort would skip them.
        std::exit(0);
    };
    // The pattern spans from ^ to $, so any further output on stderr fails the test. Exit code 0
    // shows that the report does not change the program's result.
    EXPECT_EXIT(leakAndExit(2, 1), ::testing::ExitedWithCode(0),
                "^vek-firewall stand-in: 2 COM objects and 1 strings still alive at exit\n$");
    // A kind with nothing left is still named, with 0, as long as the other kind has leaks.
    EXPECT_EXIT(leakAndExit(0, 3), ::testing::ExitedWithCode(0),
                "^vek-firewall stand-in: 0 COM objects and 3 strings still alive at exit\n$");
    // With both counts at zero nothing is printed, not even a line saying so.
    EXPECT_EXIT(leakAndExit(0, 0), ::testing::ExitedWithCode(0), "^$");
}

}  // namespace
