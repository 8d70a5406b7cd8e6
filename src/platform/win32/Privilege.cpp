#include "platform/Privilege.h"

#include <WindowsOwners.h>

// Declared in the order of the steps, the owners are destroyed in reverse:
// the SID, then the group list, then the token.
bool IsRunningAsAdmin()
{
    KernelHandle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put())) return false;

    // The group list is read but not examined: membership is decided by
    // CheckTokenMembership. Reading it first makes a token that cannot be
    // queried count as "not an administrator".
    DWORD size = 0;
    if (!GetTokenInformation(token.get(), TokenGroups, nullptr, 0, &size) &&
        GetLastError() != ERROR_INSUFFICIENT_BUFFER)
        return false;
    const LocalMemory groups(LocalAlloc(LPTR, size));
    if (!groups) return false;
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
