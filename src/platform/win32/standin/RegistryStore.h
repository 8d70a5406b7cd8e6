#pragma once
// The stand-in's rules, in the registry of the Wine prefix:
// HKLM\Software\Vek\FirewallStandIn\Rules holds one subkey per rule, named by
// a 10-digit zero-padded sequence number in creation order, with the REG_SZ
// values Name, Description, Grouping, LocalPorts, RemoteAddresses,
// InterfaceTypes, RemotePorts, LocalAddresses, ApplicationName and
// ServiceName and the REG_DWORD values Action, Direction, Enabled, Protocol,
// Profiles and EdgeTraversal. Store order is the order of the subkey names.
//
// Rules that other programs put there (wine reg add) are ordinary rules; a
// value they left out reads as a new rule's default (so a rule an earlier
// version stored, without the last five values, reads as it is), and a value
// of another type reads as an unknown form: UnknownForm for a number, "?"
// for a text. Every change writes all the values.
// The subkey ~adding is never a rule: an Add builds its rule there and
// renames it to its number. Every change is in the registry before the call
// returns. The processes of one prefix take turns through a named mutex, so
// two runs at once are safe.
//
// Between its turns a store keeps what it knows of the key (the sequence
// numbers in use, the subkeys of each name), so that Insert and
// RemoveFirstNamed cost the same at ten rules and at ten thousand. The key's
// stamp (its subkey count and last-write time) tells whether anyone added or
// removed a rule since. Insert needs only the highest number in use: the
// processes that take turns leave it, with the stamp after their Add or
// Remove, in memory they share, so an Add after another process's Add, or
// after a Remove, does not read the key again; only a change by a program that does not take turns makes it
// read the subkeys' names. RemoveFirstNamed reads the key again whenever the
// stamp is not the one it saw at the end of its last turn, and checks the
// name it is about to delete in the registry itself. A rule renamed in place,
// by a program that does not take turns or by another process's Change
// (which leaves the rules key's count and time as they were), is seen at the
// next full read (a Snapshot, or another process's added or removed rule).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <ComApi.h>
#include <WindowsOwners.h>

#include "standin/RuleStore.h"

inline constexpr wchar_t RuleStoreKey[] = L"Software\\Vek\\FirewallStandIn\\Rules";

class RegistryStore final : public RuleStore {
public:
    // Opens the rules key; when it does not exist, creates it if create is
    // true, and otherwise gives S_OK and no store (a StoreOpener).
    static HRESULT Open(bool create, std::shared_ptr<RuleStore>& store);

    // Adds the rule under one past the highest sequence number in use, or the
    // highest free one below when the last number there is is taken. The rule
    // is built in the subkey ~adding and renamed to its number: it is there
    // with all its values or not at all, also when the process is killed.
    HRESULT Insert(const RuleRecord& rule) override;
    HRESULT RemoveFirstNamed(std::wstring_view name) override;
    // Keyed by sequence number; a subkey of another name gets a negative
    // number of this store's own, kept for as long as the store lives.
    HRESULT Snapshot(RuleSnapshot& rules) override;
    HRESULT Count(LONG& count) override;
    HRESULT Read(RuleKey key, RuleRecord& rule) override;
    // In one turn, each rule's values through one open of its subkey.
    HRESULT ReadMany(std::span<const RuleKey> keys, std::vector<std::optional<RuleRecord>>& found) override;
    // Rewrites the subkey's values in place.
    HRESULT Change(RuleKey key, const RuleRecord& rule) override;

private:
    // What a change of the key by another process changes.
    struct Stamp {
        DWORD subkeys = 0;
        FILETIME written{};
    };

    // The key as the last turn that added or removed a rule left it, and the
    // highest number in use then (or above it); in memory that the processes
    // of the prefix share.
    struct LastTurn {
        Stamp stamp;
        std::uint64_t highest;
    };

    RegistryStore() = default;
    static bool Same(const Stamp& one, const Stamp& other);
    HRESULT SubkeyNames(std::vector<std::wstring>& names);
    // Reads the sequence numbers in use from the subkeys' names alone.
    HRESULT ReadSequenceNumbers();
    HRESULT ReadStamp(Stamp& stamp);
    // The rule that key names, or none when its subkey is not there. Called
    // in a turn.
    HRESULT ReadSubkey(RuleKey key, std::optional<RuleRecord>& rule);
    // Reads every subkey anew, readSubkey giving the name of each one that
    // opens, and starts the index from them. Called in a turn.
    HRESULT Reread(const std::function<std::wstring(const std::wstring& subkey, HKEY key)>& readSubkey);
    // Makes the index current: reads the key again unless its stamp is the
    // one remembered. Called in a turn.
    HRESULT RefreshIndex();
    // Starts the index anew from the subkeys and names given, for the key as
    // it was at stamp.
    void Index(const Stamp& stamp, const std::vector<std::pair<std::wstring, std::wstring>>& subkeysAndNames);
    // The index gains, or loses, subkey under the rule name it holds.
    void IndexSubkey(const std::wstring& subkey, const std::wstring& name);
    void UnindexSubkey(const std::wstring& subkey, const std::wstring& name);
    // At the end of a turn that changed the key: records the stamp it leaves
    // as the last turn's, in the memory the prefix's processes share.
    void RecordLastTurn();
    // The index is no longer known to be current: the next turn reads again.
    void DropIndex() noexcept { known_.reset(); }
    RuleKey KeyOf(const std::wstring& subkey);
    std::wstring SubkeyOf(RuleKey key) const;

    RegistryKey rules_;
    KernelHandle turns_;  // the named mutex
    KernelHandle lastTurnMapping_;
    MappedView lastTurnView_;  // a LastTurn
    std::optional<Stamp> known_;  // the stamp the index is for; none: read again
    bool numbered_ = false;       // sequences_ was read; it may lack what others added since
    std::set<std::uint64_t> sequences_;
    std::map<std::wstring, std::set<std::wstring>> subkeysByName_;  // each in store order
    // The subkeys of other names that snapshots met, by their keys -1, -2...
    std::vector<std::wstring> otherSubkeys_;
    std::map<std::wstring, RuleKey> otherKeys_;
};
