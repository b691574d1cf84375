#pragma once

#include <sqlite3.h>

namespace erpdb {

// The ERP's tables, views, indexes and triggers on an empty database.
void createSchema(sqlite3* db);

// The two halves of createSchema, for bulk loading: tables first, the
// balances rebuilt from the items in one pass, triggers last.
void createTables(sqlite3* db);
void createTriggers(sqlite3* db);

// Recomputes every monthly balance (and the items' copies of their entry's
// date and company) from the items.
void rebuildBalances(sqlite3* db);

}  // namespace erpdb
