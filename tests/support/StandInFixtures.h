#pragma once
// Fixtures for the tests of the stand-in in this process: every test must
// give back every COM object and string it was handed; an objects test gets
// a policy over a store in memory; a store test gets a SQLite store of its
// own in a temporary folder, read back by SQL.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "firewall/ComCalls.h"
#include "platform/linux/com/Accounting.h"
#include "standin/ObjectCount.h"
#include "standin/FirewallObjects.h"
#include "support/MemoryRuleStore.h"
#include "support/StoreDatabase.h"

class StandInCom : public ::testing::Test {
protected:
    void TearDown() override
    {
        EXPECT_EQ(LiveObjects(), 0);
        EXPECT_EQ(LiveStrings(), 0);
    }
};

// What both kinds of test use to make and walk rules.
class StandInRuleCalls {
protected:
    static Bstr Text(std::wstring_view text)
    {
        return Bstr(SysAllocStringLen(text.data(), static_cast<UINT>(text.size())));
    }

    static std::wstring Whole(const Bstr& text) { return std::wstring(text.get(), SysStringLen(text.get())); }

    static ComPtr<INetFwRule> NewRule(std::wstring_view name)
    {
        ComPtr<INetFwRule> rule;
        EXPECT_EQ(NetFwRule_create(IidOf<INetFwRule>(), rule.put_void()), S_OK);
        if (!rule) return rule;
        Bstr text = Text(name);
        EXPECT_EQ(rule->put_Name(text.get()), S_OK);
        return rule;
    }

    static void AddNamed(INetFwRules* rules, std::wstring_view name, std::wstring_view description = L"")
    {
        ComPtr<INetFwRule> rule = NewRule(name);
        Bstr text = Text(description);
        EXPECT_EQ(rule->put_Description(text.get()), S_OK);
        EXPECT_EQ(rules->Add(rule.get()), S_OK);
    }

    // Walks a fresh enumeration, calling visit with each rule object.
    template <class Visit>
    static void WalkRules(INetFwRules* rules, Visit visit)
    {
        ComPtr<IUnknown> enumeration;
        ASSERT_EQ(rules->get__NewEnum(enumeration.put()), S_OK);
        ComPtr<IEnumVARIANT> enumerator;
        ASSERT_EQ(enumeration.queryTo(enumerator), S_OK);
        Variant element;
        ULONG fetched = 0;
        while (enumerator->Next(1, element.get(), &fetched) == S_OK && fetched == 1) {
            ASSERT_EQ(element.vt, VT_DISPATCH);
            ComPtr<INetFwRule> rule;
            ASSERT_EQ(element.pdispVal->QueryInterface(IidOf<INetFwRule>(), rule.put_void()), S_OK);
            element.reset();
            visit(rule.get());
        }
    }

    // The first rule of a fresh walk; empty when there is none.
    static ComPtr<INetFwRule> FirstWalked(INetFwRules* rules)
    {
        ComPtr<INetFwRule> first;
        WalkRules(rules, [&](INetFwRule* rule) {
            if (first) return;
            rule->AddRef();
            first = ComPtr<INetFwRule>(rule);
        });
        return first;
    }

    // Walks a fresh enumeration, calling visit with each rule's name.
    template <class Visit>
    static void Walk(INetFwRules* rules, Visit visit)
    {
        WalkRules(rules, [&](INetFwRule* rule) {
            Bstr name;
            ASSERT_EQ(rule->get_Name(name.put()), S_OK);
            visit(Whole(name));
        });
    }

    static std::vector<std::wstring> EnumeratedNames(INetFwRules* rules)
    {
        std::vector<std::wstring> names;
        Walk(rules, [&](const std::wstring& name) { names.push_back(name); });
        return names;
    }
};

// The objects over a store in memory, with the rights to change it.
class StandInObjects : public StandInCom, protected StandInRuleCalls {
protected:
    void SetUp() override
    {
        setenv("VEK_FIREWALL_ADMIN", "1", 1);
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
        ASSERT_EQ(NetFwPolicy2_create(store_, IidOf<INetFwPolicy2>(), policy_.put_void()), S_OK);
        ASSERT_EQ(policy_->get_Rules(rules_.put()), S_OK);
    }

    void TearDown() override
    {
        rules_.reset();
        policy_.reset();
        CoUninitialize();
        unsetenv("VEK_FIREWALL_ADMIN");
        StandInCom::TearDown();
    }

    std::shared_ptr<MemoryRuleStore> store_ = std::make_shared<MemoryRuleStore>();
    ComPtr<INetFwPolicy2> policy_;
    ComPtr<INetFwRules> rules_;
};

class StandInStore : public StandInCom, protected StandInRuleCalls {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "standin_store_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        store_ = dir_ / "rules.db";
        setenv("VEK_FIREWALL_STORE", store_.c_str(), 1);
        setenv("VEK_FIREWALL_ADMIN", "1", 1);
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    }

    void TearDown() override
    {
        CoUninitialize();
        unsetenv("VEK_FIREWALL_STORE");
        unsetenv("VEK_FIREWALL_ADMIN");
        std::filesystem::remove_all(dir_);
        StandInCom::TearDown();
    }

    // The rules in the store, in store order.
    std::vector<CaseRule> StoredRules() const { return StoreDatabase(store_).Rules(); }
    std::vector<std::string> StoredNames() const
    {
        std::vector<std::string> names;
        for (const CaseRule& rule : StoredRules()) names.push_back(rule.name);
        return names;
    }

    static HRESULT CreatePolicy(ComPtr<INetFwPolicy2>& policy)
    {
        return CoCreateInstance(CLSID_NetFwPolicy2, nullptr, CLSCTX_INPROC_SERVER, IidOf<INetFwPolicy2>(),
                                policy.put_void());
    }

    static ComPtr<INetFwRules> OpenRules()
    {
        ComPtr<INetFwPolicy2> policy;
        EXPECT_EQ(CreatePolicy(policy), S_OK);
        ComPtr<INetFwRules> rules;
        if (policy) {
            EXPECT_EQ(policy->get_Rules(rules.put()), S_OK);
        }
        return rules;
    }

    std::filesystem::path dir_;
    std::filesystem::path store_;
};
