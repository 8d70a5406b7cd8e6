#include "firewall/ComOwners.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Counts AddRef and Release; answers QueryInterface for IUnknown and IDispatch.
class CountingObject final : public IDispatch {
public:
    int addRefs = 0;
    int releases = 0;
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (iid == IID_IUnknown || iid == IID_IDispatch) {
            *object = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++addRefs + 1 - releases); }
    ULONG Release() override { return static_cast<ULONG>(1 + addRefs - ++releases); }
};

TEST(ComPtr, ReleasesOnceOnDestructionMoveAndPut)
{
    CountingObject first, second;
    {
        ComPtr<IUnknown> owner(&first);
        ComPtr<IUnknown> moved(std::move(owner));
        EXPECT_FALSE(owner);
        EXPECT_EQ(moved.get(), &first);
        *moved.put() = &second;  // put() gives up the old reference first
        EXPECT_EQ(first.releases, 1);
    }
    EXPECT_EQ(first.releases, 1);
    EXPECT_EQ(second.releases, 1);
    EXPECT_EQ(first.addRefs + second.addRefs, 0);
}

TEST(ComPtr, ReleasesWhileAnExceptionLeaves)
{
    CountingObject object;
    EXPECT_THROW(
        {
            ComPtr<IUnknown> owner(&object);
            throw std::runtime_error("leave");
        },
        std::runtime_error);
    EXPECT_EQ(object.releases, 1);
}

TEST(ComPtr, QueryHandsOutAnOwnedReference)
{
    CountingObject object;
    {
        ComPtr<IUnknown> owner(&object);
        ComPtr<IDispatch> dispatch;
        EXPECT_EQ(owner.queryInterface(dispatch), S_OK);
        EXPECT_EQ(dispatch.get(), &object);
        ComPtr<IEnumVARIANT> missing;
        EXPECT_EQ(owner.queryInterface(missing), E_NOINTERFACE);
        EXPECT_FALSE(missing);
    }
    EXPECT_EQ(object.addRefs, 1);
    EXPECT_EQ(object.releases, 2);
}

TEST(Variant, ClearReleasesTheHeldInterface)
{
    CountingObject object;
    {
        Variant value;
        value.get()->vt = VT_DISPATCH;
        value.get()->pdispVal = &object;
        value.clear();
        EXPECT_EQ(object.releases, 1);
        EXPECT_EQ((*value).vt, VT_EMPTY);
    }
    EXPECT_EQ(object.releases, 1);
}

TEST(Bstr, KeepsEmbeddedNulAndFreesOnReset)
{
    const wchar_t text[] = L"a\0b";
    Bstr owned(SysAllocStringLen(text, 3));
    ASSERT_NE(owned.get(), nullptr);
    EXPECT_EQ(SysStringLen(owned.get()), 3u);
    EXPECT_EQ(std::wstring(owned.get(), 3), std::wstring(text, 3));
    Bstr moved(std::move(owned));
    EXPECT_EQ(owned.get(), nullptr);
    moved.reset();
    EXPECT_EQ(moved.get(), nullptr);
}

}  // namespace
