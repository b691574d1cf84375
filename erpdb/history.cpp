/*
 * Registers a read-only SQLite module whose argument arrives as an equality on a hidden column.
 * bestIndex turns that equality into plan 1; filter then reads the matching
 * ZEFRA_FIS__HIST_INTEGRACAO_CONTABIL rows into the cursor's vector, and next, eof, column and
 * rowid walk that vector without querying the database again. The prepared statement and the kept
 * rows belong to the cursor and last until SQLite closes it.
 */
#include <cstring>
#include <string>
#include <vector>

#include "erpdb/server_internal.h"

// ZEFRA_FIS__PKG_INTEGRACAO_CONTABIL__PPL_HIST_LANCAMENTO_CONTABIL(id): the
// creation history of the source document of an integration id, one row per
// entry it produced, as an eponymous table-valued function.
namespace erpdb {

namespace {

struct Row {
  sqlite3_int64 entry;
  std::string date, user, sub;  // the sub-origin is a code such as "FE"
};

// One cursor serves a whole statement run: SQLite calls filter once per
// outer row. The rows of the last argument are kept, so the items of one
// entry (which share the entry's argument) read the history once.
struct Cursor {
  // Has to stay the first member: SQLite hands back a pointer to base, and the callbacks cast it
  // to Cursor.
  sqlite3_vtab_cursor base;
  std::vector<Row> rows;
  size_t pos = 0;
  sqlite3_int64 argument = 0;
  bool argNull = true;
  bool loaded = false;  // rows hold the history of `argument`
  sqlite3_stmt* read = nullptr;
};

struct Table {
  // First member for the same reason as in Cursor.
  sqlite3_vtab base;
  sqlite3* db;
};

// The order must match the columns declared in connect, since SQLite passes their positions as
// column numbers.
enum Column { kEntry, kDate, kUser, kSubOrigin, kArgument };

int connect(sqlite3* db, void*, int, const char* const*, sqlite3_vtab** out, char**) {
  int rc = sqlite3_declare_vtab(db,
                                "CREATE TABLE x(ID_LANCAMENTO_CONTABIL INTEGER, DATA DATE, "
                                "USUARIO TEXT, SUB_ORIGEM TEXT, ID_INTEGRACAO HIDDEN)");
  if (rc != SQLITE_OK) return rc;
  // The braces zero the base, so zErrMsg starts null and filter can free it before setting a
  // message.
  auto* t = new Table{};
  t->db = db;
  *out = &t->base;
  return SQLITE_OK;
}

int disconnect(sqlite3_vtab* v) {
  delete reinterpret_cast<Table*>(v);
  return SQLITE_OK;
}

int bestIndex(sqlite3_vtab*, sqlite3_index_info* info) {
  for (int i = 0; i < info->nConstraint; ++i) {
    const auto& c = info->aConstraint[i];
    if (c.iColumn == kArgument && c.op == SQLITE_INDEX_CONSTRAINT_EQ) {
      // The argument comes from a table not yet read in this join order; the refusal makes the
      // planner look for another order.
      if (!c.usable) return SQLITE_CONSTRAINT;
      // Index 1 here becomes argv[0] in filter.
      info->aConstraintUsage[i].argvIndex = 1;
      info->aConstraintUsage[i].omit = 1;
      info->estimatedCost = 10;
      info->estimatedRows = 2;
      info->idxNum = 1;
      return SQLITE_OK;
    }
  }
  // The function needs its argument.
  info->estimatedCost = 1e12;
  // Plan 0 makes filter return no rows, and the huge cost steers the planner away from it.
  info->idxNum = 0;
  return SQLITE_OK;
}

int open(sqlite3_vtab*, sqlite3_vtab_cursor** out) {
  auto* c = new Cursor{};
  *out = &c->base;
  return SQLITE_OK;
}

int close(sqlite3_vtab_cursor* cur) {
  auto* c = reinterpret_cast<Cursor*>(cur);
  sqlite3_finalize(c->read);
  delete c;
  return SQLITE_OK;
}

int filter(sqlite3_vtab_cursor* cur, int idxNum, const char*, int argc, sqlite3_value** argv) {
  auto* c = reinterpret_cast<Cursor*>(cur);
  auto* t = reinterpret_cast<Table*>(cur->pVtab);
  c->pos = 0;
  c->argNull = true;
  if (idxNum != 1 || argc < 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    c->rows.clear();
    c->loaded = false;
    return SQLITE_OK;
  }
  c->argNull = false;
  sqlite3_int64 argument = sqlite3_value_int64(argv[0]);
  // A repeated argument needs only the position set back to 0, which was done above.
  if (c->loaded && c->argument == argument) return SQLITE_OK;
  c->argument = argument;
  c->rows.clear();
  // Stays false until the read has finished, so a failed read is never taken for a complete
  // history.
  c->loaded = false;
  if (!c->read &&
      sqlite3_prepare_v3(t->db, R"sql(
SELECT ID_LANCAMENTO_CONTABIL, DATA, USUARIO, SUB_ORIGEM
  FROM ZEFRA_FIS__HIST_INTEGRACAO_CONTABIL WHERE ID_INTEGRACAO_CONTABIL = ?
 ORDER BY ID_LANCAMENTO_CONTABIL)sql",
                         -1, SQLITE_PREPARE_PERSISTENT, &c->read, nullptr) != SQLITE_OK) {
    // SQLite expects this message in memory from its own allocator, and the previous one must be
    // freed first.
    sqlite3_free(cur->pVtab->zErrMsg);
    cur->pVtab->zErrMsg = sqlite3_mprintf("%s", sqlite3_errmsg(t->db));
    return SQLITE_ERROR;
  }
  sqlite3_bind_int64(c->read, 1, argument);
  auto text = [&](int col) {
    const unsigned char* p = sqlite3_column_text(c->read, col);
    return p ? std::string(reinterpret_cast<const char*>(p),
                           static_cast<size_t>(sqlite3_column_bytes(c->read, col)))
             : std::string();
  };
  int rc;
  // A NULL text is kept as an empty string, which column turns back into NULL.
  while ((rc = sqlite3_step(c->read)) == SQLITE_ROW)
    c->rows.push_back({sqlite3_column_int64(c->read, 0), text(1), text(2), text(3)});
  // Ends the read, so that the statement holds no read open between calls and can be bound again.
  sqlite3_reset(c->read);
  if (rc != SQLITE_DONE) {
    c->rows.clear();
    sqlite3_free(cur->pVtab->zErrMsg);
    cur->pVtab->zErrMsg = sqlite3_mprintf("%s", sqlite3_errmsg(t->db));
    return SQLITE_ERROR;
  }
  c->loaded = true;
  return SQLITE_OK;
}

int next(sqlite3_vtab_cursor* cur) {
  ++reinterpret_cast<Cursor*>(cur)->pos;
  return SQLITE_OK;
}

int eof(sqlite3_vtab_cursor* cur) {
  auto* c = reinterpret_cast<Cursor*>(cur);
  // True at once when filter found nothing, so column is not asked for a row that does not exist.
  return c->pos >= c->rows.size();
}

int column(sqlite3_vtab_cursor* cur, sqlite3_context* ctx, int col) {
  auto* c = reinterpret_cast<Cursor*>(cur);
  const Row& r = c->rows[c->pos];
  auto text = [&](const std::string& s) {
    if (s.empty())
      sqlite3_result_null(ctx);
    else
      sqlite3_result_text(ctx, s.c_str(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
  };
  switch (col) {
    case kEntry:
      sqlite3_result_int64(ctx, r.entry);
      break;
    case kDate:
      text(r.date);
      break;
    case kUser:
      text(r.user);
      break;
    case kSubOrigin:
      text(r.sub);
      break;
    case kArgument:
      if (c->argNull)
        sqlite3_result_null(ctx);
      else
        sqlite3_result_int64(ctx, c->argument);
      break;
  }
  return SQLITE_OK;
}

// The position in the current result, so a rowid is unique only until the next filter call.
int rowid(sqlite3_vtab_cursor* cur, sqlite3_int64* out) {
  *out = static_cast<sqlite3_int64>(reinterpret_cast<Cursor*>(cur)->pos);
  return SQLITE_OK;
}

sqlite3_module makeModule() {
  sqlite3_module m;
  // Members left null matter: without xCreate the module is usable by name with no CREATE VIRTUAL
  // TABLE, and without xUpdate it cannot be written.
  std::memset(&m, 0, sizeof m);
  m.iVersion = 0;
  m.xConnect = connect;
  m.xBestIndex = bestIndex;
  m.xDisconnect = disconnect;
  m.xOpen = open;
  m.xClose = close;
  m.xFilter = filter;
  m.xNext = next;
  m.xEof = eof;
  m.xColumn = column;
  m.xRowid = rowid;
  return m;
}

// SQLite keeps the pointer it is given at registration, so the module needs static storage.
const sqlite3_module kModule = makeModule();

}  // namespace

void installHistoryFunction(sqlite3* db) {
  if (sqlite3_create_module(db, "ZEFRA_FIS__PKG_INTEGRACAO_CONTABIL__PPL_HIST_LANCAMENTO_CONTABIL",
                            &kModule, nullptr) != SQLITE_OK)
    throw Error(std::string("cannot register the entry history function: ") + sqlite3_errmsg(db));
}

}  // namespace erpdb
