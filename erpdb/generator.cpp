/*
 * Fills an empty database with a made-up ledger for 2025: companies, charts of accounts, cost
 * objects, bank accounts, customers and suppliers first, then balanced entries day by day.
 * generate() prepares the connection and runs one Generator, whose steps insert rows and keep the
 * generated codes in members that the entry steps draw from. The draws share one random stream, so
 * adding, removing or moving a draw changes what is generated after it. Amounts stay in whole
 * cents until they are bound to a statement. From 2000 items up, the last day also closes the
 * income-statement accounts, and the total still comes to exactly the requested item count.
 */
#include "erpdb/generator.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "erpdb/chart.h"
#include "erpdb/logo.h"
#include "erpdb/schema.h"
#include "erpdb/server.h"
#include "erpdb/sqlite_util.h"

namespace erpdb {

namespace {

// splitmix64: small, fast and the same on every platform (the standard
// library's distributions are not).
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : s_(seed * 0x9E3779B97F4A7C15ull + 0x2545F4914F6CDD1Dull) {}
  std::uint64_t next() {
    // The state only advances by a fixed odd step, so it passes through all 2^64 values before
    // repeating. The mixing below works on a copy and never feeds back into the state.
    std::uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in [lo, hi].
  std::int64_t range(std::int64_t lo, std::int64_t hi) {
    // Needs lo <= hi, since hi = lo - 1 would make the divisor 0. For example, range(7, 19) takes
    // the remainder by 13 and adds 7.
    return lo + static_cast<std::int64_t>(next() % static_cast<std::uint64_t>(hi - lo + 1));
  }
  // Keeps the top 53 bits, as many as a double holds exactly, and divides by 2^53, so the result
  // is at least 0 and always below 1.
  double unit() { return static_cast<double>(next() >> 11) / 9007199254740992.0; }
  // Takes one draw whatever p is, so changing a probability does not by itself shift the stream,
  // though the branch it selects may.
  bool chance(double p) { return unit() < p; }
  template <class T>
  const T& pick(const std::vector<T>& v) {
    // The vector must not be empty, because range() would then divide by 0.
    return v[static_cast<size_t>(range(0, static_cast<std::int64_t>(v.size()) - 1))];
  }

 private:
  std::uint64_t s_;
};

// Days since 1970-01-01 and back (proleptic Gregorian).
std::int64_t daysFromCivil(int y, int m, int d) {
  // Counts the year from March, so that a leap day falls at the end of the year and the month
  // lengths follow one formula.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Day of the March-based year. For 2025-01-01 the year is 2024 and the month index 10, giving
  // (153 * 10 + 2) / 5 + 1 - 1 = 306; the function then returns 20089.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 146097 is the number of days in 400 years, and 719468 the distance from 0000-03-01 to
  // 1970-01-01.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The inverse of daysFromCivil, also counting years from March. Day 20089 becomes 739557 after the
// shift, which is era 5, year 24 of the era and day 306 of that year, and prints as 2025-01-01.
std::string isoFromDays(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days before dividing by 365, so the last day of a leap year is not counted
  // into the next year.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  // January and February belong to the March-based year before, so they get the year added back.
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u", static_cast<long long>(y), m, d);
  return buf;
}

std::string withTime(const std::string& date, Rng& rng) {
  char buf[32];
  // Times fall between 07:00:00 and 19:59:59, since the hour is drawn from 7 to 19 inclusive.
  std::snprintf(buf, sizeof buf, "%s %02d:%02d:%02d", date.c_str(),
                static_cast<int>(rng.range(7, 19)), static_cast<int>(rng.range(0, 59)),
                static_cast<int>(rng.range(0, 59)));
  return buf;
}

std::string digits(Rng& rng, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>('0' + rng.range(0, 9));
  return s;
}

// The two check digits of the first twelve digits of a CNPJ.
std::string cnpjCheckDigits(std::string base) {
  // The second round runs over thirteen digits, including the check digit just appended, and so
  // starts at weight 6 instead of 5. For 123456780001 the sums are 222 and 237, with remainders 2
  // and 6 by 11, which gives the digits 95.
  for (int k = 0; k < 2; ++k) {
    int sum = 0, weight = 5 + k;
    for (char c : base) {
      sum += (c - '0') * weight;
      // Weights fall to 2 and start again at 9, so the first round uses 5, 4, 3, 2, 9, 8, 7, 6, 5,
      // 4, 3, 2.
      weight = weight == 2 ? 9 : weight - 1;
    }
    const int rest = sum % 11;
    // Remainders 0 and 1 would give 11 and 10, which are not single digits, so both become 0.
    base += static_cast<char>('0' + (rest < 2 ? 0 : 11 - rest));
  }
  return base.substr(base.size() - 2);
}

// ---- reference data ------------------------------------------------------

struct Company {
  int code;
  const char* name;
  const char* fantasy;
  bool logo;
};

// Codes 1, 10 and 20 are also tested by number further down, when choosing a chart, a branch and
// the format of the tax number. Changing them here means changing them there.
const Company kCompanies[] = {
    {1, "Zefra Comércio e Indústria de Alimentos Ltda", "Zefra Alimentos", true},
    {2, "Zefra Comércio e Indústria de Alimentos Ltda - Filial Campinas", "Zefra Campinas", false},
    {3, "Zefra Comércio e Indústria de Alimentos Ltda - Filial Santos", "Zefra Santos", false},
    {4, "Zefra Comércio e Indústria de Alimentos Ltda - Filial Ribeirão Preto", "Zefra Ribeirão",
     false},
    {5, "Zefra Comércio e Indústria de Alimentos Ltda - Filial Sorocaba (encerrada)",
     "Zefra Sorocaba", false},
    {10, "Zefra Distribuidora de Bebidas S.A.", "Zefra Bebidas", true},
    {20, "Agropecuária Vale do Sol Ltda", "Vale do Sol", false},
};

// Branches of the group headed by company 1: id, branch company, number,
// active, affiliated. Branch 4 closed at the end of 2024: nothing of the
// sample year is posted to it.
struct Branch {
  int id, company, number, active, affiliated;
};
// The ids must agree with branchFor, which draws 1 to 3 for company 1 and returns 5 for company
// 10.
const Branch kBranches[] = {
    {1, 2, 1, 1, 0}, {2, 3, 2, 1, 0}, {3, 4, 3, 1, 0}, {4, 5, 4, 0, 0}, {5, 10, 5, 1, 1},
};

const char* const kCompanyPrefixes[] = {
    "Comercial", "Distribuidora", "Indústria",    "Transportes", "Supermercado",
    "Farmácia",  "Construtora",   "Agropecuária", "Auto Peças",  "Papelaria"};
const char* const kCompanyNames[] = {"São Jorge",   "Boa Vista", "Santa Clara", "Horizonte",
                                     "Ipiranga",    "Paulista",  "Mineira",     "do Vale",
                                     "Três Irmãos", "Primavera", "Aliança",     "Estrela"};
const char* const kCompanySuffixes[] = {"Ltda", "S.A.", "ME"};

// Reads i as mixed digits: the remainder by 10 picks the first part, the next factor of 12 the
// second and the next 3 the ending. Names repeat after 360 values. For i = 7 the result is
// "Agropecuária São Jorge Ltda". i must not be negative.
std::string partnerName(int i) {
  return std::string(kCompanyPrefixes[i % 10]) + " " + kCompanyNames[(i / 10) % 12] + " " +
         kCompanySuffixes[(i / 120) % 3];
}

// The order matters: entries are created by any of the five, but changes to an entry are drawn
// from the first four, which leaves INTEGRACAO out.
const char* const kClerks[] = {"MARIA.SILVA", "JOAO.SOUZA", "ANA.COSTA", "CARLOS.LIMA",
                               "INTEGRACAO"};

// The origins and sub-origins that the entries listing's legend decodes.
struct SubOrigin {
  const char* code;
  const char* name;
};
struct Origin {
  int id;
  const char* name;
  std::vector<SubOrigin> subOrigins;
};
// The values are stored as they are in the entries' ORIGEM column and as the ids of kOrigins. The
// number 9 is taken by kClosingOrigin.
enum OriginId {
  kManual = 0,
  kEntradas = 1,
  kPagar = 2,
  kSaidas = 3,
  kReceber = 4,
  kBancario = 5,
  kMateriais = 6,
  kPatrimonio = 10,
  kFolha = 11,
  kCambio = 12,
  kProducao = 15,
  kApuracaoIcms = 16,
};
// An origin that makeEntry can set, other than kManual, needs at least one sub-origin, because
// entries() picks one at random for the integration history.
const Origin kOrigins[] = {
    {kManual, "Lançamento Manual", {}},
    {kEntradas,
     "Entradas",
     {{"FE", "Entrada de Gado"},
      {"ES", "Entrada Suprimento e Patrimônio Nota"},
      {"DS", "Entrada Devolução"},
      {"ET", "Entrada Títulos"}}},
    {kPagar,
     "Pagar",
     {{"PL", "Pagar Liquidação e Pagar Estorno"},
      {"PO", "Pagar Ocorrência"},
      {"PF", "Pagamento Fatura"}}},
    {kSaidas,
     "Saídas",
     {{"F", "Saída Faturamento"},
      {"DE", "Saídas de Devolução"},
      {"A", "Saídas Operadoras e Saídas Avulsas"},
      {"FC", "Custo Notas de Venda e NFe de Venda"},
      {"FR", "Fretes de Notas de Venda"},
      {"ST", "Saídas Títulos Avulso"}}},
    {kReceber,
     "Receber",
     {{"RB", "Receber Banco"},
      {"RO", "Receber Outros"},
      {"RC", "Receber Cheque (Recebimento Cheque e Recebimento por Cancelamento)"},
      {"CC", "Receber Cheque (Recebimento Cheque-Pré) e Cheque Devolução"},
      {"RI", "Receber Identifica (Identificação de Crédito)"},
      {"DC", "Receber Identifica (Devolução Identificação de Crédito)"},
      {"RU", "Receber Instrução"},
      {"CD", "Cheque Depósito"},
      {"CU", "Receber Instrução Cheque"}}},
    {kBancario,
     "Bancário",
     {{"BM", "Bancário Manual"},
      {"BC", "Bancário Pré Pagar"},
      {"BA", "Bançario Adiantamento"},
      {"BI", "Bancário Identificação Adiantamento"},
      {"BB", "Bancário Cambio"},
      {"BT", "Movimento Bancário Transferência"}}},
    {kMateriais,
     "Materiais",
     {{"MR", "Materiais Requisição"},
      {"MA", "Materiais Acerto"},
      {"MP", "Materiais Requisição Produto"},
      {"ME", "Materiais Entrada Produção"},
      {"MD", "Materiais Devolução"}}},
    {kPatrimonio,
     "Patrimônio",
     {{"PB", "Patrimônio Baixa, Baixa Depreciação e Baixa Reavaliação"},
      {"PN", "Patrimônio Nota"},
      {"PD", "Patrimônio Bem"}}},
    {kFolha, "Folha", {{"FO", "Folha"}}},
    {kCambio, "Correção de Câmbio", {}},
    {kProducao, "Produção", {{"CPR", "Produção (Abate e Produção)"}}},
    {kApuracaoIcms, "Apuração ICMS", {{"AI", "Apuração ICMS"}}},
};

const Origin& originOf(int id) {
  for (const Origin& o : kOrigins)
    if (o.id == id) return o;
  // An unknown id falls back to the first row, the manual origin, which has no sub-origins to pick
  // from.
  return kOrigins[0];
}

// The position, counted from 1, becomes ID_HISTORICO, and makeEntry refers to those numbers
// directly. New texts belong at the end: one put in the middle would change the meaning of the
// later numbers. The 13th holds a line break.
const char* const kNarratives[] = {
    "Venda de mercadorias conforme nota fiscal",
    "Recebimento de duplicata",
    "Compra de materiais conforme nota fiscal",
    "Pagamento de fornecedor",
    "Provisão da folha de pagamento",
    "Adiantamento a fornecedor",
    "Adiantamento recebido de cliente",
    "Lançamento de ajuste contábil",
    "Transferência entre contas",
    "Apropriação de despesas do mês",
    "Recebimento de venda à vista",
    "Pagamento de despesas diversas",
    "Reclassificação de saldo\r\nconforme conciliação",
    "Juros e encargos bancários",
    "Estorno de lançamento",
};

// Accounts that each kind of entry posts to, by referential classification.
const char* const kBank = "1.01.01.02.01";
// These classifications are looked up through Chart::at in both charts, so the referential chart
// must hold each one that is used as an analytic account, or generation stops with an Error.
const char* const kCash = "1.01.01.01.01";
const char* const kCustomers = "1.01.02.02.01";
const char* const kSupplierAdvances = "1.01.02.01.01";
const char* const kSuppliers = "2.01.01.03.01";
const char* const kCustomerAdvances = "2.01.01.05.01";
const char* const kTaxesPayable = "2.01.01.09.03";
const char* const kSalariesPayable = "2.01.01.01.01";
const char* const kSocialSecurity = "2.01.01.01.03";
const char* const kInventory = "1.01.03.01.01";
const char* const kCostOfGoods = "3.01.01.03.01.02";
const char* const kSalaries = "3.01.01.07.01.02";
// A sale credits these in order, one per part, so a sale with two revenue lines uses the first
// two.
const std::vector<const char*> kRevenues = {"3.01.01.01.01.04", "3.01.01.01.01.05",
                                            "3.01.01.01.01.06"};
const std::vector<const char*> kSalesDeductions = {"3.01.01.01.02.03", "3.01.01.01.02.04",
                                                   "3.01.01.01.02.05"};
// The year-end closing: result accounts zeroed into retained earnings on the
// last day, under an origin of their own.
const char* const kRetainedEarnings = "2.03.04.01.01";
// Must differ from the ids in kOrigins, since closeTheYear adds it to the same table. The row
// exists only in samples that are closed.
constexpr int kClosingOrigin = 9;
// Used both as the id and as the code of the closing narrative, clear of the ids 1 to 15 and the
// codes 101 to 115 made from kNarratives.
constexpr int kClosingNarrative = 90;
// Smaller samples get no closing entries and leave the result accounts with their balances.
constexpr std::int64_t kClosingMinItems = 2000;
// Items kept free before the closing beyond what it needs now: the most a
// regular entry can add to it and to the items, with room to spare.
constexpr std::int64_t kClosingMargin = 40;

// One ledger line before it is written. The amount is in cents and positive, and `side` ('D' or
// 'C') carries the sign.
struct Item {
  std::int64_t account;
  char side;
  std::int64_t cents;
  std::int64_t object = 0;  // 0: none
  // Tells which list `code` comes from: makeEntry pairs DAC and AC with customers, DAF and AF with
  // suppliers, and DAB with bank accounts. The default "." goes with no code.
  const char* origin = ".";
  std::int64_t code = 0;  // 0: none
  int branch = -1;        // -1: the entry's
};

// The accounts one company can post to, by row id. Synthetic accounts are left out, so a random
// pick from these lists is an account that takes postings.
struct Chart {
  std::map<std::string, std::int64_t> byClassification;  // analytic accounts
  std::vector<std::int64_t> analytic;
  std::vector<std::int64_t> results;  // analytic accounts of the income statement
  std::vector<std::int64_t> expenses;
  std::int64_t at(const std::string& classification) const {
    auto it = byClassification.find(classification);
    // Throws instead of returning 0, so a missing classification ends the run before an item with
    // no valid account is written.
    if (it == byClassification.end()) throw Error("chart has no account " + classification);
    return it->second;
  }
  bool isResult(std::int64_t account) const {
    // The binary search needs `results` in ascending order. charts() ensures this by handing out
    // rising ids and appending them as it goes.
    return std::binary_search(results.begin(), results.end(), account);
  }
};

class Generator {
 public:
  // Keeps a reference to the options, so they must outlive the generator, and does not own the
  // connection.
  Generator(sqlite3* db, const GeneratorOptions& o) : db_(db), o_(o), rng_(o.seed) {}

  // The order of the steps matters: entries() needs the charts, the cost objects and the bank,
  // customer and supplier codes that earlier steps collect. Balances are computed once from the
  // finished items, and the triggers are created after that, so they do not fire for the bulk
  // inserts.
  void run() {
    // One item cannot balance, as an entry needs at least a debit and a credit.
    if (o_.items < 2) throw Error("a ledger needs at least 2 items");
    if (o_.items > kMaxItems)
      throw Error("a sample holds at most " + std::to_string(kMaxItems) + " items");
    createTables(db_);
    exec(db_, "BEGIN");
    companies();
    charts();
    costObjects();
    partners();
    settings();
    entries();
    exec(db_, "COMMIT");
    exec(db_, "BEGIN");
    rebuildBalances(db_);
    createTriggers(db_);
    exec(db_, "COMMIT");
    // Gathers the query planner's statistics, which is only useful once the tables are filled.
    exec(db_, "ANALYZE");
  }

 private:
  void companies() {
    Stmt st(db_,
            "INSERT INTO ZEFRA_FIS__EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL, NOME_FANTASIA, CGC, "
            "INSCRICAO_ESTADUAL, LOGOTIPO) VALUES (?, ?, ?, ?, ?, ?)");
    for (const auto& c : kCompanies) {
      st.bind(1, c.code).bind(2, c.name).bind(3, c.fantasy);
      // The affiliated company's tax number is stored already formatted, as
      // older records are.
      std::string cgc = digits(rng_, 8) + "0001";
      digits(rng_, 2);  // drawn as before, so the values after it stay the same
      // Twelve digits are in place here, eight random ones and the fixed 0001, which is the length
      // cnpjCheckDigits works from.
      cgc += cnpjCheckDigits(cgc);
      // For example, 12345678000195 would be stored as 12.345.678/0001-95.
      if (c.code == 10)
        cgc = cgc.substr(0, 2) + "." + cgc.substr(2, 3) + "." + cgc.substr(5, 3) + "/" +
              cgc.substr(8, 4) + "-" + cgc.substr(12, 2);
      st.bind(4, cgc).bind(5, digits(rng_, 3) + "." + digits(rng_, 3) + "." + digits(rng_, 3) +
                                  "." + digits(rng_, 3));
      if (c.logo) {
        auto bmp = makeLogo(160, 48, static_cast<std::uint32_t>(c.code));
        st.bindBlob(6, bmp.data(), static_cast<int>(bmp.size()));
      } else {
        // SQLite keeps bound values when a statement is reset, so the null is bound explicitly;
        // otherwise a company without a logo could take the previous one's.
        st.bindNull(6);
      }
      st.run();
    }
    Stmt br(db_,
            "INSERT INTO ZEFRA_FIS__FILIAL (ID_FILIAL, CODIGO_EMPRESA, CODIGO_EMPRESA_FILIAL, "
            "CODIGO_FILIAL, PADRAO, ATIVO, COLIGADA) VALUES (?, 1, ?, ?, 1, ?, ?)");
    for (const auto& b : kBranches)
      br.bind(1, b.id)
          .bind(2, b.company)
          .bind(3, b.number)
          .bind(4, b.active)
          .bind(5, b.affiliated)
          .run();

    // Database user names are upper case, as Oracle keeps them.
    std::string user = o_.user;
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char above 127 can be.
    for (char& ch : user) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    Stmt perm(db_, "INSERT INTO ZEFRA__EMPRESAS_PERMITIDAS_USUARIO VALUES (?, ?)");
    for (const auto& c : kCompanies) perm.bind(1, user).bind(2, c.code).run();
    // This second user may see company 1 only, while the configured user above gets every company.
    perm.bind(1, "MARIA.SILVA").bind(2, 1).run();
    Stmt inst(db_, "INSERT INTO ZEFRA__INSTALACAO (USUARIO_PADRAO) VALUES (?)");
    inst.bind(1, user).run();
    if (o_.password) setUserPassword(db_, o_.user, *o_.password);
    if (o_.rolePassword) setRolePassword(db_, "ZEFRA_USER", *o_.rolePassword);
  }

  // Company 1 (and its branches and affiliate) and company 20 each keep a
  // chart made from the referential one, with account numbers of their own.
  void charts() {
    auto chart = referentialChart();
    Stmt st(
        db_,
        "INSERT INTO ZEFRA_FIS__CONTA_CONTABIL (CODIGO_CONTA_CONTABIL, CODIGO_EMPRESA, CONTA, "
        "CLASSIFICACAO, DESCRICAO, NIVEL, TIPO_CONTA, NATUREZA) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    // Company 10 gets no chart of its own. Its entries use the accounts of company 1, so code that
    // looks up a chart must map 10 to 1.
    for (int company : {1, 20}) {
      Chart& c = charts_[company];
      std::int64_t base = company == 1 ? 100000 : 200000;
      std::int64_t number = company == 1 ? 1001 : 5001;
      for (size_t i = 0; i < chart.size(); ++i) {
        const auto& a = chart[i];
        // Ids follow the position in the referential chart, synthetic rows included: the first row
        // is 100001 for company 1 and 200001 for company 20. The two ranges stay apart as long as
        // the chart has fewer than 100000 rows.
        std::int64_t id = base + static_cast<std::int64_t>(i) + 1;
        // Synthetic accounts take no postings and carry no reduced number.
        std::int64_t conta = a.analytic ? number++ : 0;
        st.bind(1, id).bind(2, company).bind(3, conta).bind(4, a.classification);
        st.bind(5, a.description)
            .bind(6, a.level)
            .bind(7, a.analytic ? "A" : "S")
            .bind(8, a.nature);
        st.run();
        if (!a.analytic) continue;
        c.byClassification[a.classification] = id;
        c.analytic.push_back(id);
        // A leading 3 marks the income statement. These accounts may carry cost objects and are
        // zeroed at the year's end.
        if (a.classification[0] == '3') {
          c.results.push_back(id);
          // rfind with position 0 tests for a prefix only, without searching the rest of the text.
          // Purchases draw their expense accounts from this list.
          if (a.classification.rfind("3.01.01.07.01", 0) == 0) c.expenses.push_back(id);
        }
      }
    }
  }

  // Three roots, two more levels below; a few inactive objects; three
  // attributes with a handful of values each, some objects without them.
  void costObjects() {
    const char* attrTables[3][2] = {
        {"ZEFRA_GER__ATRIBUTO_UM_OBJETO_CUSTO",
         "(ID_ATRIBUTO_UM_OBJETO_CUSTO, CODIGO_ATRIBUTO_UM_OBJETO, DESCRICAO)"},
        {"ZEFRA_GER__ATRIBUTO_DOIS_OBJETO_CUSTO",
         "(ID_ATRIBUTO_DOIS_OBJETO_CUSTO, CODIGO_ATRIBUTO_DOIS_OBJETO, DESCRICAO)"},
        {"ZEFRA_GER__ATRIBUTO_TRES_OBJETO_CUSTO",
         "(ID_ATRIBUTO_TRES_OBJETO_CUSTO, CODIGO_ATRIBUTO_TRES_OBJETO, DESCRICAO)"}};
    const std::vector<std::vector<const char*>> attrValues = {
        {"Resultado Operacional", "Resultado Administrativo", "Resultado Financeiro", "Projetos"},
        {"Região Sudeste", "Região Sul", "Região Nordeste", "Região Centro-Oeste", "Exportação"},
        {"Laticínios", "Massas", "Bebidas", "Congelados"}};
    for (int a = 0; a < 3; ++a) {
      Stmt st(db_, std::string("INSERT INTO ") + attrTables[a][0] + " " + attrTables[a][1] +
                       " VALUES (?, ?, ?)");
      for (size_t v = 0; v < attrValues[a].size(); ++v) {
        // Each attribute has its own hundred: 101 to 104, 201 to 205 and 301 to 304. The loop over
        // the cost objects below builds its references by the same formula, so the two must change
        // together.
        int id = 100 * (a + 1) + static_cast<int>(v) + 1;
        st.bind(1, id).bind(2, static_cast<int>(v + 1) * 10).bind(3, attrValues[a][v]).run();
      }
    }
    struct Node {
      int code, parent;
      const char* name;
      int active;
    };
    // Parents stand before their children, so the parent row already exists when a child is
    // inserted. A parent of 0 marks a root and is stored as null.
    const Node nodes[] = {
        {1, 0, "Administração", 1},
        {2, 0, "Comercial", 1},
        {3, 0, "Industrial", 1},
        {11, 1, "Diretoria", 1},
        {12, 1, "Financeiro", 1},
        {13, 1, "Recursos Humanos", 1},
        {14, 1, "Jurídico (desativado)", 0},
        {21, 2, "Vendas Varejo", 1},
        {22, 2, "Vendas Atacado", 1},
        {23, 2, "Marketing", 1},
        {31, 3, "Produção", 1},
        {32, 3, "Manutenção", 1},
        {33, 3, "Qualidade", 1},
        {211, 21, "Loja Centro", 1},
        {212, 21, "Loja Shopping", 1},
        {213, 21, "Loja Rodovia (fechada)", 0},
        {221, 22, "Atacado Capital", 1},
        {222, 22, "Atacado Interior", 1},
        {311, 31, "Linha Laticínios", 1},
        {312, 31, "Linha Massas", 1},
        {313, 31, "Linha Congelados", 1},
        {3111, 311, "Queijos", 1},
        {3112, 311, "Iogurtes", 1},
        {3121, 312, "Massas Secas", 1},
    };
    Stmt st(db_,
            "INSERT INTO ZEFRA_GER__OBJETO_CUSTO (CODIGO_OBJETO_CUSTO, DESCRICAO, ATIVO, "
            "CODIGO_OBJETO_CUSTO_PAI, ID_ATRIBUTO_UM_OBJETO_CUSTO, ID_ATRIBUTO_DOIS_OBJETO_CUSTO, "
            "ID_ATRIBUTO_TRES_OBJETO_CUSTO) VALUES (?, ?, ?, ?, ?, ?, ?)");
    for (const auto& n : nodes) {
      st.bind(1, n.code).bind(2, n.name).bind(3, n.active);
      if (n.parent)
        st.bind(4, n.parent);
      else
        st.bindNull(4);
      for (int a = 0; a < 3; ++a) {
        // One value in five is left out. Otherwise the draw picks an existing id: for the second
        // attribute a draw of 3 gives 203, "Região Nordeste".
        if (rng_.chance(0.2)) {
          st.bindNull(5 + a);
        } else {
          st.bind(5 + a, 100 * (a + 1) + static_cast<int>(rng_.range(
                                             1, static_cast<std::int64_t>(attrValues[a].size()))));
        }
      }
      st.run();
      // Both lists are kept because objectFor posts to inactive objects as well early in the year,
      // but only to active ones later.
      objects_.push_back(n.code);
      if (n.active) activeObjects_.push_back(n.code);
    }
  }

  void partners() {
    Stmt bank(db_,
              "INSERT INTO ZEFRA_FIN__CONTA_CORRENTE (NUMERO_CONTA, NOME, BANCO, AGENCIA) "
              "VALUES (?, ?, ?, ?)");
    const char* banks[] = {"Banco do Brasil", "Caixa Econômica Federal", "Itaú Unibanco",
                           "Bradesco", "Santander"};
    // Eight accounts share five banks, so accounts 6 to 8 start again at the first bank.
    for (int i = 1; i <= 8; ++i) {
      std::string agency = digits(rng_, 4) + "-" + digits(rng_, 1);
      std::string name = std::string(banks[(i - 1) % 5]) + " - Ag. " + agency + " C/C " +
                         digits(rng_, 5) + "-" + digits(rng_, 1);
      bank.bind(1, i).bind(2, name).bind(3, banks[(i - 1) % 5]).bind(4, agency).run();
      bankCodes_.push_back(i);
    }
    Stmt cust(
        db_, "INSERT INTO ZEFRA_FIN__CLIENTE (CODIGO_CLIENTE, RAZAO_SOCIAL, CGC) VALUES (?, ?, ?)");
    // The step of 7 shares no factor with the 360 possible names, so the 200 customers all get
    // different ones. The step of 11 does the same for the suppliers below. A customer and a
    // supplier can still share a name.
    for (int i = 1; i <= 200; ++i) {
      cust.bind(1, i).bind(2, partnerName(i * 7)).bind(3, digits(rng_, 14)).run();
      customerCodes_.push_back(i);
    }
    Stmt sup(db_,
             "INSERT INTO ZEFRA_MAT__FORNECEDOR (CODIGO_FORNECEDOR, RAZAO_SOCIAL, CGC) VALUES (?, "
             "?, ?)");
    for (int i = 1; i <= 120; ++i) {
      sup.bind(1, i).bind(2, partnerName(i * 11 + 3)).bind(3, digits(rng_, 14)).run();
      supplierCodes_.push_back(i);
    }
  }

  void settings() {
    exec(db_, R"sql(
INSERT INTO ZEFRA__CONFIG_ZEFRA VALUES (1, 'Centro de Resultado', 'Região', 'Linha de Produto');
INSERT INTO ZEFRA_FIS__CONFIGURACAO_EXERCICIO VALUES
  (1, '2024-01-01', '2024-12-31', 2, 298, 300, 1, 410, 500),
  (1, '2025-01-01', '2025-12-31', 3, 120, 300, 2, 45, 500),
  (1, '2026-01-01', '2026-12-31', 3, 0, 300, 2, 0, 500),
  (10, '2025-01-01', '2025-12-31', 1, 310, 300, 1, 12, 0),
  (20, '2025-01-01', '2025-12-31', 1, 0, NULL, 1, 0, NULL);
INSERT INTO ZEFRA_FIS__LIBERACAO_FECHAMENTO (CODIGO_EMPRESA, DATA, DATA_LIBERACAO, USUARIO, REPROCESSADO)
VALUES (1, '2025-03-14', '2025-04-02 10:15:00', 'MARIA.SILVA', 0),
       (1, '2025-02-07', '2025-02-20 16:40:00', 'JOAO.SOUZA', 1);
INSERT INTO ZEFRA__MENSAGEM_ERRO (CODIGO, MENSAGEM) VALUES
  ('ORA-00001', 'Registro já cadastrado.'),
  ('ORA-00054', 'Registro em uso por outro usuário. Tente novamente em instantes.'),
  ('ORA-01017', 'Usuário ou senha inválidos.'),
  ('ORA-01400', 'Campo obrigatório não informado.'),
  ('ORA-01722', 'Número inválido.'),
  ('ORA-01979', 'Senha da função de acesso inválida.'),
  ('ORA-02292', 'Registro possui dependentes e não pode ser excluído.'),
  ('ORA-12899', 'Valor maior que o tamanho permitido para o campo.');
)sql");
    Stmt origin(db_, "INSERT INTO ZEFRA_FIS__ORIGEM (ID_ORIGEM, DESCRICAO) VALUES (?, ?)");
    Stmt sub(
        db_,
        "INSERT INTO ZEFRA_FIS__SUB_ORIGEM (ID_SUB_ORIGEM, ID_ORIGEM, DESCRICAO) VALUES (?, ?, ?)");
    for (const auto& o : kOrigins) {
      origin.bind(1, o.id).bind(2, o.name).run();
      for (const SubOrigin& so : o.subOrigins)
        sub.bind(1, so.code).bind(2, o.id).bind(3, so.name).run();
    }
    Stmt hist(db_,
              "INSERT INTO ZEFRA_FIS__HISTORICO (ID_HISTORICO, CODIGO_HISTORICO, DESCRICAO) VALUES "
              "(?, ?, ?)");
    // Gives ids 1 to 15 and codes 101 to 115, in the order of kNarratives.
    int i = 0;
    for (const char* n : kNarratives) {
      ++i;
      hist.bind(1, i).bind(2, 100 + i).bind(3, n).run();
    }
  }

  // Draws evenly on a logarithmic scale between 1000 and 5000000 cents, so small amounts are as
  // common as large ones in proportion. A draw of 0.5 gives the geometric mean, 70711 cents, and
  // not the midpoint of the range.
  std::int64_t amount() {
    return std::llround(
        std::exp(std::log(1000.0) + rng_.unit() * (std::log(5e6) - std::log(1000.0))));
  }

  // Splits a total into n positive parts.
  std::vector<std::int64_t> split(std::int64_t total, int n) {
    std::vector<std::int64_t> parts;
    // A total smaller than the number of parts is raised to one cent each, and the parts then add
    // up to more than was asked. The amounts from amount() start at 1000, well above the part
    // counts used here.
    if (total < n) total = n;
    std::int64_t left = total;
    for (int i = 0; i < n - 1; ++i) {
      // Takes 20 to 80 percent of twice the average share still left. Splitting 1000 in two gives
      // a first part between 200 and 800; in three, between 133 and 533.
      std::int64_t share = std::max<std::int64_t>(
          1, static_cast<std::int64_t>(left * (0.2 + 0.6 * rng_.unit()) / (n - i) * 2));
      // Leaves at least one cent for each part still to come, so the last one, which takes the
      // remainder, is never zero.
      share = std::min(share, left - (n - i - 1));
      parts.push_back(share);
      left -= share;
    }
    parts.push_back(left);
    return parts;
  }

  // Returns 0 for balance-sheet accounts, without a draw, and for 15 percent of the postings to
  // result accounts. `early` is true before 1 April 2025; after that, inactive objects get no
  // postings.
  std::int64_t objectFor(const Chart& c, std::int64_t account, bool early) {
    if (!c.isResult(account) || rng_.chance(0.15)) return 0;
    if (early && rng_.chance(0.05)) return rng_.pick(objects_);
    return rng_.pick(activeObjects_);
  }

  // The items of one entry of the given kind, balanced.
  std::vector<Item> makeEntry(const Chart& c, int kind, bool early, int* origin, int* narrative) {
    std::vector<Item> items;
    std::int64_t total = amount();
    // The returned pointer is valid only until the next debit() or credit(), which may move the
    // vector's storage. Finish setting origin, code and object before adding another item.
    auto debit = [&](std::int64_t account, std::int64_t cents) {
      items.push_back({account, 'D', cents});
      return &items.back();
    };
    auto credit = [&](std::int64_t account, std::int64_t cents) {
      items.push_back({account, 'C', cents});
      return &items.back();
    };
    switch (kind) {
      case 0: {  // sale on credit
        *origin = kSaidas, *narrative = 1;
        Item* d = debit(c.at(kCustomers), total);
        d->origin = "DAC", d->code = rng_.pick(customerCodes_);
        int n = static_cast<int>(rng_.range(1, 3));
        auto parts = split(total, n);
        for (int i = 0; i < n; ++i) {
          Item* it = credit(c.at(kRevenues[static_cast<size_t>(i) % kRevenues.size()]),
                            parts[static_cast<size_t>(i)]);
          it->object = objectFor(c, it->account, early);
        }
        if (rng_.chance(0.3)) {  // tax on the sale
          // Tax is 18 percent rounded down, so 70711 cents give 12727. It is debited and credited
          // in equal amounts, which keeps the entry balanced on top of the sale itself.
          std::int64_t tax = std::max<std::int64_t>(1, total * 18 / 100);
          Item* t = debit(c.at(rng_.pick(kSalesDeductions)), tax);
          t->object = objectFor(c, t->account, early);
          credit(c.at(kTaxesPayable), tax);
        }
        break;
      }
      case 1: {  // receipt from customers
        *origin = kReceber, *narrative = rng_.chance(0.8) ? 2 : 11;
        Item* d = debit(c.at(kBank), total);
        d->origin = "DAB", d->code = rng_.pick(bankCodes_);
        int n = static_cast<int>(rng_.range(1, 4));
        for (auto part : split(total, n)) {
          Item* it = credit(c.at(kCustomers), part);
          it->origin = "DAC", it->code = rng_.pick(customerCodes_);
        }
        break;
      }
      case 2: {  // purchase
        *origin = kEntradas, *narrative = rng_.chance(0.7) ? 3 : 10;
        int n = static_cast<int>(rng_.range(1, 6));
        for (auto part : split(total, n)) {
          std::int64_t account = rng_.chance(0.3) ? c.at(kInventory) : rng_.pick(c.expenses);
          Item* it = debit(account, part);
          it->object = objectFor(c, account, early);
        }
        Item* cr = credit(c.at(kSuppliers), total);
        cr->origin = "DAF", cr->code = rng_.pick(supplierCodes_);
        break;
      }
      case 3: {  // payment of suppliers
        *origin = kPagar, *narrative = rng_.chance(0.8) ? 4 : 12;
        int n = static_cast<int>(rng_.range(1, 3));
        for (auto part : split(total, n)) {
          Item* it = debit(c.at(kSuppliers), part);
          it->origin = "DAF", it->code = rng_.pick(supplierCodes_);
        }
        Item* cr = credit(c.at(rng_.chance(0.9) ? kBank : kCash), total);
        // Only the bank side names a bank account. The one payment in ten made from cash keeps the
        // "." origin and no code.
        if (cr->account == c.at(kBank)) cr->origin = "DAB", cr->code = rng_.pick(bankCodes_);
        break;
      }
      case 4: {  // payroll
        *origin = kFolha, *narrative = 5;
        int n = static_cast<int>(rng_.range(3, 12));
        for (auto part : split(total, n)) {
          Item* it = debit(c.at(kSalaries), part);
          it->object = rng_.pick(activeObjects_);
        }
        // The two credits add up to the total whatever the rounding: 90000 cents give 10001 here
        // and 79999 for salaries. As totals start at 1000, both are positive.
        std::int64_t inss = total / 9 + 1;
        credit(c.at(kSalariesPayable), total - inss);
        credit(c.at(kSocialSecurity), inss);
        break;
      }
      case 5: {  // advances
        *origin = kBancario;
        if (rng_.chance(0.5)) {
          *narrative = 6;
          Item* d = debit(c.at(kSupplierAdvances), total);
          d->origin = "AF", d->code = rng_.pick(supplierCodes_);
          Item* cr = credit(c.at(kBank), total);
          cr->origin = "DAB", cr->code = rng_.pick(bankCodes_);
        } else {
          *narrative = 7;
          Item* d = debit(c.at(kBank), total);
          d->origin = "DAB", d->code = rng_.pick(bankCodes_);
          Item* cr = credit(c.at(kCustomerAdvances), total);
          cr->origin = "AC", cr->code = rng_.pick(customerCodes_);
        }
        break;
      }
      default: {  // journal entry between any accounts
        *origin = kManual, *narrative = static_cast<int>(rng_.range(8, 15));
        int nd = static_cast<int>(rng_.range(1, 2)), nc = static_cast<int>(rng_.range(1, 2));
        // One or two lines on each side, split from the same total. The accounts are drawn
        // independently, so one account can appear on both sides.
        for (auto part : split(total, nd)) {
          Item* it = debit(rng_.pick(c.analytic), part);
          it->object = objectFor(c, it->account, early);
        }
        for (auto part : split(total, nc)) {
          Item* it = credit(rng_.pick(c.analytic), part);
          it->object = objectFor(c, it->account, early);
        }
        break;
      }
    }
    return items;
  }

  // Two opposite items of `n` between two accounts, for the last items.
  std::vector<Item> filler(const Chart& c, int n) {
    std::vector<Item> items;
    std::int64_t total = amount();
    auto parts = split(total, n - 1);
    for (auto p : parts) items.push_back({rng_.pick(c.analytic), 'D', p});
    items.push_back({c.at(kCash), 'C', total});
    return items;
  }

  // Keeps the item count exact: splits the largest item into two of the
  // same account and side.
  void splitOne(std::vector<Item>& items) {
    // The list must not be empty. Choosing the largest item keeps both halves above zero unless
    // that item is a single cent.
    auto it = std::max_element(items.begin(), items.end(),
                               [](const Item& a, const Item& b) { return a.cents < b.cents; });
    // The copy keeps the cost object, origin and code of the original and is taken before
    // push_back, which may move the items. An item of 7001 cents becomes 3501 and 3500, so the
    // entry stays balanced.
    Item copy = *it;
    std::int64_t half = it->cents / 2;
    it->cents -= half;
    copy.cents = half;
    items.push_back(copy);
  }

  std::string document(int origin, std::int64_t entry) {
    // One document in a hundred is a long text with semicolons and a line break, so readers of
    // this column must not expect a short single-line number.
    if (rng_.chance(0.01))
      return "Contrato " + digits(rng_, 6) + "; aditivo " + digits(rng_, 2) +
             "; parcelas 1 a 12\nconforme reunião de diretoria de " + digits(rng_, 2) +
             "/03; valores corrigidos pelo IPCA acumulado do período e ajustados à política de "
             "crédito vigente";
    switch (origin) {
      case kSaidas:
        // The remainder keeps the number at six digits: entry 5 becomes "NF 100005". By the same
        // idea a receipt for entry 5 becomes "DUP 10005/2".
        return "NF " + std::to_string(100000 + entry % 899999);
      case kReceber:
        return "DUP " + std::to_string(10000 + entry % 89999) + "/" + std::to_string(1 + entry % 4);
      case kEntradas:
        return "NF-e " + digits(rng_, 6);
      case kPagar:
        return rng_.chance(0.5) ? "TED " + digits(rng_, 8) : "CHQ " + digits(rng_, 6);
      case kFolha:
        return "FOLHA";
      case kBancario:
        return "ADTO " + digits(rng_, 5);
      default:
        // An empty result means no document, and entries() stores it as null.
        return rng_.chance(0.3) ? std::string() : "LC " + std::to_string(entry);
    }
  }

  std::string complement(Rng& r, bool item) {
    // Items have a complement one time in four, entries one time in two. The empty string is
    // stored as null by the caller.
    if (r.chance(item ? 0.75 : 0.5)) return {};
    if (r.chance(0.02))
      return "Conforme solicitação do departamento financeiro;\r\nreferente ao acerto de "
             "valores pendentes do exercício anterior; ver planilha anexa ao processo " +
             digits(r, 5) + ".";
    static const char* const texts[] = {"Ref. pedido ", "Parcela ", "Centro ", "Lote ",
                                        "Processo "};
    // The upper bound 4 is the last index of `texts` and must follow its length.
    return texts[r.range(0, 4)] + digits(r, 4);
  }

  void entries() {
    Stmt entry(db_, R"sql(
INSERT INTO ZEFRA_FIS__LANCAMENTO_CONTABIL (ID_LANCAMENTO_CONTABIL, CODIGO_EMPRESA, DATA,
  SEQUENCIAL_DIA, ORIGEM, ID_HISTORICO, DOCUMENTO, COMPLEMENTO, ID_INTEGRACAO_CONTABIL,
  DATA_CRIACAO, USUARIO_CRIACAO, DATA_ALTERACAO, USUARIO_ALTERACAO)
VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?))sql");
    Stmt item(db_, R"sql(
INSERT INTO ZEFRA_FIS__ITEM_LANCAMENTO_CONTABIL (ID_ITEM_LANCAMENTO, ID_LANCAMENTO_CONTABIL,
  CODIGO_CONTA_CONTABIL, ID_FILIAL, TIPO, VALOR, CODIGO_OBJETO_CUSTO, ORIGEM_ANALITICA,
  CODIGO_ANALITICO, COMPLEMENTO, DATA_LANCAMENTO, EMPRESA_LANCAMENTO)
VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?))sql");
    Stmt history(db_, R"sql(
INSERT INTO ZEFRA_FIS__HIST_INTEGRACAO_CONTABIL (ID_INTEGRACAO_CONTABIL, ID_LANCAMENTO_CONTABIL,
  DATA, USUARIO, SUB_ORIGEM) VALUES (?, ?, ?, ?, ?))sql");

    const std::int64_t first = daysFromCivil(2025, 1, 1), last = daysFromCivil(2025, 12, 31);
    std::vector<double> weight;
    double totalWeight = 0;
    for (std::int64_t d = first; d <= last; ++d) {
      // Day 0, 1970-01-01, was a Thursday, hence the 4. For 2025-01-01, (20089 + 4) % 7 is 3, a
      // Wednesday.
      int weekday = static_cast<int>((d + 4) % 7);  // 0 Sunday
      // Sundays add nothing to the target, so they get no entries, and a Saturday gets about a
      // third of a weekday's items.
      double w = weekday == 0 ? 0.0 : weekday == 6 ? 0.3 : 1.0;
      weight.push_back(w);
      totalWeight += w;
    }
    // The twenty slots set the mix: 25 percent sales, 20 receipts, 20 purchases, 15 supplier
    // payments, 5 payroll, 5 advances and 10 journal entries. The draw below uses indexes 0 to 19,
    // so keep the length.
    const int kinds[] = {0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 4, 5, 6, 6};
    std::int64_t written = 0, entryId = 0, itemId = 0;
    // Room is kept at the end of the year for the closing entries, so the
    // item count stays exact; a sample too small for them has none.
    const bool closeYear = o_.items >= kClosingMinItems;
    YearEnd yearEnd;
    // Evaluated again before each entry, since a posting can open or clear a result account. With
    // 10000 items and 120 closing lines needed so far, regular entries stop once 9840 items are
    // written.
    auto room = [&] { return closeYear ? o_.items - yearEnd.items() - kClosingMargin : o_.items; };
    std::map<int, int> lastDaySequence;
    double cumulative = 0;
    for (std::int64_t d = first; d <= last && written < o_.items; ++d) {
      cumulative += weight[static_cast<size_t>(d - first)];
      // The target is cumulative, so an entry that overshoots one day is made up for on the next.
      // With 10000 items and a total weight of 276.6, the first day's target is 36. The last day
      // uses the exact count, so rounding cannot lose items.
      std::int64_t target =
          d == last ? o_.items
                    : static_cast<std::int64_t>(
                          std::llround(static_cast<double>(o_.items) * cumulative / totalWeight));
      std::string date = isoFromDays(d);
      bool early = d < daysFromCivil(2025, 4, 1);
      std::map<int, int> sequence;
      while (written < std::min(target, room()) ||
             (!closeYear && d == last && written < o_.items)) {
        std::int64_t left = o_.items - written;
        double pick = rng_.unit();
        int company = pick < 0.7 ? 1 : pick < 0.9 ? 10 : 20;
        // Company 10 posts to the accounts of company 1, but yearEnd keeps the two apart by
        // company.
        const Chart& c = charts_.at(company == 20 ? 20 : 1);
        int origin = kManual, narrative = 8;
        std::vector<Item> items;
        if (left <= 3) {
          items = filler(c, static_cast<int>(left));
        } else {
          items = makeEntry(c, kinds[rng_.range(0, 19)], early, &origin, &narrative);
          // An entry larger than the room left is replaced by a two-item filler. At least 4 items
          // are left here, so that always fits and leaves 2 or more.
          while (static_cast<std::int64_t>(items.size()) > left) {
            items = filler(c, 2);
            origin = kManual, narrative = 8;
          }
          // Never leaves exactly one item over, because no balanced entry could fill it. With 6
          // left and an entry of 5, one of its items is split and the count comes out exact.
          if (left - static_cast<std::int64_t>(items.size()) == 1) splitOne(items);
        }
        ++entryId;
        // Numbering starts at 1 for each company on each day.
        int seq = ++sequence[company];
        std::string doc = document(origin, entryId);
        std::string compl_ = complement(rng_, false);
        std::string created = withTime(isoFromDays(d + rng_.range(0, 3)), rng_);
        const char* clerk = kClerks[rng_.range(0, 4)];
        entry.bind(1, entryId).bind(2, company).bind(3, date).bind(4, seq).bind(5, origin);
        entry.bind(6, narrative);
        if (doc.empty())
          entry.bindNull(7);
        else
          entry.bind(7, doc);
        if (compl_.empty())
          entry.bindNull(8);
        else
          entry.bind(8, compl_);
        // Entries that do not come from the manual origin carry an integration id equal to their
        // own id. About one in ten of them has no history row for it.
        if (origin != kManual)
          entry.bind(9, entryId);
        else
          entry.bindNull(9);
        entry.bind(10, created).bind(11, clerk);
        if (rng_.chance(0.15)) {
          // At least 4 days after the entry date, while creation is at most 3 days after it, so a
          // change always falls on a later date than the creation.
          entry.bind(12, withTime(isoFromDays(d + rng_.range(4, 40)), rng_))
              .bind(13, kClerks[rng_.range(0, 3)]);
        } else {
          entry.bindNull(12).bindNull(13);
        }
        entry.run();
        if (origin != kManual && rng_.chance(0.9)) {
          const Origin& o = originOf(origin);
          history.bind(1, entryId)
              .bind(2, entryId)
              .bind(3, withTime(isoFromDays(d - rng_.range(0, 5)), rng_))
              .bind(4, kClerks[rng_.range(0, 4)])
              .bind(5, o.subOrigins[static_cast<size_t>(rng_.range(
                                        0, static_cast<std::int64_t>(o.subOrigins.size()) - 1))]
                           .code)
              .run();
        }
        int branch = branchFor(company);
        // In one of ten entries of company 1 each item draws its own branch, so debits and credits
        // need not balance within a branch, only within the entry.
        bool mixed = company == 1 && rng_.chance(0.1);
        for (const Item& it : items) {
          ++itemId;
          int b = mixed ? branchFor(company) : branch;
          item.bind(1, itemId).bind(2, entryId).bind(3, it.account);
          if (b > 0)
            item.bind(4, b);
          else
            item.bindNull(4);
          // The only step where a regular item's cents become a decimal amount. Sums and year-end
          // balances use the integers, so they carry no rounding error.
          item.bind(5, std::string(1, it.side)).bind(6, static_cast<double>(it.cents) / 100.0);
          if (it.object)
            item.bind(7, it.object);
          else
            item.bindNull(7);
          item.bind(8, it.origin);
          if (it.code)
            item.bind(9, it.code);
          else
            item.bindNull(9);
          std::string ic = complement(rng_, true);
          if (ic.empty())
            item.bindNull(10);
          else
            item.bind(10, ic);
          item.bind(11, date).bind(12, company).run();
          // Updates the number of closing lines that room() holds back, so it must run for each
          // result item before the next entry is chosen.
          if (c.isResult(it.account)) yearEnd.add(company, it.account, it.side, it.cents);
        }
        written += static_cast<std::int64_t>(items.size());
        // Reports only when this entry crosses a multiple of 50000: going from 49998 to 50003
        // changes the quotient from 0 to 1.
        if (o_.progress &&
            written / 50000 != (written - static_cast<std::int64_t>(items.size())) / 50000)
          o_.progress(written, o_.items);
      }
      // Kept so that the closing entries go on with the same day's numbering for each company.
      if (d == last) lastDaySequence = sequence;
    }
    if (closeYear) {
      closeTheYear(yearEnd, lastDaySequence, written, entryId, itemId, isoFromDays(last));
      written = o_.items;
    }
    if (o_.progress) o_.progress(written, o_.items);
  }

  // Result accounts' balances by company, and how many items closing them
  // takes: one per account with a balance, and one for the equity account.
  struct YearEnd {
    std::map<int, std::map<std::int64_t, std::int64_t>> balance;  // cents, debit positive
    std::map<int, std::int64_t> net;
    std::int64_t open = 0, equityLines = 0;
    void add(int company, std::int64_t account, char side, std::int64_t cents) {
      std::int64_t& b = balance[company][account];
      std::int64_t& n = net[company];
      const bool wasOpen = b != 0, netWas = n != 0;
      const std::int64_t v = side == 'D' ? cents : -cents;
      b += v;
      n += v;
      // Changes by +1, 0 or -1 as a balance leaves or returns to zero, so items() needs no pass
      // over the accounts. A debit of 500 to one account needs 2 closing lines; a credit of 500 to
      // another then makes two open accounts and a net of zero, which is again 2.
      open += (b != 0) - wasOpen;
      equityLines += (n != 0) - netWas;
    }
    std::int64_t items() const { return open + equityLines; }
  };

  // The last day: filler between balance-sheet accounts for the room left,
  // then each company's result accounts zeroed into retained earnings under
  // the closing origin.
  void closeTheYear(const YearEnd& yearEnd, std::map<int, int>& sequence, std::int64_t written,
                    std::int64_t entryId, std::int64_t itemId, const std::string& date) {
    Stmt(db_, "INSERT INTO ZEFRA_FIS__ORIGEM (ID_ORIGEM, DESCRICAO) VALUES (?, ?)")
        .bind(1, kClosingOrigin)
        .bind(2, "Encerramento do Exercício")
        .run();
    Stmt(db_,
         "INSERT INTO ZEFRA_FIS__HISTORICO (ID_HISTORICO, CODIGO_HISTORICO, DESCRICAO) VALUES (?, "
         "?, ?)")
        .bind(1, kClosingNarrative)
        .bind(2, kClosingNarrative)
        .bind(3, "Encerramento do exercício: apuração do resultado")
        .run();
    Stmt entry(db_, R"sql(
INSERT INTO ZEFRA_FIS__LANCAMENTO_CONTABIL (ID_LANCAMENTO_CONTABIL, CODIGO_EMPRESA, DATA,
  SEQUENCIAL_DIA, ORIGEM, ID_HISTORICO, DOCUMENTO, DATA_CRIACAO, USUARIO_CRIACAO)
VALUES (?, ?, ?, ?, ?, ?, ?, ?, 'MARIA.SILVA'))sql");
    Stmt item(db_, R"sql(
INSERT INTO ZEFRA_FIS__ITEM_LANCAMENTO_CONTABIL (ID_ITEM_LANCAMENTO, ID_LANCAMENTO_CONTABIL,
  CODIGO_CONTA_CONTABIL, ID_FILIAL, TIPO, VALOR, ORIGEM_ANALITICA, DATA_LANCAMENTO,
  EMPRESA_LANCAMENTO) VALUES (?, ?, ?, ?, ?, ?, '.', ?, ?))sql");
    // Writes one entry with its items and advances the entry id, the item id and the company's day
    // sequence. The ids go on from those of the regular entries, which the caller passes in by
    // value.
    auto write = [&](int company, int origin, int narrative, const std::string& doc,
                     const std::vector<Item>& items) {
      ++entryId;
      entry.bind(1, entryId).bind(2, company).bind(3, date).bind(4, ++sequence[company]);
      entry.bind(5, origin).bind(6, narrative).bind(7, doc).bind(8, date + " 18:00:00").run();
      // Closing works by account and not by branch, so the items of company 1 carry no branch even
      // where the postings they close did.
      const int branch = company == 10 ? 5 : 0;
      for (const Item& it : items) {
        item.bind(1, ++itemId).bind(2, entryId).bind(3, it.account);
        if (branch)
          item.bind(4, branch);
        else
          item.bindNull(4);
        item.bind(5, std::string(1, it.side)).bind(6, static_cast<double>(it.cents) / 100.0);
        item.bind(7, date).bind(8, company).run();
      }
    };
    std::vector<std::vector<Item>> closing;
    std::vector<int> companies;
    // The map is ordered by company, so the closing entries are written for 1, 10 and 20 in that
    // order.
    for (const auto& [company, accounts] : yearEnd.balance) {
      const Chart& c = charts_.at(company == 20 ? 20 : 1);
      std::vector<Item> items;
      std::int64_t net = 0;
      for (const auto& [account, b] : accounts) {
        // Must match what YearEnd counts as open; a line for a zero balance would break the item
        // count that was held back.
        if (b == 0) continue;
        // Posts the opposite side of the balance. With revenue of 70711 in credit and expenses of
        // 50000 in debit, the lines are D 70711 and C 50000, and the net of -20711 adds C 20711 to
        // retained earnings.
        items.push_back({account, b > 0 ? 'C' : 'D', b > 0 ? b : -b});
        net += b;
      }
      if (items.empty()) continue;
      if (net != 0)
        items.push_back({c.at(kRetainedEarnings), net > 0 ? 'D' : 'C', net > 0 ? net : -net});
      closing.push_back(std::move(items));
      companies.push_back(company);
    }
    // What remains after the closing lines must be filled exactly. With 10000 items, 9853 written
    // and 122 closing lines, 25 are left: 24 bank debits and one cash credit.
    std::int64_t left = o_.items - written;
    for (const auto& items : closing) left -= static_cast<std::int64_t>(items.size());
    if (left < 0 || (left == 1 && closing.empty()))
      throw Error("no room for the year-end closing entries");
    // A single item cannot form an entry, so a line of the first closing entry is split instead.
    if (left == 1) splitOne(closing.front());
    // Uses only bank and cash, which are not result accounts, so the closing amounts worked out
    // above stay right.
    if (left >= 2) {
      const Chart& c = charts_.at(1);
      std::vector<Item> items;
      std::int64_t total = 0;
      for (std::int64_t part : split(amount(), static_cast<int>(left - 1))) {
        items.push_back({c.at(kBank), 'D', part});
        // The credit is added up from the parts and not taken from the drawn amount, so it
        // balances even where split() had to raise its total.
        total += part;
      }
      items.push_back({c.at(kCash), 'C', total});
      write(1, 4, 9, "TRANSF " + std::to_string(entryId + 1), items);
    }
    // Written after the filler, so the closing entries have the highest ids and day sequences.
    for (std::size_t i = 0; i < closing.size(); ++i)
      write(companies[i], kClosingOrigin, kClosingNarrative, "ENCERRAMENTO " + date.substr(0, 4),
            closing[i]);
  }

  // 0 is the head office (no branch).
  int branchFor(int company) {
    if (company == 10) return 5;
    if (company == 20) return 0;
    // A bit over a third of company 1's draws go to the head office, and the rest are shared
    // evenly by branches 1 to 3. Branch 4 is inactive and must stay outside the range.
    if (rng_.unit() < 0.35) return 0;
    return static_cast<int>(rng_.range(1, 3));
  }

  sqlite3* db_;
  const GeneratorOptions& o_;
  Rng rng_;
  // Keyed by company and holding only 1 and 20; at() with 10 would throw.
  std::map<int, Chart> charts_;
  std::vector<std::int64_t> objects_, activeObjects_;
  std::vector<std::int64_t> bankCodes_, customerCodes_, supplierCodes_;
};

}  // namespace

void generate(sqlite3* db, const GeneratorOptions& options) {
  // Trades crash protection for speed during the load: the rollback journal stays in memory and
  // nothing waits for the disk. The negative cache size counts KiB, here 64 MiB. The journal mode
  // cannot change inside a transaction, so none may be open on entry.
  exec(db, "PRAGMA journal_mode = MEMORY; PRAGMA synchronous = OFF; PRAGMA cache_size = -65536;");
  try {
    Generator(db, options).run();
  } catch (...) {
    // Autocommit is off only while a transaction is open, so this skips the rollback when there is
    // nothing to undo. The plain SQLite call reports failure by its return value, which is ignored
    // here, so the original exception is the one that reaches the caller.
    if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
  // The file then serves many users at once: readers and a writer side by side.
  exec(db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL;");
}

}  // namespace erpdb
