#pragma once
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "addresses/IpFile.h"
#include "firewall/AddToolRules.h"
#include "firewall/Reporter.h"
#include "platform/Com.h"

// Before the first rule of a batch is added, the batch's own texts are set on
// one scratch rule of ruleClass (borrowed, AddFirewallRule.h) that is never
// added: the protocol, the port text and each group's remote-address text
// (no port text for a rule of any protocol, which has every port), so that
// the firewall's checks, not a copy of them, decide. A text with an item
// longer than any address is tried by its first bytes (TrialAddresses,
// RemoteAddresses.h), and whole only when the firewall takes those. True
// when the firewall accepts every text.
//
// When it does not, nothing may be added: what was refused is reported, in
// the order met (the refused port text, tried on a scratch rule of each
// direction the command makes and naming the direction when only one of two
// refuses it; for a refused group, each of its entries tried alone, up to 20
// named by line as ShownEntry shows them, or the group as too big when each
// entry passes alone; a group too long to hand over whole), file named as
// ShownFileName shows it; docs/messages.md gives the lines. Then the first
// refused call is reported and thrown as FirewallException, as a failed call
// is; when only too long texts were met, it returns false. A call that fails
// other than by refusing its value (E_INVALIDARG) is reported and thrown at
// once. A request to stop (platform/Interruption.h) ends the check early,
// with true.
//
// With forms, each accepted text is also read back from the scratch rule, as
// the firewall gives it back in a form of its own: the port text ("*" for a
// rule of any protocol) and each group's addresses, handed to group (when
// set) as they are read, in group order, with the group's first entry: the
// form is kept by the caller only as far as it needs it.
struct FirewallForms {
    std::wstring ports = L"*";
    std::function<void(AddressList::const_iterator first, std::wstring_view formed)> group;
};
bool PreflightBatch(IClassFactory* ruleClass, const AddressList& addresses, const std::filesystem::path& file,
                    const RuleSettings& settings, std::wstring_view ports, Reporter& report,
                    FirewallForms* forms = nullptr);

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
