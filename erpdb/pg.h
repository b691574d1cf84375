#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "erpdb/generator.h"

// The ERP database on a PostgreSQL server: the same schema, stored functions
// (PL/pgSQL, one schema per package) and sample rows as the SQLite file.
//
// Server names are libpq URIs, postgresql://[user@]/dbname?host=/socket/dir
// (or a host name). The administrator connection (to create databases and
// roles) is the URI's user; its password comes only from libpq's own
// PGPASSWORD or PGPASSFILE. Passwords never appear in a URI, a message or a
// log this code writes.
namespace erpdb {

// Whether `name` names a server (a postgresql:// or postgres:// URI) rather
// than a database file.
bool isServerUri(std::string_view name);

struct PgCreateOptions {
  bool sample = true;  // false: schema, functions and roles, no rows
  // The rows of this SQLite stand-in database instead of the generator's
  // (its tables copied as they are; its users and roles are the server's).
  sqlite3* rows = nullptr;
  bool force = false;  // replace a database of that name
  // The ERP user (a login role, upper-cased as Oracle folds it), its
  // password and the ZEFRA_USER role's password; generator.user and the
  // passwords of `generator` are used.
  GeneratorOptions generator;
};

// Creates the database the URI names (TEMPLATE template0, UTF8, C.UTF-8
// collation and ctype), the ERP user and the ZEFRA_USER role, the schema and,
// with `sample`, the generator's rows. The database is built under a
// temporary name and takes its own only when complete; an existing one is
// kept unless `force`. Returns the URI of the new database for the ERP user.
// Throws Error.
std::string pgCreate(const std::string& uri, const PgCreateOptions& options);

// For tests: the sample (the same rows as the SQLite file of the same
// options) and an empty ERP database, in a database `dbName` of the server
// that `adminUri` reaches (replaced when it exists). Each returns the URI of
// the new database for the ERP user (no password in it).
std::string pgCreateSample(const std::string& adminUri, const std::string& dbName,
                           const GeneratorOptions& options);
std::string pgCreateEmpty(const std::string& adminUri, const std::string& dbName,
                          const std::string& user, const std::string& password,
                          const std::string& rolePassword);

// For tests: an ERP database `dbName` holding the rows of the SQLite
// database `rows` (a test's fixture made there), replaced when it exists.
// Returns its URI for the ERP user.
std::string pgCreateCopy(const std::string& adminUri, const std::string& dbName, sqlite3* rows,
                         const std::string& user, const std::string& password,
                         const std::string& rolePassword);

// `uri` with another database and, when given, another user; the other
// connection settings (host, port, TLS) are kept, a password is dropped.
std::string pgUriWith(const std::string& uri, const std::string& dbName,
                      const std::optional<std::string>& user = std::nullopt);

// The user the URI names ("" when none).
std::string pgUriUser(const std::string& uri);

// The deployment's ERP user and its passwords (from its settings).
struct PgLogin {
  std::string user, password, rolePassword;
};

// erpdb summary on a server: what `erpdb summary FILE` prints for a file.
// Connects as the URI's user, or the ERP user of `login` when it names none;
// as the ERP user with its password, taking the ZEFRA_USER role with the role
// password.
void pgSummary(const std::string& uri, const PgLogin& login, std::ostream& out);

}  // namespace erpdb
