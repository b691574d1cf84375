#pragma once

#include <sqlite3.h>

#include <functional>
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
// stored functions installed. The file is readable by its owner only: it will
// hold password hashes.
Connection createDatabaseFile(const std::string& path);

// Makes the database file `path` with `fill` run on a new, empty connection.
// It is built aside (util::OutputFile) and put in place only when complete,
// so a failure leaves any earlier file as it was; the journal and WAL files
// of an earlier database at `path` are removed first, so SQLite cannot replay
// them into the new one. The file is its owner's only (0600), also when it
// replaces a file, or the file a link leads to. `building`, when given, is
// told the temporary's name before `fill` runs. Throws what `fill` throws,
// or Error.
void buildDatabaseFile(const std::string& path, const std::function<void(sqlite3*)>& fill,
                       const std::function<void(const std::string&)>& building = {});

// An in-memory database with the schema and the stored functions: the start
// of a hand-made fixture.
Connection openMemoryDatabase();

}  // namespace erpdb
