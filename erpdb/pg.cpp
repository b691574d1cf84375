/*
 * Creates the ERP database on a PostgreSQL server and prints a summary of an existing one. The
 * creating functions all end in pgCreate, which uses one connection to the postgres database for
 * roles and database-level commands and a second one to fill a database under a temporary name,
 * renamed only when complete. Table rows come from SQLite, either the caller's database or a
 * generated temporary file, and travel through COPY. Pg turns server failures into exceptions, and
 * these drive the rollback and the clean-up.
 */
#include "erpdb/pg.h"

#include <libpq-fe.h>
#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <vector>

#include "erpdb/database.h"
#include "erpdb/pg_schema.h"
#include "erpdb/sqlite_util.h"

namespace erpdb {

namespace {

// The schemas of the ERP's tables and packages, for the privileges.
const char* const kDataSchemas = "zefra, zefra_fis, zefra_ger, zefra_fin, zefra_mat";
// Schema USAGE and function EXECUTE are granted on this longer list, table and sequence rights on
// kDataSchemas. A new package schema must be added here before zefra_user can reach it.
const char* const kAllSchemas =
    "zefra, zefra_fis, zefra_ger, zefra_fin, zefra_mat, zefra__pkg_zefra, zefra__pkg_erro, "
    "zefra_fis__pkg_razao_contabil, zefra_fis__pkg_lancamento_contabil, "
    "zefra_fis__pkg_conta_contabil, zefra_fis__pkg_contabilizacao, "
    "zefra_fis__pkg_inconsistencia_contabil, zefra_fis__pkg_integracao_contabil, dbms_session";

// The SQLite stand-in's tables that have no copy on the server: its one-row
// DUAL (the server has its own) and its users and roles, which are the
// server's own login roles and role passwords there.
bool copied(const std::string& table) {
  return table != "DUAL" && table != "ZEFRA__USUARIO" && table != "ZEFRA__PAPEL";
}

std::string lower(std::string s) {
  // The cast matters: tolower is undefined for the negative values a plain char can hold.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// ZEFRA_FIS__EMPRESA is zefra_fis.empresa.
std::string serverTable(const std::string& sqliteName) {
  // The first double underscore separates schema from table, so a later one stays in the table
  // name.
  const auto at = sqliteName.find("__");
  if (at == std::string::npos) return "public." + lower(sqliteName);
  return lower(sqliteName.substr(0, at)) + "." + lower(sqliteName.substr(at + 2));
}

// PQfinish is due even for a connection that failed to open, so connect wraps the pointer before
// checking its status.
struct ConnCloser {
  void operator()(PGconn* c) const { PQfinish(c); }
};
struct ResultClear {
  void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultClear>;

// Strips the newline that libpq puts at the end of its messages; a null message counts as empty.
std::string trimmed(const char* message) {
  std::string m = message ? message : "";
  while (!m.empty() && std::isspace(static_cast<unsigned char>(m.back()))) m.pop_back();
  return m;
}

// One libpq connection with the few calls erpdb needs; every failure throws
// Error with the server's message.
class Pg {
 public:
  // Takes ownership of the connection.
  explicit Pg(PGconn* c) : c_(c) {}
  PGconn* get() const { return c_.get(); }

  // Runs SQL and returns its result, with nullopt parameters sent as NULL. Without parameters the
  // text may hold several statements, which the schema scripts and the grants rely on; with
  // parameters the protocol allows just one.
  Result run(const std::string& sql, const std::vector<std::optional<std::string>>& params = {}) {
    std::vector<const char*> values;
    for (const auto& p : params) values.push_back(p ? p->c_str() : nullptr);
    PGresult* r = params.empty() ? PQexec(get(), sql.c_str())
                                 : PQexecParams(get(), sql.c_str(), static_cast<int>(values.size()),
                                                nullptr, values.data(), nullptr, nullptr, 0);
    // Owns the result before the checks, so the throw below does not leak it.
    Result res(r);
    const auto status = PQresultStatus(r);
    // COPY_IN counts as success because copyRows starts its COPY here; the caller must then send
    // the data and end the copy.
    if (status == PGRES_COPY_IN || status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
      return res;
    // The primary field is the message without its severity prefix. When there is no result at
    // all, as after a lost connection, the connection's own message is used.
    const char* primary = r ? PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    std::string message = trimmed(primary);
    if (message.empty()) message = trimmed(PQerrorMessage(get()));
    if (message.empty()) message = std::string("unexpected result: ") + PQresStatus(status);
    throw Error(message);
  }
  // First column of the first row; nullopt for NULL or no row.
  std::optional<std::string> value(const std::string& sql,
                                   const std::vector<std::optional<std::string>>& params = {}) {
    Result r = run(sql, params);
    if (PQntuples(r.get()) == 0 || PQgetisnull(r.get(), 0, 0)) return std::nullopt;
    return std::string(PQgetvalue(r.get(), 0, 0));
  }
  // Returns the name with its quotes, which keep upper case: unquoted, the server would fold
  // CONTABIL to contabil.
  std::string identifier(const std::string& name) {
    char* q = PQescapeIdentifier(get(), name.c_str(), name.size());
    if (!q) throw Error(trimmed(PQerrorMessage(get())));
    std::string s = q;
    PQfreemem(q);
    return s;
  }
  // For statements that take no parameters, such as ALTER ROLE ... PASSWORD.
  std::string literal(const std::string& text) {
    char* q = PQescapeLiteral(get(), text.c_str(), text.size());
    if (!q) throw Error(trimmed(PQerrorMessage(get())));
    std::string s = q;
    PQfreemem(q);
    return s;
  }

 private:
  std::unique_ptr<PGconn, ConnCloser> c_;
};

// The URI's settings, parsed by libpq itself.
std::map<std::string, std::string> uriOptions(const std::string& uri) {
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(uri.c_str(), &error);
  // A null result with no error text means libpq ran out of memory.
  if (!options) {
    std::string m = trimmed(error ? error : "out of memory");
    PQfreemem(error);
    throw Error("not a valid server name (" + m + ")");
  }
  std::map<std::string, std::string> out;
  // The array has an entry for each setting libpq knows; those the URI leaves unset or empty are
  // skipped, so a lookup in the map tells whether the URI gave a value.
  for (PQconninfoOption* o = options; o->keyword; ++o)
    if (o->val && *o->val) out[o->keyword] = o->val;
  PQconninfoFree(options);
  return out;
}

Pg connect(std::map<std::string, std::string> options) {
  // emplace keeps an application_name that the URI already gives.
  options.emplace("application_name", "erpdb");
  // These pointers borrow from the options map, which must stay unchanged until the connection is
  // made.
  std::vector<const char*> keys, values;
  for (const auto& [k, v] : options) {
    keys.push_back(k.c_str());
    values.push_back(v.c_str());
  }
  keys.push_back(nullptr);
  values.push_back(nullptr);
  // The 0 makes libpq take dbname literally instead of expanding it as a connection string.
  Pg pg(PQconnectdbParams(keys.data(), values.data(), 0));
  if (!pg.get()) throw Error("out of memory connecting to the server");
  if (PQstatus(pg.get()) != CONNECTION_OK)
    throw Error("cannot connect to the server: " + trimmed(PQerrorMessage(pg.get())));
  // Silences notices, such as the one DROP DATABASE IF EXISTS gives when there is nothing to drop.
  pg.run("SET client_min_messages = warning");
  return pg;
}

// Encodes a value for a URI: "a b" becomes "a%20b". The slash stays as it is, so a socket folder
// given as host remains readable.
std::string percent(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
      out += static_cast<char>(c);
    } else {
      // Room for the percent sign, two hex digits and the closing null.
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  return out;
}

// Text of a value for COPY's text format.
void copyEscape(std::string& out, const char* s, int n) {
  for (int i = 0; i < n; ++i) {
    const char c = s[i];
    // COPY splits columns at tabs and rows at line ends, and reads a backslash as the start of an
    // escape, so these four cannot go out raw.
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += c;
    }
  }
}

// Every table of the SQLite database into its copy on the server, through
// COPY: a million items take seconds.
void copyRows(sqlite3* lite, Pg& pg) {
  std::vector<std::string> tables;
  {
    // Tables go over in name order, with no regard to which refers to which.
    Stmt st(lite,
            "SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite%' "
            "ORDER BY name");
    while (st.step()) tables.push_back(st.text(0));
  }
  for (const auto& table : tables) {
    if (!copied(table)) continue;
    std::vector<std::string> columns;
    {
      Stmt st(lite, "SELECT name FROM pragma_table_info(?) ORDER BY cid");
      st.bind(1, table);
      while (st.step()) columns.push_back(st.text(0));
    }
    std::string list, select;
    for (const auto& c : columns) {
      // The server's columns have lower-case names, and quoting makes case count. Naming them lets
      // the two tables differ in column order, as the SELECT below uses the same list.
      list += (list.empty() ? "" : ", ") + pg.identifier(lower(c));
      select += (select.empty() ? "\"" : ", \"") + c + "\"";
    }
    pg.run("COPY " + serverTable(table) + " (" + list + ") FROM STDIN");
    Stmt rows(lite, "SELECT " + select + " FROM \"" + table + "\"");
    std::string buffer;
    auto flush = [&] {
      // Any answer but 1 means the data was not queued.
      if (PQputCopyData(pg.get(), buffer.data(), static_cast<int>(buffer.size())) != 1)
        throw Error("copying " + table + ": " + trimmed(PQerrorMessage(pg.get())));
      buffer.clear();
    };
    sqlite3_stmt* s = rows.get();
    while (rows.step()) {
      for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
        if (i) buffer += '\t';
        switch (sqlite3_column_type(s, i)) {
          case SQLITE_NULL:
            // The bare \N is COPY's NULL. A text that really holds \N has its backslash doubled by
            // copyEscape, so the two stay apart.
            buffer += "\\N";
            break;
          case SQLITE_BLOB: {
            const auto* b = static_cast<const unsigned char*>(sqlite3_column_blob(s, i));
            const int n = sqlite3_column_bytes(s, i);
            static const char kHex[] = "0123456789abcdef";
            // The server reads binary values as \x and hex digits, and COPY needs that backslash
            // doubled: the bytes 10 and 255 go out as \\x0aff.
            buffer += "\\\\x";
            for (int k = 0; k < n; ++k) {
              buffer += kHex[b[k] >> 4];
              buffer += kHex[b[k] & 15];
            }
            break;
          }
          default: {
            // Numbers go over in SQLite's text form, which the server converts to the column's
            // type.
            const char* t = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
            copyEscape(buffer, t, sqlite3_column_bytes(s, i));
          }
        }
      }
      buffer += '\n';
      // Sends about a megabyte at a time, so memory use does not grow with the table.
      if (buffer.size() > (1u << 20)) flush();
    }
    if (!buffer.empty()) flush();
    // Only ends the stream; whether the server accepted the rows shows in the result read next.
    // The loop after it must drain the remaining results before the connection can run another
    // command.
    if (PQputCopyEnd(pg.get(), nullptr) != 1)
      throw Error("copying " + table + ": " + trimmed(PQerrorMessage(pg.get())));
    Result r(PQgetResult(pg.get()));
    if (PQresultStatus(r.get()) != PGRES_COMMAND_OK)
      throw Error("copying " + table + ": " + trimmed(PQresultErrorMessage(r.get())));
    while (PGresult* more = PQgetResult(pg.get())) PQclear(more);
  }
  // Each text is sequence:table:column. The copied rows bring their own ids, so the sequences have
  // to be moved past them or the next insert would reuse one.
  for (const char* seq :
       {"zefra_fis.lancamento_contabil_seq:zefra_fis.lancamento_contabil:id_lancamento_contabil",
        "zefra_fis.item_lancamento_contabil_seq:zefra_fis.item_lancamento_contabil:"
        "id_item_lancamento",
        "zefra_fis.liberacao_fechamento_seq:zefra_fis.liberacao_fechamento:id_liberacao",
        "zefra_fis.inconsistencia_contabilizacao_seq:zefra_fis.inconsistencia_contabilizacao:"
        "id_inconsistencia"}) {
    const std::string s = seq;
    const auto a = s.find(':'), b = s.rfind(':');
    // With false as the last argument, the next call returns the given number itself: a highest id
    // of 20 gives 21, and an empty table gives 1.
    pg.run("SELECT setval('" + s.substr(0, a) + "', coalesce(max(" + s.substr(b + 1) +
           "), 0)::bigint + 1, false) FROM " + s.substr(a + 1, b - a - 1));
  }
}

// The sample made by today's generator in a temporary SQLite file, then
// copied: the same seed gives the same rows on both.
void fillSample(Pg& pg, const GeneratorOptions& options) {
  namespace fs = std::filesystem;
  std::string dir = (fs::temp_directory_path() / "erpdb-XXXXXX").string();
  // mkdtemp replaces the X's in place, so from here on dir holds the real path.
  if (!::mkdtemp(dir.data())) throw Error("cannot make a temporary folder for the sample");
  // Declared before the SQLite connection and so destroyed after it: the file is closed before its
  // folder goes, also when something throws.
  struct Remove {
    std::string dir;
    ~Remove() {
      std::error_code ec;
      fs::remove_all(dir, ec);
    }
  } remove{dir};
  GeneratorOptions o = options;
  // The server keeps its own login roles and role passwords.
  o.password.reset();
  o.rolePassword.reset();
  Connection lite = createDatabaseFile(dir + "/sample.db");
  generate(lite.get(), o);
  copyRows(lite.get(), pg);
}

void changeRoles(Pg& admin, const std::string& user, const std::optional<std::string>& password);

void createRoles(Pg& admin, const std::string& user, const std::optional<std::string>& password) {
  // Roles belong to the whole server: another database may have made them,
  // and databases are made side by side (tests): one at a time changes them,
  // as the server fails a role changed twice at once.
  admin.run("BEGIN");
  try {
    // The lock lasts until COMMIT or ROLLBACK. Advisory locks count per database, so runs exclude
    // each other only because pgCreate connects admin to postgres each time.
    admin.run("SELECT pg_advisory_xact_lock(hashtext('erpdb roles'))");
    changeRoles(admin, user, password);
    admin.run("COMMIT");
  } catch (...) {
    // Calls libpq directly, since run could throw here and replace the error being reported.
    PQclear(PQexec(admin.get(), "ROLLBACK"));
    throw;
  }
}

void changeRoles(Pg& admin, const std::string& user, const std::optional<std::string>& password) {
  // CREATE ROLE has no IF NOT EXISTS, so the block swallows the error for a role that is already
  // there.
  admin.run(R"sql(
DO $$ BEGIN
  CREATE ROLE zefra_user NOLOGIN;
EXCEPTION WHEN duplicate_object OR unique_violation THEN NULL;
END $$)sql");
  const std::string role = admin.identifier(user);
  if (!admin.value("SELECT 1 FROM pg_roles WHERE rolname = $1", {user}))
    admin.run("CREATE ROLE " + role + " LOGIN NOINHERIT");
  // Applies to an existing role too, which loses any superuser, database-creating or role-creating
  // right. NOINHERIT means membership in zefra_user gives nothing until the session runs SET ROLE.
  admin.run("ALTER ROLE " + role + " LOGIN NOINHERIT NOSUPERUSER NOCREATEDB NOCREATEROLE");
  // Without a password a role keeps the one it has: other databases of the
  // server may log in with it.
  if (password) {
    // The server receives only the salted SCRAM verifier, never the password.
    char* v = PQencryptPasswordConn(admin.get(), password->c_str(), user.c_str(), "scram-sha-256");
    if (!v) throw Error("cannot encrypt the password: " + trimmed(PQerrorMessage(admin.get())));
    // The verifier must be quoted into the text, as ALTER ROLE accepts no parameters.
    const std::string verifier = admin.literal(v);
    PQfreemem(v);
    admin.run("ALTER ROLE " + role + " PASSWORD " + verifier);
  }
  admin.run("GRANT zefra_user TO " + role);
}

// The ALL TABLES, SEQUENCES and FUNCTIONS grants cover only what exists at that moment, so this
// runs after all the scripts. Order counts inside too: the revoke on role_password must follow the
// table grant that includes it, and functions are taken from PUBLIC because PostgreSQL lets
// everyone execute them by default.
void grantPrivileges(Pg& pg, const std::string& user) {
  const std::string role = pg.identifier(user);
  pg.run(std::string("GRANT USAGE ON SCHEMA ") + kAllSchemas + " TO zefra_user;" +
         "GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA " + kDataSchemas +
         " TO zefra_user;" + "GRANT USAGE, SELECT, UPDATE ON ALL SEQUENCES IN SCHEMA " +
         kDataSchemas + " TO zefra_user;" + "REVOKE EXECUTE ON ALL FUNCTIONS IN SCHEMA " +
         kAllSchemas + " FROM PUBLIC;" + "GRANT EXECUTE ON ALL FUNCTIONS IN SCHEMA " + kAllSchemas +
         " TO zefra_user;" + "REVOKE ALL ON zefra.role_password FROM PUBLIC, zefra_user;" +
         "GRANT SELECT ON public.dual TO PUBLIC;"
         // Before it takes the role, the user only sets its session up and
         // asks for the role.
         "GRANT USAGE ON SCHEMA zefra, dbms_session TO " +
         role + ";" + "GRANT SELECT ON zefra.clausula_in TO " + role + ";" +
         "GRANT EXECUTE ON FUNCTION zefra.erp_session_setup(), zefra.erpdb_define_sessao(text, "
         "text), zefra.erpdb_confere_role(text, text), zefra.ora_set_role(text, text), "
         "dbms_session.set_role(text) TO " +
         role + ";");
}

// Fills the new database in one transaction. The caller's rows win over a sample; with neither, no
// rows are copied.
void build(Pg& pg, const PgCreateOptions& options, const std::string& user) {
  pg.run("BEGIN");
  pg.run(pg::kSchemas);
  pg.run(pg::kTables);
  if (options.rows)
    copyRows(options.rows, pg);
  else if (options.sample)
    fillSample(pg, options.generator);
  // Building indexes after the load is faster than updating them for each row.
  pg.run(pg::kIndexes);
  // The functions read the session's own tables, which exist only in the
  // sessions that use them.
  pg.run("SET LOCAL check_function_bodies = off");
  pg.run(pg::kFunctions);
  // Created after the copy, so they do not fire for the copied rows.
  pg.run(pg::kTriggers);
  // Without a role password this adds no row to role_password.
  if (options.generator.rolePassword)
    pg.run(
        "INSERT INTO zefra.role_password (role, hash) "
        "VALUES ('ZEFRA_USER', zefra.crypt($1, zefra.gen_salt('bf', 10)))",
        {*options.generator.rolePassword});
  grantPrivileges(pg, user);
  pg.run("COMMIT");
  // Gives the planner statistics on the freshly loaded tables.
  pg.run("ANALYZE");
}

}  // namespace

bool isServerUri(std::string_view name) {
  // rfind from position 0 can match only at the start, so this is a prefix test.
  return name.rfind("postgresql://", 0) == 0 || name.rfind("postgres://", 0) == 0;
}

std::string pgUriWith(const std::string& uri, const std::string& dbName,
                      const std::optional<std::string>& user) {
  auto options = uriOptions(uri);
  // The password settings are left out, so whoever uses the result must supply the password in
  // another way if the server asks for one.
  options.erase("password");
  options.erase("passfile");
  options.erase("dbname");
  if (user) options["user"] = *user;
  std::string out = "postgresql:///" + percent(dbName);
  char sep = '?';
  for (const auto& [k, v] : options) {
    out += sep + k + "=" + percent(v);
    sep = '&';
  }
  return out;
}

// Empty when the URI names no user.
std::string pgUriUser(const std::string& uri) {
  auto options = uriOptions(uri);
  return options.count("user") ? options["user"] : std::string();
}

std::string pgCreate(const std::string& uri, const PgCreateOptions& options) {
  auto settings = uriOptions(uri);
  const auto named = settings.find("dbname");
  if (named == settings.end() || named->second.empty())
    throw Error("the server name must name the database to create (postgresql://…/NAME)");
  const std::string name = named->second;
  if (name == "postgres" || name == "template0" || name == "template1")
    throw Error("the database " + name + " belongs to the server; name another one");
  if (options.generator.user.empty()) throw Error("the user name must not be empty");
  // pgSummary puts the login name in upper case as well, so both mean the same role.
  const std::string user = upper(options.generator.user);
  // NAMEDATALEN: longer names would be cut, and could meet another's.
  if (name.size() > 48) throw Error("the database name " + name + " is longer than 48 bytes");
  // The suffix adds 12 bytes: a name of 48 gives 60, within PostgreSQL's limit of 63.
  const std::string part = name + "__erpdb_part";

  auto adminSettings = settings;
  // A session cannot drop or rename the database it is connected to, so these commands run from
  // postgres.
  adminSettings["dbname"] = "postgres";
  Pg admin = connect(adminSettings);
  // Checked before roles are touched, so a refusal leaves the server unchanged.
  const bool exists =
      admin.value("SELECT 1 FROM pg_database WHERE datname = $1", {name}).has_value();
  if (exists && !options.force)
    throw Error("the database " + name +
                " already exists on the server (use --force to replace it)");
  createRoles(admin, user, options.generator.password);
  // What a killed run left behind.
  admin.run("DROP DATABASE IF EXISTS " + admin.identifier(part));
  // Runs outside any transaction, as CREATE DATABASE requires. template0 is the template that
  // allows another encoding and locale than its own.
  admin.run("CREATE DATABASE " + admin.identifier(part) +
            " TEMPLATE template0 ENCODING 'UTF8' LC_COLLATE 'C.UTF-8' LC_CTYPE 'C.UTF-8'");
  try {
    {
      auto partSettings = settings;
      partSettings["dbname"] = part;
      // Lives in its own block so that the connection closes before the rename, which fails while
      // a session is still in the database.
      Pg pg = connect(partSettings);
      build(pg, options, user);
    }
    const std::string db = admin.identifier(part);
    // By default PUBLIC may connect to a new database. These rights belong to the database itself
    // and survive the rename.
    admin.run("REVOKE ALL ON DATABASE " + db + " FROM PUBLIC");
    admin.run("GRANT CONNECT, TEMPORARY ON DATABASE " + db + " TO zefra_user, " +
              admin.identifier(user));
    // Only now does an earlier database of the name go.
    if (exists) admin.run("DROP DATABASE " + admin.identifier(name));
    admin.run("ALTER DATABASE " + admin.identifier(part) + " RENAME TO " + admin.identifier(name));
  } catch (...) {
    // A failure of the clean-up is swallowed, so the caller sees the error that caused it.
    try {
      admin.run("DROP DATABASE IF EXISTS " + admin.identifier(part));
    } catch (const Error&) {
    }
    throw;
  }
  return pgUriWith(uri, name, user);
}

std::string pgCreateSample(const std::string& adminUri, const std::string& dbName,
                           const GeneratorOptions& options) {
  PgCreateOptions o;
  // An existing database of that name is replaced without asking.
  o.force = true;
  o.generator = options;
  return pgCreate(pgUriWith(adminUri, dbName), o);
}

std::string pgCreateEmpty(const std::string& adminUri, const std::string& dbName,
                          const std::string& user, const std::string& password,
                          const std::string& rolePassword) {
  // Null rows together with sample set to false leave only what the scripts themselves create.
  return pgCreateCopy(adminUri, dbName, nullptr, user, password, rolePassword);
}

std::string pgCreateCopy(const std::string& adminUri, const std::string& dbName, sqlite3* rows,
                         const std::string& user, const std::string& password,
                         const std::string& rolePassword) {
  PgCreateOptions o;
  // Borrowed: the caller's connection must stay open until pgCreate returns.
  o.rows = rows;
  o.sample = false;
  o.force = true;
  o.generator.user = user;
  o.generator.password = password;
  o.generator.rolePassword = rolePassword;
  return pgCreate(pgUriWith(adminUri, dbName), o);
}

void pgSummary(const std::string& uri, const PgLogin& login, std::ostream& out) {
  auto options = uriOptions(uri);
  // The login applies when the URI names no user or the same one in any case: contabil in the URI
  // matches CONTABIL. With another user in the URI, such as postgres, the login is ignored and no
  // role is taken.
  const bool erpUser = !login.user.empty() &&
                       (!options.count("user") || upper(options["user"]) == upper(login.user));
  if (erpUser) {
    options["user"] = upper(login.user);
    if (!login.password.empty()) options["password"] = login.password;
  }
  Pg pg = connect(options);
  pg.run("SELECT zefra.erp_session_setup()");
  if (erpUser) {
    pg.run("SELECT zefra.ora_set_role('ZEFRA_USER', $1)", {login.rolePassword});
    // Needed because the login role does not inherit: the table rights belong to zefra_user.
    pg.run("SET ROLE zefra_user");
  }
  auto count = [&](const char* sql) { return std::stoll(pg.value(sql).value_or("0")); };
  out << "ERP database " << options["dbname"] << "\n";
  out << "Companies: " << count("SELECT COUNT(*) FROM zefra_fis.empresa") << "\n";
  // Columns 2 and 3 count a company's own branches and the inactive ones among them, leaving out
  // affiliated companies. Column 4 looks at the company from the other side, as a branch of
  // another: NULL if it is none, 1 if affiliated, 0 if a plain branch.
  Result companies = pg.run(R"sql(
SELECT e.codigo_empresa, e.razao_social,
       (SELECT COUNT(*) FROM zefra_fis.filial f
         WHERE f.codigo_empresa = e.codigo_empresa AND f.coligada = 0),
       (SELECT COUNT(*) FROM zefra_fis.filial f
         WHERE f.codigo_empresa = e.codigo_empresa AND f.coligada = 0 AND f.ativo = 0),
       (SELECT MAX(f.coligada) FROM zefra_fis.filial f WHERE f.codigo_empresa_filial = e.codigo_empresa),
       (SELECT COUNT(*) FROM zefra_fis.lancamento_contabil l WHERE l.codigo_empresa = e.codigo_empresa),
       CASE WHEN e.logotipo IS NOT NULL THEN 1 ELSE 0 END
  FROM zefra_fis.empresa e ORDER BY e.codigo_empresa)sql");
  PGresult* r = companies.get();
  for (int i = 0; i < PQntuples(r); ++i) {
    // NULL reads as an empty string, which stoll would reject; the columns passed to stoll are
    // counts, which are never NULL.
    auto at = [&](int c) { return std::string(PQgetvalue(r, i, c)); };
    out << "  " << at(0) << " " << at(1);
    std::string notes;
    auto note = [&](const std::string& n) { notes += (notes.empty() ? "" : ", ") + n; };
    if (std::stoll(at(2)) > 0) note(at(2) + " branches (" + at(3) + " inactive)");
    if (!PQgetisnull(r, i, 4)) note(at(4) == "1" ? "affiliated" : "branch");
    if (std::stoll(at(5)) > 0) note(at(5) + " entries");
    if (at(6) == "1") note("logo");
    if (!notes.empty()) out << " [" << notes << "]";
    out << "\n";
  }
  out << "Accounts: " << count("SELECT COUNT(*) FROM zefra_fis.conta_contabil") << " ("
      << count("SELECT COUNT(*) FROM zefra_fis.conta_contabil WHERE tipo_conta = 'A'")
      << " analytic)\n";
  out << "Cost objects: " << count("SELECT COUNT(*) FROM zefra_ger.objeto_custo") << "\n";
  out << "Entries: " << count("SELECT COUNT(*) FROM zefra_fis.lancamento_contabil") << "\n";
  out << "Items: " << count("SELECT COUNT(*) FROM zefra_fis.item_lancamento_contabil") << "\n";
  Result range = pg.run(
      "SELECT to_char(MIN(data), 'DD/MM/YYYY'), to_char(MAX(data), 'DD/MM/YYYY') "
      "FROM zefra_fis.lancamento_contabil");
  // MIN over an empty table still returns a row, holding NULL, so a ledger without entries prints
  // no dates.
  if (!PQgetisnull(range.get(), 0, 0))
    out << "Dates: " << PQgetvalue(range.get(), 0, 0) << " to " << PQgetvalue(range.get(), 0, 1)
        << "\n";
  // Compares each entry's debit and credit totals: a debit of 100 against credits of 60 and 40
  // balances. An entry without items is not counted.
  const long long unbalanced = count(R"sql(
SELECT COUNT(*) FROM (
  SELECT id_lancamento_contabil FROM zefra_fis.item_lancamento_contabil
   GROUP BY id_lancamento_contabil
  HAVING SUM(CASE tipo WHEN 'D' THEN valor ELSE 0 END) <>
         SUM(CASE tipo WHEN 'C' THEN valor ELSE 0 END)) t)sql");
  if (unbalanced == 0)
    out << "Balanced: yes, every entry's debits equal its credits\n";
  else
    out << "Balanced: no, " << unbalanced << " entries do not balance\n";
  // padrao lists each company's default branches, pedivel those that can be asked for, and itens
  // the items with credits negative. Branch 0 stands for items without a branch. An affiliated
  // company takes its defaults from the filial rows that name it as a branch; the others get 0 and
  // their own active defaults. An entry with a debit of 100 on a default branch and its credit on
  // another sums to 100 and counts as unbalanced, though the whole entry balances.
  Result books = pg.run(R"sql(
WITH afiliada AS (
  SELECT DISTINCT codigo_empresa_filial codigo_empresa FROM zefra_fis.filial WHERE coligada = 1),
padrao (codigo_empresa, id_filial, codigo_filial) AS (
  SELECT e.codigo_empresa, 0, 0 FROM zefra_fis.empresa e
   WHERE e.codigo_empresa NOT IN (SELECT codigo_empresa FROM afiliada)
  UNION
  SELECT f.codigo_empresa, f.id_filial, f.codigo_filial FROM zefra_fis.filial f
   WHERE f.padrao = 1 AND f.ativo = 1 AND f.coligada = 0
     AND f.codigo_empresa NOT IN (SELECT codigo_empresa FROM afiliada)
  UNION
  SELECT f.codigo_empresa_filial, f.id_filial, f.codigo_filial FROM zefra_fis.filial f
   WHERE f.padrao = 1 AND f.ativo = 1 AND f.coligada = 1),
pedivel (codigo_empresa, id_filial) AS (
  SELECT codigo_empresa, 0 FROM zefra_fis.empresa
  UNION
  SELECT codigo_empresa, id_filial FROM zefra_fis.filial WHERE ativo = 1
  UNION
  SELECT codigo_empresa_filial, id_filial FROM zefra_fis.filial WHERE ativo = 1 AND coligada = 1),
itens AS (
  SELECT l.codigo_empresa, l.id_lancamento_contabil, coalesce(i.id_filial, 0) id_filial,
         CASE i.tipo WHEN 'D' THEN 1 ELSE -1 END * i.valor valor
    FROM zefra_fis.lancamento_contabil l
    JOIN zefra_fis.item_lancamento_contabil i USING (id_lancamento_contabil))
SELECT e.codigo_empresa,
       (SELECT string_agg(codigo_filial::text, ',' ORDER BY codigo_filial) FROM padrao p
         WHERE p.codigo_empresa = e.codigo_empresa),
       (SELECT COUNT(*) FROM (
          SELECT 1 FROM itens t
           WHERE t.codigo_empresa = e.codigo_empresa
             AND t.id_filial IN (SELECT id_filial FROM padrao p
                                  WHERE p.codigo_empresa = e.codigo_empresa)
           GROUP BY t.id_lancamento_contabil HAVING SUM(t.valor) <> 0) u),
       (SELECT COUNT(*) FROM itens t
         WHERE t.codigo_empresa = e.codigo_empresa
           AND t.id_filial NOT IN (SELECT id_filial FROM pedivel p
                                    WHERE p.codigo_empresa = e.codigo_empresa))
  FROM zefra_fis.empresa e
 WHERE EXISTS (SELECT 1 FROM zefra_fis.lancamento_contabil l
                WHERE l.codigo_empresa = e.codigo_empresa)
 ORDER BY e.codigo_empresa)sql");
  r = books.get();
  for (int i = 0; i < PQntuples(r); ++i) {
    // Column 2 counts entries, column 3 single items.
    const long long off = std::stoll(PQgetvalue(r, i, 2)),
                    unreachable = std::stoll(PQgetvalue(r, i, 3));
    out << "Books of company " << PQgetvalue(r, i, 0) << " on its default branches ("
        << PQgetvalue(r, i, 1) << "): "
        << (off == 0 ? std::string("balanced")
                     : std::to_string(off) + " entries do not balance on them");
    if (unreachable > 0) out << "; " << unreachable << " items on branches no report can ask for";
    out << "\n";
  }
}

}  // namespace erpdb
