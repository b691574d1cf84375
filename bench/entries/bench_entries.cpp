// The entries listing of company 1 for the whole of 2025, through the same
// run as the window and the command: to PDF (the listing stops at its page
// limit) and to CSV (every row). The floor, in the same run: plain SQLite
// stepping the same statement over the rows the listing printed, plus the
// same page texts, lines and boxes written straight to libharu with no
// engine (the pages are captured beforehand, outside the timing).
//
//   bench_entries --db FILE [--keep DIR]
//
// FILE is a database made by `erpdb create --items N FILE`. The last line
// reads: items=<n> pages=<n> pages_per_second=<x> entries_to_floor=<r>
// csv_rows_per_second=<x> peak_rss_mb=<m>, the peak taken after the PDF and
// CSV runs (before the floor).
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <hpdf.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "../measure.h"
#include "../sample_db.h"
#include "db/database.h"
#include "db/dialect.h"
#include "db/query.h"
#include "entries/layout.h"
#include "entries/run.h"
#include "entries/statements.h"
#include "erpdb/database.h"
#include "erpdb/server.h"
#include "report/device.h"
#include "report/fonts.h"

namespace {

using benchmeasure::Clock;
using benchmeasure::peakRssMb;
using benchmeasure::seconds;

// One request for the PDF, the CSV, the captured pages and the floor's SQL, so they all select the
// same entries. The default branches of company 1 go in as one text with a branch on each line.
entries::Request pedido(db::Database& database) {
  entries::Request r;
  r.periodo.empresa = 1;
  r.periodo.dataInicial = QDate(2025, 1, 1);
  r.periodo.dataFinal = QDate(2025, 12, 31);
  r.periodo.memoFilial = selecao::FiliaisPadrao(database, 1).join(u'\n');
  return r;
}

// Keeps the finished pages in memory instead of writing them, so floorPdf can draw the same
// content later without the report engine.
class Captura : public report::Device {
 public:
  bool addPage(report::Page&& page) override {
    // The page is moved, not copied, because a listing can have many pages full of text runs.
    pages.push_back(std::move(page));
    return true;
  }
  std::vector<report::Page> pages;
};

// Steps the report statement as SQLite runs it, reading every column of the
// first `rows` rows.
double floorSql(sqlite3* h, const entries::Request& r, long long rows) {
  // This query has no database and is never opened. It only carries the SQL text and the parameter
  // values that prepararRelatorio sets.
  db::Query q;
  entries::prepararRelatorio(q, r);
  // Translated before the clock starts: the floor counts preparing, binding and stepping, but not
  // the translation.
  const db::Translation t = db::translate(q.sql().text());
  const auto start = Clock::now();
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(h, t.statements.at(0).sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
    throw std::runtime_error(sqlite3_errmsg(h));
  // The translation lists parameter names in the order of their positions. Index 0 belongs to
  // SQLite's parameter 1, hence i + 1, and the value is looked up by name in the query.
  for (size_t i = 0; i < t.params.size(); ++i) {
    const db::Value v = q.param(t.params[i]);
    const int n = static_cast<int>(i + 1);
    switch (v.type()) {
      case db::Value::Type::Null:
        sqlite3_bind_null(st, n);
        break;
      case db::Value::Type::Integer:
        sqlite3_bind_int64(st, n, v.asIntegerRaw());
        break;
      case db::Value::Type::Float:
        sqlite3_bind_double(st, n, v.asFloatRaw());
        break;
      default: {
        const std::string s =
            v.type() == db::Value::Type::DateTime ? v.dateTimeRaw().iso() : v.toString();
        // The string dies at the end of this block, before the statement is stepped, so SQLite has
        // to make its own copy.
        sqlite3_bind_text(st, n, s.c_str(), -1, SQLITE_TRANSIENT);
      }
    }
  }
  long long n = 0;
  size_t bytes = 0;
  const int columns = sqlite3_column_count(st);
  // The limit is tested before stepping, so with 3 rows wanted there are three steps and no fourth
  // row is fetched. This keeps the floor to the rows the PDF printed when the listing stopped at
  // its page limit.
  while (n < rows && sqlite3_step(st) == SQLITE_ROW) {
    for (int c = 0; c < columns; ++c)
      if (sqlite3_column_type(st, c) == SQLITE_TEXT) bytes += sqlite3_column_bytes(st, c);
    ++n;
  }
  sqlite3_finalize(st);
  (void)bytes;
  return seconds(start);
}

// Turns UTF-8 into one byte per character for the CP1252 fonts of floorPdf. The two bytes C3 A9
// become the code point E9 and the single byte E9, while code points from 0x100 up become a
// question mark. nextCodePoint moves the index, so the loop has no step of its own.
std::string latin1(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    char32_t cp = report::nextCodePoint(s, i);
    out += cp < 0x100 ? static_cast<char>(cp) : '?';
  }
  return out;
}

// The captured pages' primitives written one libharu call each.
double floorPdf(const std::vector<report::Page>& pages, const std::string& file) {
  const auto start = Clock::now();
  const report::FontMetrics& fm = report::FontMetrics::instance();
  HPDF_Doc doc = HPDF_New(nullptr, nullptr);
  HPDF_SetCompressionMode(doc, HPDF_COMP_ALL);
  // Indexed by the number of the FontStyle, the same number the text runs are cast to below. A new
  // style needs a larger array and loop.
  HPDF_Font fonts[4];
  for (int s = 0; s < 4; ++s)
    fonts[s] =
        HPDF_GetFont(doc,
                     HPDF_LoadTTFontFromFile(
                         doc, fm.fontFile(static_cast<report::FontStyle>(s)).c_str(), HPDF_TRUE),
                     "CP1252");
  for (const report::Page& p : pages) {
    HPDF_Page page = HPDF_AddPage(doc);
    // The report measures down from the top of the page and PDF up from the bottom, so each y
    // below is subtracted from this height.
    const auto h = static_cast<float>(p.height);
    HPDF_Page_SetWidth(page, static_cast<float>(p.width));
    HPDF_Page_SetHeight(page, h);
    const report::DisplayList& d = p.content;
    for (const report::Box& b : d.boxes) {
      HPDF_Page_SetLineWidth(page, b.strokeWidth);
      // PDF wants the lower left corner: on a page 842 high, a box at y 100 with height 20 starts
      // at 722.
      HPDF_Page_Rectangle(page, b.x, h - b.y - b.h, b.w, b.h);
      HPDF_Page_Stroke(page);
    }
    for (const report::LineSeg& l : d.lines) {
      HPDF_Page_SetLineWidth(page, l.width);
      HPDF_Page_MoveTo(page, l.x1, h - l.y1);
      HPDF_Page_LineTo(page, l.x2, h - l.y2);
      HPDF_Page_Stroke(page);
    }
    // One text object holds the page's texts. It opens after the boxes and lines because PDF does
    // not allow paths to be drawn inside it.
    HPDF_Page_BeginText(page);
    // No style has number -1, so the first text of each page sets its font. That is needed because
    // a PDF page does not inherit the font of the one before.
    int font = -1;
    float size = 0;
    for (const report::TextRun& t : d.texts) {
      if (static_cast<int>(t.style) != font || t.size != size) {
        font = static_cast<int>(t.style);
        size = t.size;
        HPDF_Page_SetFontAndSize(page, fonts[font], size);
      }
      // Text is placed by its baseline, which lies the font's ascent below the top: top 50 with
      // ascent 9 on a page 842 high gives 783.
      const double base = t.top + fm.ascent(t.style, t.size);
      HPDF_Page_TextOut(page, t.x, static_cast<float>(h - base), latin1(d.textOf(t)).c_str());
    }
    HPDF_Page_EndText(page);
  }
  // Saving is part of the measured time, since the engine's time also includes writing its file.
  HPDF_SaveToFile(doc, file.c_str());
  HPDF_Free(doc);
  return seconds(start);
}

}  // namespace

int main(int argc, char** argv) {
  std::string dbFile, keep;
  // Options are read in pairs of name and value. An unknown name is skipped with its value, and a
  // last word without a value is ignored.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--db")
      dbFile = argv[i + 1];
    else if (a == "--keep")
      keep = argv[i + 1];
  }
  if (dbFile.empty() || !QFileInfo::exists(QString::fromStdString(dbFile))) {
    std::fprintf(stderr,
                 "usage: bench_entries --db FILE [--keep DIR]\n"
                 "FILE: a database made by `erpdb create --items N FILE`\n");
    return 2;
  }
  // Has to be set before the application object is created, which is when Qt picks its platform.
  // It lets the benchmark run without a display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Qt keeps a reference to this count, so it has to live as long as the application. The value 1
  // hides the benchmark's own options from Qt.
  int qtArgc = 1;
  QGuiApplication app(qtArgc, argv);
  // Deletes its directory on leaving main, so the output files remain only when --keep names
  // another place.
  QTemporaryDir temp;
  const QString dir = keep.empty() ? temp.path() : QString::fromStdString(keep);
  QDir().mkpath(dir);

  try {
    benchmeasure::SampleDatabase sample(dbFile);
    erpdb::Connection& connection = sample.connection;
    db::Database& database = sample.database;
    const long long items = sample.items();
    const entries::Request r = pedido(database);

    entries::Layout layout;
    long long printed = 0;
    // Counts the detail rows the PDF run prints, which is the number floorSql steps. The later
    // runs build their own layouts and so do not add to it.
    layout.ppRelatorio().detail().afterPrint = [&] { ++printed; };
    const std::string pdf = (dir + QStringLiteral("/entries.pdf")).toStdString();
    auto start = Clock::now();
    reportrun::Result result;
    {
      entries::Run run(database, layout, r);
      result = run.run(reportrun::Output{reportrun::Target::Pdf, QString::fromStdString(pdf)});
    }
    const double engine = seconds(start);

    // The CSV run gets a new layout and is timed on its own, with building the layout included.
    start = Clock::now();
    reportrun::Result csv;
    {
      entries::Layout l;
      entries::Run run(database, l, r);
      csv =
          run.run(reportrun::Output{reportrun::Target::Csv, dir + QStringLiteral("/entries.csv")});
    }
    const double csvSeconds = seconds(start);
    const double peak = peakRssMb();

    // The floor: the pages captured first, untimed.
    Captura captura;
    {
      entries::Layout l;
      entries::Run run(database, l, r);
      reportrun::Output paginas;
      paginas.target = reportrun::Target::Screen;
      paginas.screen = [&](report::Report& rep) {
        // A fixed date and time makes the captured page texts the same from one benchmark run to
        // the next.
        rep.setPrintDateTime(report::DateTime{2025, 12, 31, 12, 0, 0});
        rep.printToDevice(captura);
      };
      run.run(paginas);
    }
    // Uses the connection the database object still holds, so it has to come before the release
    // below.
    const double sql = floorSql(connection.get(), r, printed);
    const double haru = floorPdf(captura.pages, (dir + QStringLiteral("/floor.pdf")).toStdString());
    const double floor = sql + haru;
    database.release();

    std::printf("engine_seconds=%.3f rows_printed=%lld cut_at_page_limit=%d\n", engine, printed,
                result.cutAtPageLimit ? 1 : 0);
    std::printf("floor_seconds=%.3f floor_sql_seconds=%.3f floor_pdf_seconds=%.3f\n", floor, sql,
                haru);
    std::printf("csv_seconds=%.3f csv_rows=%lld\n", csvSeconds, csv.rows);
    // With 400 pages in 2.0 s and a floor of 1.6 s, this prints 200 pages per second and a ratio
    // of 1.25. The ratio covers only the PDF run, and the CSV rate has no floor.
    std::printf(
        "items=%lld pages=%d pages_per_second=%.0f entries_to_floor=%.2f "
        "csv_rows_per_second=%.0f peak_rss_mb=%.1f\n",
        items, result.pages, result.pages / engine, engine / floor, csv.rows / csvSeconds, peak);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_entries: %s\n", e.what());
    return 1;
  }
  return 0;
}
