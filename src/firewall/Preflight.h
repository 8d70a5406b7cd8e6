#pragma once
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "addresses/IpFile.h"
#include "firewall/AddToolRules.h"
#include "platform/Com.h"

// Before the first rule of a batch is added, the batch's own texts are set on
// one scratch rule of ruleClass (borrowed, AddFirewallRule.h) that is never
// added: the protocol, the port text and each
// group's remote-address text (no port text for a rule of any protocol, which
// has every port), so that the firewall's checks, not a copy of
// them, decide. True when the firewall accepts every text.
//
// When it does not, nothing may be added, and the lines say what was
// refused, in the order met: "端口被防火墙拒绝: <text>"; for a refused group,
// each of its entries tried alone, "<file> 第 N 行被防火墙拒绝: <entry>" for
// each refused one (at most 20 such lines in all, then "另有 M 行被防火墙拒绝。"),
// or, when each entry is accepted alone, "防火墙拒绝了包含 K 个地址的规则，
// 请减少每个规则包含的IP或IP段的数量。" (once); a group too long to hand to the
// firewall whole, "<file> 第 N 行起的 K 个地址合起来过长，无法交给防火墙。".
// The file is named as ShownFileName shows it; control characters in a
// shown text are '?'. Then the first refused call is
// reported and thrown as FirewallException, as a failed call is; when only
// too long texts were met, it returns false. A call that fails other than by
// refusing its value (E_INVALIDARG) is reported and thrown at once.
// A request to stop (platform/Interruption.h) ends the check early, with true.
//
// With forms, each accepted text is also read back from the scratch rule, as
// the firewall gives it back in a form of its own: the port text ("*" for a
// rule of any protocol) and each group's addresses, in group order.
struct FirewallForms {
    std::wstring ports = L"*";
    std::vector<std::wstring> groups;
};
bool PreflightBatch(IClassFactory* ruleClass, const AddressList& addresses, const std::filesystem::path& file,
                    const RuleSettings& settings, std::wstring_view ports, FirewallForms* forms = nullptr);
