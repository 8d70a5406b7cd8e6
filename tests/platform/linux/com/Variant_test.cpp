// The stand-in's variants: VariantClear releases what a variant holds.
#include <gtest/gtest.h>


#include "support/StandInFixtures.h"

namespace {

using StandInVariant = StandInCom;

TEST_F(StandInVariant, VariantClearReleasesWhatItHolds)
{
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    VARIANT dispatch, unknown, text;
    for (VARIANT* v : {&dispatch, &unknown, &text}) VariantInit(v);
    INetFwRule* rule = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_NetFwRule, nullptr, CLSCTX_INPROC_SERVER, IidOf<INetFwRule>(),
                               reinterpret_cast<void**>(&rule)),
              S_OK);
    rule->AddRef();
    dispatch.vt = VT_DISPATCH;
    dispatch.pdispVal = rule;
    unknown.vt = VT_UNKNOWN;
    unknown.punkVal = rule;
    text.vt = VT_BSTR;
    text.bstrVal = SysAllocString(L"x");

    for (VARIANT* v : {&dispatch, &unknown, &text}) {
        EXPECT_EQ(VariantClear(v), S_OK);
        EXPECT_EQ(v->vt, VT_EMPTY);
        EXPECT_EQ(VariantClear(v), S_OK);  // clearing an empty variant is harmless
    }
    EXPECT_EQ(LiveObjects(), 0);
    EXPECT_EQ(LiveStrings(), 0);
    CoUninitialize();
}

}  // namespace
