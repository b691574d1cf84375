#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>

#include "../support/backend.h"
#include "db/database.h"
#include "erpdb/database.h"

namespace erpdb::test {

// A small ledger worked out by hand (amounts in the comments of fixture.cpp).
Connection handFixture();

// An in-memory database filled by the generator.
Connection generatedDatabase(std::int64_t items, std::uint64_t seed);

// Runs SQL; throws erpdb::Error.
void run(sqlite3* db, const std::string& sql);
// First column of the first row as text; nullopt for NULL or no row.
std::optional<std::string> text(sqlite3* db, const std::string& sql);
// First column of the first row as a number; nullopt for NULL or no row.
std::optional<double> number(sqlite3* db, const std::string& sql);
// The error message of a statement that must fail ("" when it succeeds).
std::string failure(sqlite3* db, const std::string& sql);

// A stand-in built by the test on this run's backend (itself, or its copy
// on the test cluster), adopted by the database layer's connection: the
// statements under test are written in the ERP's dialect and run through it.
struct OnBackend {
  explicit OnBackend(Connection built);
  ~OnBackend();
  // First column of the first row; nullopt for NULL or no row.
  std::optional<double> number(const std::string& oracleSql);
  Connection lite;
  testing_backend::Backend backend{lite.get()};
  db::Database database;
};

}  // namespace erpdb::test
