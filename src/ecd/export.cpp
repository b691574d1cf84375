/*
 * Writes one company's accounting entries for a period as a file of pipe-delimited records,
 * reading everything inside one transaction. The chart of accounts is loaded first, then balances
 * and monthly movements are added to its accounts, and the lines that go before and after the
 * entries are built in memory with gaps for the counts. Once the records are counted the gaps are
 * filled, and the items are streamed from a cursor between those two groups of lines. Each line
 * passes through Output, which validates and encodes it; the file is installed at the very end, so
 * an exception or a cancelled run leaves it uninstalled.
 */
#include "ecd/export.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <system_error>
#include <vector>

#include "db/cursor.h"
#include "db/database.h"
#include "db/query.h"
#include "ecd/statements.h"
#include "ecd/validator.h"
#include "framework/ReportCheck.h"
#include "util/output_file.h"

namespace ecd {

namespace {

using Line = std::vector<std::string>;

std::string ddmmaaaa(const QDate& d) {
  return d.toString(QStringLiteral("ddMMyyyy")).toStdString();
}

db::DateTime dbDate(const QDate& d) {
  return db::DateTime::date(d.year(), d.month(), d.day());
}

// Gives the magnitude with a decimal comma and no thousands separator; the sign is dropped because
// the records carry it in a separate D/C field. Built from the last digit backwards: 123456 gives
// "1234,56" and -5 gives "0,05".
std::string money(std::int64_t cents) {
  if (cents < 0) cents = -cents;
  char buf[24];
  char* p = buf + sizeof buf;
  *--p = static_cast<char>('0' + cents % 10);
  *--p = static_cast<char>('0' + cents / 10 % 10);
  *--p = ',';
  std::int64_t units = cents / 100;
  // The do loop writes at least one digit before the comma, so amounts below one unit start with
  // 0.
  do {
    *--p = static_cast<char>('0' + units % 10);
    units /= 10;
  } while (units);
  return std::string(p, buf + sizeof buf);
}

// Same layout as the QDate overload, written digit by digit because it runs for each entry:
// 2024-03-05 gives "05032024".
std::string ddmmaaaa(const db::DateTime& d) {
  char buf[8];
  const int parts[3] = {d.day, d.month, d.year};
  buf[0] = static_cast<char>('0' + parts[0] / 10);
  buf[1] = static_cast<char>('0' + parts[0] % 10);
  buf[2] = static_cast<char>('0' + parts[1] / 10);
  buf[3] = static_cast<char>('0' + parts[1] % 10);
  for (int i = 0, y = parts[2]; i < 4; ++i, y /= 10) buf[7 - i] = static_cast<char>('0' + y % 10);
  return std::string(buf, 8);
}

// An indicator for a signed balance; a zero balance takes `zero`.
std::string side(std::int64_t cents, const char* zero = "D") {
  return cents > 0 ? "D" : cents < 0 ? "C" : zero;
}

std::string number(std::int64_t n) {
  return std::to_string(n);
}

// Drops punctuation, so a registration number typed with dots, slashes and dashes is written as
// digits alone.
std::string digitsOf(const std::string& s) {
  std::string d;
  for (char c : s)
    if (c >= '0' && c <= '9') d += c;
  return d;
}

// Line breaks and tabs of a text typed in the ERP become blanks: a field
// lives on one line.
void oneLine(std::string_view s, std::string& out) {
  while (!s.empty() &&
         (s.front() == ' ' || s.front() == '\r' || s.front() == '\n' || s.front() == '\t'))
    s.remove_prefix(1);
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\r' || s.back() == '\n' || s.back() == '\t'))
    s.remove_suffix(1);
  out.clear();
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    // The CR of a CR LF pair is skipped, so the pair becomes one blank, not two.
    if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') continue;
    out += c == '\r' || c == '\n' || c == '\t' ? ' ' : c;
  }
}

std::string oneLine(std::string_view s) {
  std::string out;
  oneLine(s, out);
  return out;
}

// One account of the chart with its amounts in signed cents. The monthly debits and credits
// include closing entries, and `closing` repeats that part separately, so final() - closing is the
// balance before closing.
struct Account {
  std::int64_t id;
  std::string code;  // the classification
  std::string description;
  int level;
  bool analytic;
  std::string nature;
  int parent = -1;  // index in the chart
  // Cents, debit positive.
  std::int64_t opening = 0;                 // before the period
  std::int64_t previous = 0;                // the previous year's movement, without closing entries
  std::int64_t closing = 0;                 // the period's closing entries
  std::vector<std::int64_t> debit, credit;  // by month of the period
  std::int64_t final() const {
    std::int64_t b = opening;
    for (std::size_t m = 0; m < debit.size(); ++m) b += debit[m] - credit[m];
    return b;
  }
};

// Rounds to whole cents, since 19.99 * 100 may fall just beside 1999. `exact` tells whether the
// value really had at most two decimals: 1.005 gives about 100.5, half a cent off, and sets it to
// false.
std::int64_t toCents(double v, bool* exact = nullptr) {
  const double c = v * 100.0;
  const double r = std::nearbyint(c);
  if (exact) *exact = std::fabs(c - r) < 1e-4;
  return static_cast<std::int64_t>(r);
}

// The file being written: each line is checked, encoded and counted.
class Output {
 public:
  explicit Output(const std::string& target) : file_(target) {}
  // `entry`: the entry the line belongs to, for the message of a character
  // the file cannot hold.
  void write(const Line& fields, std::int64_t entry = 0) {
    // The validator sees the fields as UTF-8, before they are encoded.
    validator_.line(fields);
    buf_.clear();
    buf_ += '|';
    for (const std::string& f : fields) {
      for (std::size_t i = 0; i < f.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(f[i]);
        if (c < 0x80) {
          buf_ += static_cast<char>(c);
        } else if ((c == 0xC2 || c == 0xC3) && i + 1 < f.size()) {
          // Lead bytes C2 and C3 cover U+0080 to U+00FF, the upper half of ISO-8859-1. For "ç", C3
          // A7, the low two bits of C3 give C0 and the low six of A7 give 27, together E7.
          buf_ +=
              static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(f[++i]) & 0x3F));
        } else {
          // The lead byte tells how many bytes to quote in the message; the minimum below keeps a
          // character cut off at the field's end from reading past it.
          std::size_t n = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 4;
          throw ValidationFailed(
              rule::kCharset, fields[0], validator_.lines(),
              (entry ? QStringLiteral("lançamento %1: ").arg(entry) : QString()) +
                  QStringLiteral("o caractere \"%1\" não existe na ISO-8859-1")
                      .arg(QString::fromUtf8(f.data() + i,
                                             static_cast<int>(std::min(n, f.size() - i)))));
        }
      }
      buf_ += '|';
    }
    buf_ += "\r\n";
    file_.write(buf_);
  }
  void close() {
    // Finishing comes before installing, so an exception raised here leaves the file uninstalled.
    validator_.finish();
    file_.install();
  }
  std::int64_t lines() const { return validator_.lines(); }

 private:
  util::OutputFile file_;  // removed unless installed
  Validator validator_;
  std::string buf_;
};

}  // namespace

Export::Export(db::Database& database, Request request) : db_(database), r_(std::move(request)) {}

// Returns false when `progress` asks to stop; other failures are thrown. `progress` receives the
// items written so far and the number expected.
bool Export::write(const std::string& fileName,
                   const std::function<bool(std::int64_t, std::int64_t)>& progress) {
  const Settings& s = r_.settings;
  const QDate& from = r_.dataInicial;
  const QDate& to = r_.dataFinal;
  if (!from.isValid() || !to.isValid() || from > to)
    throw ReportCheckFailed(QStringLiteral("Período inválido: a data inicial passa da final."));
  // Months are later indexed by their distance from the first month, which works only within a
  // single year.
  if (from.year() != to.year())
    throw ReportCheckFailed(
        QStringLiteral("O período da escrituração deve estar dentro de um mesmo ano."));

  // Every statement below reads the same snapshot, so the counts written
  // ahead of the items match the items, whatever other users post meanwhile.
  db::Transaction snapshot(db_, db::Transaction::Kind::Read);

  // --- the company, the book number ---
  db::Query q(db_);
  q.setSql(kEmpresa);
  q.bindFloat("CODIGO_EMPRESA", r_.empresa);
  q.open();
  if (q.isEmpty())
    throw ReportCheckFailed(QStringLiteral("Empresa %1 não encontrada ou não permitida ao usuário.")
                                .arg(r_.empresa, 0, 'f', 0));
  std::string nome = oneLine(q.field(0).asString());
  std::string cnpj = digitsOf(q.field(1).asString());
  std::string ie = digitsOf(q.field(2).asString());
  q.close();

  q.setSql(kNumeroLivro);
  q.bindFloat("CODIGO_EMPRESA", r_.empresa);
  q.bindDate("DATA_FINAL", dbDate(to));
  q.open();
  std::string numOrd =
      q.isEmpty() || q.field(0).isNull() ? std::string() : number(q.field(0).asInteger());
  q.close();

  // A field the database holds is not taken from the settings as well.
  auto fromDatabase = [&](std::string& value, const char* record, const char* field) {
    // A setting fills in a value the database left empty; giving both is an error, even when they
    // are equal.
    if (!s.has(record, field)) return;
    if (!value.empty())
      throw ReportCheckFailed(
          QStringLiteral("O campo %1.%2 vem do banco de dados (%3) e não pode ser informado "
                         "também na configuração.")
              .arg(QLatin1String(record), QLatin1String(field), QString::fromStdString(value)));
    value = s.get(record, field);
  };
  // Copied per record, because the settings may fill the name and number of 0000 and of I030
  // separately.
  std::string nome0000 = nome, cnpj0000 = cnpj, nomeI030 = nome, cnpjI030 = cnpj;
  fromDatabase(nome0000, "0000", "NOME");
  fromDatabase(cnpj0000, "0000", "CNPJ");
  fromDatabase(ie, "0000", "IE");
  fromDatabase(nomeI030, "I030", "NOME");
  fromDatabase(cnpjI030, "I030", "CNPJ");
  fromDatabase(numOrd, "I030", "NUM_ORD");

  // --- the chart ---
  double chartCompany = r_.empresa;
  q.setSql(kTemPlano);
  q.bindFloat("CODIGO_EMPRESA", r_.empresa);
  q.open();
  const bool ownChart = q.field(0).asInteger() > 0;
  q.close();
  // A company without accounts of its own uses the chart of the company this query names; if it
  // names none, the original number stays.
  if (!ownChart) {
    q.setSql(kEmpresaMatriz);
    q.bindFloat("CODIGO_EMPRESA", r_.empresa);
    q.open();
    if (!q.field(0).isNull()) chartCompany = q.field(0).asFloat();
    q.close();
  }
  std::vector<Account> chart;
  std::map<std::int64_t, std::size_t> byId;
  std::map<std::string, std::size_t> byCode;
  const int nMonths = to.month() - from.month() + 1;
  {
    q.setSql(kPlano);
    q.bindFloat("CODIGO_EMPRESA", chartCompany);
    db::Cursor c(q);
    for (c.open(); !c.eof(); c.next()) {
      Account a;
      a.id = static_cast<std::int64_t>(c.number(0));
      a.code = std::string(c.text(1));
      a.description = oneLine(c.text(2));
      a.level = c.isNull(3) ? 0 : static_cast<int>(c.number(3));
      // Without a stored level, the code's depth counts: "1.2.03" has two dots and so level 3.
      if (a.level == 0)
        a.level = 1 + static_cast<int>(std::count(a.code.begin(), a.code.end(), '.'));
      a.analytic = c.text(4) == "A";
      a.nature = std::string(c.text(5));
      a.debit.assign(static_cast<std::size_t>(nMonths), 0);
      a.credit.assign(static_cast<std::size_t>(nMonths), 0);
      // Both maps hold indexes, not pointers, because the chart may move in memory as it grows.
      byId[a.id] = chart.size();
      byCode[a.code] = chart.size();
      chart.push_back(std::move(a));
    }
  }
  for (Account& a : chart) {
    std::string p = a.code;
    for (auto dot = p.rfind('.'); dot != std::string::npos; dot = p.rfind('.')) {
      p.resize(dot);
      auto it = byCode.find(p);
      if (it != byCode.end()) {
        a.parent = static_cast<int>(it->second);
        break;
      }
    }
  }

  // --- closing entries: a test over the origins, each one bound ---
  std::string closingTest = "0";
  // With no closing origins configured, the test stays the constant 0 and no entry counts as
  // closing.
  if (!s.closingOrigins.empty()) {
    closingTest = "CASE WHEN L.ORIGEM IN (";
    for (std::size_t i = 0; i < s.closingOrigins.size(); ++i)
      closingTest += (i ? ", :ORIGEM_" : ":ORIGEM_") + std::to_string(i);
    closingTest += ") THEN 1 ELSE 0 END";
  }
  auto statement = [&](db::Query& query, std::string text) {
    const auto at = text.find("%ENCERRAMENTO%");
    // 14 is the placeholder's length. The text is completed before setSql, so that the :ORIGEM_
    // parameters exist when they are bound below.
    if (at != std::string::npos) text.replace(at, 14, closingTest);
    query.setSql(text);
    for (std::size_t i = 0; i < s.closingOrigins.size(); ++i)
      query.bindFloat("ORIGEM_" + std::to_string(i), static_cast<double>(s.closingOrigins[i]));
  };

  // --- balances, the period's size ---
  auto account = [&](double id) -> Account* {
    // The returned pointer goes into the chart, which must therefore not grow any more after this
    // point.
    auto it = byId.find(static_cast<std::int64_t>(id));
    return it == byId.end() ? nullptr : &chart[it->second];  // unknown: its items fail as I250
  };
  {
    db::Query m(db_);
    statement(m, kMovimentoAnterior);
    m.bindFloat("CODIGO_EMPRESA", r_.empresa);
    m.bindDate("ANTERIOR_INICIAL", dbDate(from.addYears(-1)));
    m.bindDate("DATA_INICIAL", dbDate(from));
    db::Cursor c(m);
    for (c.open(); !c.eof(); c.next()) {
      Account* a = account(c.number(0));
      if (!a) continue;
      // Debit minus credit, so a debit balance is positive, as everywhere in Account.
      const std::int64_t movement = toCents(c.number(3)) - toCents(c.number(4));
      a->opening += movement;
      // All earlier movement makes up the opening balance; the comparison column takes just the
      // rows marked -1, the previous year, that are not closing entries.
      if (c.number(1) == -1 && c.number(2) == 0) a->previous += movement;
    }
  }
  std::int64_t nItems = 0, nEntries = 0;
  db::DateTime closingDay;
  {
    db::Query m(db_);
    statement(m, kMovimento);
    m.bindFloat("CODIGO_EMPRESA", r_.empresa);
    m.bindDate("DATA_INICIAL", dbDate(from));
    m.bindDate("DATA_FINAL", dbDate(to));
    db::Cursor c(m);
    for (c.open(); !c.eof(); c.next()) {
      // Counted before the account is looked up, because items of an unknown account are still
      // read and written later, and the announced count must include them.
      nItems += static_cast<std::int64_t>(c.number(5));
      const db::DateTime day = c.dateTime(1);
      const bool closing = c.number(2) != 0;
      // Keeps the latest day with a closing entry; year 0 means none was seen yet. It becomes the
      // date of I350.
      if (closing && (closingDay.year == 0 || day > closingDay)) closingDay = day;
      Account* a = account(c.number(0));
      if (!a) continue;
      // For a period starting in March, May has index 2.
      const auto month = static_cast<std::size_t>(day.month - from.month());
      const std::int64_t d = toCents(c.number(3)), cr = toCents(c.number(4));
      a->debit[month] += d;
      a->credit[month] += cr;
      // The amount was also added to the month above; this separate sum lets the closing entries
      // be taken out again.
      if (closing) a->closing += d - cr;
    }
  }
  {
    db::Query k(db_);
    k.setSql(kContagem);
    k.bindFloat("CODIGO_EMPRESA", r_.empresa);
    k.bindDate("DATA_INICIAL", dbDate(from));
    k.bindDate("DATA_FINAL", dbDate(to));
    k.open();
    nEntries = k.field(0).asInteger();
  }
  QDate closingDate;
  if (closingDay.year) closingDate = QDate(closingDay.year, closingDay.month, closingDay.day);

  // --- aggregates for the statements: each account's balances carried up ---
  const int L = s.statementLevel;
  std::vector<std::int64_t> aggOpening(chart.size()), aggFinal(chart.size()),
      aggBefore(chart.size()), aggPrevious(chart.size());
  for (std::size_t i = 0; i < chart.size(); ++i) {
    const Account& a = chart[i];
    // Amounts come from analytic accounts alone; a summary account gets its figures from below, so
    // nothing is added twice.
    if (!a.analytic) continue;
    const std::int64_t fin = a.final();
    // Starts with the account itself and climbs until parent is -1, so every ancestor receives the
    // amount.
    for (int j = static_cast<int>(i); j >= 0; j = chart[static_cast<std::size_t>(j)].parent) {
      const auto u = static_cast<std::size_t>(j);
      aggOpening[u] += a.opening;
      aggFinal[u] += fin;
      aggBefore[u] += fin - a.closing;
      aggPrevious[u] += a.previous;
    }
  }
  auto aggregationCode = [&](std::size_t i) {
    int j = static_cast<int>(i);
    // Climbs to the first ancestor at or above the statement level: with L = 3, a level 5 account
    // gives its level 3 ancestor's code. An account already at level 3 or less gives its own.
    while (chart[static_cast<std::size_t>(j)].level > L &&
           chart[static_cast<std::size_t>(j)].parent >= 0)
      j = chart[static_cast<std::size_t>(j)].parent;
    return chart[static_cast<std::size_t>(j)].code;
  };
  auto inStatements = [](const Account& a) {
    return a.nature == "01" || a.nature == "02" || a.nature == "03" || a.nature == "04";
  };

  // --- the lines before and after the items ---
  const std::string dtIni = ddmmaaaa(from), dtFin = ddmmaaaa(to);
  const std::string natLivr = s.get("I030", "NAT_LIVR");
  std::vector<Line> head, tail;
  head.push_back({"0000",
                  "LECD",
                  dtIni,
                  dtFin,
                  nome0000,
                  cnpj0000,
                  s.get("0000", "UF"),
                  ie,
                  s.get("0000", "COD_MUN"),
                  s.get("0000", "IM"),
                  s.get("0000", "IND_SIT_ESP"),
                  s.get("0000", "IND_SIT_INI_PER", "0"),
                  s.get("0000", "IND_NIRE"),
                  s.get("0000", "IND_FIN_ESC", "0"),
                  s.get("0000", "COD_HASH_SUB"),
                  s.get("0000", "IND_GRANDE_PORTE", "0"),
                  s.get("0000", "TIP_ECD", "0"),
                  s.get("0000", "COD_SCP"),
                  s.get("0000", "IDENT_MF", "N"),
                  s.get("0000", "IND_ESC_CONS", "N"),
                  s.get("0000", "IND_CENTRALIZADA", "0"),
                  s.get("0000", "IND_MUDANC_PC", "0"),
                  s.get("0000", "COD_PLAN_REF")});
  head.push_back({"0001", "0"});
  head.push_back({"0007", s.get("0007", "COD_ENT_REF", "00"), s.get("0007", "COD_INSCR")});
  head.push_back({"0990", ""});
  // The line's index is remembered because its count is known only after the tail is built; the
  // other at... indexes serve the same purpose.
  const std::size_t at0990 = head.size() - 1;
  head.push_back({"I001", "0"});
  head.push_back({"I010", "G", "9.00"});
  head.push_back({"I030", "TERMO DE ABERTURA", numOrd, natLivr, "", nomeI030, s.get("I030", "NIRE"),
                  cnpjI030, s.get("I030", "DT_ARQ"), s.get("I030", "DT_ARQ_CONV"),
                  s.get("I030", "DESC_MUN"), s.get("I030", "DT_EX_SOCIAL")});
  const std::size_t atI030 = head.size() - 1;
  const bool referential = !s.get("0000", "COD_PLAN_REF").empty();
  for (std::size_t i = 0; i < chart.size(); ++i) {
    const Account& a = chart[i];
    head.push_back({"I050", dtIni, a.nature, a.analytic ? "A" : "S", number(a.level), a.code,
                    a.parent >= 0 ? chart[static_cast<std::size_t>(a.parent)].code : std::string(),
                    a.description});
    // The I051 and I052 lines belong to the I050 just written, so they must follow it directly,
    // and summary accounts have none.
    if (!a.analytic) continue;
    if (referential) {
      auto ref = s.referential.find(a.code);
      if (ref != s.referential.end()) head.push_back({"I051", "", ref->second});
    }
    if (inStatements(a)) head.push_back({"I052", "", aggregationCode(i)});
  }
  for (int m = 0; m < nMonths; ++m) {
    const QDate first(from.year(), from.month() + m, 1);
    // The first and last months are cut to the period: 10 March to 20 May gives 10-31 March, 1-30
    // April and 1-20 May.
    head.push_back({"I150", ddmmaaaa(std::max(first, from)),
                    ddmmaaaa(std::min(first.addMonths(1).addDays(-1), to))});
    for (Account& a : chart) {
      if (!a.analytic) continue;
      // A month opens with the period's opening balance plus the movement of the months before it,
      // so it equals the previous month's final balance.
      std::int64_t opening = a.opening;
      for (int k = 0; k < m; ++k)
        opening += a.debit[static_cast<std::size_t>(k)] - a.credit[static_cast<std::size_t>(k)];
      const std::int64_t d = a.debit[static_cast<std::size_t>(m)],
                         c = a.credit[static_cast<std::size_t>(m)];
      // Accounts with no balance and no movement are left out; one whose debits and credits cancel
      // out still gets its line.
      if (opening == 0 && d == 0 && c == 0) continue;
      const std::int64_t fin = opening + d - c;
      head.push_back({"I155", a.code, "", money(opening), side(opening), money(d), money(c),
                      money(fin), side(fin)});
    }
  }

  if (closingDate.isValid()) {
    tail.push_back({"I350", ddmmaaaa(closingDate)});
    for (const Account& a : chart) {
      if (!a.analytic || a.nature != "04") continue;
      // The closing movement is taken out again: an account ending at 0 after a closing debit of
      // 50000 cents had -50000 before, written as "500,00" and "C".
      const std::int64_t before = a.final() - a.closing;
      if (before != 0) tail.push_back({"I355", a.code, "", money(before), side(before)});
    }
  }
  tail.push_back({"I990", ""});
  const std::size_t atI990 = tail.size() - 1;
  tail.push_back({"J001", "0"});
  tail.push_back({"J005", dtIni, dtFin, s.get("J005", "ID_DEM", "1"), s.get("J005", "CAB_DEM")});
  for (std::size_t i = 0; i < chart.size(); ++i) {
    const Account& a = chart[i];
    // The balance sheet shows accounts down to the statement level; deeper ones are already
    // contained in their ancestors' aggregates.
    if (a.level > L || (a.nature != "01" && a.nature != "02" && a.nature != "03")) continue;
    // A zero balance has no sign, so it takes the side usual for the account's nature.
    const char* natural = a.nature == "01" ? "D" : "C";
    // "D" marks a line with nothing below it in this statement, either at the deepest level shown
    // or an analytic account higher up; "T" marks a total.
    tail.push_back({"J100", a.code, a.level == L || a.analytic ? "D" : "T", number(a.level),
                    a.parent >= 0 ? chart[static_cast<std::size_t>(a.parent)].code : std::string(),
                    a.nature == "01" ? "A" : "P", a.description, money(aggOpening[i]),
                    side(aggOpening[i], natural), money(aggFinal[i]), side(aggFinal[i], natural),
                    ""});
  }
  std::int64_t order = 0;
  for (std::size_t i = 0; i < chart.size(); ++i) {
    const Account& a = chart[i];
    if (a.level > L || a.nature != "04") continue;
    // The order number rises only for accounts that pass the filter, so it has no gaps. The
    // period's amount is the one before closing entries; a credit there gives "R", while a debit
    // or zero gives "D".
    tail.push_back({"J150", number(++order), a.code, a.level == L || a.analytic ? "D" : "T",
                    number(a.level),
                    a.parent >= 0 ? chart[static_cast<std::size_t>(a.parent)].code : std::string(),
                    a.description, money(aggPrevious[i]), side(aggPrevious[i]), money(aggBefore[i]),
                    side(aggBefore[i]), aggBefore[i] < 0 ? "R" : "D", ""});
  }
  tail.push_back({"J900", "TERMO DE ENCERRAMENTO", numOrd, natLivr, nomeI030, "", dtIni, dtFin});
  const std::size_t atJ900 = tail.size() - 1;
  for (const Fields& signer : s.signers) {
    auto g = [&](const char* f) {
      // A field the settings do not give for this signer is written empty.
      auto it = signer.find(f);
      return it == signer.end() ? std::string() : it->second;
    };
    tail.push_back({"J930", g("IDENT_NOM"), g("IDENT_CPF_CNPJ"), g("IDENT_QUALIF"), g("COD_ASSIN"),
                    g("IND_CRC"), g("EMAIL"), g("FONE"), g("UF_CRC"), g("NUM_SEQ_CRC"), g("DT_CRC"),
                    g("IND_RESP_LEGAL")});
  }
  tail.push_back({"J990", ""});
  const std::size_t atJ990 = tail.size() - 1;

  // --- counts, known before the items are read ---
  std::map<std::string, std::int64_t> perRecord;
  std::vector<std::string> recordOrder;  // as they come in the file
  std::map<char, std::int64_t> perBlock;
  auto count = [&](const std::string& reg, std::int64_t n) {
    // A record that does not occur must not enter recordOrder, or it would get a 9900 line with
    // count 0.
    if (n == 0) return;
    if (!perRecord.count(reg)) recordOrder.push_back(reg);
    perRecord[reg] += n;
    perBlock[reg[0]] += n;
  };
  for (const Line& l : head) count(l[0], 1);
  // Counted between head and tail, because recordOrder follows the order of first appearance in
  // the file.
  count("I200", nEntries);
  count("I250", nItems);
  for (const Line& l : tail) count(l[0], 1);
  count("9001", 1);
  // There is one 9900 line per record kind. At this point recordOrder lacks 9900, 9990 and 9999,
  // hence the 3: with 20 kinds so far, 23 lines are announced.
  count("9900", static_cast<std::int64_t>(recordOrder.size()) + 3);  // with 9900, 9990, 9999
  count("9990", 1);
  count("9999", 1);
  // Taken after the four counts above, so that it includes the 9990 and 9999 lines themselves.
  const std::int64_t block9 = perBlock['9'];
  const std::int64_t total = perBlock['0'] + perBlock['I'] + perBlock['J'] + block9;
  // Filling in the gaps changes no line count, so the totals remain right.
  head[at0990][1] = number(perBlock['0']);
  head[atI030][4] = number(total);
  tail[atI990][1] = number(perBlock['I']);
  tail[atJ900][5] = number(total);
  tail[atJ990][1] = number(perBlock['J']);

  // --- writing ---
  Output out(fileName);
  for (const Line& l : head) out.write(l);

  db::Query itens(db_);
  statement(itens, kItens);
  itens.bindFloat("CODIGO_EMPRESA", r_.empresa);
  itens.bindDate("DATA_INICIAL", dbDate(from));
  itens.bindDate("DATA_FINAL", dbDate(to));
  db::Cursor c(itens);
  // The entry being read: its items' fields, kept with their capacity from
  // one entry to the next so that the lines cost no allocation.
  struct Item {
    std::string code, document, narrative;
    std::int64_t cents = 0;
  };
  std::vector<Item> entry;
  // The number of slots of `entry` in use; later slots hold leftovers of longer entries and must
  // not be read.
  std::size_t held = 0;
  // Reused for each entry; the positions flush does not set, such as 2, 6 and 8 of I250, stay
  // empty.
  Line i200(6), i250(9);
  i200[0] = "I200";
  i250[0] = "I250";
  std::int64_t entryId = 0, written = 0, nextReport = 4096;
  db::DateTime entryDate;
  bool entryClosing = false;
  // Writes the held entry. The I200 line comes before its items but carries their debit total, so
  // the entry must be read completely first.
  auto flush = [&] {
    // The first row read differs from the initial entryId while nothing is held yet, so this call
    // must do nothing.
    if (held == 0) return;
    std::int64_t debit = 0;
    for (std::size_t i = 0; i < held; ++i)
      if (entry[i].cents > 0) debit += entry[i].cents;
    i200[1] = number(entryId);
    i200[2] = ddmmaaaa(entryDate);
    i200[3] = money(debit);
    i200[4] = entryClosing ? "E" : "N";
    out.write(i200, entryId);
    for (std::size_t i = 0; i < held; ++i) {
      const Item& it = entry[i];
      i250[1] = it.code;
      i250[3] = money(it.cents);
      // The sign gives the side, since money() drops it; a zero amount counts as debit.
      i250[4] = it.cents >= 0 ? "D" : "C";
      i250[5] = it.document;
      i250[7] = it.narrative;
      out.write(i250, entryId);
    }
    written += static_cast<std::int64_t>(held);
    ++entries_;
    held = 0;
  };
  for (c.open(); !c.eof(); c.next()) {
    const auto id = static_cast<std::int64_t>(c.number(0));
    // A change of id ends an entry, so the statement must deliver an entry's items one after
    // another; split ones would produce two I200 lines.
    if (id != entryId) {
      flush();
      // Checked between entries and at least 4096 items apart, so a single long entry delays the
      // report until it is written.
      if (progress && written >= nextReport) {
        nextReport = written + 4096;
        // Leaving here destroys `out` without close(), so no file is installed.
        if (!progress(written, nItems)) return false;
      }
      entryId = id;
      entryDate = c.dateTime(1);
      entryClosing = c.number(2) != 0;
    }
    bool exact = true;
    std::int64_t cents = toCents(c.number(5), &exact);
    // An amount with fractions of a cent is refused rather than rounded, because rounding could
    // put an entry's debits and credits out of balance.
    if (!exact)
      throw ValidationFailed(
          rule::kFields, "I250", out.lines() + 1,
          QStringLiteral("lançamento %1: valor %2 com mais de duas casas decimais")
              .arg(id)
              .arg(c.number(5), 0, 'f', 6));
    if (c.text(4) == "C") cents = -cents;
    // Slots are added only when an entry is longer than those before it; otherwise an old slot is
    // reused and overwritten.
    if (held == entry.size()) entry.emplace_back();
    Item& it = entry[held++];
    // The texts are copied because the entry is written after the cursor has moved past these
    // rows.
    it.code.assign(c.text(3));
    oneLine(c.text(6), it.document);
    oneLine(c.text(7), it.narrative);
    it.cents = cents;
  }
  // No further id follows the last entry, so it has to be written here.
  flush();
  items_ = written;
  // The final report may still cancel, before the tail is written and the file installed.
  if (progress && !progress(written, nItems)) return false;

  for (const Line& l : tail) out.write(l);
  out.write({"9001", "0"});
  // By now recordOrder also holds 9900, 9990 and 9999, so the lines written match the number
  // counted above.
  for (const std::string& reg : recordOrder) out.write({"9900", reg, number(perRecord[reg])});
  out.write({"9990", number(block9)});
  out.write({"9999", number(total)});
  lines_ = out.lines();
  out.close();
  return true;
}

}  // namespace ecd
