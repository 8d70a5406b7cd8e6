#pragma once
#include <string>

#include "platform/linux/standin/SqliteOwners.h"

// The stand-in's store in a benchmark's folder, seen from outside by SQL.

std::string StorePath(const std::string& folder);

// The store and its -wal, -shm and -journal files, gone.
void RemoveStore(const std::string& folder);

// A new empty store in folder, as the stand-in makes one at its first Add
// (its table and index, WAL): the stand-in makes none before a change.
void MakeEmptyStore(const std::string& folder);

// A fresh copy of the store file at source as the folder's store, flushed to
// the disk so that its write-back does not fall into the run that uses it.
void CopyStore(const std::string& source, const std::string& folder);

// The file's data flushed to the disk.
void SyncFile(const std::string& path);

class Database {
public:
    explicit Database(const std::string& path);

    void Exec(const char* sql);
    SqliteStatement Prepare(const char* sql);
    long Count(const char* sql);

private:
    SqliteDatabase db_;
};

// Empty when the folder's store holds `rules` rules, `prefixed` of them
// named with the tool's prefix (no store holds none); else what it holds.
std::string CheckStore(const std::string& folder, long rules, long prefixed);
