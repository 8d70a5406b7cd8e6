// The stand-in's automation strings: their whole text, embedded NULs included.
#include <gtest/gtest.h>

#include <cwchar>
#include <string>

#include "support/StandInFixtures.h"

namespace {

using StandInStrings = StandInCom;

TEST_F(StandInStrings, StringsKeepTheirWholeText)
{
    const wchar_t text[] = L"a\0b\u4e2d";
    Bstr whole(SysAllocStringLen(text, 4));
    ASSERT_NE(whole.get(), nullptr);
    EXPECT_EQ(SysStringLen(whole.get()), 4u);
    EXPECT_EQ(std::wmemcmp(whole.get(), text, 4), 0);
    EXPECT_EQ(whole.get()[4], L'\0');
    Bstr upToNul(SysAllocString(text));
    EXPECT_EQ(SysStringLen(upToNul.get()), 1u);
    Bstr blank(SysAllocStringLen(nullptr, 3));
    EXPECT_EQ(std::wstring(blank.get(), SysStringLen(blank.get())), std::wstring(3, L'\0'));
    EXPECT_EQ(LiveStrings(), 3);

    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    SysFreeString(nullptr);
}

}  // namespace
