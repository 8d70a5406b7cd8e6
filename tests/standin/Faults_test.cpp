// Fault injection: the list's syntax, and which calls it fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "firewall/ComCalls.h"
#include "platform/linux/com/Accounting.h"
#include "standin/ObjectCount.h"
#include "standin/Faults.h"
#include "support/ToolRun.h"

namespace {

struct WellFormed {
    const char* text;
    std::vector<FaultRule> rules;
};

TEST(FaultList, WellFormedListsGiveTheirRules)
{
    const std::vector<WellFormed> cases{
        {"", {}},
        {"Add=0x80070005", {{FaultOperation::Add, 0, E_ACCESSDENIED}}},
        {"Remove#2=-2147467259", {{FaultOperation::Remove, 2, E_FAIL}}},
        {"put_LocalPorts#1=0X80070057", {{FaultOperation::PutLocalPorts, 1, E_INVALIDARG}}},
        {"CoCreateInstance:NetFwRule=0x8007000E,QueryInterface:IEnumVARIANT#10=-1",
         {{FaultOperation::CreateRule, 0, E_OUTOFMEMORY}, {FaultOperation::QueryEnumVariant, 10, -1}}},
        {"CoInitializeEx=0xFFFFFFFF,CoCreateInstance:NetFwPolicy2=-2147483648",
         {{FaultOperation::CoInitializeEx, 0, -1}, {FaultOperation::CreatePolicy, 0, INT32_MIN}}},
        // The program's own read faults (platform/ReadFaults.h) are passed over.
        {"ReadFile@20=5,Add#2=0x80004005,ReadFile@0=1117", {{FaultOperation::Add, 2, E_FAIL}}},
    };
    for (const WellFormed& c : cases) {
        const FaultList list = ParseFaultList(c.text);
        EXPECT_TRUE(list.ok()) << c.text << ": " << list.problem;
        EXPECT_EQ(list.rules, c.rules) << c.text;
    }
}

TEST(FaultList, EveryDocumentedOperationIsKnown)
{
    const std::vector<const char*> names{
        "CoInitializeEx", "CoCreateInstance:NetFwPolicy2", "CoCreateInstance:NetFwRule", "get_Rules", "get_LocalPolicyModifyState", "Add",
        "Remove", "get__NewEnum", "QueryInterface:IEnumVARIANT", "QueryInterface:INetFwRule", "Next", "get_Name",
        "get_Description", "get_Protocol", "get_LocalPorts", "get_RemoteAddresses", "get_Direction", "get_Enabled",
        "get_Grouping", "get_Action", "get_Profiles", "get_InterfaceTypes", "get_RemotePorts", "get_LocalAddresses",
        "get_ApplicationName", "get_ServiceName", "get_EdgeTraversal", "put_Name", "put_Description", "put_Grouping", "put_Action", "put_Direction", "put_Enabled", "put_Protocol",
        "put_LocalPorts", "put_RemoteAddresses", "put_Profiles", "put_InterfaceTypes", "put_RemotePorts",
        "put_LocalAddresses", "put_ApplicationName", "put_ServiceName", "put_EdgeTraversal", "SysAllocString"};
    std::set<FaultOperation> operations;
    for (const char* name : names) {
        const FaultList list = ParseFaultList(std::string(name) + "#7=0x80004005");
        ASSERT_TRUE(list.ok()) << name;
        ASSERT_EQ(list.rules.size(), 1u);
        operations.insert(list.rules[0].operation);
        EXPECT_EQ(FaultOperationName(list.rules[0].operation), name);
    }
    EXPECT_EQ(operations.size(), names.size());  // each name its own operation
}

struct Malformed {
    const char* text;
    const char* badEntry;
};

TEST(FaultList, MalformedListsNameTheBadEntry)
{
    const std::vector<Malformed> cases{
        {"Bogus=1", "Bogus=1"},
        {"add=1", "add=1"},
        {"CoCreateInstance=1", "CoCreateInstance=1"},
        {"Add", "Add"},
        {"Add=-1,Remove", "Remove"},
        {"Add#0=1", "Add#0=1"},
        {"Add#x=1", "Add#x=1"},
        {"Add#=1", "Add#=1"},
        {"Add#-1=1", "Add#-1=1"},
        {"Add=", "Add="},
        {"Add=0x", "Add=0x"},
        {"Add=0x1FFFFFFFF", "Add=0x1FFFFFFFF"},
        {"Add=2147483648", "Add=2147483648"},
        {"Add=12ab", "Add=12ab"},
        {"Add= 1", "Add= 1"},
        {" Add=1", " Add=1"},
        {"Add=-1,,Remove=-1", ""},
        {"Add=-1,", ""},
    };
    for (const Malformed& c : cases) {
        const FaultList list = ParseFaultList(c.text);
        EXPECT_FALSE(list.ok()) << c.text;
        EXPECT_EQ(list.badEntry, c.badEntry) << c.text;
        EXPECT_TRUE(list.rules.empty()) << c.text;
    }
}

TEST(FaultListDeathTest, AMalformedListInTheEnvironmentStopsTheRunWithStatusTwo)
{
    EXPECT_EXIT(
        {
            setenv("VEK_FIREWALL_FAULTS", "Add=-1,Bogus#2=1", 1);
            LoadFaultsFromEnvironment();
            std::exit(0);
        },
        ::testing::ExitedWithCode(2), "^[^\n]*\"Bogus#2=1\"[^\n]*\n$");
}

class InjectedFaults : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK); }
    void TearDown() override
    {
        SetActiveFaults({});
        CoUninitialize();
        EXPECT_EQ(LiveObjects(), 0);
        EXPECT_EQ(LiveStrings(), 0);
    }

    static void Inject(const char* text)
    {
        FaultList list = ParseFaultList(text);
        ASSERT_TRUE(list.ok()) << list.problem;
        SetActiveFaults(std::move(list.rules));
    }

    static ComPtr<INetFwRule> NewRule()
    {
        ComPtr<INetFwRule> rule;
        CoCreateInstance(CLSID_NetFwRule, nullptr, CLSCTX_INPROC_SERVER, IidOf<INetFwRule>(), rule.put_void());
        return rule;
    }
};

TEST_F(InjectedFaults, TheNumberedCallAloneFails)
{
    Inject("put_Name#2=0x8007000E,put_Name#4=-2147467259");
    ComPtr<INetFwRule> rule = NewRule();
    ASSERT_TRUE(rule);
    Bstr good(SysAllocString(L"good")), empty(SysAllocString(L""));
    std::vector<HRESULT> results;
    for (BSTR name : {good.get(), good.get(), empty.get(), empty.get(), good.get()})
        results.push_back(rule->put_Name(name));
    // The third call is refused for its value, and counts as a call.
    EXPECT_EQ(results, (std::vector<HRESULT>{S_OK, E_OUTOFMEMORY, E_INVALIDARG, E_FAIL, S_OK}));
}

TEST_F(InjectedFaults, WithoutANumberEveryCallFails)
{
    Inject("put_Protocol=0x80004005");
    ComPtr<INetFwRule> rule = NewRule();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(rule->put_Protocol(6), E_FAIL);
    EXPECT_EQ(rule->put_Action(NET_FW_ACTION_BLOCK), S_OK);  // other operations are untouched
}

TEST_F(InjectedFaults, CreationFailsBeforeAnyObjectIsMade)
{
    Inject("CoCreateInstance:NetFwRule#1=0x80040154,CoInitializeEx#1=0x8001010E");
    void* object = &object;
    EXPECT_EQ(CoCreateInstance(CLSID_NetFwRule, nullptr, CLSCTX_INPROC_SERVER, IidOf<INetFwRule>(), &object),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(LiveObjects(), 0);
    EXPECT_TRUE(NewRule());
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), static_cast<HRESULT>(0x8001010E));
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
    CoUninitialize();
}

// A program that makes its rules through the class object meets the fault at
// the same rule as one that calls CoCreateInstance for each: both count as
// the class's creations; asking for the class object is none.
TEST_F(InjectedFaults, RuleCreationsAreCountedThroughTheClassObjectToo)
{
    Inject("CoCreateInstance:NetFwRule#2=0x8007000E,CoCreateInstance:NetFwRule#3=0x80004005");
    ComPtr<IClassFactory> ruleClass;
    ASSERT_EQ(CoGetClassObject(CLSID_NetFwRule, CLSCTX_INPROC_SERVER, nullptr, IidOf<IClassFactory>(),
                               ruleClass.put_void()),
              S_OK);
    const auto throughClass = [&](ComPtr<INetFwRule>& rule) {
        return ruleClass->CreateInstance(nullptr, IidOf<INetFwRule>(), rule.put_void());
    };
    const auto throughCoCreateInstance = [](ComPtr<INetFwRule>& rule) {
        return CoCreateInstance(CLSID_NetFwRule, nullptr, CLSCTX_INPROC_SERVER, IidOf<INetFwRule>(), rule.put_void());
    };
    struct Creation {
        std::function<HRESULT(ComPtr<INetFwRule>&)> make;
        HRESULT expected;
    };
    const std::vector<Creation> creations{{throughCoCreateInstance, S_OK},
                                          {throughClass, E_OUTOFMEMORY},
                                          {throughCoCreateInstance, E_FAIL},
                                          {throughClass, S_OK}};
    for (std::size_t n = 0; n < creations.size(); ++n) {
        SCOPED_TRACE("creation " + std::to_string(n + 1));
        ComPtr<INetFwRule> rule;
        EXPECT_EQ(creations[n].make(rule), creations[n].expected);
        EXPECT_EQ(static_cast<bool>(rule), SUCCEEDED(creations[n].expected));
    }
}

TEST_F(InjectedFaults, StringAllocationFailsOnlyForTheProgramsOwnCalls)
{
    Inject("SysAllocString#2=0x8007000E");
    Bstr first(SysAllocString(L"a"));
    Bstr second(SysAllocStringLen(L"b", 1));
    Bstr third(SysAllocString(L"c"));
    EXPECT_NE(first.get(), nullptr);
    EXPECT_EQ(second.get(), nullptr);
    EXPECT_NE(third.get(), nullptr);

    // The name get_Name gives is the stand-in's own allocation.
    Inject("SysAllocString=0x8007000E");
    ComPtr<INetFwRule> rule = NewRule();
    Bstr name;
    EXPECT_EQ(rule->get_Name(name.put()), S_OK);
    EXPECT_NE(name.get(), nullptr);
}

TEST_F(InjectedFaults, OnlyTheNamedInterfacesCountAsQueries)
{
    Inject("QueryInterface:INetFwRule#2=0x80004002");
    ComPtr<INetFwRule> rule = NewRule();  // the query inside creation is not the program's
    ComPtr<IUnknown> unknown;
    ComPtr<INetFwRule> first, second, third;
    EXPECT_EQ(rule.queryTo(unknown), S_OK);
    EXPECT_EQ(unknown.queryTo(first), S_OK);
    EXPECT_EQ(unknown.queryTo(second), E_NOINTERFACE);
    EXPECT_FALSE(second);
    EXPECT_EQ(unknown.queryTo(third), S_OK);
}

TEST_F(InjectedFaults, GetNameFailsWithoutGivingAString)
{
    Inject("get_Name#1=0x80004005");
    ComPtr<INetFwRule> rule = NewRule();
    BSTR name = reinterpret_cast<BSTR>(&name);
    EXPECT_EQ(rule->get_Name(&name), E_FAIL);
    EXPECT_EQ(name, nullptr);
}

}  // namespace

// A fault stands for a call that did none of its work, so its code must be
// a failure: with a success code the stand-in would hand the program a null
// object and call it success.
namespace {

struct SuccessCode {
    const char* text;
    const char* badEntry;
};

TEST(FaultList, ASuccessCodeMakesTheListMalformed)
{
    const std::vector<SuccessCode> cases{
        {"get_Rules#1=0x0", "get_Rules#1=0x0"},
        {"get__NewEnum#1=0x0", "get__NewEnum#1=0x0"},
        {"CoCreateInstance:NetFwPolicy2#1=0", "CoCreateInstance:NetFwPolicy2#1=0"},
        {"Next#3=1", "Next#3=1"},                  // S_FALSE is a success too
        {"SysAllocString=0", "SysAllocString=0"},  // its code is never returned, yet the rule is the same
        {"get_Name=+5", "get_Name=+5"},
        {"Add=0x7FFFFFFF", "Add=0x7FFFFFFF"},  // the largest success
        {"Add=2147483647", "Add=2147483647"},
        {"Add=-1,Remove=0,Bogus", "Remove=0"},  // the first bad entry is named
    };
    for (const SuccessCode& c : cases) {
        const FaultList list = ParseFaultList(c.text);
        EXPECT_FALSE(list.ok()) << c.text;
        EXPECT_EQ(list.badEntry, c.badEntry) << c.text;
        EXPECT_TRUE(list.rules.empty()) << c.text;
    }
}

struct SuccessRun {
    const char* label;
    const char* faults;
};

void PrintTo(const SuccessRun& c, std::ostream* os) { *os << c.label; }

class SuccessCodeRun : public testing::TestWithParam<SuccessRun> {};

// The program as a user starts it. These lists once made the run crash on a
// null object; now the run does not start. The end-to-end case folders cannot
// hold this: their runners demand an empty standard error and the program's
// own exit path, and this list ends the process before main with one line on
// standard error and status 2.
TEST_P(SuccessCodeRun, StopsBeforeTheRunWithOneLineOnStandardError)
{
    ToolFolder folder;
    folder.WriteIpFile("1.1.1.1\n2.2.2.2\n");
    const ToolResult result = folder.Run("1 1 1 1 1 1\n2\n3\n", {{"VEK_FIREWALL_FAULTS", GetParam().faults}});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_TRUE(result.err.ends_with("\n")) << result.err;
    EXPECT_NE(result.err.find(std::string("\"") + GetParam().faults + "\""), std::string::npos) << result.err;
    EXPECT_FALSE(std::filesystem::exists(folder.Store()));
}

INSTANTIATE_TEST_SUITE_P(Table, SuccessCodeRun,
                         testing::Values(SuccessRun{"GetRules", "get_Rules#1=0x0"},
                                         SuccessRun{"NewEnum", "get__NewEnum#1=0x0"},
                                         SuccessRun{"PolicyObject", "CoCreateInstance:NetFwPolicy2#1=0"}),
                         [](const testing::TestParamInfo<SuccessRun>& info) { return std::string(info.param.label); });

}  // namespace
