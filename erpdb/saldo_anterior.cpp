/*
 * Implements a 19-argument SQL function that runs its own queries on the connection calling it.
 * The arguments are first turned into a Selection: lists of companies, accounts and branches, a
 * cost-object filter and optional bounds. Two prepared statements, one over monthly balances and
 * one over ledger items, are then rebound for each combination of company, account and branch.
 * Rows pass the cost-object filter in C++, and the amounts add up in one integer total. The clause
 * builders and the binding code share fixed parameter numbers, so they have to change together.
 */
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "erpdb/server.h"
#include "erpdb/server_internal.h"

// The opening balance of the ledger: debit minus credit, before a date, of
// what the arguments select. Whole months come from the monthly balances,
// the month of the date itself from its items. Accounts, branches and cost
// objects are resolved first, so that every read is an index seek on
// (company, account, branch, date) with no temporary tables: the cost of a
// call follows the months and the selection, not the size of the ledger.
namespace erpdb {

namespace {

// Positions in argv, so the order is the SQL function's signature. The three attribute codes and
// the three attribute switches must each stay consecutive, because resolve reaches them by adding
// 0 to 2 to the first.
enum Arg {
  kConta,
  kConta2,
  kData,
  kFilial,
  kObjeto,
  kObjeto2,
  kOrigem,
  kAnalitico,
  kAnalitico2,
  kIncluirFilhos,
  kClassificacao,
  kClassificacao2,
  kEmpresa,
  kCodigoAtributo1,
  kCodigoAtributo2,
  kCodigoAtributo3,
  kAtributo1,
  kAtributo2,
  kAtributo3,
  kArgCount
};

// Null becomes nullopt, which callers read as "no bound" or "use the default". Text that SQLite
// doesn't see as numeric gets a second chance through readNumber before the call fails.
std::optional<double> number(sqlite3_value* v) {
  if (sqlite3_value_type(v) == SQLITE_NULL) return std::nullopt;
  if (sqlite3_value_numeric_type(v) == SQLITE_TEXT) {
    auto n = readNumber(textArg(v));
    if (!n) throw Error("ORA-01722: invalid number");
    return n;
  }
  return sqlite3_value_double(v);
}

// Steps the statement to its end, so parameters must be bound beforehand.
std::vector<std::int64_t> ids(Stmt& st) {
  std::vector<std::int64_t> out;
  while (st.step()) out.push_back(st.int64(0));
  return out;
}

// The cost objects an item may carry; "no cost object" is object 0.
class ObjectFilter {
 public:
  bool active() const { return active_; }
  bool accepts(std::int64_t object) const {
    if (!active_) return true;
    if (object == 0) return zero_;
    return objects_.count(object) > 0;
  }
  // Keeps only the objects also in `other` (0 never passes an attribute).
  void restrict(const std::vector<std::int64_t>& other, bool zero) {
    // Intersects with what earlier calls kept; the first call has nothing to intersect with and
    // takes `other` whole. active_ is read both in the loop and for zero_, so it may be set only
    // at the end.
    std::unordered_set<std::int64_t> next;
    for (auto o : other)
      if (!active_ || objects_.count(o)) next.insert(o);
    zero_ = (active_ ? zero_ : true) && zero;
    objects_ = std::move(next);
    active_ = true;
  }

 private:
  bool active_ = false;
  bool zero_ = true;
  std::unordered_set<std::int64_t> objects_;
};

struct Selection {
  std::vector<std::int64_t> companies, accounts, branches;
  ObjectFilter objects;
  std::optional<std::string> origin;
  std::optional<double> codeFrom, codeTo;
};

// The parameter number is written out, so an absent bound leaves a gap and doesn't shift the
// others. The caller must bind under the same condition that added the clause.
void addBound(std::string& sql, const char* expr, const char* op, int param,
              const std::optional<double>& v) {
  if (v) sql += std::string(" AND ") + expr + " " + op + " ?" + std::to_string(param);
}

Selection resolve(sqlite3* db, sqlite3_value** argv) {
  Selection s;
  if (auto c = number(argv[kEmpresa])) {
    s.companies.push_back(std::llround(*c));
  } else {
    Stmt st(db, "SELECT CODIGO_EMPRESA FROM ZEFRA_FIS__EMPRESA ORDER BY 1");
    s.companies = ids(st);
  }

  auto contaFrom = number(argv[kConta]), contaTo = number(argv[kConta2]);
  // Account 0 to 0 is how a caller says "any account" (accounts start at 1).
  if (contaFrom == 0.0 && contaTo == 0.0) contaFrom = contaTo = std::nullopt;
  auto clsFrom = number(argv[kClassificacao]), clsTo = number(argv[kClassificacao2]);
  std::string sql = "SELECT CODIGO_CONTA_CONTABIL FROM ZEFRA_FIS__CONTA_CONTABIL WHERE 1 = 1";
  addBound(sql, "CONTA", ">=", 1, contaFrom);
  addBound(sql, "CONTA", "<=", 2, contaTo);
  addBound(sql, "ERPDB_CLASSIFICACAO_NUMERO(CLASSIFICACAO)", ">=", 3, clsFrom);
  addBound(sql, "ERPDB_CLASSIFICACAO_NUMERO(CLASSIFICACAO)", "<=", 4, clsTo);
  Stmt accounts(db, sql + " ORDER BY 1");
  if (contaFrom) accounts.bind(1, *contaFrom);
  if (contaTo) accounts.bind(2, *contaTo);
  if (clsFrom) accounts.bind(3, *clsFrom);
  if (clsTo) accounts.bind(4, *clsTo);
  s.accounts = ids(accounts);

  if (auto b = number(argv[kFilial])) {
    s.branches.push_back(std::llround(*b) - 1);  // 1 is the head office, id 0
  } else {
    // UNION drops duplicates, so the head office's 0 is listed once and its amounts aren't added
    // twice.
    Stmt st(db, "SELECT 0 UNION SELECT ID_FILIAL FROM ZEFRA_FIS__FILIAL ORDER BY 1");
    s.branches = ids(st);
  }

  auto objFrom = number(argv[kObjeto]), objTo = number(argv[kObjeto2]);
  // With both ends null the filter stays inactive, and items without a cost object count too.
  if (objFrom || objTo) {
    std::string range = "SELECT CODIGO_OBJETO_CUSTO FROM ZEFRA_GER__OBJETO_CUSTO WHERE 1 = 1";
    addBound(range, "CODIGO_OBJETO_CUSTO", ">=", 1, objFrom);
    addBound(range, "CODIGO_OBJETO_CUSTO", "<=", 2, objTo);
    // The range limits only the starting objects; descendants are added even when their codes lie
    // outside it. UNION discards rows already found, so the recursion ends even if parents form a
    // cycle.
    if (number(argv[kIncluirFilhos]).value_or(0) == 1)
      range = "WITH RECURSIVE T(CODIGO) AS (" + range +
              " UNION SELECT F.CODIGO_OBJETO_CUSTO FROM ZEFRA_GER__OBJETO_CUSTO F JOIN T"
              " ON F.CODIGO_OBJETO_CUSTO_PAI = T.CODIGO) SELECT CODIGO FROM T";
    Stmt st(db, range);
    if (objFrom) st.bind(1, *objFrom);
    if (objTo) st.bind(2, *objTo);
    // Object 0 passes only if the range spans it: null to 10 lets it in, 1 to 10 doesn't.
    bool zero = (!objFrom || *objFrom <= 0) && (!objTo || *objTo >= 0);
    s.objects.restrict(ids(st), zero);
  }

  static const char* const kAttributeSql[] = {
      "SELECT OC.CODIGO_OBJETO_CUSTO FROM ZEFRA_GER__OBJETO_CUSTO OC "
      "JOIN ZEFRA_GER__ATRIBUTO_UM_OBJETO_CUSTO A "
      "ON A.ID_ATRIBUTO_UM_OBJETO_CUSTO = OC.ID_ATRIBUTO_UM_OBJETO_CUSTO "
      "WHERE ?1 = 0 OR A.CODIGO_ATRIBUTO_UM_OBJETO = ?1",
      "SELECT OC.CODIGO_OBJETO_CUSTO FROM ZEFRA_GER__OBJETO_CUSTO OC "
      "JOIN ZEFRA_GER__ATRIBUTO_DOIS_OBJETO_CUSTO A "
      "ON A.ID_ATRIBUTO_DOIS_OBJETO_CUSTO = OC.ID_ATRIBUTO_DOIS_OBJETO_CUSTO "
      "WHERE ?1 = 0 OR A.CODIGO_ATRIBUTO_DOIS_OBJETO = ?1",
      "SELECT OC.CODIGO_OBJETO_CUSTO FROM ZEFRA_GER__OBJETO_CUSTO OC "
      "JOIN ZEFRA_GER__ATRIBUTO_TRES_OBJETO_CUSTO A "
      "ON A.ID_ATRIBUTO_TRES_OBJETO_CUSTO = OC.ID_ATRIBUTO_TRES_OBJETO_CUSTO "
      "WHERE ?1 = 0 OR A.CODIGO_ATRIBUTO_TRES_OBJETO = ?1"};
  // Each active switch narrows the filter further, so an object must satisfy all of them as well
  // as the range above.
  for (int n = 0; n < 3; ++n) {
    // Switch at 1: only objects that have the attribute (with that code
    // unless it is 0). Any other value, null included, does not restrict.
    if (number(argv[kAtributo1 + n]) != 1.0) continue;
    Stmt st(db, kAttributeSql[n]);
    st.bind(1, number(argv[kCodigoAtributo1 + n]).value_or(0));
    s.objects.restrict(ids(st), false);
  }

  if (sqlite3_value_type(argv[kOrigem]) != SQLITE_NULL) {
    std::string o = textArg(argv[kOrigem]);
    if (!o.empty()) s.origin = o;
  }
  s.codeFrom = number(argv[kAnalitico]);
  s.codeTo = number(argv[kAnalitico2]);
  return s;
}

// Clauses on the origin and the analytic code, parameters 6 to 8.
std::string analyticClauses(const Selection& s, const char* origin, const char* code) {
  // Numbers 1 to 5 are left to the key and dates of the calling query, so the same clauses fit
  // both the balances and the items.
  std::string sql;
  if (s.origin) sql += std::string(" AND ") + origin + " = ?6";
  addBound(sql, code, ">=", 7, s.codeFrom);
  addBound(sql, code, "<=", 8, s.codeTo);
  return sql;
}

// Must mirror the conditions in analyticClauses, since a parameter exists only where its clause
// was added.
void bindAnalytic(Stmt& st, const Selection& s) {
  if (s.origin) st.bind(6, *s.origin);
  if (s.codeFrom) st.bind(7, *s.codeFrom);
  if (s.codeTo) st.bind(8, *s.codeTo);
}

// Amounts are summed as whole millionths so that binary fractions don't drift: 0.1 and 0.2 become
// 100000 and 200000, which add to exactly 300000.
std::int64_t micro(double v) {
  return std::llround(v * 1e6);
}

}  // namespace

// A null date gives null, while a selection that matches nothing gives 0.
void saldoAnterior(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  guarded(ctx, [&] {
    if (argc != kArgCount) throw Error("SALDO_ANTERIOR takes 19 arguments");
    if (sqlite3_value_type(argv[kData]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    const std::string date = requireDate(argv[kData]).substr(0, 10);
    // For 2024-03-15 this is 2024-03-01: balances dated before the 1st are read, then items from
    // the 1st up to but not including the 15th.
    const std::string month = date.substr(0, 8) + "01";
    sqlite3* db = sqlite3_context_db_handle(ctx);
    const Selection sel = resolve(db, argv);

    Stmt months(db,
                "SELECT S.DEBITO, S.CREDITO, S.CODIGO_OBJETO_CUSTO FROM ZEFRA_FIS__SALDO_CONTA S"
                " WHERE S.CODIGO_EMPRESA = ?1 AND S.CODIGO_CONTA_CONTABIL = ?2"
                " AND S.ID_FILIAL = ?3 AND S.DATA < ?4" +
                    analyticClauses(sel, "S.ORIGEM_ANALITICA", "S.CODIGO_ANALITICO"));
    // Stays empty when the date is the first of a month, as the item range would then contain no
    // days.
    std::optional<Stmt> items;
    if (month < date)
      items.emplace(db,
                    // Without a cost-object filter the index covers the read.
                    std::string("SELECT I.TIPO = 'D', I.VALOR, ") +
                        (sel.objects.active() ? "IFNULL(I.CODIGO_OBJETO_CUSTO, 0)" : "0") +
                        " FROM ZEFRA_FIS__ITEM_LANCAMENTO_CONTABIL I"
                        " WHERE I.EMPRESA_LANCAMENTO = ?1 AND I.CODIGO_CONTA_CONTABIL = ?2"
                        " AND IFNULL(I.ID_FILIAL, 0) = ?3 AND I.DATA_LANCAMENTO >= ?4"
                        " AND I.DATA_LANCAMENTO < ?5" +
                        analyticClauses(sel, "IFNULL(I.ORIGEM_ANALITICA, '.')",
                                        "IFNULL(I.CODIGO_ANALITICO, 0)"));

    std::int64_t total = 0;
    for (auto company : sel.companies) {
      for (auto account : sel.accounts) {
        for (auto branch : sel.branches) {
          months.bind(1, company).bind(2, account).bind(3, branch).bind(4, month);
          bindAnalytic(months, sel);
          while (months.step())
            if (sel.objects.accepts(months.int64(2)))
              total += micro(months.real(0)) - micro(months.real(1));
          // SQLite refuses new bindings on a statement that has been stepped but not reset, so
          // this must come before the next combination.
          months.reset();
          if (!items) continue;
          items->bind(1, company).bind(2, account).bind(3, branch).bind(4, month).bind(5, date);
          bindAnalytic(*items, sel);
          // Column 0 is 1 for a debit, which adds; anything else subtracts. Without an object
          // filter column 2 is a constant 0, which accepts lets through.
          while (items->step())
            if (sel.objects.accepts(items->int64(2)))
              total += (items->int64(0) ? 1 : -1) * micro(items->real(1));
          items->reset();
        }
      }
    }
    sqlite3_result_double(ctx, static_cast<double>(total) / 1e6);
  });
}

}  // namespace erpdb
