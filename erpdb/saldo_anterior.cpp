#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "erpdb/server.h"
#include "erpdb/server_internal.h"

// The opening balance of the ledger: debit minus credit, before a date, of
// what the arguments select. Whole months come from the monthly balances,
// the month of the date itself from its items, both through indexes, so the
// cost of a call follows the months and the selection, not the size of the
// ledger.
namespace erpdb {

namespace {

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

std::optional<double> number(sqlite3_value* v) {
  if (sqlite3_value_type(v) == SQLITE_NULL) return std::nullopt;
  if (sqlite3_value_numeric_type(v) == SQLITE_TEXT) {
    auto n = readNumber(textArg(v));
    if (!n) throw Error("ORA-01722: invalid number");
    return n;
  }
  return sqlite3_value_double(v);
}

// A piece of WHERE clause with its bound values, written once for the
// balance rows and once for the items; `dims` names the columns of each.
struct Dims {
  const char* company;
  const char* account;
  const char* branch;
  const char* object;
  const char* origin;
  const char* code;
};

const Dims kBalanceDims = {"S.CODIGO_EMPRESA",   "S.CODIGO_CONTA_CONTABIL",
                           "S.ID_FILIAL",        "S.CODIGO_OBJETO_CUSTO",
                           "S.ORIGEM_ANALITICA", "S.CODIGO_ANALITICO"};
const Dims kItemDims = {"I.CODIGO_EMPRESA",
                        "I.CODIGO_CONTA_CONTABIL",
                        "IFNULL(I.ID_FILIAL, 0)",
                        "IFNULL(I.CODIGO_OBJETO_CUSTO, 0)",
                        "IFNULL(I.ORIGEM_ANALITICA, '.')",
                        "IFNULL(I.CODIGO_ANALITICO, 0)"};

struct Selection {
  std::optional<double> contaFrom, contaTo, objFrom, objTo, codeFrom, codeTo, clsFrom, clsTo;
  std::optional<std::int64_t> company, branch;
  std::optional<std::string> origin;
  bool withChildren = false;
  struct Attribute {
    const char* table;
    const char* idColumn;
    const char* codeColumn;
    std::optional<double> code;
  };
  std::vector<Attribute> attributes;  // switches at 1
};

class Query {
 public:
  void add(const std::string& clause) { where_ += " AND " + clause; }
  std::string num(double v) {
    doubles_.emplace_back(next(), v);
    return "?" + std::to_string(doubles_.back().first);
  }
  std::string txt(std::string v) {
    texts_.emplace_back(next(), std::move(v));
    return "?" + std::to_string(texts_.back().first);
  }
  const std::string& where() const { return where_; }
  void bind(Stmt& st) const {
    for (const auto& [i, v] : doubles_) st.bind(i, v);
    for (const auto& [i, v] : texts_) st.bind(i, v);
  }

 private:
  int next() const { return static_cast<int>(doubles_.size() + texts_.size()) + 1; }
  std::string where_;
  std::vector<std::pair<int, double>> doubles_;
  std::vector<std::pair<int, std::string>> texts_;
};

void range(Query& q, const std::string& expr, const std::optional<double>& from,
           const std::optional<double>& to) {
  if (from) q.add(expr + " >= " + q.num(*from));
  if (to) q.add(expr + " <= " + q.num(*to));
}

// Clauses of the selection on the columns `d`; the caller adds the dates.
void restrict(Query& q, const Selection& s, const Dims& d) {
  if (s.company) q.add(std::string(d.company) + " = " + q.num(double(*s.company)));
  bool anyAccount = s.contaFrom || s.contaTo || s.clsFrom || s.clsTo;
  if (anyAccount) {
    std::string sub = "SELECT C.CODIGO_CONTA_CONTABIL FROM ZEFRA_FIS__CONTA_CONTABIL C WHERE 1 = 1";
    if (s.contaFrom) sub += " AND C.CONTA >= " + q.num(*s.contaFrom);
    if (s.contaTo) sub += " AND C.CONTA <= " + q.num(*s.contaTo);
    if (s.clsFrom)
      sub += " AND ERPDB_CLASSIFICACAO_NUMERO(C.CLASSIFICACAO) >= " + q.num(*s.clsFrom);
    if (s.clsTo) sub += " AND ERPDB_CLASSIFICACAO_NUMERO(C.CLASSIFICACAO) <= " + q.num(*s.clsTo);
    q.add(std::string(d.account) + " IN (" + sub + ")");
  }
  if (s.branch) {
    q.add(std::string(d.branch) + " = " + q.num(double(*s.branch)));
  } else {
    // Every branch, spelt out so the index still reaches the dates.
    q.add(std::string(d.branch) +
          " IN (SELECT 0 UNION ALL SELECT ID_FILIAL FROM ZEFRA_FIS__FILIAL)");
  }
  if (s.objFrom || s.objTo) {
    std::string objects =
        "SELECT OB.CODIGO_OBJETO_CUSTO FROM ZEFRA_GER__OBJETO_CUSTO OB WHERE 1 = 1";
    if (s.objFrom) objects += " AND OB.CODIGO_OBJETO_CUSTO >= " + q.num(*s.objFrom);
    if (s.objTo) objects += " AND OB.CODIGO_OBJETO_CUSTO <= " + q.num(*s.objTo);
    if (s.withChildren) {
      objects = "WITH RECURSIVE T(CODIGO) AS (" + objects +
                " UNION SELECT F.CODIGO_OBJETO_CUSTO FROM ZEFRA_GER__OBJETO_CUSTO F, T"
                " WHERE F.CODIGO_OBJETO_CUSTO_PAI = T.CODIGO) SELECT CODIGO FROM T";
    }
    // Items without a cost object count as object 0.
    bool zero = (!s.objFrom || *s.objFrom <= 0) && (!s.objTo || *s.objTo >= 0);
    q.add("(" + std::string(d.object) + " IN (" + objects + ")" +
          (zero ? " OR " + std::string(d.object) + " = 0" : std::string()) + ")");
  }
  if (s.origin) q.add(std::string(d.origin) + " = " + q.txt(*s.origin));
  range(q, d.code, s.codeFrom, s.codeTo);
  for (const auto& a : s.attributes) {
    std::string sub =
        std::string("SELECT OC.CODIGO_OBJETO_CUSTO FROM ZEFRA_GER__OBJETO_CUSTO OC JOIN ") +
        a.table + " A ON A." + a.idColumn + " = OC." + a.idColumn;
    if (a.code && *a.code != 0)
      sub += std::string(" WHERE A.") + a.codeColumn + " = " + q.num(*a.code);
    q.add(std::string(d.object) + " IN (" + sub + ")");
  }
}

std::int64_t micro(double v) {
  return std::llround(v * 1e6);
}

Selection readSelection(sqlite3_value** argv) {
  Selection s;
  s.contaFrom = number(argv[kConta]);
  s.contaTo = number(argv[kConta2]);
  // Account 0 to 0 is how a caller says "any account" (accounts start at 1).
  if (s.contaFrom == 0.0 && s.contaTo == 0.0) s.contaFrom = s.contaTo = std::nullopt;
  if (auto b = number(argv[kFilial])) s.branch = std::llround(*b) - 1;
  s.objFrom = number(argv[kObjeto]);
  s.objTo = number(argv[kObjeto2]);
  if (sqlite3_value_type(argv[kOrigem]) != SQLITE_NULL) {
    std::string o = textArg(argv[kOrigem]);
    if (!o.empty()) s.origin = o;
  }
  s.codeFrom = number(argv[kAnalitico]);
  s.codeTo = number(argv[kAnalitico2]);
  s.withChildren = number(argv[kIncluirFilhos]).value_or(0) == 1;
  s.clsFrom = number(argv[kClassificacao]);
  s.clsTo = number(argv[kClassificacao2]);
  if (auto c = number(argv[kEmpresa])) s.company = std::llround(*c);
  static const Selection::Attribute kAttr[] = {
      {"ZEFRA_GER__ATRIBUTO_UM_OBJETO_CUSTO", "ID_ATRIBUTO_UM_OBJETO_CUSTO",
       "CODIGO_ATRIBUTO_UM_OBJETO", std::nullopt},
      {"ZEFRA_GER__ATRIBUTO_DOIS_OBJETO_CUSTO", "ID_ATRIBUTO_DOIS_OBJETO_CUSTO",
       "CODIGO_ATRIBUTO_DOIS_OBJETO", std::nullopt},
      {"ZEFRA_GER__ATRIBUTO_TRES_OBJETO_CUSTO", "ID_ATRIBUTO_TRES_OBJETO_CUSTO",
       "CODIGO_ATRIBUTO_TRES_OBJETO", std::nullopt}};
  for (int n = 0; n < 3; ++n) {
    if (number(argv[kAtributo1 + n]) == 1.0) {
      Selection::Attribute a = kAttr[n];
      a.code = number(argv[kCodigoAtributo1 + n]);
      s.attributes.push_back(a);
    }
  }
  return s;
}

}  // namespace

void saldoAnterior(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  guarded(ctx, [&] {
    if (argc != kArgCount) throw Error("SALDO_ANTERIOR takes 19 arguments");
    if (sqlite3_value_type(argv[kData]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    std::string date = requireDate(argv[kData]).substr(0, 10);
    std::string month = date.substr(0, 8) + "01";
    Selection sel = readSelection(argv);
    sqlite3* db = sqlite3_context_db_handle(ctx);
    std::int64_t total = 0;

    Query months;
    restrict(months, sel, kBalanceDims);
    months.add("S.DATA < " + months.txt(month));
    Stmt s(db,
           "SELECT S.DEBITO, S.CREDITO FROM ZEFRA_FIS__SALDO_CONTA S WHERE 1 = 1" + months.where());
    months.bind(s);
    while (s.step()) total += micro(s.real(0)) - micro(s.real(1));

    if (month < date) {
      Query items;
      restrict(items, sel, kItemDims);
      items.add("I.DATA_LANCAMENTO >= " + items.txt(month));
      items.add("I.DATA_LANCAMENTO < " + items.txt(date));
      Stmt i(db,
             "SELECT I.TIPO = 'D', I.VALOR FROM ZEFRA_FIS__ITEM_LANCAMENTO_CONTABIL I"
             " WHERE 1 = 1" +
                 items.where());
      items.bind(i);
      while (i.step()) total += (i.int64(0) ? 1 : -1) * micro(i.real(1));
    }
    sqlite3_result_double(ctx, static_cast<double>(total) / 1e6);
  });
}

}  // namespace erpdb
