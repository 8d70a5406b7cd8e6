#include "platform/win32/standin/RegistryStore.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <new>
#include <optional>
#include <set>
#include <utility>

#include "standin/RuleSnapshot.h"

namespace {

// One name for every process of the prefix (Wine keeps named objects per
// wineserver, that is per prefix).
constexpr wchar_t TurnMutexName[] = L"Local\\Vek.FirewallStandIn.Rules";
// What the last turn that added or removed a rule left, shared by the processes of the
// prefix and used only in a turn.
constexpr wchar_t LastTurnName[] = L"Local\\Vek.FirewallStandIn.Rules.LastTurn";
constexpr std::size_t SequenceDigits = 10;
constexpr std::uint64_t HighestSequence = 9'999'999'999;

// The subkey a rule is built in before it is renamed to its number, so that
// a rule is there with all its values or not at all. It is never a rule: a
// process killed while adding leaves it, and the next Add reuses it.
constexpr wchar_t StagingName[] = L"~adding";

HRESULT FromStatus(LSTATUS status) { return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(status); }

std::optional<std::uint64_t> SequenceOf(std::wstring_view name)
{
    if (name.size() != SequenceDigits) return std::nullopt;
    std::uint64_t value = 0;
    for (wchar_t c : name) {
        if (c < L'0' || c > L'9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - L'0');
    }
    return value;
}

// The number for a new rule: one past the highest in use; when that is the
// last number there is (a foreign subkey may hold it), the first free number
// below it, going down from the top, so that no Add fails while numbers are
// free. None when every number is taken.
std::optional<std::uint64_t> NextFree(const std::set<std::uint64_t>& used)
{
    if (used.empty()) return 1;
    if (*used.rbegin() < HighestSequence) return *used.rbegin() + 1;
    for (auto taken = used.rbegin(); taken != used.rend(); ++taken)
        if (*taken < HighestSequence && used.count(*taken + 1) == 0) return *taken + 1;
    if (used.count(1) == 0) return 1;
    return std::nullopt;
}

std::wstring SequenceName(std::uint64_t sequence)
{
    std::wstring digits = std::to_wstring(sequence);
    digits.insert(0, SequenceDigits - digits.size(), L'0');
    return digits;
}

// What a value of another type than its own reads as (put there by another
// program): for a number UnknownForm, for a text one no list property takes
// and that none of a rule's usual texts is. A value that is not there reads
// as a new rule's default, as for a rule an earlier version stored.
constexpr wchar_t UnknownText[] = L"?";

// The whole stored text: embedded NULs are kept, and only the terminating
// NUL that REG_SZ data carries is dropped. Most texts fit the first buffer
// and take one query (under Wine each query is a round trip to wineserver);
// a longer one takes a second, into a buffer of the size the first gave.
void ReadText(HKEY key, const wchar_t* value, std::wstring& text)
{
    wchar_t first[256];
    std::wstring larger;
    wchar_t* data = first;
    DWORD capacity = sizeof(first);
    for (;;) {
        DWORD type = 0, size = capacity;
        const LSTATUS status = RegQueryValueExW(key, value, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
        if (status == ERROR_FILE_NOT_FOUND) return;
        if (status == ERROR_MORE_DATA) {  // size is what it takes now; it may grow again meanwhile
            larger.assign(size / sizeof(wchar_t) + 1, L'\0');
            data = larger.data();
            capacity = static_cast<DWORD>(larger.size() * sizeof(wchar_t));
            continue;
        }
        if (status != ERROR_SUCCESS || type != REG_SZ) {
            text = UnknownText;
            return;
        }
        std::size_t length = size / sizeof(wchar_t);
        if (length > 0 && data[length - 1] == L'\0') --length;
        text.assign(data, length);
        return;
    }
}

void ReadNumber(HKEY key, const wchar_t* value, LONG& number)
{
    DWORD type = 0, data = 0, size = sizeof(data);
    const LSTATUS status = RegQueryValueExW(key, value, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size);
    if (status == ERROR_FILE_NOT_FOUND) return;
    number = status == ERROR_SUCCESS && type == REG_DWORD && size == sizeof(data) ? static_cast<LONG>(data) : UnknownForm;
}

RuleRecord ReadRule(HKEY key)
{
    RuleRecord rule;
    ReadText(key, L"Name", rule.name);
    ReadText(key, L"Description", rule.description);
    ReadText(key, L"Grouping", rule.grouping);
    ReadText(key, L"LocalPorts", rule.localPorts);
    ReadText(key, L"RemoteAddresses", rule.remoteAddresses);
    ReadText(key, L"InterfaceTypes", rule.interfaceTypes);
    ReadText(key, L"RemotePorts", rule.remotePorts);
    ReadText(key, L"LocalAddresses", rule.localAddresses);
    ReadText(key, L"ApplicationName", rule.applicationName);
    ReadText(key, L"ServiceName", rule.serviceName);
    ReadNumber(key, L"Action", rule.action);
    ReadNumber(key, L"Direction", rule.direction);
    ReadNumber(key, L"Enabled", rule.enabled);
    ReadNumber(key, L"Protocol", rule.protocol);
    ReadNumber(key, L"Profiles", rule.profiles);
    ReadNumber(key, L"EdgeTraversal", rule.edgeTraversal);
    return rule;
}

LSTATUS WriteText(HKEY key, const wchar_t* value, const std::wstring& text)
{
    // With its terminating NUL, as REG_SZ data is stored.
    return RegSetValueExW(key, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

LSTATUS WriteNumber(HKEY key, const wchar_t* value, LONG number)
{
    const DWORD data = static_cast<DWORD>(number);
    return RegSetValueExW(key, value, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof(data));
}

LSTATUS WriteRule(HKEY key, const RuleRecord& rule)
{
    for (const auto& [value, text] :
         {std::pair{L"Name", &rule.name}, {L"Description", &rule.description}, {L"Grouping", &rule.grouping},
          {L"LocalPorts", &rule.localPorts}, {L"RemoteAddresses", &rule.remoteAddresses},
          {L"InterfaceTypes", &rule.interfaceTypes}, {L"RemotePorts", &rule.remotePorts},
          {L"LocalAddresses", &rule.localAddresses}, {L"ApplicationName", &rule.applicationName},
          {L"ServiceName", &rule.serviceName}})
        if (const LSTATUS status = WriteText(key, value, *text); status != ERROR_SUCCESS) return status;
    for (const auto& [value, number] :
         {std::pair{L"Action", rule.action}, {L"Direction", rule.direction}, {L"Enabled", rule.enabled},
          {L"Protocol", rule.protocol}, {L"Profiles", rule.profiles}, {L"EdgeTraversal", rule.edgeTraversal}})
        if (const LSTATUS status = WriteNumber(key, value, number); status != ERROR_SUCCESS) return status;
    return ERROR_SUCCESS;
}

// The named mutex, held for one operation on the store.
using Turn = Owner<HANDLE, decltype(&ReleaseMutex), ReleaseMutex>;

// Waits for the mutex; an empty turn when the wait failed. An abandoned mutex
// (its holder was killed) is ours all the same: each change it might have
// left half done is one rule's values.
Turn TakeTurn(HANDLE mutex)
{
    const DWORD waited = WaitForSingleObject(mutex, INFINITE);
    return Turn(waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED ? mutex : nullptr);
}

}  // namespace

HRESULT RegistryStore::Open(bool create, std::shared_ptr<RuleStore>& store)
{
    store.reset();
    std::shared_ptr<RegistryStore> opened(new (std::nothrow) RegistryStore());
    if (!opened) return E_OUTOFMEMORY;
    const LSTATUS status =
        create ? RegCreateKeyExW(HKEY_LOCAL_MACHINE, RuleStoreKey, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr,
                                 opened->rules_.put(), nullptr)
               : RegOpenKeyExW(HKEY_LOCAL_MACHINE, RuleStoreKey, 0, KEY_READ | KEY_WRITE, opened->rules_.put());
    if (!create && status == ERROR_FILE_NOT_FOUND) return S_OK;
    if (status != ERROR_SUCCESS) return FromStatus(status);
    HANDLE mutex = CreateMutexW(nullptr, FALSE, TurnMutexName);
    if (mutex == nullptr) return HRESULT_FROM_WIN32(GetLastError());
    opened->turns_.reset(mutex);
    // A new mapping starts as zeros: a stamp no key has, so the first Add
    // reads the numbers in use.
    HANDLE mapping =
        CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(LastTurn), LastTurnName);
    if (mapping == nullptr) return HRESULT_FROM_WIN32(GetLastError());
    opened->lastTurnMapping_.reset(mapping);
    opened->lastTurnView_.reset(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(LastTurn)));
    if (!opened->lastTurnView_) return HRESULT_FROM_WIN32(GetLastError());
    store = std::move(opened);
    return S_OK;
}

HRESULT RegistryStore::SubkeyNames(std::vector<std::wstring>& names)
{
    names.clear();
    for (DWORD index = 0;; ++index) {
        wchar_t name[256];  // the longest key name is 255 characters
        DWORD length = static_cast<DWORD>(std::size(name));
        const LSTATUS status = RegEnumKeyExW(rules_.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS) break;
        if (status != ERROR_SUCCESS) return FromStatus(status);
        names.emplace_back(name, length);
    }
    std::sort(names.begin(), names.end());
    return S_OK;
}

HRESULT RegistryStore::ReadStamp(Stamp& stamp)
{
    return FromStatus(RegQueryInfoKeyW(rules_.get(), nullptr, nullptr, nullptr, &stamp.subkeys, nullptr, nullptr,
                                       nullptr, nullptr, nullptr, nullptr, &stamp.written));
}

void RegistryStore::Index(const Stamp& stamp,
                          const std::vector<std::pair<std::wstring, std::wstring>>& subkeysAndNames)
{
    sequences_.clear();
    subkeysByName_.clear();
    for (const auto& [subkey, name] : subkeysAndNames) IndexSubkey(subkey, name);
    numbered_ = true;
    known_ = stamp;
}

void RegistryStore::IndexSubkey(const std::wstring& subkey, const std::wstring& name)
{
    if (const auto sequence = SequenceOf(subkey)) sequences_.insert(*sequence);
    subkeysByName_[name].insert(subkey);
}

void RegistryStore::UnindexSubkey(const std::wstring& subkey, const std::wstring& name)
{
    if (const auto sequence = SequenceOf(subkey)) sequences_.erase(*sequence);
    const auto named = subkeysByName_.find(name);
    if (named == subkeysByName_.end()) return;
    named->second.erase(subkey);
    if (named->second.empty()) subkeysByName_.erase(named);
}

bool RegistryStore::Same(const Stamp& one, const Stamp& other)
{
    return one.subkeys == other.subkeys && CompareFileTime(&one.written, &other.written) == 0;
}

void RegistryStore::RecordLastTurn()
{
    Stamp stamp;
    if (SUCCEEDED(ReadStamp(stamp)))
        known_ = stamp;
    else
        DropIndex();
}

HRESULT RegistryStore::Reread(const std::function<std::wstring(const std::wstring&, HKEY)>& readSubkey)
{
    DropIndex();
    // The stamp from before the read: a change made during it shows next time.
    Stamp before;
    if (const HRESULT read = ReadStamp(before); FAILED(read)) return read;
    std::vector<std::wstring> subkeys;
    if (const HRESULT listed = SubkeyNames(subkeys); FAILED(listed)) return listed;
    std::vector<std::pair<std::wstring, std::wstring>> named;
    named.reserve(subkeys.size());
    for (std::wstring& subkey : subkeys) {
        if (subkey == StagingName) continue;
        RegistryKey key;
        std::wstring name;
        if (RegOpenKeyExW(rules_.get(), subkey.c_str(), 0, KEY_QUERY_VALUE, key.put()) == ERROR_SUCCESS)
            name = readSubkey(subkey, key.get());
        named.emplace_back(std::move(subkey), std::move(name));
    }
    Index(before, named);
    return S_OK;
}

HRESULT RegistryStore::RefreshIndex()
{
    Stamp now;
    if (const HRESULT read = ReadStamp(now); FAILED(read)) return read;
    if (known_ && Same(*known_, now)) return S_OK;
    return Reread([](const std::wstring&, HKEY key) {
        std::wstring name;
        ReadText(key, L"Name", name);
        return name;
    });
}

HRESULT RegistryStore::ReadSequenceNumbers()
{
    std::vector<std::wstring> subkeys;
    if (const HRESULT listed = SubkeyNames(subkeys); FAILED(listed)) return listed;
    sequences_.clear();
    for (const std::wstring& subkey : subkeys)
        if (const auto sequence = SequenceOf(subkey)) sequences_.insert(*sequence);
    numbered_ = true;
    return S_OK;
}

HRESULT RegistryStore::Insert(const RuleRecord& rule)
{
    const Turn turn = TakeTurn(turns_.get());
    if (!turn) return HRESULT_FROM_WIN32(GetLastError());
    Stamp before;
    if (const HRESULT read = ReadStamp(before); FAILED(read)) return read;
    const bool indexCurrent = known_ && Same(*known_, before);
    if (!indexCurrent) DropIndex();
    // A key as the last adding turn left it holds no higher number than that
    // turn's, whichever process it was: the key is not read again. Any other
    // change was made by a program that does not take turns, and the numbers
    // in use are read again from the subkeys' names.
    LastTurn& last = *static_cast<LastTurn*>(lastTurnView_.get());
    if (Same(last.stamp, before)) {
        sequences_.insert(last.highest);
    } else if (const HRESULT numbered = ReadSequenceNumbers(); FAILED(numbered)) {
        return numbered;
    }

    // Renamed through its own handle, the staging key is not opened again.
    RegistryKey staging;
    const LSTATUS created =
        RegCreateKeyExW(rules_.get(), StagingName, 0, nullptr, 0, KEY_WRITE, nullptr, staging.put(), nullptr);
    if (created != ERROR_SUCCESS) return FromStatus(created);
    // Every value is written, so what a killed Add left in it is gone.
    if (const LSTATUS written = WriteRule(staging.get(), rule); written != ERROR_SUCCESS) return FromStatus(written);
    // A program that does not take turns (wine reg add) may make the number
    // meanwhile: then the next one is tried. Going below the last number
    // there is, every number in use must be known.
    if (!sequences_.empty() && *sequences_.rbegin() == HighestSequence && !numbered_)
        if (const HRESULT numbered = ReadSequenceNumbers(); FAILED(numbered)) return numbered;
    for (bool firstTry = true;; firstTry = false) {
        const std::optional<std::uint64_t> sequence = NextFree(sequences_);
        if (!sequence) return HRESULT_FROM_WIN32(ERROR_NO_MORE_ITEMS);
        const std::wstring name = SequenceName(*sequence);
        const LSTATUS renamed = RegRenameKey(staging.get(), nullptr, name.c_str());
        if (renamed != ERROR_SUCCESS) {
            RegistryKey existing;
            if (RegOpenKeyExW(rules_.get(), name.c_str(), 0, KEY_QUERY_VALUE, existing.put()) != ERROR_SUCCESS)
                return FromStatus(renamed);
            sequences_.insert(*sequence);
            continue;
        }
        sequences_.insert(*sequence);
        staging.reset();
        Stamp after;
        const bool stamped = SUCCEEDED(ReadStamp(after));
        last.highest = *sequences_.rbegin();  // not empty: it holds this rule's
        last.stamp = stamped ? after : Stamp{};  // none: the next turn reads the numbers
        if (indexCurrent && firstTry && stamped) {
            IndexSubkey(name, rule.name);
            known_ = after;
        } else {
            DropIndex();
        }
        return S_OK;
    }
}

HRESULT RegistryStore::RemoveFirstNamed(std::wstring_view name)
{
    const Turn turn = TakeTurn(turns_.get());
    if (!turn) return HRESULT_FROM_WIN32(GetLastError());
    const std::wstring wanted(name);
    // The index says where the rule is; the registry says whether it still
    // is. When they disagree the key is read again, once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (const HRESULT known = RefreshIndex(); FAILED(known)) return known;
        const auto named = subkeysByName_.find(wanted);
        if (named == subkeysByName_.end()) return S_OK;
        const std::wstring subkey = *named->second.begin();
        std::wstring stored;
        bool present = false;
        {
            RegistryKey key;
            present = RegOpenKeyExW(rules_.get(), subkey.c_str(), 0, KEY_QUERY_VALUE, key.put()) == ERROR_SUCCESS;
            if (present) ReadText(key.get(), L"Name", stored);
        }
        if (!present || stored != wanted) {
            DropIndex();
            continue;
        }
        // Whether the highest number in use is known just before the
        // removal: from the last adding turn's record, or from an index
        // that is for the key as it is now.
        Stamp before;
        if (const HRESULT read = ReadStamp(before); FAILED(read)) return read;
        LastTurn& last = *static_cast<LastTurn*>(lastTurnView_.get());
        const bool recordCurrent = Same(last.stamp, before);
        const bool indexCurrent = known_ && Same(*known_, before);
        const LSTATUS deleted = RegDeleteKeyW(rules_.get(), subkey.c_str());
        if (deleted != ERROR_SUCCESS) {
            DropIndex();
            return FromStatus(deleted);
        }
        UnindexSubkey(subkey, wanted);
        RecordLastTurn();
        // The record, left with the stamp after the removal, spares the next
        // Add of any process a read of every subkey's name (without it a
        // replace of n rules, a Remove and an Add each, read n names n
        // times). A current index knows the highest number still in use; the
        // record's own stays an upper bound, as a removal makes no number
        // higher.
        if (known_ && (recordCurrent || indexCurrent)) {
            if (indexCurrent) last.highest = sequences_.empty() ? 0 : *sequences_.rbegin();
            last.stamp = *known_;
        }
        return S_OK;
    }
    // Read anew, the rule was gone again: another program took it meanwhile.
    return S_OK;
}

HRESULT RegistryStore::Snapshot(RuleSnapshot& rules)
{
    rules.Clear();
    const Turn turn = TakeTurn(turns_.get());
    if (!turn) return HRESULT_FROM_WIN32(GetLastError());
    const HRESULT result = Reread([&](const std::wstring& subkey, HKEY key) {
        std::wstring name;
        ReadText(key, L"Name", name);
        rules.Add(KeyOf(subkey), name);
        return name;
    });
    if (FAILED(result)) rules.Clear();
    return result;
}

HRESULT RegistryStore::Count(LONG& count)
{
    const Turn turn = TakeTurn(turns_.get());
    if (!turn) return HRESULT_FROM_WIN32(GetLastError());
    Stamp stamp;
    if (const HRESULT read = ReadStamp(stamp); FAILED(read)) return read;
    RegistryKey staging;
    const bool leftOver = RegOpenKeyExW(rules_.get(), StagingName, 0, KEY_QUERY_VALUE, staging.put()) == ERROR_SUCCESS;
    count = static_cast<LONG>(stamp.subkeys) - (leftOver ? 1 : 0);
    return S_OK;
}

HRESULT RegistryStore::ReadSubkey(RuleKey key, std::optional<RuleRecord>& rule)
{
    rule.reset();
    // An empty name would open the rules key itself.
    const std::wstring name = SubkeyOf(key);
    if (name.empty()) return S_OK;
    RegistryKey subkey;
    const LSTATUS opened = RegOpenKeyExW(rules_.get(), name.c_str(), 0, KEY_QUERY_VALUE, subkey.put());
    if (opened == ERROR_FILE_NOT_FOUND) return S_OK;
    if (opened != ERROR_SUCCESS) return FromStatus(opened);
    rule = ReadRule(subkey.get());
    return S_OK;
}

HRESULT RegistryStore::Read(RuleKey key, RuleRecord& rule)
{
    const Turn turn = TakeTurn(turns_.get());
    if (!turn) return HRESULT_FROM_WIN32(GetLastError());
    std::optional<RuleRecord> found;
    if (const HRESULT read = ReadSubkey(key, found); FAILED(read)) return read;
    if (!found) return RuleGone;
    rule = std::move(*found);
    return S_OK;
}

HRESULT RegistryStore::ReadMany(std::span<const RuleKey> keys, std::vector<std::optional<RuleRecord>>& found)
{
    found.assign(keys.size(), std::nullopt);
    const Turn turn = TakeTurn(turns_.get());
    if (!turn) return HRESULT_FROM_WIN32(GetLastError());
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (const HRESULT read = ReadSubkey(keys[i], found[i]); FAILED(read)) {
            found.assign(keys.size(), std::nullopt);
            return read;
        }
    return S_OK;
}

HRESULT RegistryStore::Change(RuleKey key, const RuleRecord& rule)
{
    const Turn turn = TakeTurn(turns_.get());
    if (!turn) return HRESULT_FROM_WIN32(GetLastError());
    const std::wstring name = SubkeyOf(key);
    if (name.empty()) return RuleGone;
    RegistryKey subkey;
    const LSTATUS opened =
        RegOpenKeyExW(rules_.get(), name.c_str(), 0, KEY_QUERY_VALUE | KEY_SET_VALUE, subkey.put());
    if (opened == ERROR_FILE_NOT_FOUND) return RuleGone;
    if (opened != ERROR_SUCCESS) return FromStatus(opened);
    const RuleRecord before = ReadRule(subkey.get());
    if (const LSTATUS written = WriteRule(subkey.get(), rule); written != ERROR_SUCCESS) {
        // As close to nothing changed as the registry allows: the values as
        // they were.
        WriteRule(subkey.get(), before);
        return FromStatus(written);
    }
    // A new name changes nothing of the rules key that another process could
    // see, so only this store's index learns it.
    if (before.name != rule.name && known_) {
        UnindexSubkey(name, before.name);
        IndexSubkey(name, rule.name);
    }
    return S_OK;
}

RuleKey RegistryStore::KeyOf(const std::wstring& subkey)
{
    if (const auto sequence = SequenceOf(subkey)) return static_cast<RuleKey>(*sequence);
    const auto [known, added] = otherKeys_.try_emplace(subkey, -static_cast<RuleKey>(otherSubkeys_.size()) - 1);
    if (added) otherSubkeys_.push_back(subkey);
    return known->second;
}

std::wstring RegistryStore::SubkeyOf(RuleKey key) const
{
    if (key >= 0) return SequenceName(static_cast<std::uint64_t>(key));
    const auto index = static_cast<std::size_t>(-(key + 1));
    return index < otherSubkeys_.size() ? otherSubkeys_[index] : std::wstring();
}
