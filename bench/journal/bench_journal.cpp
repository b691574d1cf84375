// The general journal of company 1 for the whole sample year, to PDF through
// the journal's run (checks, statements, two passes, numbering), against a
// floor: plain SQLite stepping the same statement and the same page texts
// written straight to PDF with libharu (no engine, no display list).
//
//   bench_journal [--items N] [--dir DIR] [--server postgresql://ADMIN@/postgres?host=…]
//
// The database (erpdb's sample ledger of N items, default 1,000,000) is made
// once in DIR (default: JOURNAL_BENCH_DIR, else the temporary folder) and
// kept; with --server, once as database bench_journal_N on that PostgreSQL
// server (the administrator's password from PGPASSWORD or PGPASSFILE), and
// the floor is libpq reading the same statement, translated for the server,
// in single-row mode. The last line reads
//   items=… pages=… pages_per_second=… journal_to_floor=… first_page_ms=… peak_rss_mb=…
//   backend=sqlite|postgresql
// where first_page_ms is the time from the start of a run to its first page
// ready for the screen, and peak_rss_mb the process's peak after the run
// (before the floor).
#include <hpdf.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "../measure.h"
#include "../pdf_floor.h"
#include "db/database.h"
#include "db/dialect.h"
#include "db/pg.h"
#include "db/query.h"
#include "erpdb/database.h"
#include "erpdb/generator.h"
#include "erpdb/pg.h"
#include "erpdb/server.h"
#include "journal/layout.h"
#include "journal/run.h"
#include "report/device.h"
#include "report/format.h"
#include "session/U_Datamodule_Library.h"

namespace {

using namespace report;
using benchmeasure::Clock;
using benchmeasure::peakRssMb;
using benchmeasure::seconds;

// The passwords are given to the generator when a database is made and again when it is opened. A
// kept database was made with the values of its own run, so changing them here calls for a new
// one.
constexpr const char* kUser = "CONTABIL";
constexpr const char* kPassword = "bench";
constexpr const char* kRole = "bench-role";

// The journal statement as SQLite runs it, with the branch ids written in.
std::string floorSql(const std::string& ids) {
  // writeFloor reads these columns by position, 0 for the date to 10 for the entry's id, and
  // floorOracle must list them alike. IFNULL guards the optional parts of the history because in
  // SQLite one NULL makes a whole concatenation NULL. Items without a branch count as branch 0 in
  // the filter, and the left join keeps them.
  return "SELECT L.DATA, L.SEQUENCIAL_DIA, F.CODIGO_FILIAL, C.CONTA, L.DOCUMENTO,"
         " SUBSTR(TRIM(H.DESCRICAO) || ' ' || IFNULL(TRIM(L.DOCUMENTO), '') || ' ' ||"
         " IFNULL(TRIM(L.COMPLEMENTO), '') || ' ' || IFNULL(TRIM(I.COMPLEMENTO), ''), 1, 350),"
         " CASE I.TIPO WHEN 'D' THEN I.VALOR END, CASE I.TIPO WHEN 'C' THEN I.VALOR END,"
         " CASE WHEN I.ORIGEM_ANALITICA = '.' THEN NULL ELSE I.ORIGEM_ANALITICA || ' - ' ||"
         " I.CODIGO_ANALITICO END, I.CODIGO_OBJETO_CUSTO, L.ID_LANCAMENTO_CONTABIL"
         " FROM ZEFRA_FIS__ITEM_LANCAMENTO_CONTABIL I"
         " JOIN ZEFRA_FIS__LANCAMENTO_CONTABIL L ON I.ID_LANCAMENTO_CONTABIL = "
         "L.ID_LANCAMENTO_CONTABIL"
         " JOIN ZEFRA_FIS__HISTORICO H ON H.ID_HISTORICO = L.ID_HISTORICO"
         " LEFT JOIN ZEFRA_FIS__FILIAL F ON F.ID_FILIAL = I.ID_FILIAL"
         " JOIN ZEFRA_FIS__CONTA_CONTABIL C ON C.CODIGO_CONTA_CONTABIL = I.CODIGO_CONTA_CONTABIL"
         " WHERE L.DATA BETWEEN '2025-01-01' AND '2025-12-31' AND L.CODIGO_EMPRESA = 1"
         " AND IFNULL(I.ID_FILIAL, 0) IN (" +
         ids + ") ORDER BY L.DATA, L.SEQUENCIAL_DIA";
}

// The same statement in the ERP's dialect, for the layer to translate.
std::string floorOracle(const std::string& ids) {
  // The history needs no NVL here: in Oracle's dialect a null joins as empty text. The two floors
  // stay comparable only while both statements select the same rows in the same order.
  return "SELECT L.DATA, L.SEQUENCIAL_DIA, F.CODIGO_FILIAL, C.CONTA, L.DOCUMENTO,"
         " SUBSTR(TRIM(H.DESCRICAO) || ' ' || TRIM(L.DOCUMENTO) || ' ' ||"
         " TRIM(L.COMPLEMENTO) || ' ' || TRIM(I.COMPLEMENTO), 1, 350),"
         " DECODE(I.TIPO, 'D', I.VALOR), DECODE(I.TIPO, 'C', I.VALOR),"
         " CASE WHEN I.ORIGEM_ANALITICA = '.' THEN NULL ELSE I.ORIGEM_ANALITICA || ' - ' ||"
         " I.CODIGO_ANALITICO END, I.CODIGO_OBJETO_CUSTO, L.ID_LANCAMENTO_CONTABIL"
         " FROM ZEFRA_FIS.ITEM_LANCAMENTO_CONTABIL I"
         " JOIN ZEFRA_FIS.LANCAMENTO_CONTABIL L ON I.ID_LANCAMENTO_CONTABIL = "
         "L.ID_LANCAMENTO_CONTABIL"
         " JOIN ZEFRA_FIS.HISTORICO H ON H.ID_HISTORICO = L.ID_HISTORICO"
         " LEFT JOIN ZEFRA_FIS.FILIAL F ON F.ID_FILIAL = I.ID_FILIAL"
         " JOIN ZEFRA_FIS.CONTA_CONTABIL C ON C.CODIGO_CONTA_CONTABIL = I.CODIGO_CONTA_CONTABIL"
         " WHERE L.DATA BETWEEN DATE '2025-01-01' AND DATE '2025-12-31' AND L.CODIGO_EMPRESA = 1"
         " AND NVL(I.ID_FILIAL, 0) IN (" +
         ids + ") ORDER BY L.DATA, L.SEQUENCIAL_DIA";
}

// The floor's rows: SQLite stepping its statement, or libpq reading the
// server's in single-row mode.
struct SqliteRows {
  // The statement is borrowed; runFloor prepares and finalizes it. SQLite's text pointers last
  // only until the next step, so text() returns a copy, and a NULL gives an empty string or 0.
  sqlite3_stmt* st;
  bool next() { return sqlite3_step(st) == SQLITE_ROW; }
  std::string text(int c) const {
    const unsigned char* t = sqlite3_column_text(st, c);
    return t ? reinterpret_cast<const char*>(t) : std::string();
  }
  // The date's ISO text, as SQLite stores it.
  std::string date(int c) const { return text(c); }
  double number(int c) const { return sqlite3_column_double(st, c); }
};

// Offers the same four reading methods as SqliteRows, so that writeFloor can take either. The
// connection stays with the caller; the current result belongs to this struct.
struct PgRows {
  PGconn* c;
  PGresult* r = nullptr;
  PgRows(PGconn* conn, const std::string& sql) : c(conn) {
    // Single-row mode can only be switched on right after sending, before any result is fetched.
    // Without it libpq would hold the whole result in memory.
    if (!PQsendQuery(c, sql.c_str()) || !PQsetSingleRowMode(c))
      throw std::runtime_error(PQerrorMessage(c));
  }
  ~PgRows() {
    // libpq accepts the next query only once PQgetResult has returned null, so whatever is left is
    // drained here, even after an exception.
    if (r) PQclear(r);
    while (PGresult* x = PQgetResult(c)) PQclear(x);
  }
  bool next() {
    // In this mode each row arrives as a result of its own, and the previous one is freed before
    // the next is fetched.
    if (r) PQclear(r);
    r = PQgetResult(c);
    if (!r) return false;
    if (PQresultStatus(r) == PGRES_SINGLE_TUPLE) return true;
    // The rows end with an empty result of status TUPLES_OK; another status is an error, which may
    // come after many good rows.
    if (PQresultStatus(r) != PGRES_TUPLES_OK) throw std::runtime_error(PQresultErrorMessage(r));
    PQclear(r);
    r = nullptr;
    while (PGresult* x = PQgetResult(c)) PQclear(x);
    return false;
  }
  std::string text(int col) const {
    return PQgetisnull(r, 0, col) ? std::string() : PQgetvalue(r, 0, col);
  }
  // Keeps the date alone: 2025-03-09 00:00:00 becomes 2025-03-09, so that the change of day
  // compares plain dates.
  std::string date(int col) const { return text(col).substr(0, 10); }
  double number(int col) const {
    // A null reads as 0, as sqlite3_column_double does, and writeFloor leaves zero amounts blank.
    return PQgetisnull(r, 0, col) ? 0 : std::strtod(PQgetvalue(r, 0, col), nullptr);
  }
};

// The floor's page writer: each text with one libharu call at the place the
// journal puts it.
struct Floor : benchfloor::PdfFloor {
  using PdfFloor::PdfFloor;
  // The writing position y runs downwards from the top of the page, and limit is where the footer
  // begins. startPage sets both; room compares them before anything is placed.
  double y = 0, limit = 0;
  int pageNo = 0;
  // Totals of the current day, kept over page breaks so that endPage can print what is carried
  // forward.
  Decimal dayDebit, dayCredit;

  void startPage() {
    ++pageNo;
    page = HPDF_AddPage(doc);
    // A new PDF page starts without a font, so the remembered one is forgotten and the first text
    // has to set it again.
    curFont = -1;
    HPDF_Page_SetWidth(page, static_cast<float>(210 * k));
    HPDF_Page_SetHeight(page, static_cast<float>(pageH));
    const double t = 6.35 * k;
    if (img)
      HPDF_Page_DrawImage(page, img, static_cast<float>(left + 1.32 * k),
                          static_cast<float>(pageH - t - 12.44 * k), static_cast<float>(38.37 * k),
                          static_cast<float>(12.44 * k));
    rule(t + 13.23 * k);
    rule(t + 34.13 * k);
    rule(t + 38.36 * k);
    // The image and the rules come first because libharu does not draw them while a text block is
    // open.
    HPDF_Page_BeginText(page);
    // Horizontal places and widths are given in millimetres, while the vertical place is already
    // multiplied by k.
    put(159.81, t + 3.2 * k, 29.10, "Diário Geral", 14, Align::Right, FontStyle::Bold);
    put(1.06, t + 14.29 * k, 9.0, "Empresa:", 6, Align::Right, FontStyle::Italic);
    put(10.32, t + 14.29 * k, 83, "1 - Zefra Comércio e Indústria de Alimentos Ltda", 6,
        Align::Left, FontStyle::Italic);
    put(5.29, t + 17.2 * k, 4.76, "Filial:", 6, Align::Right, FontStyle::Italic);
    put(10.32, t + 17.2 * k, 83, "<Todas>", 6, Align::Left, FontStyle::Italic);
    put(2.12, t + 20.11 * k, 7.94, "Período:", 6, Align::Right, FontStyle::Italic);
    put(10.32, t + 20.11 * k, 40.75, "01/01/2025 a 31/12/2025", 6, Align::Left, FontStyle::Italic);
    put(1.85, t + 26.99 * k, 188.91,
        "Os dados deste relatório podem estar inconsistentes, pois houve liberação de fechamento",
        7);
    for (auto [l, w, s, a] : {std::tuple{1.59, 4.36, "Seq", Align::Left},
                              {8.73, 9.53, "O. Custo", Align::Left},
                              {23.28, 1.59, "F", Align::Left},
                              {25.67, 11.11, "Conta", Align::Right},
                              {38.37, 12.44, "Documento", Align::Left},
                              {56.89, 66.94, "Histórico", Align::Left},
                              {125.41, 16.67, "Analítico", Align::Left},
                              {145.52, 22.23, "Débito", Align::Right},
                              {168.54, 22.23, "Crédito", Align::Right}})
      put(l, t + 34.93 * k, w, s, 7, a);
    HPDF_Page_EndText(page);
    // The first row starts 6.35 + 38.63 = 44.98 mm below the top edge; the limit lies 6.35 + 15.08
    // = 21.43 mm above the bottom one.
    y = t + 38.63 * k;
    limit = pageH - 6.35 * k - 15.08 * k;
  }
  void endPage(bool carry) {
    const double t = limit;
    // A carried day needs an extra line for its totals so far, which moves the footer texts down
    // by 6.62 - 2.12 = 4.5 mm.
    const double texts = carry ? 6.62 : 2.12;
    rule(t + (carry ? 6.09 : 1.06) * k);
    HPDF_Page_BeginText(page);
    if (carry) {
      put(0, t + 2.2 * k, 38.37, "A Transportar ", 7);
      put(145.52, t + 2.6 * k, 22.23, dayDebit.isZero() ? "" : formatNumber(dayDebit, "#,0.00"), 6,
          Align::Right);
      put(168.54, t + 2.6 * k, 22.23, dayCredit.isZero() ? "" : formatNumber(dayCredit, "#,0.00"),
          6, Align::Right);
    }
    put(57.42, t + texts * k, 10.54, "Usuário:", 8);
    put(68.26, t + texts * k, 40.75, "CONTABIL", 8);
    put(117.74, t + texts * k, 11.38, "Emissão:", 8);
    put(129.65, t + texts * k, 26.19, "15/12/2026 07:00:00", 8);
    put(169.60, t + texts * k, 9.14, "Página:", 8);
    // This number runs one ahead of the sheet: the first page shows 2 here and 1 on the line
    // below. That line's total is a fixed 9999, since a single pass does not know the number of
    // pages yet.
    put(179.12, t + texts * k, 13.23, formatNumber(double(pageNo + 1), "###,###"), 8);
    put(177.01, t + (texts + 4.5) * k, 11.18, "Página " + std::to_string(pageNo) + " de 9999", 8);
    HPDF_Page_EndText(page);
  }
  void room(double h, bool sameDay) {
    // The small tolerance keeps a row that just fills the page from being pushed over by rounding
    // in the summed heights. Call this outside a text block, as endPage and startPage open their
    // own.
    if (y + h > limit + 0.01) {
      endPage(sameDay);
      startPage();
    }
  }
  void dayFooter() {
    // The day is complete at this point, so a page break before its total prints no carried sums.
    room(5.29 * k, false);
    rule(y + 0.3 * k);
    HPDF_Page_BeginText(page);
    put(0, y + 1.2 * k, 13.23, "Total do Dia", 7, Align::Right);
    put(145.52, y + 1.2 * k, 22.23, dayDebit.isZero() ? "" : formatNumber(dayDebit, "#,0.00"), 7,
        Align::Right);
    put(168.54, y + 1.2 * k, 22.23, dayCredit.isZero() ? "" : formatNumber(dayCredit, "#,0.00"), 7,
        Align::Right);
    HPDF_Page_EndText(page);
    y += 5.29 * k;
  }
};

// The floor's pages from its rows; returns the seconds it took.
template <class Rows>
double writeFloor(Rows& rows, const std::string& pdf, const std::shared_ptr<const ImageData>& logo,
                  int* pages) {
  const auto t0 = Clock::now();
  // The document is created after the clock starts, so its setup counts. Without a logo the writer
  // gets a null pointer, and startPage draws no image.
  Floor f(logo ? &logo->bytes : nullptr);
  f.startPage();
  std::string day;
  // No entry has been printed yet; the value only has to differ from the first entry's id.
  double prevEntry = -1;
  const double lh = f.fm.lineHeight(FontStyle::Regular, 6);
  bool first = true;
  while (rows.next()) {
    const std::string date = rows.date(0);
    if (first || date != day) {
      // The finished day's total must be printed before the sums are cleared below. This grouping
      // relies on the statement's order by date; unsorted rows would open the same day several
      // times.
      if (!first) f.dayFooter();
      f.dayDebit = f.dayCredit = {};
      day = date;
      // The previous day already has its total, so a break before the new heading carries nothing.
      f.room(4.76 * f.k, false);
      f.rule(f.y + 4.46 * f.k);
      HPDF_Page_BeginText(f.page);
      f.put(1.32, f.y + 0.6 * f.k, 6.52, "Data: ", 7);
      f.put(9.26, f.y + 0.6 * f.k, 22.75, formatDateTime(*DateTime::parseIso(date), "dd/mm/yyyy"),
            7);
      HPDF_Page_EndText(f.page);
      f.y += 4.76 * f.k;
      first = false;
    }
    const std::string hist = rows.text(5);
    // The wrapped lines are ranges within hist, not copies, so hist has to live until they are
    // drawn.
    auto lines = f.fm.wrap(hist, FontStyle::Regular, 6, 66.94 * f.k, WrapMode::Words);
    // A row is at least 3 mm high. If a text line took 2.5 mm, one line would need 2.7 and get
    // 3.0, and three lines would get 7.7.
    const double h = std::max(3.0 * f.k, 0.2 * f.k + static_cast<double>(lines.size()) * lh);
    // The break comes before this row's amounts are added, so the carried sums cover just the rows
    // already printed.
    f.room(h, true);
    const double entry = rows.number(10);
    const double deb = rows.number(6), cred = rows.number(7);
    const double top = f.y + 0.2 * f.k;
    HPDF_Page_BeginText(f.page);
    // The sequence number and the document appear on an entry's first item only. prevEntry is not
    // cleared at a page break, so an entry that runs on to the next page does not repeat them.
    if (entry != prevEntry) {
      f.put(0, top, 8.73, plainNumber(rows.number(1)), 6, Align::Right);
      f.put(38.37, top, 16.93, rows.text(4), 6);
    }
    f.put(9.79, top, 8.47, rows.text(9), 6, Align::Right);
    f.put(19.58, top, 5.29, rows.text(2), 6, Align::Right);
    f.put(25.67, top, 11.11, plainNumber(rows.number(3)), 6, Align::Right);
    for (size_t i = 0; i < lines.size(); ++i)
      f.put(56.62, top + static_cast<double>(i) * lh, 66.94,
            std::string_view(hist).substr(lines[i].begin, lines[i].length), 6);
    f.put(125.15, top, 19.32, rows.text(8), 6);
    // An item is either a debit or a credit; the other side reads as 0 and stays blank.
    if (deb != 0) f.put(145.52, top, 22.23, formatNumber(deb, "#,0.00;-#,0.00"), 6, Align::Right);
    if (cred != 0) f.put(168.54, top, 22.23, formatNumber(cred, "#,0.00;-#,0.00"), 6, Align::Right);
    HPDF_Page_EndText(f.page);
    // Summed as decimals, because adding doubles over a long day could drift by a cent.
    f.dayDebit += Decimal::fromDouble(deb);
    f.dayCredit += Decimal::fromDouble(cred);
    prevEntry = entry;
    f.y += h;
  }
  // The loop prints a day's total only when the next day begins, so the last one is due here,
  // followed by the footer of the last page. With no rows at all, a total with blank amounts is
  // printed.
  f.dayFooter();
  f.endPage(false);
  // Saving counts towards the returned time, as the journal's own run also ends with a file on
  // disk.
  HPDF_SaveToFile(f.doc, pdf.c_str());
  *pages = f.pageNo;
  return seconds(t0);
}

// Returns the seconds the floor took; `stepOnly` gives plain SQLite's.
double runFloor(const std::string& dbFile, const std::string& ids, const std::string& pdf,
                const std::shared_ptr<const ImageData>& logo, double* stepOnly, int* pages) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(dbFile.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  const std::string sql = floorSql(ids);
  sqlite3_stmt* st = nullptr;
  // Started before the statement is prepared, so planning is part of the plain SQLite figure.
  const auto t0 = Clock::now();
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
    throw std::runtime_error(sqlite3_errmsg(db));
  while (sqlite3_step(st) == SQLITE_ROW) {
  }
  *stepOnly = seconds(t0);
  // Rewinds the statement so that writeFloor reads it again from the first row.
  sqlite3_reset(st);
  SqliteRows rows{st};
  // writeFloor reads all rows once more, so the total counts the reading twice, in line with the
  // journal's two passes. If stepping takes 4 s and writing the pages 10 s, 14 s are returned.
  const double total = writeFloor(rows, pdf, logo, pages) + *stepOnly;
  sqlite3_finalize(st);
  sqlite3_close(db);
  return total;
}

// The same on the server: the statement translated by the layer, read by
// libpq in single-row mode on a session the layer prepared (its functions).
double runFloorPg(db::Database& database, const std::string& ids, const std::string& pdf,
                  const std::shared_ptr<const ImageData>& logo, double* stepOnly, int* pages) {
  // Copies the text out of the translation, which is gone at the end of this statement.
  const std::string sql =
      db::translate(floorOracle(ids), db::Target::PostgreSQL).statements.front().sql;
  // The handle still belongs to the database layer and must not be closed here.
  PGconn* c = database.pgConnection()->handle();
  const auto t0 = Clock::now();
  {
    // The block ends this reader before the second one starts: both use the same connection, which
    // must be drained before it takes another query.
    PgRows rows(c, sql);
    while (rows.next()) {
    }
  }
  *stepOnly = seconds(t0);
  PgRows rows(c, sql);
  return writeFloor(rows, pdf, logo, pages) + *stepOnly;
}

}  // namespace

int main(int argc, char** argv) {
  long long items = 1000000;
  std::string dir, server;
  if (const char* d = std::getenv("JOURNAL_BENCH_DIR")) dir = d;
  // Read after the environment variable, so --dir wins over it. A flag without its value falls
  // through to the usage message.
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--items" && i + 1 < argc)
      items = std::stoll(argv[++i]);
    else if (a == "--dir" && i + 1 < argc)
      dir = argv[++i];
    else if (a == "--server" && i + 1 < argc)
      server = argv[++i];
    else {
      std::fprintf(stderr, "usage: bench_journal [--items N] [--dir DIR] [--server URI]\n");
      return 2;
    }
  }
  if (dir.empty()) dir = std::filesystem::temp_directory_path().string();
  std::filesystem::create_directories(dir);
  std::string dbFile = dir + "/journal-" + std::to_string(items) + ".db";
  if (!server.empty()) {
    std::fprintf(stderr, "making (or keeping) bench_journal_%lld on the server ...\n", items);
    erpdb::PgCreateOptions o;
    o.generator.items = items;
    o.generator.user = kUser;
    o.generator.password = kPassword;
    o.generator.rolePassword = kRole;
    const std::string name = "bench_journal_" + std::to_string(items);
    // erpdb refuses to build over a database of that name, and one of that
    // name is complete (it takes its name last): a later run keeps it.
    bool exists = false;
    {
      PGconn* admin = PQconnectdb(server.c_str());
      if (PQstatus(admin) != CONNECTION_OK) {
        std::fprintf(stderr, "cannot reach the server: %s", PQerrorMessage(admin));
        PQfinish(admin);
        return 1;
      }
      const char* values[] = {name.c_str()};
      PGresult* r = PQexecParams(admin, "SELECT 1 FROM pg_database WHERE datname = $1", 1, nullptr,
                                 values, nullptr, nullptr, 0);
      // A failed query and a database that does not exist are kept apart: the first ends the
      // program, the second leads to making it.
      const bool ok = PQresultStatus(r) == PGRES_TUPLES_OK;
      exists = ok && PQntuples(r) == 1;
      if (!ok)
        std::fprintf(stderr, "cannot list the server's databases: %s", PQerrorMessage(admin));
      PQclear(r);
      PQfinish(admin);
      if (!ok) return 1;
    }
    // From here on dbFile holds a connection address rather than a path. A kept database is opened
    // as the bench user, while making one starts from the administrator's address.
    dbFile = exists ? erpdb::pgUriWith(server, name, std::string(kUser))
                    : erpdb::pgCreate(erpdb::pgUriWith(server, name), o);
  } else if (!std::filesystem::exists(dbFile)) {
    std::fprintf(stderr, "making %s ...\n", dbFile.c_str());
    // The database is built under another name and renamed when complete, so an interrupted run
    // leaves no half-filled file that a later run would take for finished. A leftover part is
    // removed first.
    const std::string part = dbFile + ".part";
    std::filesystem::remove(part);
    {
      // The inner block closes the connection before the file is renamed.
      erpdb::Connection c = erpdb::createDatabaseFile(part);
      erpdb::GeneratorOptions o;
      o.items = items;
      o.password = kPassword;
      o.rolePassword = kRole;
      erpdb::generate(c.get(), o);
    }
    std::filesystem::rename(part, dbFile);
  }

  // Qt picks its platform when the application object is made, so this has to be set before; no
  // display is then needed.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Qt gets the program's name alone, not the bench's options. It keeps a reference to this count,
  // which must therefore outlive app.
  int qargc = 1;
  QApplication app(qargc, argv);
  TDataModule_Library data;
  // Set before open, so that the installer is in place when a server database is opened.
  data.Database1.setServerInstaller(erpdb::installServer);
  data.Database1.open(db::DeploymentSettings{dbFile, kUser, kPassword, kRole});
  data.SetEmpresa(1);

  journal::Request r;
  r.periodo.empresa = 1;
  r.periodo.dataInicial = QDate(2025, 1, 1);
  r.periodo.dataFinal = QDate(2025, 12, 31);
  // The branches go in as text, one per line.
  r.periodo.memoFilial = selecao::FiliaisPadrao(data.Database1, 1).join(QLatin1Char('\n'));
  journal::Layout layout;

  // First page for the screen: the run from its start to page 1 of the
  // pass that shows pages at once.
  double firstPageMs = 0;
  {
    auto t0 = Clock::now();
    journal::Run run(data.Database1, layout, r);
    reportrun::Output out;
    out.target = reportrun::Target::Screen;
    out.screen = [&](Report& rep) {
      ScreenDevice screen;
      // The callback notes the time when page 1 arrives; later pages leave the figure alone.
      screen.pageAdded = [&](int n) {
        if (n == 1) firstPageMs = seconds(t0) * 1000;
        return false;
      };
      rep.printToDevice(screen, &screen);
    };
    run.run(out);
  }

  const std::string pdf = dir + "/journal-" + std::to_string(items) + ".pdf";
  auto t0 = Clock::now();
  // Processor time adds up over all threads, so it can exceed the elapsed time: 14 s against 10 s
  // means that work ran in parallel.
  const std::clock_t cpu0 = std::clock();
  reportrun::Result result;
  {
    // The run is destroyed at the end of this block, before the clocks are read, so its cleanup is
    // measured too. The result is declared outside because it is needed for the last lines.
    journal::Run run(data.Database1, layout, r);
    reportrun::Output out;
    out.target = reportrun::Target::Pdf;
    out.fileName = QString::fromStdString(pdf);
    result = run.run(out);
  }
  const double runSeconds = seconds(t0);
  const double runCpuSeconds = static_cast<double>(std::clock() - cpu0) / CLOCKS_PER_SEC;
  // A process's peak never falls, so it is read before the floor can raise it. It also covers the
  // first-page run above and, if this launch made the database, the generation.
  const double peak = peakRssMb();

  std::string ids;
  {
    // Collects the branch numbers under key 1 as a list such as 1,2,3, which both floor statements
    // place inside IN (...).
    db::Query q(data.Database1);
    q.setSql(std::string_view("SELECT NUMERO FROM ZEFRA.CLAUSULA_IN WHERE CHAVE = 1"));
    q.open();
    for (q.first(); !q.eof(); q.next())
      ids += (ids.empty() ? "" : ",") + std::to_string(q.field(0).asInteger());
  }
  double stepSeconds = 0;
  int floorPages = 0;
  // The SQLite floor opens the file on a connection of its own, while the server floor reuses the
  // session of data. Both draw the picture of the journal's layout.
  const double floorSeconds = server.empty()
                                  ? runFloor(dbFile, ids, dir + "/journal-floor.pdf",
                                             layout.ppImage1->picture, &stepSeconds, &floorPages)
                                  : runFloorPg(data.Database1, ids, dir + "/journal-floor.pdf",
                                               layout.ppImage1->picture, &stepSeconds, &floorPages);
  std::printf("run_seconds=%.2f run_cpu_seconds=%.2f floor_seconds=%.2f %s=%.2f floor_pages=%d\n",
              runSeconds, runCpuSeconds, floorSeconds,
              server.empty() ? "sqlite_step_seconds" : "libpq_read_seconds", stepSeconds,
              floorPages);
  // With 9000 pages in 30 s and a floor of 20 s, this prints 300.0 pages per second and a ratio of
  // 1.50.
  std::printf(
      "items=%lld pages=%d pages_per_second=%.1f journal_to_floor=%.2f first_page_ms=%.1f "
      "peak_rss_mb=%.1f backend=%s\n",
      items, result.pages, result.pages / runSeconds, runSeconds / floorSeconds, firstPageMs, peak,
      server.empty() ? "sqlite" : "postgresql");
  // The figures are printed in either case; the exit code tells whether the PDF run was completed.
  return result.outcome == reportrun::Outcome::Completed ? 0 : 1;
}
