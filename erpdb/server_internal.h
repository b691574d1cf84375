#pragma once

#include <sqlite3.h>

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "erpdb/sqlite_util.h"

// Shared by the stored functions' sources; not part of erpdb's interface.
namespace erpdb {

// Runs a function body, turning an exception into the SQL error of the call.
void guarded(sqlite3_context* ctx, const std::function<void()>& body);

std::string textArg(sqlite3_value* v);
// ISO date of a date argument; throws an Oracle-style error when missing or
// unreadable.
std::string requireDate(sqlite3_value* v);
// What a connection's stored functions keep between calls: the statement
// cache, and the items of the last entry the counterpart functions read (a
// report line asks for both counterparts of one item) with their accounts,
// kept while neither this connection nor another has changed the database.
struct ConnectionState : StatementCache {
  struct Conta {
    bool existe = false, excluida = false;
    std::optional<std::string> conta;  // as text, as SQLite converts it
  };
  struct Item {
    sqlite3_int64 id = 0;
    std::string tipo;
    bool tipoNull = false, semConta = false, excluida = false;
    std::optional<std::string> conta, objeto;  // as text, as SQLite converts them
  };
  sqlite3_int64 lancamento = -1;
  sqlite3_int64 alteracoes = -1;
  unsigned versao = 0;
  std::vector<Item> itens;
  std::unordered_map<sqlite3_int64, Conta> contas;  // by CODIGO_CONTA_CONTABIL
};
// The state of the connection a function runs on.
ConnectionState* connectionState(sqlite3_context* ctx);
// Its statement cache.
StatementCache* statementCache(sqlite3_context* ctx);
// First column of the statement's first row as the result, or NULL.
void resultTextOrNull(sqlite3_context* ctx, Stmt& st);

void saldoAnterior(sqlite3_context* ctx, int argc, sqlite3_value** argv);
void installHistoryFunction(sqlite3* db);

}  // namespace erpdb
