#pragma once
// The PostgreSQL side of the layer: a libpq connection with the session the
// module's statements need, and the conversions between libpq's text form
// and the layer's values. Internal to the layer.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/error.h"
#include "db/result_set.h"
#include "db/value.h"

typedef struct pg_conn PGconn;
typedef struct pg_result PGresult;

namespace db {

struct DeploymentSettings;

// A server name is a PostgreSQL URI ("postgresql://..." or "postgres://...")
// rather than a database file.
bool isPostgresUri(std::string_view server);

// A libpq result, cleared when it goes.
class PgResult {
 public:
  PgResult() = default;
  explicit PgResult(PGresult* r) : r_(r) {}
  ~PgResult();
  PgResult(PgResult&& o) noexcept : r_(o.r_) { o.r_ = nullptr; }
  PgResult& operator=(PgResult&& o) noexcept;
  PgResult(const PgResult&) = delete;
  PgResult& operator=(const PgResult&) = delete;
  PGresult* get() const { return r_; }

 private:
  PGresult* r_ = nullptr;
};

// One connection. Opened from the deployment's settings (owned: closed when
// it goes) or adopted from a host (left open). On either, prepareSession
// creates what the translated statements use: the session table, DUAL, the
// IN-list table, and the Oracle functions as pg_temp functions, so nothing
// is installed in the customer's schemas.
class PgConnection {
 public:
  // Connects with the URI and the user and password as separate keywords;
  // db::Error with libpq's message (which never holds the password).
  static std::unique_ptr<PgConnection> open(const DeploymentSettings& settings);
  PgConnection(PGconn* c, bool owned) : c_(c), owned_(owned) {}
  ~PgConnection();
  PgConnection(const PgConnection&) = delete;
  PgConnection& operator=(const PgConnection&) = delete;

  PGconn* handle() const { return c_; }
  void prepareSession();

  // Runs SQL text without parameters (several statements allowed);
  // db::Error with the server's message.
  void exec(const std::string& sql);
  // Runs one statement with parameters in libpq's text form; the result
  // holds every row.
  // `inWrittenOrder` plans it with the tables joined in the order written,
  // by nested loops (see pgWrittenOrderHint).
  PgResult run(const std::string& sql, const std::vector<const Value*>& values,
               const std::vector<unsigned>* types = nullptr, bool inWrittenOrder = false);
  // The types the server gives the parameters of a statement, bound to
  // `values` (a text's type is what the statement makes of it). A DECLARE
  // CURSOR needs them said: the server does not carry them over from the
  // query it declares.
  std::vector<unsigned> parameterTypes(const std::string& sql,
                                       const std::vector<const Value*>& values);
  // In a transaction (or in a failed one).
  bool inTransaction() const;
  bool failedTransaction() const;
  // The server is a standby or the session is read-only.
  bool readOnly();

 private:
  // A text read by the session's Oracle function (ora_to_number,
  // ora_to_date), in the server's input form; nullopt for NULL.
  std::optional<std::string> oracleReading(const char* function, const std::string& text);

  PGconn* c_;
  bool owned_;
};

// Whether the statement's hint (its first /*+ ... */) asks for the tables
// joined in the order written (Oracle's ORDERED). The server plans as it
// sees fit, which may evaluate a filter on rows the hinted plan never
// reaches; a reader that meets an error there (a classification of another
// company that reads as no number) plans the statement again as hinted.
bool pgWrittenOrderHint(const std::string& sql);

// The server's message of a failed result (its primary message, as the
// server raised it), or the connection's.
Error pgError(PGconn* c, PGresult* r);

// A result column's name as the layer gives it.
std::string pgColumnName(const char* name);

// How a result column of a server type reads: its field type, and the cell
// of one value in libpq's text form.
FieldType pgFieldType(unsigned oid);
ResultSet::Tag pgCell(unsigned oid, const char* text, int length, double& number, DateTime& date,
                      std::string& bytes);

}  // namespace db
