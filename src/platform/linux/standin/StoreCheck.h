#pragma once
// Whether a file may be opened as the store, found without changing a byte of
// it or of the files SQLite keeps beside it (-wal, -shm, -journal), and
// without creating or removing anything there. Only a store that passes is
// opened for writing, so a refused one is left exactly as it was, even when
// SQLite would otherwise recover a journal or a write-ahead log into it.
//
// The check is bounded: the files' types, the header, the schema's shape and
// the first and last rule, not every page, so it costs the same for ten rules
// and a million. Damage further inside is reported by SQLite when a call
// reaches it.

#include <string>

#include <ComApi.h>

#include "platform/linux/Descriptor.h"

// name is the store's name in folder; path is the same file by a path without
// links. S_OK for a store to open (an empty file is a new store); otherwise
// the reason: not a regular file (ERROR_OPEN_FAILED), a link
// (ERROR_STOPPED_ON_SYMLINK), not a database or truncated (ERROR_FILE_CORRUPT),
// a database of another shape (ERROR_BAD_FORMAT), or what SQLite reported.
HRESULT CheckStore(const Descriptor& folder, const std::string& name, const std::string& path);
