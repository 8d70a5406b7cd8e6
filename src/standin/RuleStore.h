#pragma once
// Where the simulated firewall keeps its rules. The COM objects of both
// stand-ins reach the rules through this and nothing else; the bodies are a
// SQLite database on Linux (platform/linux/standin) and the registry under
// Wine (platform/win32/standin). Every change is in the store before the call
// returns. Store order is the order rules were added in.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Com.h"

#include "standin/RuleRecord.h"

// What a store knows one of its rules by, for as long as the rule is there:
// the SQLite store its row id, the registry store its subkey's sequence
// number (or a number of its own for a subkey of another name). A number,
// so that a walk over a million rules holds little more than their names.
using RuleKey = std::int64_t;

// Every rule as a snapshot met it: where each is and its name
// (RuleSnapshot.h). The other properties are read when they are asked for
// (Read).
class RuleSnapshot;

class RuleStore {
public:
    virtual ~RuleStore() = default;

    // Adds the rule at the end of store order.
    virtual HRESULT Insert(const RuleRecord& rule) = 0;

    // Removes the first rule, in store order, named exactly name; none is no
    // change and success.
    virtual HRESULT RemoveFirstNamed(std::wstring_view name) = 0;

    // Every rule, in store order, in rules (emptied first).
    virtual HRESULT Snapshot(RuleSnapshot& rules) = 0;

    virtual HRESULT Count(LONG& count) = 0;

    // The stored rule that key names, as it is now; RuleGone when it is no
    // longer there.
    virtual HRESULT Read(RuleKey key, RuleRecord& rule) = 0;

    // The stored rules that keys name (in the order a Snapshot gave them),
    // as they are now, read together: on SQLite in one read transaction, in
    // the registry in one turn. found[i] is the rule keys[i] names, or empty
    // when it is no longer there. A store may read into the records found
    // holds already (the SQLite store does, keeping their texts' room).
    virtual HRESULT ReadMany(std::span<const RuleKey> keys, std::vector<std::optional<RuleRecord>>& found) = 0;

    // Gives the stored rule that key names the properties of rule, keeping
    // its place in store order; RuleGone when it is no longer there.
    virtual HRESULT Change(RuleKey key, const RuleRecord& rule) = 0;
};

// A stored rule that was removed after the snapshot met it
// (ERROR_FILE_NOT_FOUND).
inline constexpr HRESULT RuleGone = static_cast<HRESULT>(0x80070002);
