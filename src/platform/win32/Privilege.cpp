#include "platform/Privilege.h"

#include <ComApi.h>

namespace {

// Owners for what the test obtains; each frees its handle once. Declared in
// the order of the steps, they are destroyed in reverse: the SID, then the
// group list, then the token.
class TokenHandle {
public:
    TokenHandle() noexcept = default;
    TokenHandle(const TokenHandle&) = delete;
    TokenHandle& operator=(const TokenHandle&) = delete;
    ~TokenHandle()
    {
        if (handle_ != nullptr) CloseHandle(handle_);
    }
    HANDLE get() const noexcept { return handle_; }
    HANDLE* put() noexcept { return &handle_; }

private:
    HANDLE handle_ = nullptr;
};

class LocalMemory {
public:
    explicit LocalMemory(SIZE_T size) noexcept : memory_(LocalAlloc(LPTR, size)) {}
    LocalMemory(const LocalMemory&) = delete;
    LocalMemory& operator=(const LocalMemory&) = delete;
    ~LocalMemory()
    {
        if (memory_ != nullptr) LocalFree(memory_);
    }
    HLOCAL get() const noexcept { return memory_; }

private:
    HLOCAL memory_;
};

class SidHandle {
public:
    SidHandle() noexcept = default;
    SidHandle(const SidHandle&) = delete;
    SidHandle& operator=(const SidHandle&) = delete;
    ~SidHandle()
    {
        if (sid_ != nullptr) FreeSid(sid_);
    }
    PSID get() const noexcept { return sid_; }
    PSID* put() noexcept { return &sid_; }

private:
    PSID sid_ = nullptr;
};

}  // namespace

bool IsRunningAsAdmin()
{
    TokenHandle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put())) return false;

    // The group list is read but not examined: membership is decided by
    // CheckTokenMembership. Reading it first makes a token that cannot be
    // queried count as "not an administrator".
    DWORD size = 0;
    if (!GetTokenInformation(token.get(), TokenGroups, nullptr, 0, &size) &&
        GetLastError() != ERROR_INSUFFICIENT_BUFFER)
        return false;
    LocalMemory groups(size);
    if (groups.get() == nullptr) return false;
    if (!GetTokenInformation(token.get(), TokenGroups, groups.get(), size, &size)) return false;

    SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
    SidHandle administrators;
    if (!AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0,
                                  0, 0, 0, 0, administrators.put()))
        return false;

    // A failed check leaves the flag FALSE, which is the answer then.
    BOOL member = FALSE;
    CheckTokenMembership(nullptr, administrators.get(), &member);
    return member != FALSE;
}
