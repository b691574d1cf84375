#pragma once

#include <sqlite3.h>

#include <memory>
#include <string>

namespace erpdb {

struct ConnectionCloser {
  void operator()(sqlite3* db) const;
};
using Connection = std::unique_ptr<sqlite3, ConnectionCloser>;

// Opens an existing ERP database read-write with the stored functions
// installed (installServer). Throws Error when the file is missing or is not
// an ERP database.
Connection openDatabase(const std::string& path);

// Opens a new, empty database file (created; it must not exist) with the
// stored functions installed.
Connection createDatabaseFile(const std::string& path);

// An in-memory database with the schema and the stored functions: the start
// of a hand-made fixture.
Connection openMemoryDatabase();

}  // namespace erpdb
