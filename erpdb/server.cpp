/*
 * Gives an SQLite connection the SQL functions, error texts and session state that the ERP's
 * statements expect from their database server. installServer creates the connection's temporary
 * tables and registers the functions of kFunctions, which all receive one ConnectionState holding
 * the cached statements and the last entry read. Session values such as company, user and role
 * live in temp.ORA_SESSION, so setters and getters meet there, and those tables must exist before
 * sessionValue or setSessionValue is called. Function bodies that can fail run inside guarded,
 * which turns a thrown Error into an SQL error. Dates and numbers arriving as text go through
 * isoDate and readNumber, so comparisons work on one normal form.
 */
#include "erpdb/server.h"

#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "erpdb/server_internal.h"
#include "erpdb/sqlite_util.h"

namespace erpdb {

namespace {

// Column affinity already turns a NUMERO of '12.5' into a real, so the trigger only has work for
// text that SQLite cannot convert, such as '12,5', and for dates: '31/01/2024' becomes
// '2024-01-31'. An unreadable value makes the conversion function fail, and the insert with it.
const char* const kSessionDdl = R"sql(
CREATE TEMP TABLE IF NOT EXISTS ORA_SESSION (NAME TEXT PRIMARY KEY, VALUE);
CREATE TEMP TABLE IF NOT EXISTS ERPDB_INCONSISTENCIA_PENDENTE (
  CODIGO_EMPRESA INTEGER, DATA TEXT, CHAVE INTEGER, ESPECIE TEXT, DOCUMENTO TEXT,
  DESCRICAO_ERRO TEXT);
-- The IN-lists a connection writes are its own, as a session-private
-- temporary table on the ERP's server keeps them: this table shadows the
-- shared one of the same name for every statement of the connection, and
-- goes with it. Values arrive as text and are stored in the column's type.
CREATE TEMP TABLE IF NOT EXISTS ZEFRA__CLAUSULA_IN (
  CHAVE     INTEGER NOT NULL,
  NUMERO    REAL,
  DATA      DATE,
  CARACTER  TEXT
);
CREATE INDEX IF NOT EXISTS temp.ZEF0001_0001_SESSAO ON ZEFRA__CLAUSULA_IN (CHAVE, NUMERO);
CREATE TEMP TRIGGER IF NOT EXISTS ERPDB_CLAUSULA_IN_SESSAO_AI AFTER INSERT ON temp.ZEFRA__CLAUSULA_IN
  WHEN typeof(NEW.NUMERO) = 'text' OR typeof(NEW.DATA) = 'text'
BEGIN
  UPDATE ZEFRA__CLAUSULA_IN
     SET NUMERO = ERPDB_TEXTO_NUMERO(NUMERO), DATA = ERPDB_TEXTO_DATA(DATA)
   WHERE rowid = NEW.rowid;
END;
)sql";

// Returns a copy, so the result may outlive the viewed text. The casts to unsigned char are needed
// because isspace is undefined for negative char values, which accented UTF-8 bytes can be.
std::string trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return std::string(s.substr(b, e - b));
}

// ---- small scalar functions -------------------------------------------

void getEmpresa(sqlite3_context* ctx, int, sqlite3_value**) {
  auto v = sessionValue(sqlite3_context_db_handle(ctx), "EMPRESA");
  if (!v) return sqlite3_result_null(ctx);
  // The session keeps the company as text. A missing value has already given NULL above, while
  // text that does not read as a number gives 0.
  sqlite3_result_int64(ctx, std::llround(readNumber(*v).value_or(0)));
}

// A NULL argument removes the session value, so getEmpresa then returns NULL and not 0. Other
// values are rounded to a whole number before they are stored, 2.6 becoming 3.
void setEmpresa(sqlite3_context* ctx, int, sqlite3_value** argv) {
  guarded(ctx, [&] {
    sqlite3* db = sqlite3_context_db_handle(ctx);
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
      setSessionValue(db, "EMPRESA", std::nullopt);
    } else {
      setSessionValue(db, "EMPRESA", std::to_string(std::llround(sqlite3_value_double(argv[0]))));
    }
    sqlite3_result_null(ctx);
  });
}

// The user the connection acts as: the logged-in one, else the
// installation's default user.
void sessionUser(sqlite3_context* ctx, int, sqlite3_value**) {
  guarded(ctx, [&] {
    sqlite3* db = sqlite3_context_db_handle(ctx);
    auto v = sessionValue(db, "USER");
    if (v)
      return sqlite3_result_text(ctx, v->c_str(), static_cast<int>(v->size()), SQLITE_TRANSIENT);
    Stmt st(db, "SELECT USUARIO_PADRAO FROM ZEFRA__INSTALACAO LIMIT 1");
    resultTextOrNull(ctx, st);
  });
}

// Records the decimal comma and the group point as a session value. readNumber does not consult
// it: it decides from the text itself which sign is the decimal one.
void setNlsParameters(sqlite3_context* ctx, int, sqlite3_value**) {
  guarded(ctx, [&] {
    setSessionValue(sqlite3_context_db_handle(ctx), "NLS_NUMERIC_CHARACTERS", ",.");
    sqlite3_result_null(ctx);
  });
}

void setSaldoAtual(sqlite3_context* ctx, int, sqlite3_value** argv) {
  guarded(ctx, [&] {
    sqlite3* db = sqlite3_context_db_handle(ctx);
    // Written directly because setSessionValue takes only text. The VALUE column has no declared
    // type, so SQLite applies no conversion when it stores the bound value.
    Stmt st(db, "INSERT OR REPLACE INTO temp.ORA_SESSION (NAME, VALUE) VALUES ('SALDO_ATUAL', ?)");
    st.bindValue(1, argv[0]).run();
    sqlite3_result_null(ctx);
  });
}

// Numbers pass through unchanged, and blank text counts as NULL, as an empty string does in
// Oracle. Other text must be readable as a whole: '1.234,56' gives 1234.56, and '12x' raises the
// error.
void textoNumero(sqlite3_context* ctx, int, sqlite3_value** argv) {
  switch (sqlite3_value_type(argv[0])) {
    case SQLITE_NULL:
      return sqlite3_result_null(ctx);
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
      return sqlite3_result_value(ctx, argv[0]);
    default:
      break;
  }
  std::string text = trim(textArg(argv[0]));
  if (text.empty()) return sqlite3_result_null(ctx);
  auto n = readNumber(text);
  if (!n) return sqlite3_result_error(ctx, "ORA-01722: invalid number", -1);
  sqlite3_result_double(ctx, *n);
}

// The result is the normal form of isoDate, so '31/01/2024' and '2024-01-31 00:00:00' both give
// '2024-01-31' and compare equal as text. Blank text gives NULL.
void textoData(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  std::string text = trim(textArg(argv[0]));
  if (text.empty()) return sqlite3_result_null(ctx);
  auto d = isoDate(text);
  if (!d) return sqlite3_result_error(ctx, "ORA-01861: literal does not match format string", -1);
  sqlite3_result_text(ctx, d->c_str(), static_cast<int>(d->size()), SQLITE_TRANSIENT);
}

void classificacaoNumero(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  sqlite3_result_double(ctx, classificationNumber(textArg(argv[0])));
}

// Level of a dotted classification: its number of segments.
void nivel(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  std::string c = trim(textArg(argv[0]));
  if (c.empty()) return sqlite3_result_null(ctx);
  // One more than the number of points: '1.02.003' has two points and is level 3.
  sqlite3_result_int(ctx, 1 + static_cast<int>(std::count(c.begin(), c.end(), '.')));
}

// Length of the parent's prefix inside a classification (up to, without,
// the last point); 0 for a first-level classification.
void classificacaoPai(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  std::string c = trim(textArg(argv[0]));
  size_t dot = c.rfind('.');
  // The position of the last point equals the length of what stands before it. In '1.02.003' that
  // point is at index 4, and the first four characters are the parent '1.02'.
  sqlite3_result_int(ctx, dot == std::string::npos ? 0 : static_cast<int>(dot));
}

void possuiFilhos(sqlite3_context* ctx, int, sqlite3_value** argv) {
  guarded(ctx, [&] {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    // The character '/' directly follows '.' in ASCII, so the two bounds enclose exactly the
    // classifications that begin with the account's own and a point. For '1.02' this takes in
    // '1.02.001' but not '1.020', and being a plain range it can use an index where LIKE might
    // not.
    Stmt st(sqlite3_context_db_handle(ctx), R"sql(
SELECT EXISTS (SELECT 1 FROM ZEFRA_FIS__CONTA_CONTABIL F
                WHERE F.CODIGO_EMPRESA = C.CODIGO_EMPRESA
                  AND F.CLASSIFICACAO > C.CLASSIFICACAO || '.'
                  AND F.CLASSIFICACAO < C.CLASSIFICACAO || '/')
  FROM ZEFRA_FIS__CONTA_CONTABIL C WHERE C.CODIGO_CONTA_CONTABIL = ?)sql",
            statementCache(ctx));
    st.bind(1, sqlite3_value_int64(argv[0]));
    // An account code that does not exist yields no row and counts as having no children.
    sqlite3_result_int(ctx, st.step() ? static_cast<int>(st.int64(0)) : 0);
  });
}

void descricaoObjetoCusto(sqlite3_context* ctx, int, sqlite3_value** argv) {
  guarded(ctx, [&] {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    Stmt st(sqlite3_context_db_handle(ctx),
            "SELECT DESCRICAO FROM ZEFRA_GER__OBJETO_CUSTO WHERE CODIGO_OBJETO_CUSTO = ?",
            statementCache(ctx));
    st.bind(1, sqlite3_value_int64(argv[0]));
    resultTextOrNull(ctx, st);
  });
}

// Name of the bank account, customer or supplier behind an analytic code.
void descricaoAnalitica(sqlite3_context* ctx, int, sqlite3_value** argv) {
  guarded(ctx, [&] {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL)
      return sqlite3_result_null(ctx);
    std::string origem = trim(textArg(argv[0]));
    const char* sql = nullptr;
    if (origem == "DAB")
      sql = "SELECT NOME FROM ZEFRA_FIN__CONTA_CORRENTE WHERE NUMERO_CONTA = ?";
    else if (origem == "DAC" || origem == "AC")
      sql = "SELECT RAZAO_SOCIAL FROM ZEFRA_FIN__CLIENTE WHERE CODIGO_CLIENTE = ?";
    else if (origem == "DAF" || origem == "AF")
      sql = "SELECT RAZAO_SOCIAL FROM ZEFRA_MAT__FORNECEDOR WHERE CODIGO_FORNECEDOR = ?";
    // An origin outside the list above is not an error; it simply has no description.
    if (!sql) return sqlite3_result_null(ctx);
    Stmt st(sqlite3_context_db_handle(ctx), sql, statementCache(ctx));
    st.bind(1, sqlite3_value_int64(argv[1]));
    resultTextOrNull(ctx, st);
  });
}

// What the counterpart functions know of an account, as the join of an item
// with its account would give it.
ConnectionState::Conta contaDoItem(sqlite3* db, ConnectionState& cs, sqlite3_value* codigo) {
  static const std::string sql = R"sql(
SELECT C.CONTA,
       EXISTS (SELECT 1 FROM ZEFRA__CLAUSULA_IN CI WHERE CI.CHAVE = 99 AND CI.NUMERO = C.CONTA)
  FROM ZEFRA_FIS__CONTA_CONTABIL C
 WHERE C.CODIGO_CONTA_CONTABIL = ?1)sql";
  ConnectionState::Conta conta;
  // A NULL code joins with no account, so the default Conta is returned without running the query.
  if (sqlite3_value_type(codigo) == SQLITE_NULL) return conta;
  Stmt st(db, sql, &cs);
  // Binds the value as it is, not as an integer, so that SQLite compares it with the account code
  // by the same rules a join would use, whatever type the item holds.
  sqlite3_bind_value(st.get(), 1, codigo);
  if (st.step()) {
    conta.existe = true;
    if (!st.isNull(0)) conta.conta = st.text(0);
    conta.excluida = st.int64(1) != 0;
  }
  return conta;
}

// The items of an entry with what the counterpart functions need, read once
// for the consecutive calls about one entry. A ledger line asks about every
// item of its entry, so the accounts are kept too: the same few hundred
// accounts come back on every entry.
const std::vector<ConnectionState::Item>& itensDoLancamento(sqlite3_context* ctx,
                                                            sqlite3_int64 lancamento) {
  static const std::string sql = R"sql(
SELECT ID_ITEM_LANCAMENTO, TIPO, CODIGO_CONTA_CONTABIL, CODIGO_OBJETO_CUSTO
  FROM ZEFRA_FIS__ITEM_LANCAMENTO_CONTABIL
 WHERE ID_LANCAMENTO_CONTABIL = ?1)sql";
  ConnectionState& cs = *connectionState(ctx);
  sqlite3* db = sqlite3_context_db_handle(ctx);
  unsigned versao = 0;
  // The data version moves when another connection commits to the main database, and the change
  // counter when this connection inserts, updates or deletes, temporary tables included. Together
  // they reveal whether anything read here may have become stale.
  sqlite3_file_control(db, "main", SQLITE_FCNTL_DATA_VERSION, &versao);
  const sqlite3_int64 alteracoes = sqlite3_total_changes64(db);
  // The accounts must go as well as the items, because each one remembers whether it was listed
  // under key 99, and that list can change between two queries. Without this a ledger could leave
  // out the accounts of an earlier filter.
  if (cs.versao != versao || cs.alteracoes != alteracoes) {
    cs.lancamento = -1;
    cs.contas.clear();
    cs.versao = versao;
    cs.alteracoes = alteracoes;
  }
  if (cs.lancamento == lancamento) return cs.itens;
  // Marks the cache as empty before refilling it. If a read throws halfway, the next call for the
  // same entry starts over and does not take a partial list for a complete one; the entry's number
  // is set only after the last row.
  cs.lancamento = -1;
  cs.itens.clear();
  Stmt st(db, sql, &cs);
  st.bind(1, lancamento);
  while (st.step()) {
    ConnectionState::Item it;
    it.id = st.int64(0);
    it.tipoNull = st.isNull(1);
    it.tipo = st.text(1);
    sqlite3_value* codigo = sqlite3_column_value(st.get(), 2);
    const ConnectionState::Conta* conta = nullptr;
    ConnectionState::Conta avulsa;
    // Only integer codes are kept in the map, whose key is an integer. A NULL or a code of another
    // type is looked up each time into the local avulsa, which lives long enough for the copies
    // made below.
    if (sqlite3_value_type(codigo) == SQLITE_INTEGER) {
      const sqlite3_int64 k = sqlite3_value_int64(codigo);
      auto c = cs.contas.find(k);
      if (c == cs.contas.end()) c = cs.contas.emplace(k, contaDoItem(db, cs, codigo)).first;
      conta = &c->second;
    } else {
      avulsa = contaDoItem(db, cs, codigo);
      conta = &avulsa;
    }
    // Items without an account stay in the list, since the item being asked about is searched
    // there too. counterpart is what leaves them out of the opposite side.
    it.semConta = !conta->existe;
    it.conta = conta->conta;
    it.excluida = conta->excluida;
    if (!st.isNull(3)) it.objeto = st.text(3);
    cs.itens.push_back(std::move(it));
  }
  cs.lancamento = lancamento;
  return cs.itens;
}

// The opposite side of an item, leaving out the accounts listed under
// IN-list key 99: nothing left gives NULL, one value gives it as text,
// several give "DIVERSOS". `objeto` asks for the cost objects instead of the
// accounts. Only items whose account exists count, as in a join.
void counterpart(sqlite3_context* ctx, sqlite3_value** argv, bool objeto) {
  guarded(ctx, [&] {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL)
      return sqlite3_result_null(ctx);
    // This refers to the cached list itself, not a copy. It stays valid because nothing below runs
    // SQL or asks for another entry.
    const auto& itens = itensDoLancamento(ctx, sqlite3_value_int64(argv[0]));
    const sqlite3_int64 item = sqlite3_value_int64(argv[1]);
    const ConnectionState::Item* proprio = nullptr;
    // The item's own account may be excluded or absent: only its type is needed, to know which
    // side is the opposite one. An item not found in the entry, or one without a type, gives NULL.
    for (const auto& it : itens)
      if (it.id == item) proprio = &it;
    if (!proprio || proprio->tipoNull) return sqlite3_result_null(ctx);
    const std::string* primeiro = nullptr;
    for (const auto& it : itens) {
      const std::optional<std::string>& v = objeto ? it.objeto : it.conta;
      // For a debit item facing two credits to account 2.1, the first sets primeiro and the second
      // equals it, so the result is '2.1'. With credits to 2.1 and 3.1 the second differs and the
      // result is 'DIVERSOS'. If 3.1 is listed under key 99 it is skipped here, and '2.1' is again
      // the answer.
      if (it.semConta || it.tipoNull || it.tipo == proprio->tipo || it.excluida || !v) continue;
      if (!primeiro)
        primeiro = &*v;
      else if (*v != *primeiro)
        return sqlite3_result_text(ctx, "DIVERSOS", -1, SQLITE_STATIC);
    }
    if (!primeiro) return sqlite3_result_null(ctx);
    sqlite3_result_text(ctx, primeiro->c_str(), static_cast<int>(primeiro->size()),
                        SQLITE_TRANSIENT);
  });
}

void contraPartida(sqlite3_context* ctx, int, sqlite3_value** argv) {
  counterpart(ctx, argv, false);
}

void contraPartidaObjCusto(sqlite3_context* ctx, int, sqlite3_value** argv) {
  counterpart(ctx, argv, true);
}

// Released closing days of the company from the date on that still wait
// for reprocessing, as "dd/mm/yyyy, dd/mm/yyyy"; NULL when there are none.
void verificaLiberacao(sqlite3_context* ctx, int, sqlite3_value** argv) {
  guarded(ctx, [&] {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    // Sorts before any real date, so a NULL start date means no lower limit.
    std::string from = "0000-00-00";
    if (sqlite3_value_type(argv[1]) != SQLITE_NULL) from = requireDate(argv[1]).substr(0, 10);
    // The second column exists for the ordering: as displayed text '01/02/2024' would sort before
    // '31/01/2024', while the ISO form keeps them in calendar order. Cutting it to ten characters
    // also lets DISTINCT merge rows of one day that differ only in their time.
    Stmt st(sqlite3_context_db_handle(ctx), R"sql(
SELECT DISTINCT SUBSTR(DATA, 9, 2) || '/' || SUBSTR(DATA, 6, 2) || '/' || SUBSTR(DATA, 1, 4),
       SUBSTR(DATA, 1, 10)
  FROM ZEFRA_FIS__LIBERACAO_FECHAMENTO
 WHERE CODIGO_EMPRESA = ? AND DATA >= ? AND REPROCESSADO = 0
 ORDER BY 2)sql");
    st.bind(1, sqlite3_value_int64(argv[0])).bind(2, from);
    std::string days;
    while (st.step()) days += (days.empty() ? "" : ", ") + st.text(0);
    if (days.empty()) return sqlite3_result_null(ctx);
    sqlite3_result_text(ctx, days.c_str(), static_cast<int>(days.size()), SQLITE_TRANSIENT);
  });
}

// The user's message for an error: the message of the longest known code
// found in the text, else the text itself.
void mensagemErro(sqlite3_context* ctx, int, sqlite3_value** argv) {
  guarded(ctx, [&] {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    // The longest code goes first because a short one can be the beginning of another: a text with
    // ORA-20100 also contains ORA-2010, and the more specific message must win.
    Stmt st(sqlite3_context_db_handle(ctx), R"sql(
SELECT MENSAGEM FROM ZEFRA__MENSAGEM_ERRO
 WHERE INSTR(?1, CODIGO) > 0 ORDER BY LENGTH(CODIGO) DESC LIMIT 1)sql");
    st.bindValue(1, argv[0]);
    if (st.step()) {
      std::string m = st.text(0);
      return sqlite3_result_text(ctx, m.c_str(), static_cast<int>(m.size()), SQLITE_TRANSIENT);
    }
    sqlite3_result_value(ctx, argv[0]);
  });
}

// Online posting check of a company's entries in a period: every entry must
// balance and post only to accounts without children. What fails is kept as
// the session's pending inconsistencies and the call raises an error
// carrying the marker CTB_ONLINE.
void ctbOnline(sqlite3_context* ctx, int, sqlite3_value** argv) {
  guarded(ctx, [&] {
    sqlite3* db = sqlite3_context_db_handle(ctx);
    std::string from = requireDate(argv[1]).substr(0, 10);
    std::string to = requireDate(argv[2]).substr(0, 10);
    // Each check starts from an empty list, so what gravaInconsistencia later copies comes from
    // the latest check alone.
    exec(db, "DELETE FROM temp.ERPDB_INCONSISTENCIA_PENDENTE");
    Stmt add(db, R"sql(
INSERT INTO temp.ERPDB_INCONSISTENCIA_PENDENTE
SELECT L.CODIGO_EMPRESA, L.DATA, L.ID_LANCAMENTO_CONTABIL, ?2, L.DOCUMENTO, ?3
  FROM ZEFRA_FIS__LANCAMENTO_CONTABIL L WHERE L.ID_LANCAMENTO_CONTABIL = ?1)sql");
    // Amounts are summed as whole cents, because adding them as floating point could make equal
    // sides differ: 0.1 + 0.2 is not exactly 0.3. The last sum counts the items posted to accounts
    // with children. An entry without items does not come out of the join and so gives no problem.
    Stmt entries(db, R"sql(
SELECT L.ID_LANCAMENTO_CONTABIL,
       SUM(CASE I.TIPO WHEN 'D' THEN CAST(ROUND(I.VALOR * 100) AS INTEGER) ELSE 0 END),
       SUM(CASE I.TIPO WHEN 'C' THEN CAST(ROUND(I.VALOR * 100) AS INTEGER) ELSE 0 END),
       SUM(ZEFRA_FIS__PKG_CONTA_CONTABIL__POSSUI_FILHOS(I.CODIGO_CONTA_CONTABIL))
  FROM ZEFRA_FIS__LANCAMENTO_CONTABIL L
  JOIN ZEFRA_FIS__ITEM_LANCAMENTO_CONTABIL I ON I.ID_LANCAMENTO_CONTABIL = L.ID_LANCAMENTO_CONTABIL
 WHERE L.CODIGO_EMPRESA = ? AND L.DATA BETWEEN ? AND ?
 GROUP BY L.ID_LANCAMENTO_CONTABIL)sql");
    // The suffix extends the period to the end of its last day. A stored '2024-01-31 13:00:00'
    // sorts after '2024-01-31' but before '2024-01-31 99', and the next day still sorts after
    // both.
    entries.bind(1, sqlite3_value_int64(argv[0])).bind(2, from).bind(3, to + " 99");
    struct Problem {
      std::int64_t id;
      std::string kind, text;
    };
    // Problems are gathered first and written once the scan is over. One entry can give two, an
    // imbalance and a posting to a parent account, so the number in the error counts problems and
    // not entries.
    std::vector<Problem> problems;
    while (entries.step()) {
      std::int64_t id = entries.int64(0), d = entries.int64(1), c = entries.int64(2);
      if (d != c) {
        char buf[160];
        std::snprintf(buf, sizeof buf,
                      "Lançamento não fecha: débitos %lld,%02lld e créditos %lld,%02lld.",
                      static_cast<long long>(d / 100), static_cast<long long>(d % 100),
                      static_cast<long long>(c / 100), static_cast<long long>(c % 100));
        problems.push_back({id, "LANCAMENTO", buf});
      }
      if (entries.int64(3) > 0)
        problems.push_back({id, "CONTA", "Lançamento em conta sintética (conta com subcontas)."});
    }
    for (const auto& p : problems) add.bind(1, p.id).bind(2, p.kind).bind(3, p.text).run();
    if (!problems.empty())
      throw Error("ORA-20100: CTB_ONLINE - Contabilização com " + std::to_string(problems.size()) +
                  " inconsistência(s).");
    sqlite3_result_int(ctx, 0);
  });
}

// Copies the pending rows to the permanent table in the order they were found. They also stay
// pending until zeraInconsistencia or the next ctbOnline removes them, so a second call would copy
// them again.
void gravaInconsistencia(sqlite3_context* ctx, int, sqlite3_value**) {
  guarded(ctx, [&] {
    exec(sqlite3_context_db_handle(ctx), R"sql(
INSERT INTO ZEFRA_FIS__INCONSISTENCIA_CONTABILIZACAO
  (CODIGO_EMPRESA, DATA, CHAVE, ESPECIE, DOCUMENTO, DESCRICAO_ERRO)
SELECT CODIGO_EMPRESA, DATA, CHAVE, ESPECIE, DOCUMENTO, DESCRICAO_ERRO
  FROM temp.ERPDB_INCONSISTENCIA_PENDENTE ORDER BY rowid)sql");
    sqlite3_result_null(ctx);
  });
}

void zeraInconsistencia(sqlite3_context* ctx, int, sqlite3_value**) {
  guarded(ctx, [&] {
    exec(sqlite3_context_db_handle(ctx), "DELETE FROM temp.ERPDB_INCONSISTENCIA_PENDENTE");
    sqlite3_result_null(ctx);
  });
}

// ---- credentials --------------------------------------------------------

// Argon2id at the cost OWASP recommends (19 MiB, two passes). The stored
// hash names its algorithm and cost, so raising the cost later still checks
// older hashes.
constexpr const char* kHashScheme = "argon2id";
constexpr unsigned long long kHashPasses = 2;
// This is 19922944 bytes, the figure written into new hashes: they begin with
// argon2id$2$19922944$.
constexpr size_t kHashMemory = 19u << 20;

// sodium_bin2hex also writes a terminating zero, so the buffer needs one character more than the
// digits, and pop_back removes it again. Without that, the zero would become part of the stored
// salt or hash.
std::string toHex(const unsigned char* data, size_t size) {
  std::string hex(size * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), data, size);
  hex.pop_back();
  return hex;
}

// sodium_init may be called repeatedly: it returns 1 when the library is already running, and only
// a negative result is a failure. Callers therefore need not track whether it has started.
void startSodium() {
  if (sodium_init() < 0) throw Error("the cryptography library cannot start");
}

// "argon2id$<ops>$<memory bytes>$<hex key>"; empty when the salt is unusable.
std::string deriveHash(std::string_view saltHex, std::string_view password, unsigned long long ops,
                       size_t memory) {
  startSodium();
  unsigned char salt[crypto_pwhash_SALTBYTES];
  size_t saltSize = 0;
  // The salt must be hexadecimal throughout and decode to exactly the size the algorithm takes; a
  // shorter one would leave part of the buffer unset.
  if (sodium_hex2bin(salt, sizeof salt, saltHex.data(), saltHex.size(), nullptr, &saltSize,
                     nullptr) != 0 ||
      saltSize != sizeof salt)
    return {};
  unsigned char key[32];
  if (crypto_pwhash(key, sizeof key, password.data(), password.size(), salt, ops, memory,
                    crypto_pwhash_ALG_ARGON2ID13) != 0)
    throw Error("out of memory while checking a password");
  return std::string(kHashScheme) + "$" + std::to_string(ops) + "$" + std::to_string(memory) + "$" +
         toHex(key, sizeof key);
}

std::string hashPassword(std::string_view salt, std::string_view password) {
  return deriveHash(salt, password, kHashPasses, kHashMemory);
}

// Whether `password` with `salt` gives `stored`, at the cost `stored` names.
bool matches(std::string_view salt, std::string_view password, const std::string& stored) {
  unsigned long long ops = 0;
  size_t memory = 0;
  char scheme[16] = {};
  // The width 15 leaves room for the terminating zero in scheme. The cost comes from the stored
  // text, so it is held within libsodium's limits before any memory is spent on it.
  if (std::sscanf(stored.c_str(), "%15[^$]$%llu$%zu$", scheme, &ops, &memory) != 3 ||
      std::string_view(scheme) != kHashScheme || ops < crypto_pwhash_OPSLIMIT_MIN ||
      ops > crypto_pwhash_OPSLIMIT_SENSITIVE || memory < crypto_pwhash_MEMLIMIT_MIN ||
      memory > crypto_pwhash_MEMLIMIT_SENSITIVE) {
    hashPassword(salt, password);  // same work either way
    return false;
  }
  const std::string computed = deriveHash(salt, password, ops, memory);
  // The sizes are compared first because sodium_memcmp reads the same number of bytes from both
  // sides, in a time that does not depend on where they differ. An empty result from deriveHash,
  // meaning an unusable salt, fails here on its size.
  return computed.size() == stored.size() &&
         sodium_memcmp(computed.data(), stored.data(), stored.size()) == 0;
}

std::string newSalt() {
  // libsodium must be started before its random generator is used.
  startSodium();
  unsigned char bytes[crypto_pwhash_SALTBYTES];
  randombytes_buf(bytes, sizeof bytes);
  return toHex(bytes, sizeof bytes);
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Whether the password matches the stored hash of `name` in `table`.
bool checkPassword(sqlite3* db, const char* table, const std::string& name,
                   std::string_view password, bool* known) {
  // A table name cannot be bound as a parameter, so it is joined into the statement; the callers
  // pass fixed names, and only the user or role name comes from outside and is bound.
  Stmt st(db, std::string("SELECT SALT, HASH FROM ") + table + " WHERE NOME = ?");
  st.bind(1, name);
  *known = st.step();
  if (!*known) {
    hashPassword(std::string(crypto_pwhash_SALTBYTES * 2, '0'), password);  // same work either way
    return false;
  }
  return matches(st.text(0), password, st.text(1));
}

void oraLogin(sqlite3_context* ctx, int, sqlite3_value** argv) {
  guarded(ctx, [&] {
    sqlite3* db = sqlite3_context_db_handle(ctx);
    // A file without the ERP's users is some other database: saying the
    // password is wrong would send the user looking in the wrong place.
    Stmt users(db,
               "SELECT COUNT(*) FROM pragma_table_info('ZEFRA__USUARIO') "
               "WHERE name IN ('NOME', 'SALT', 'HASH', 'ATIVO')");
    // All four columns must be present, since the checks below read each of them. A missing table
    // gives a count of 0 and ends here too.
    if (!users.step() || users.int64(0) != 4) {
      const char* file = sqlite3_db_filename(db, "main");
      throw Error(std::string(file && *file ? file : "The database") +
                  " is not an ERP database (it has no ZEFRA.USUARIO table of users)");
    }
    // Names are trimmed and put in upper case just as storePassword does before storing them, so '
    // maria ' finds MARIA. The password is taken exactly as given.
    std::string user = upper(trim(textArg(argv[0])));
    bool known = false;
    bool ok = checkPassword(db, "ZEFRA__USUARIO", user, textArg(argv[1]), &known);
    // The active flag is read only after the password has matched, and an inactive user gets the
    // same error as a wrong password.
    if (ok) {
      Stmt active(db, "SELECT ATIVO FROM ZEFRA__USUARIO WHERE NOME = ?");
      active.bind(1, user);
      ok = active.step() && active.int64(0) == 1;
    }
    if (!ok) throw Error("ORA-01017: invalid username/password; logon denied");
    // Reached only when every check has passed, so a failed login leaves the session's previous
    // user in place. From here on sessionUser returns this name.
    setSessionValue(db, "USER", user);
    sqlite3_result_int(ctx, 1);
  });
}

void oraSetRole(sqlite3_context* ctx, int, sqlite3_value** argv) {
  guarded(ctx, [&] {
    sqlite3* db = sqlite3_context_db_handle(ctx);
    std::string role = upper(trim(textArg(argv[0])));
    bool known = false;
    bool ok = checkPassword(db, "ZEFRA__PAPEL", role, textArg(argv[1]), &known);
    if (!known) throw Error("ORA-01919: role '" + role + "' does not exist");
    if (!ok) throw Error("ORA-01979: missing or invalid password for role '" + role + "'");
    // Set last, so a refused role leaves the one already in force.
    setSessionValue(db, "ROLE", role);
    sqlite3_result_null(ctx);
  });
}

// DBMS_SESSION.SET_ROLE(role_cmd): the text after SET ROLE, "ROLE IDENTIFIED
// BY pw" with the password bare or quoted as an identifier, so that a block
// can pass the password as a bound argument.
void dbmsSetRole(sqlite3_context* ctx, int, sqlite3_value** argv) {
  guarded(ctx, [&] {
    const std::string command = trim(textArg(argv[0]));
    auto invalid = [] { return Error("ORA-00922: missing or invalid option"); };
    size_t at = command.find_first_of(" \t\r\n");
    // For 'manager identified by "pw"' this gives MANAGER, and the rest is consumed word by word
    // until '"pw"' is left. With no blank in the command the whole text is the role and the rest
    // is empty, which the first takeWord rejects.
    const std::string role = upper(command.substr(0, at));
    if (role.empty()) throw invalid();
    std::string rest = at == std::string::npos ? std::string() : trim(command.substr(at));
    // Removes one keyword, in any case, from the front of rest. It must be followed by a blank, so
    // 'BYpw' is refused; and as rest is trimmed, a keyword with nothing after it is too short and
    // is refused as well.
    auto takeWord = [&](const char* word) {
      const size_t n = std::strlen(word);
      if (rest.size() <= n || upper(rest.substr(0, n)) != word ||
          !std::isspace(static_cast<unsigned char>(rest[n])))
        throw invalid();
      rest = trim(rest.substr(n));
    };
    takeWord("IDENTIFIED");
    takeWord("BY");
    std::string password = rest;
    if (!password.empty() && password.front() == '"') {
      // A quoted password needs at least one character between the quotes, and the only other
      // quote allowed is the closing one. Inside them blanks are kept, which the bare form below
      // does not accept.
      if (password.size() < 3 || password.back() != '"' ||
          password.find('"', 1) != password.size() - 1)
        throw invalid();
      password = password.substr(1, password.size() - 2);
    } else if (password.empty() || password.find_first_of(" \t\r\n\"") != std::string::npos) {
      throw invalid();
    }
    bool known = false;
    const bool ok =
        checkPassword(sqlite3_context_db_handle(ctx), "ZEFRA__PAPEL", role, password, &known);
    if (!known) throw Error("ORA-01919: role '" + role + "' does not exist");
    if (!ok) throw Error("ORA-01979: missing or invalid password for role '" + role + "'");
    setSessionValue(sqlite3_context_db_handle(ctx), "ROLE", role);
    sqlite3_result_null(ctx);
  });
}

void storePassword(sqlite3* db, const char* table, std::string_view name,
                   std::string_view password) {
  // A new salt on every call means that the same password stored twice gives two different hashes.
  std::string salt = newSalt();
  Stmt st(db,
          std::string("INSERT OR REPLACE INTO ") + table + " (NOME, SALT, HASH) VALUES (?, ?, ?)");
  st.bind(1, upper(trim(name))).bind(2, salt).bind(3, hashPassword(salt, password)).run();
}

// One row per SQL function. args is the exact number of arguments SQLite will accept.
// deterministic may be true only when the result depends on the arguments alone, because SQLite
// may then reuse a result within a statement; a function that reads a table or the session must
// have it false.
struct FunctionDef {
  const char* name;
  int args;
  void (*fn)(sqlite3_context*, int, sqlite3_value**);
  bool deterministic;
};

// A point in the server's name is written as two underscores, so DBMS_SESSION.SET_ROLE is
// DBMS_SESSION__SET_ROLE here. The ERPDB_ conversions must stay under these names, because the
// trigger in kSessionDdl calls two of them.
const FunctionDef kFunctions[] = {
    {"ZEFRA__PKG_ZEFRA__GET_EMPRESA", 0, getEmpresa, false},
    {"ZEFRA__PKG_ZEFRA__SET_EMPRESA", 1, setEmpresa, false},
    {"ZEFRA__PKG_ZEFRA__USUARIO_SESSAO", 0, sessionUser, false},
    {"ZEFRA__SET_NLS_PARAMETERS", 0, setNlsParameters, false},
    {"ZEFRA_FIS__PKG_RAZAO_CONTABIL__SET_SALDO_ATUAL", 2, setSaldoAtual, false},
    {"ZEFRA_FIS__PKG_RAZAO_CONTABIL__SALDO_ANTERIOR", 19, saldoAnterior, false},
    {"ZEFRA_FIS__PKG_LANCAMENTO_CONTABIL__CONTRA_PARTIDA", 2, contraPartida, false},
    {"ZEFRA_FIS__PKG_LANCAMENTO_CONTABIL__CONTRA_PARTIDA_OBJ_CUSTO", 2, contraPartidaObjCusto,
     false},
    {"ZEFRA_FIS__PKG_LANCAMENTO_CONTABIL__DESCRICAO_ANALITICA", 2, descricaoAnalitica, false},
    {"ZEFRA_MAT__DESCRICAO_OBJETO_CUSTO", 1, descricaoObjetoCusto, false},
    {"ZEFRA_FIS__PKG_CONTA_CONTABIL__POSSUI_FILHOS", 1, possuiFilhos, false},
    {"ZEFRA_FIS__PKG_CONTA_CONTABIL__NIVEL", 1, nivel, true},
    {"ZEFRA_FIS__PKG_CONTA_CONTABIL__CLASSIFICACAO", 1, classificacaoPai, true},
    {"ZEFRA_FIS__PKG_CONTABILIZACAO__VERIFICA_LIBERACAO", 2, verificaLiberacao, false},
    {"ZEFRA_FIS__PKG_CONTABILIZACAO__CTB_ONLINE", 3, ctbOnline, false},
    {"ZEFRA__PKG_ERRO__MENSAGEM_ERRO", 1, mensagemErro, false},
    {"ZEFRA_FIS__PKG_INCONSISTENCIA_CONTABIL__GRAVA_INCONSISTENCIA", 0, gravaInconsistencia, false},
    {"ZEFRA_FIS__PKG_INCONSISTENCIA_CONTABIL__ZERA_INCONSISTENCIA", 0, zeraInconsistencia, false},
    {"ORA_LOGIN", 2, oraLogin, false},
    {"ORA_SET_ROLE", 2, oraSetRole, false},
    {"DBMS_SESSION__SET_ROLE", 1, dbmsSetRole, false},
    {"ERPDB_TEXTO_NUMERO", 1, textoNumero, true},
    {"ERPDB_TEXTO_DATA", 1, textoData, true},
    {"ERPDB_CLASSIFICACAO_NUMERO", 1, classificacaoNumero, true},
};

}  // namespace

// The text is requested before the byte count, since that request may convert the value and change
// its length. Taking the size from SQLite keeps embedded zero characters, and NULL gives an empty
// string, so callers that must tell the two apart check the type first.
std::string textArg(sqlite3_value* v) {
  const unsigned char* t = sqlite3_value_text(v);
  return t ? std::string(reinterpret_cast<const char*>(t),
                         static_cast<size_t>(sqlite3_value_bytes(v)))
           : std::string();
}

// For functions that cannot do without the date: NULL and unreadable text both throw, so call it
// inside guarded. A time other than midnight stays in the result, which is why callers wanting the
// day alone cut it to ten characters.
std::string requireDate(sqlite3_value* v) {
  if (sqlite3_value_type(v) == SQLITE_NULL) throw Error("ORA-01858: a date argument is missing");
  auto d = isoDate(trim(textArg(v)));
  if (!d) throw Error("ORA-01861: literal does not match format string");
  return *d;
}

// Valid only for functions registered with a ConnectionState as their user data, as installServer
// does; the cast itself checks nothing.
ConnectionState* connectionState(sqlite3_context* ctx) {
  return static_cast<ConnectionState*>(sqlite3_user_data(ctx));
}

StatementCache* statementCache(sqlite3_context* ctx) {
  return connectionState(ctx);
}

// Steps the statement itself, so it must be bound but not yet stepped. No row and a NULL first
// column both give NULL. The text is passed as SQLITE_TRANSIENT so that SQLite copies it before s
// is destroyed.
void resultTextOrNull(sqlite3_context* ctx, Stmt& st) {
  if (!st.step() || st.isNull(0)) return sqlite3_result_null(ctx);
  std::string s = st.text(0);
  sqlite3_result_text(ctx, s.c_str(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

// A row holding NULL reads the same as no row, so callers see one kind of absence.
std::optional<std::string> sessionValue(sqlite3* db, std::string_view name) {
  Stmt st(db, "SELECT VALUE FROM temp.ORA_SESSION WHERE NAME = ?");
  st.bind(1, name);
  if (!st.step() || st.isNull(0)) return std::nullopt;
  return st.text(0);
}

// An absent value deletes the row; otherwise the primary key on NAME makes the insert replace the
// earlier value.
void setSessionValue(sqlite3* db, std::string_view name, std::optional<std::string_view> value) {
  if (!value) {
    Stmt st(db, "DELETE FROM temp.ORA_SESSION WHERE NAME = ?");
    st.bind(1, name).run();
    return;
  }
  Stmt st(db, "INSERT OR REPLACE INTO temp.ORA_SESSION (NAME, VALUE) VALUES (?, ?)");
  st.bind(1, name).bind(2, *value).run();
}

void setUserPassword(sqlite3* db, std::string_view user, std::string_view password) {
  storePassword(db, "ZEFRA__USUARIO", user, password);
}

void setRolePassword(sqlite3* db, std::string_view role, std::string_view password) {
  storePassword(db, "ZEFRA__PAPEL", role, password);
}

// Accepts yyyy-mm-dd or dd/mm/yyyy, optionally followed by a blank or T and a time, and returns
// yyyy-mm-dd with the time appended only when it is not midnight. Surrounding blanks are not
// accepted, so callers trim first.
std::optional<std::string> isoDate(std::string_view t) {
  // Reads n digits at pos, or gives -1 when the text ends too soon or another character appears.
  // The range checks below reject -1 along with other impossible values.
  auto digits = [&](size_t pos, size_t n) {
    if (pos + n > t.size()) return -1;
    int v = 0;
    for (size_t i = pos; i < pos + n; ++i) {
      if (!std::isdigit(static_cast<unsigned char>(t[i]))) return -1;
      v = v * 10 + (t[i] - '0');
    }
    return v;
  };
  int y, m, d;
  size_t rest;
  if (t.size() >= 10 && t[4] == '-' && t[7] == '-') {
    y = digits(0, 4), m = digits(5, 2), d = digits(8, 2);
    rest = 10;
  } else if (t.size() >= 10 && t[2] == '/' && t[5] == '/') {
    d = digits(0, 2), m = digits(3, 2), y = digits(6, 4);
    rest = 10;
  } else {
    return std::nullopt;
  }
  static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // February is allowed 29 days here and the leap year is checked afterwards. Thus 29/02/2024 and
  // 29/02/2000 pass while 29/02/1900 does not, as 1900 is divisible by 100 but not by 400.
  if (y < 1 || m < 1 || m > 12 || d < 1 || d > kDays[m - 1]) return std::nullopt;
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  if (m == 2 && d == 29 && !leap) return std::nullopt;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
  std::string out = buf;
  std::string_view time = t.substr(rest);
  if (!time.empty()) {
    if (time.size() < 9 || (time[0] != ' ' && time[0] != 'T')) return std::nullopt;
    int hh = digits(rest + 1, 2), mm = digits(rest + 4, 2), ss = digits(rest + 7, 2);
    if (hh < 0 || hh > 23 || mm < 0 || mm > 59 || ss < 0 || ss > 59 || time[3] != ':' ||
        time[6] != ':')
      return std::nullopt;
    // Eight characters are kept, so '2024-01-31T13:05:09.250' becomes '2024-01-31 13:05:09'.
    // Leaving out midnight makes a day with and without a zero time the same text.
    if (hh || mm || ss) out += " " + std::string(time.substr(1, 8));
  }
  return out;
}

// A comma anywhere makes the points group separators: '1.234,56' is 1234.56, but '1.234' without a
// comma is 1.234. Two commas turn into two decimal points, which strtod does not read to the end,
// so the text is refused.
std::optional<double> readNumber(std::string_view text) {
  std::string s = trim(text);
  if (s.find(',') != std::string::npos) {
    // Decimal comma: points are group separators.
    std::string t;
    for (char c : s)
      if (c != '.') t += (c == ',' ? '.' : c);
    s = t;
  }
  // Without this check empty text would read as 0, because strtod would stop at the start, which
  // is also the end.
  if (s.empty()) return std::nullopt;
  char* end = nullptr;
  double v = std::strtod(s.c_str(), &end);
  // Requires the whole text to be used, and refuses the 'inf' and 'nan' that strtod accepts as
  // well as values too large for a double.
  if (end != s.c_str() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

// Puts a decimal point after the first character and drops the classification's own points:
// '1.02.003' becomes '1.02003' and the number 1.02003. Text that is empty or does not read as a
// number gives 0.
double classificationNumber(std::string_view c) {
  if (c.empty()) return 0;
  std::string s(1, c[0]);
  s += '.';
  for (char ch : c.substr(1))
    if (ch != '.') s += ch;
  // For a one-character classification such as '1' nothing follows the added point, so it is taken
  // off again.
  if (s.back() == '.') s.pop_back();
  char* end = nullptr;
  double v = std::strtod(s.c_str(), &end);
  return end == s.c_str() + s.size() ? v : 0;
}

// SQLite calls these functions from C code, through which a C++ exception must not pass. The
// message is copied by SQLite, so it may end with the exception; the statement that called the
// function then fails with that text.
void guarded(sqlite3_context* ctx, const std::function<void()>& body) {
  try {
    body();
  } catch (const std::exception& e) {
    sqlite3_result_error(ctx, e.what(), -1);
  }
}

void installServer(sqlite3* db) {
  // The trigger may be created before the functions it names are registered, because SQLite looks
  // them up when a statement fires it. The IF NOT EXISTS clauses keep the session's values on a
  // second installation.
  exec(db, kSessionDdl);
  // The connection's statement cache: owned by the first function (freed
  // when the functions go, at close or on a second installation) and
  // emptied by the close trace before SQLite checks for open statements.
  auto* cache = new ConnectionState;
  // All functions share one pointer, but SQLite runs a destructor for each registration that has
  // one. Attaching it to a single function keeps the state from being freed twice.
  bool owned = false;
  for (const auto& f : kFunctions) {
    int flags = SQLITE_UTF8 | (f.deterministic ? SQLITE_DETERMINISTIC : 0);
    void (*destroy)(void*) = nullptr;
    if (!owned) destroy = [](void* p) { delete static_cast<ConnectionState*>(p); };
    int rc = sqlite3_create_function_v2(db, f.name, f.args, flags, cache, f.fn, nullptr, nullptr,
                                        destroy);
    if (!owned && rc != SQLITE_OK) delete cache;  // SQLite calls no destructor then
    if (rc != SQLITE_OK)
      throw Error(std::string("cannot register ") + f.name + ": " + sqlite3_errmsg(db));
    owned = true;
  }
  // A connection holds one trace callback. Another sqlite3_trace_v2 call on it would replace this
  // one, and the cached statements would still be open when sqlite3_close checks, making it report
  // the connection as busy.
  sqlite3_trace_v2(
      db, SQLITE_TRACE_CLOSE,
      [](unsigned, void* p, void*, void*) {
        static_cast<ConnectionState*>(p)->clear();
        return 0;
      },
      cache);
  installHistoryFunction(db);
}

}  // namespace erpdb
