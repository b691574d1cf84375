#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "db/error.h"

namespace db {

// One SQLite statement of a translation. Parameters are written "?N", N
// being the 1-based position of the parameter's name in
// Translation::params, so a name used twice is bound once.
struct TranslatedStatement {
  std::string sql;
  int paramCount = 0;  // highest N used (0: none)
};

// The result of translating one Oracle text.
struct Translation {
  std::vector<TranslatedStatement> statements;  // more than one only for a block
  // Distinct parameter names in order of first appearance, spelled as first
  // written (":Empresa" gives "Empresa"); names compare without regard to case.
  std::vector<std::string> params;
  // An anonymous block BEGIN ... END: its statements run in order inside one
  // savepoint, all or nothing.
  bool block = false;

  // Index into params of a name (case-insensitive), or -1.
  int paramIndex(std::string_view name) const;
};

// Translates a statement (or anonymous block) written in Oracle's dialect
// into SQLite's. Pure and deterministic. Comments and string literals pass
// unchanged; schema-qualified names become one identifier
// (ZEFRA_FIS.EMPRESA -> ZEFRA_FIS__EMPRESA), a qualified name used as a value
// without parentheses becomes a call; USER -> ORA_USER(), SYSDATE ->
// ORA_SYSDATE(); a || b -> ORA_CONCAT(a, b); LIKE -> ORA_LIKE; ROWNUM limits
// -> LIMIT; DELETE t WHERE -> DELETE FROM t WHERE; TABLE(f(x)) -> f(x);
// SET ROLE r IDENTIFIED BY pw -> SELECT ORA_SET_ROLE('r', 'pw'); a procedure
// call p(:x) -> SELECT p(?1). Raises db::Error naming "(+)" or "CONNECT BY"
// when the text uses them, and on unbalanced parentheses or an unterminated
// literal or comment; no message ever quotes the text of a SET ROLE.
Translation translate(std::string_view oracleSql);

}  // namespace db
