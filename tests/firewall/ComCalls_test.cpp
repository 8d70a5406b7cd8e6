#include "firewall/ComCalls.h"
#include "platform/AnsiText.h"

#include <gtest/gtest.h>
#include <sys/mman.h>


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

TEST(QueryOwned, HandsOutAnOwnedReferenceAndThrowsOnARefusal)
{
    CountingObject object;
    {
        ComPtr<IUnknown> owner(&object);
        const ComPtr<IDispatch> dispatch = QueryOwned<IDispatch>(owner.get());
        EXPECT_EQ(dispatch.get(), &object);
        EXPECT_THROW(QueryOwned<IEnumVARIANT>(owner.get()), FirewallException);
    }
    EXPECT_EQ(object.addRefs, 1);
    EXPECT_EQ(object.releases, 2);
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

// An automation string counts its length in 32 bits of bytes: a longer text
// would be cut (the cast to UINT once did). It is refused before any byte is
// read; the view lies over address space that faults on access.
TEST(MakeBstr, TextTooLongForAnAutomationStringIsRefusedNeverCut)
{
    const std::size_t length = MostConvertedText + 1;
    const std::size_t bytes = length * sizeof(wchar_t);
    void* memory = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (memory == MAP_FAILED) GTEST_SKIP() << "no room for " << bytes << " bytes of address space";
    EXPECT_THROW(MakeBstr(std::wstring_view(static_cast<const wchar_t*>(memory), length)), TextTooLong);
    munmap(memory, bytes);
}

}  // namespace
