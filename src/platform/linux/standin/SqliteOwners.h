#pragma once
// Owners for a SQLite connection and a prepared statement.

#include <sqlite3.h>

#include "platform/Owner.h"

using SqliteDatabase = Owner<sqlite3*, decltype(&sqlite3_close), sqlite3_close>;
using SqliteStatement = Owner<sqlite3_stmt*, decltype(&sqlite3_finalize), sqlite3_finalize>;
