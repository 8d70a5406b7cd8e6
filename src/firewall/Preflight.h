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
// refused, in the order met: "端口被防火墙拒绝: <text>" (the protocol and the
// port text are tried on a scratch rule of each direction the command makes;
// refused for one of two directions only, the line begins with "入站规则的" or
// "出站规则的", naming it); for a refused group,
// each of its entries tried alone, "<file> 第 N 行被防火墙拒绝: <entry>" (the
// entry as ShownEntry shows it) for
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

// A refused entry as its line shows it: at most its first 200 characters,
// decoded from the ANSI code page, each control character as '?', and after
// a longer one "…（共 N 个字符）" with N its length in characters. A character
// is one wide character of the decoded text (one code unit on Windows, where
// only a UTF-8 code page has characters of two); in code page 936 that is a
// lead byte (0x81-0xFE) with the trail byte after it, or any other byte, one
// that is not valid too (shown as the decoding replaces it). A cut never
// falls inside a character. Only the first characters are decoded; the rest
// is counted in place, so a long entry costs no memory to show.
std::wstring ShownEntry(std::string_view entry);
