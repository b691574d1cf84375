#pragma once

#include <sqlite3.h>

#include <functional>
#include <string>

#include "erpdb/sqlite_util.h"

// Shared by the stored functions' sources; not part of erpdb's interface.
namespace erpdb {

// Runs a function body, turning an exception into the SQL error of the call.
void guarded(sqlite3_context* ctx, const std::function<void()>& body);

std::string textArg(sqlite3_value* v);
// ISO date of a date argument; throws an Oracle-style error when missing or
// unreadable.
std::string requireDate(sqlite3_value* v);
// First column of the statement's first row as the result, or NULL.
void resultTextOrNull(sqlite3_context* ctx, Stmt& st);

void saldoAnterior(sqlite3_context* ctx, int argc, sqlite3_value** argv);
void installHistoryFunction(sqlite3* db);

}  // namespace erpdb
