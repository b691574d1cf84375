#pragma once

#include <functional>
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

  // A running total SUM(x) OVER (PARTITION BY k... ORDER BY <the query's
  // own ORDER BY> ROWS UNBOUNDED PRECEDING) of the outermost query. Its rows
  // already arrive in the window's order, so the reader adds the total up
  // as they come instead of SQLite sorting every row once more per window.
  // The statement selects NULL in the total's place and appends x and the
  // keys as trailing columns, which readers do not show.
  struct RunningSum {
    int fromEnd = 0;        // shown columns after the total's
    int argument = 0;       // trailing column of x
    std::vector<int> keys;  // trailing columns of the keys
  };
  std::vector<RunningSum> runningSums;
  int trailing = 0;  // columns appended for them

  // (PostgreSQL form.) A query that reads nothing of the session's own
  // objects (pg_temp: the layer's functions, the session values, DUAL, the
  // IN-list) nor calls the ERP's packages (which read them): it may run on
  // a read replica.
  bool replicaSafe = false;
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
// unchanged (the empty literal '' is Oracle's NULL and becomes NULL);
// unquoted identifiers are upper-cased, as Oracle names them; rules:
//   ZEFRA_FIS.EMPRESA -> ZEFRA_FIS__EMPRESA (any ZEFRA or ZEFRA_* schema, and
//     Oracle's DBMS_* packages: DBMS_SESSION.SET_ROLE -> DBMS_SESSION__SET_ROLE; in
//     a FROM list without alias it gets the alias EMPRESA), and a qualified
//     name used as a value without parentheses becomes a call: X.P.F -> X__P__F()
//   USER -> ORA_USER(), SYSDATE -> ORA_SYSDATE()
//   a || b -> ORA_CONCAT(a, b), with Oracle's precedence (that of + and -)
//   WHERE ... AND ROWNUM <= n -> LIMIT n (also =1, < n); ROWNUM as a value
//     -> ROW_NUMBER() OVER ()
//   DELETE t WHERE -> DELETE FROM t WHERE; MINUS -> EXCEPT; DATE '...' -> '...'
//   TABLE(f(x)) -> f(x) (a table-valued function)
//   SET ROLE r IDENTIFIED BY pw -> SELECT ORA_SET_ROLE('R', 'pw')
//   a procedure call p(:x) or p -> SELECT p(?1) / SELECT p()
//   BEGIN s1; s2; END; -> statements s1, s2 run as one block
//   SUM SUBSTR REPLACE TRIM LTRIM RTRIM UPPER LOWER LENGTH ROUND INSTR MOD
//     FLOOR CEIL (names SQLite's built-ins share) -> ORA_SUM(...) etc., the
//     layer's versions with Oracle's semantics
// LIKE needs no rewrite: the layer makes it case-sensitive on its connections.
// Raises db::Error naming "(+)" or "CONNECT BY" when the text uses them, and
// on unbalanced parentheses, an unterminated literal or comment, or several
// statements outside a block; no message ever quotes the statement's text.
Translation translate(std::string_view oracleSql);

// The backend a translation is for.
enum class Target { SQLite, PostgreSQL };
// The same rules for the given backend. For PostgreSQL the SQLite form is
// rewritten: "?N" becomes "$N"; ZEFRA_FIS.EMPRESA stays a schema and table,
// a package function OWNER.PKG.F is OWNER__PKG.F (a schema per package),
// ZEFRA.CLAUSULA_IN is the session's pg_temp.CLAUSULA_IN; Oracle's functions
// and the layer's ORA_ ones are the session's pg_temp.ORA_ functions (SUM,
// FLOOR and CEIL stay the server's own); DECODE matches with IS NOT
// DISTINCT FROM; the operands of || are each Oracle's text of the value;
// DATE '...' is a TIMESTAMP literal; running sums stay window functions.
Translation translate(std::string_view oracleSql, Target target);

// Which parameters (by index into Translation::params) the statements
// compare with a column that `isDateColumn` (given an upper-case name) says
// is declared DATE: column op :p, :p op column, column [NOT] BETWEEN :a AND
// :b, column [NOT] IN (:a, ...), also with NVL(:p, ...) as the operand.
// Oracle converts a text compared with a DATE column to a date; nowhere else.
std::vector<bool> dateComparedParams(const Translation& t,
                                     const std::function<bool(std::string_view)>& isDateColumn);

}  // namespace db
