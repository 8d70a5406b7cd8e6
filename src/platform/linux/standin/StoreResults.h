#pragma once
// The failure codes of the store, as Windows would name them.

#include <cerrno>
#include <cstdint>

#include <sqlite3.h>

#include <ComApi.h>

inline constexpr HRESULT FromWin32(std::uint32_t error) { return static_cast<HRESULT>(0x80070000u | error); }

inline constexpr HRESULT PathNotFound = FromWin32(3);        // ERROR_PATH_NOT_FOUND
inline constexpr HRESULT BadFormat = FromWin32(11);          // ERROR_BAD_FORMAT: a database, but not a store
inline constexpr HRESULT OpenFailed = FromWin32(110);        // ERROR_OPEN_FAILED
inline constexpr HRESULT StoppedOnSymlink = FromWin32(681);  // ERROR_STOPPED_ON_SYMLINK
inline constexpr HRESULT FileCorrupt = FromWin32(1392);      // ERROR_FILE_CORRUPT

// SQLite's result code as the HRESULT the store reports.
inline HRESULT HresultFromSqlite(int code)
{
    if (code == SQLITE_CANTOPEN_SYMLINK) return StoppedOnSymlink;
    switch (code & 0xFF) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        return FileCorrupt;
    case SQLITE_CANTOPEN:
        return OpenFailed;
    case SQLITE_PERM:
    case SQLITE_READONLY:
    case SQLITE_AUTH:
        return E_ACCESSDENIED;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return FromWin32(170);  // ERROR_BUSY
    case SQLITE_FULL:
        return FromWin32(112);  // ERROR_DISK_FULL
    case SQLITE_NOMEM:
        return E_OUTOFMEMORY;
    case SQLITE_IOERR:
        return FromWin32(1117);  // ERROR_IO_DEVICE
    default:
        return E_FAIL;
    }
}

// An errno of opening a file as the HRESULT the store reports.
inline HRESULT HresultFromErrno(int error)
{
    switch (error) {
    case ELOOP:  // what O_NOFOLLOW gives for a link
        return StoppedOnSymlink;
    case EACCES:
    case EPERM:
        return E_ACCESSDENIED;
    case ENOENT:
    case ENOTDIR:
        return PathNotFound;
    default:
        return OpenFailed;
    }
}
