// The general ledger of every account of company 1 over the whole year to
// PDF through the run (or the summary report, or the ledger by classification
// in classification order), against a floor: plain
// SQLite stepping the same translated statements (a ledger's first groups
// one at a time, then the rest at once, as the run reads them) plus libharu writing the
// same page texts (timed on the first pages the engine makes and scaled to
// the page count, since libharu keeps a whole document in memory).
//
//   bench_ledger_report [--summary | --classification] FILE
//
// FILE is made with `erpdb create --items N FILE`; the run logs in through
// the same settings as the module. The last line reads:
// items=… pages=… pages_per_second=… ledger_to_floor=… opening_balance_calls=…
// first_page_ms=… peak_rss_mb=…
#include <hpdf.h>
#include <sqlite3.h>

#include <QApplication>
#include <QDate>
#include <QDir>
#include <chrono>
#include <cstdio>
#include <string>

#include "../measure.h"
#include "db/cursor.h"
#include "db/database.h"
#include "db/dialect.h"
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
  std::string file;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--summary")
      resumo = true;
    else if (a == "--classification")
      classificacao = true;
    else
      file = a;
  }
  if (file.empty()) {
    std::fprintf(stderr, "usage: bench_ledger_report [--summary | --classification] FILE\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  erpdb::Connection raw = erpdb::openDatabase(file);
  db::Database database;
  database.adopt(raw.get());
  database.execute("BEGIN ZEFRA.SET_NLS_PARAMETERS; END;");
  long long items = 0;
  {
    erpdb::Stmt st(raw.get(), "SELECT COUNT(*) FROM ZEFRA_FIS__ITEM_LANCAMENTO_CONTABIL");
    if (st.step()) items = st.int64(0);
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
  const double sqlite = bench_ledger::passoPuro(raw.get(), q, segmento, grupos,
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
  std::printf("%s: %d pages in %.2f s; floor %.2f s (sqlite %.2f s, libharu %.2f s)\n",
              resumo          ? "summary"
              : classificacao ? "classification ledger"
                              : "ledger",
              result.pages, total, floor, sqlite, haruTotal);
  std::printf(
      "items=%lld pages=%d pages_per_second=%.0f ledger_to_floor=%.2f opening_balance_calls=%lld "
      "first_page_ms=%.0f peak_rss_mb=%.1f\n",
      items, result.pages, result.pages / total, total / floor, consultas, primeira, rss);
  database.release();
  QFile::remove(pdf);
  return 0;
}
