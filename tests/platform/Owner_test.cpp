// Every owner gives back what it holds exactly once: each row of the table is
// an owner and a way to count its live resources, and every case checks the
// count after the owner's moves, resets and ends.
#include "platform/Owner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>

#include "firewall/ComCalls.h"
#include "platform/File.h"
#include "platform/linux/Descriptor.h"
#include "platform/linux/com/Accounting.h"
#include "platform/linux/standin/SqliteOwners.h"

namespace {

// A counting fake: handles are numbers, -1 is none, and each close counts.
long fakesOpen = 0;
int nextFake = 0;
int CloseFake(int) noexcept { return static_cast<int>(--fakesOpen); }
using FakeHandle = Owner<int, decltype(&CloseFake), CloseFake, EmptyIs<-1>>;

struct Fakes {
    using Held = FakeHandle;
    static int Make()
    {
        ++fakesOpen;
        return nextFake++;  // 0 is a handle like any other
    }
    static long Alive() { return fakesOpen; }
};

// A COM object that counts itself while any reference is held.
long objectsAlive = 0;
class CountedObject final : public IUnknown {
public:
    CountedObject() { ++objectsAlive; }
    HRESULT QueryInterface(REFIID, void** object) override
    {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++references_; }
    ULONG Release() override
    {
        const ULONG left = --references_;
        if (left == 0) {
            --objectsAlive;
            delete this;
        }
        return left;
    }

private:
    ULONG references_ = 1;
};

struct ComReferences {
    using Held = ComPtr<IUnknown>;
    static IUnknown* Make() { return new CountedObject(); }
    static long Alive() { return objectsAlive; }
};

struct Strings {
    using Held = Bstr;
    static BSTR Make() { return SysAllocString(L"text"); }
    static long Alive() { return LiveStrings(); }
};

long OpenDescriptors()
{
    long count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

struct Descriptors {
    using Held = Descriptor;
    static int Make() { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); }
    static long Alive() { return OpenDescriptors(); }
};

struct Files {
    using Held = FileHandle;
    static std::intptr_t Make() { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); }
    static long Alive() { return OpenDescriptors(); }
};

// A file database holds its file open from the moment it is opened.
struct Databases {
    using Held = SqliteDatabase;
    static sqlite3* Make()
    {
        const std::string path = (std::filesystem::temp_directory_path() / "owner_test.db").string();
        sqlite3* database = nullptr;
        if (sqlite3_open_v2(path.c_str(), &database, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot open " + path);
        return database;
    }
    static long Alive() { return OpenDescriptors(); }
};

// Statements on one connection, which lists those not yet finalized.
sqlite3* Connection()
{
    static sqlite3* const connection = [] {
        sqlite3* opened = nullptr;
        sqlite3_open(":memory:", &opened);
        return opened;
    }();
    return connection;
}

struct Statements {
    using Held = SqliteStatement;
    static sqlite3_stmt* Make()
    {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(Connection(), "SELECT 1", -1, &statement, nullptr);
        return statement;
    }
    static long Alive()
    {
        long count = 0;
        for (sqlite3_stmt* s = sqlite3_next_stmt(Connection(), nullptr); s != nullptr; s = sqlite3_next_stmt(Connection(), s))
            ++count;
        return count;
    }
};

template <class Row>
class Owners : public ::testing::Test {
protected:
    using Held = typename Row::Held;
    long base_ = Row::Alive();
    long Extra() const { return Row::Alive() - base_; }
};

using Rows = ::testing::Types<Fakes, ComReferences, Strings, Descriptors, Files, Databases, Statements>;
TYPED_TEST_SUITE(Owners, Rows);

TYPED_TEST(Owners, GiveBackOnceWhenTheyEnd)
{
    {
        typename TestFixture::Held owner(TypeParam::Make());
        ASSERT_TRUE(owner);
        EXPECT_EQ(this->Extra(), 1);
    }
    EXPECT_EQ(this->Extra(), 0);
}

TYPED_TEST(Owners, MovesHandOverWithoutGivingBack)
{
    {
        typename TestFixture::Held first(TypeParam::Make());
        typename TestFixture::Held second(std::move(first));
        EXPECT_FALSE(first);
        EXPECT_EQ(this->Extra(), 1);
        typename TestFixture::Held third(TypeParam::Make());
        third = std::move(second);  // third's own is given back now
        EXPECT_EQ(this->Extra(), 1);
        third = std::move(third);
        EXPECT_EQ(this->Extra(), 1);
    }
    EXPECT_EQ(this->Extra(), 0);
}

TYPED_TEST(Owners, PutAndResetGiveBackFirst)
{
    {
        typename TestFixture::Held owner(TypeParam::Make());
        *owner.put() = TypeParam::Make();
        EXPECT_EQ(this->Extra(), 1);
        owner.reset(TypeParam::Make());
        EXPECT_EQ(this->Extra(), 1);
        owner.reset();
        EXPECT_FALSE(owner);
        EXPECT_EQ(this->Extra(), 0);
        owner.reset();
        EXPECT_EQ(this->Extra(), 0);
    }
    EXPECT_EQ(this->Extra(), 0);
}

TYPED_TEST(Owners, ReleaseHandsTheResourceToTheCaller)
{
    typename TestFixture::Held owner(TypeParam::Make());
    const auto released = owner.release();
    EXPECT_FALSE(owner);
    owner.reset();
    EXPECT_EQ(this->Extra(), 1);
    { typename TestFixture::Held again(released); }
    EXPECT_EQ(this->Extra(), 0);
}

TYPED_TEST(Owners, GiveBackWhileAnExceptionLeaves)
{
    EXPECT_THROW(
        {
            typename TestFixture::Held owner(TypeParam::Make());
            throw std::runtime_error("leave");
        },
        std::runtime_error);
    EXPECT_EQ(this->Extra(), 0);
}

// The struct owner: a variant holding a reference releases it once, when it
// is reset and when it ends.
TEST(StructOwner, VariantReleasesWhatItHoldsOnce)
{
    {
        Variant value;
        EXPECT_EQ(value.vt, VT_EMPTY);
        value.vt = VT_UNKNOWN;
        value.punkVal = new CountedObject();
        value.reset();
        EXPECT_EQ(value.vt, VT_EMPTY);
        EXPECT_EQ(objectsAlive, 0);
        value.vt = VT_UNKNOWN;
        value.punkVal = new CountedObject();
    }
    EXPECT_EQ(objectsAlive, 0);
}

// Whether the stand-in's apartment is started on this thread.
bool ApartmentStarted()
{
    ComPtr<INetFwRule> rule;
    return CoCreateInstance(CLSID_NetFwRule, nullptr, CLSCTX_INPROC_SERVER, IidOf<INetFwRule>(), rule.put_void()) !=
           CO_E_NOTINITIALIZED;
}

TEST(ComApartment, EndsOnlyAnApartmentItStarted)
{
    {
        const ComApartment apartment = StartApartment(COINIT_APARTMENTTHREADED);
        EXPECT_TRUE(ApartmentStarted());
        {
            // COM started again on this thread: S_FALSE, which also needs its end.
            const ComApartment again = StartApartment(COINIT_APARTMENTTHREADED);
        }
        EXPECT_TRUE(ApartmentStarted());
        // Another mode is refused, and the refused start ends nothing.
        EXPECT_THROW(StartApartment(COINIT_MULTITHREADED), FirewallException);
        EXPECT_TRUE(ApartmentStarted());
    }
    EXPECT_FALSE(ApartmentStarted());
}

}  // namespace
