// The general ledger of every account of company 1 over the whole year to
// PDF through the run (or the summary report, or the ledger by classification
// in classification order), against a floor: plain
// SQLite stepping the same translated statements (a ledger's first groups
// one at a time, then the rest at once, as the run reads them) plus libharu writing the
// same page texts (timed on the first pages the engine makes and scaled to
// the page count, since libharu keeps a whole document in memory).
//
//   bench_ledger_report [--summary | --classification] FILE
//   bench_ledger_report [--summary | --classification] --server URI
//
// FILE is made with `erpdb create --items N FILE`; the run logs in through
// the same settings as the module. URI names a database made with `erpdb
// create --server`, logged in to with the deployment's settings
// (CONTABIL_CONFIG or the environment); its floor is libpq reading the same
// statements, translated for the server, in single-row mode. The last line
// reads:
// items=… pages=… pages_per_second=… ledger_to_floor=… opening_balance_calls=…
// first_page_ms=… peak_rss_mb=… backend=sqlite|postgresql
#include <hpdf.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <QApplication>
#include <QDate>
#include <QDir>
#include <chrono>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "../measure.h"
#include "db/cursor.h"
#include "db/database.h"
#include "db/dialect.h"
#include "db/pg.h"
#include "erpdb/database.h"
#include "erpdb/sqlite_util.h"
#include "ledger/layout.h"
#include "ledger/run.h"
#include "passo_puro.h"
#include "report/device.h"

namespace {

using benchmeasure::Clock;
using benchmeasure::peakRssMb;
using benchmeasure::seconds;

// The floor on the server: each group's run of the statement, translated
// for the server and bound as the run binds it, read by libpq in
// single-row mode (text cells read), on the session the layer prepared.
double passoPuroPg(db::Database& database, db::Query& q, const std::string& segment,
                   const std::vector<db::Value>& values, const std::string& rest,
                   std::size_t restAfter) {
  PGconn* c = database.pgConnection()->handle();
  std::string sql;
  int segmentIndex = 0;
  std::vector<db::Value> bound;
  auto prepara = [&](const std::string& oracle) {
    const db::Translation t = db::translate(oracle, db::Target::PostgreSQL);
    sql = t.statements.front().sql;
    segmentIndex = segment.empty() ? 0 : t.paramIndex(segment) + 1;
    bound.clear();
    for (const std::string& n : t.params) bound.push_back(q.param(n));
  };
  prepara(q.sql().text());
  std::size_t rows = 0;
  const auto t0 = Clock::now();
  auto passa = [&]() {
    std::vector<std::string> texts(bound.size());
    std::vector<const char*> ptrs(bound.size(), nullptr);
    std::vector<Oid> types(bound.size(), 0);
    for (std::size_t i = 0; i < bound.size(); ++i) {
      if (bound[i].isNull()) continue;
      texts[i] = bound[i].type() == db::Value::Type::DateTime ? bound[i].toDateTime().iso()
                                                              : bound[i].toString();
      if (bound[i].type() == db::Value::Type::Float || bound[i].type() == db::Value::Type::Integer)
        types[i] = 1700;
      if (bound[i].type() == db::Value::Type::DateTime) types[i] = 1114;
      if (!texts[i].empty()) ptrs[i] = texts[i].c_str();
    }
    if (!PQsendQueryParams(c, sql.c_str(), static_cast<int>(bound.size()), types.data(),
                           ptrs.data(), nullptr, nullptr, 0) ||
        !PQsetSingleRowMode(c))
      throw std::runtime_error(PQerrorMessage(c));
    while (PGresult* r = PQgetResult(c)) {
      const auto st = PQresultStatus(r);
      if (st == PGRES_SINGLE_TUPLE) {
        ++rows;
        for (int col = 0; col < PQnfields(r); ++col) PQgetvalue(r, 0, col);
      } else if (st != PGRES_TUPLES_OK)
        throw std::runtime_error(PQresultErrorMessage(r));
      PQclear(r);
    }
  };
  if (!segmentIndex) passa();
  for (std::size_t s = 0; segmentIndex && s < values.size(); ++s) {
    // As the run reads it: the remaining groups at once after the first rows.
    const bool restNow = !rest.empty() && s > 0 && rows >= restAfter;
    if (restNow) prepara(rest);
    bound[static_cast<std::size_t>(segmentIndex - 1)] = values[s];
    passa();
    if (restNow) break;
  }
  return seconds(t0);
}

// Writes each page's texts and lines with libharu, timing only that work.
class HaruDevice : public report::Device {
 public:
  HaruDevice() {
    doc_ = HPDF_New(nullptr, nullptr);
    HPDF_SetCompressionMode(doc_, HPDF_COMP_ALL);
    font_ = HPDF_GetFont(doc_, "Helvetica", nullptr);
  }
  ~HaruDevice() override { HPDF_Free(doc_); }
  bool addPage(report::Page&& p) override {
    const auto t0 = Clock::now();
    HPDF_Page page = HPDF_AddPage(doc_);
    HPDF_Page_SetWidth(page, static_cast<float>(p.width));
    HPDF_Page_SetHeight(page, static_cast<float>(p.height));
    for (const auto& l : p.content.lines) {
      HPDF_Page_SetLineWidth(page, l.width);
      HPDF_Page_MoveTo(page, l.x1, static_cast<float>(p.height) - l.y1);
      HPDF_Page_LineTo(page, l.x2, static_cast<float>(p.height) - l.y2);
      HPDF_Page_Stroke(page);
    }
    HPDF_Page_BeginText(page);
    for (const auto& t : p.content.texts) {
      std::string s;
      const std::string_view v = p.content.textOf(t);
      for (unsigned char c : v)
        if (c < 0x80) s += static_cast<char>(c);
      HPDF_Page_SetFontAndSize(page, font_, t.size);
      HPDF_Page_TextOut(page, t.x, static_cast<float>(p.height) - t.top - t.size, s.c_str());
    }
    HPDF_Page_EndText(page);
    tempo += seconds(t0);
    ++paginas;
    return true;
  }
  void save(const std::string& file) {
    const auto t0 = Clock::now();
    HPDF_SaveToFile(doc_, file.c_str());
    tempo += seconds(t0);
  }
  double tempo = 0;
  int paginas = 0;

 private:
  HPDF_Doc doc_;
  HPDF_Font font_;
};

}  // namespace

int main(int argc, char** argv) {
  bool resumo = false, classificacao = false;
  std::string file, server;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--summary")
      resumo = true;
    else if (a == "--classification")
      classificacao = true;
    else if (a == "--server" && i + 1 < argc)
      server = argv[++i];
    else
      file = a;
  }
  if (file.empty() == server.empty()) {
    std::fprintf(stderr,
                 "usage: bench_ledger_report [--summary | --classification] (FILE | --server "
                 "URI)\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  std::optional<erpdb::Connection> raw;
  db::Database database;
  if (server.empty()) {
    raw.emplace(erpdb::openDatabase(file));
    database.adopt(raw->get());
  } else {
    db::DeploymentSettings s = db::DeploymentSettings::load();
    s.server = server;
    database.open(s);
    db::Query role(database);
    role.setSql(std::string_view("SET ROLE ZEFRA_USER IDENTIFIED BY :senha"));
    role.bindText("senha", s.rolePassword);
    role.execSql();
  }
  database.execute("BEGIN ZEFRA.SET_NLS_PARAMETERS; END;");
  long long items = 0;
  {
    db::Query n(database);
    n.setSql(std::string_view("SELECT COUNT(*) FROM ZEFRA_FIS.ITEM_LANCAMENTO_CONTABIL"));
    n.open();
    items = n.field(0).asInteger();
  }

  ledger::Request r;
  r.periodo.empresa = 1;
  r.periodo.dataInicial = QDate(2025, 1, 1);
  r.periodo.dataFinal = QDate(2025, 12, 31);
  r.periodo.memoFilial = "0\n1\n2\n3";
  r.conta = {0, 999999999999};
  r.agruparTodos = resumo;
  if (classificacao) {
    r.especie = ledger::Especie::Classificacao;
    r.ordem = ledger::Ordem::Classificacao;
    r.classificacaoDe = "0";
    r.classificacaoAte = "9";
  }
  ledger::Layout layout;
  ledger::Run run(database, layout, r);
  const QString pdf = QDir::temp().filePath("bench-ledger.pdf");
  reportrun::Output out;
  out.target = reportrun::Target::Pdf;
  out.fileName = pdf;
  double primeira = -1;
  const auto t0 = Clock::now();
  out.progress = [&](const reportrun::Progress& p) {
    if (primeira < 0 && p.pages > 0 && !p.countingPass) primeira = seconds(t0) * 1000;
    return true;
  };
  const reportrun::Result result = run.run(out);
  const double total = seconds(t0);
  const double rss = peakRssMb();
  const long long consultas = layout.consultasSaldo;

  // The floor: the statement stepped by SQLite, and libharu writing the
  // engine's page texts (the first 300 pages, scaled to the page count).
  // The ledger and its summary read one group at a time, as the run does.
  db::Query& q = resumo          ? run.queries.Q_Resumo
                 : classificacao ? run.queries.Q_Relatorio2
                                 : run.queries.Q_Relatorio;
  const std::string segmento = classificacao ? "CLASSIFICACAO_QUEBRA" : "CONTA_QUEBRA";
  std::vector<db::Value> grupos;
  {
    db::Query g(database);
    g.setSql(classificacao ? ledger::textoClassificacoesRelatorio2()
                           : ledger::textoContasRelatorio());
    for (const auto& n : g.paramNames()) g.bind(n, q.param(n));
    for (g.open(); !g.eof(); g.next()) grupos.push_back(g.field(0).value());
  }
  // The ledgers read their remaining groups at once after the first rows.
  const double sqlite =
      raw ? bench_ledger::passoPuro(raw->get(), q, segmento, grupos,
                                    resumo          ? std::string()
                                    : classificacao ? ledger::textoRelatorio2Restante()
                                                    : ledger::textoRelatorioRestante(),
                                    db::Cursor::kReadAhead)
          : passoPuroPg(database, q, segmento, grupos,
                        resumo          ? std::string()
                        : classificacao ? ledger::textoRelatorio2Restante()
                                        : ledger::textoRelatorioRestante(),
                        db::Cursor::kReadAhead);
  HaruDevice haru;
  report::Report& rep = run.escolhido();
  rep.pageLimit = 300;
  run.queries.preparaRelatorio();
  {
    reportrun::Output o2;
    o2.target = reportrun::Target::Screen;
    o2.screen = [&](report::Report& rr) { rr.printToDevice(haru); };
    ledger::Run again(database, layout, r);
    again.run(o2);
  }
  haru.save(QDir::temp().filePath("bench-ledger-floor.pdf").toStdString());
  const double haruTotal =
      haru.paginas > 0 ? haru.tempo / haru.paginas * std::max(result.pages, 1) : 0;
  const double floor = sqlite + haruTotal;
  std::printf("%s: %d pages in %.2f s; floor %.2f s (%s %.2f s, libharu %.2f s)\n",
              resumo          ? "summary"
              : classificacao ? "classification ledger"
                              : "ledger",
              result.pages, total, floor, raw ? "sqlite" : "libpq", sqlite, haruTotal);
  std::printf(
      "items=%lld pages=%d pages_per_second=%.0f ledger_to_floor=%.2f opening_balance_calls=%lld "
      "first_page_ms=%.0f peak_rss_mb=%.1f backend=%s\n",
      items, result.pages, result.pages / total, total / floor, consultas, primeira, rss,
      raw ? "sqlite" : "postgresql");
  if (raw)
    database.release();
  else
    database.close();
  QFile::remove(pdf);
  return 0;
}
