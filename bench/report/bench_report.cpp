// A journal-like report (logo and captions in the page header, a group per
// day, detail lines with a wrapping history, day totals, a page footer with
// the day's running sums) over N rows of a SQLite table, written to PDF by the
// engine and, as the floor, the same texts at the same places written
// straight to libharu with no engine.
//
//   bench_report [--rows N] [--device pdf|null] [--cache on|off] [--keep DIR]
//
// The engine runs the report once in one pass and once in two (as the journal
// and the entries listing do, to know the page count). Each run's wall time
// comes with its CPU time, so that a run slowed by other work on the machine
// shows as wall time well above CPU time rather than deciding a ratio.
// The last line reads: pages=<n> pages_per_second=<x> engine_to_floor=<r> peak_rss_mb=<m>
// engine_to_floor_cpu=<c> two_pass_to_floor=<t> two_pass_to_floor_cpu=<u>, where
// peak_rss_mb is the process's peak right after the one-pass run; the lines
// before it give each run's seconds and the floor's own peak (floor_peak_rss_mb).
#include <benchmark/benchmark.h>
#include <hpdf.h>
#include <hpdf_objects.h>
#include <hpdf_pages.h>
#include <hpdf_streams.h>
#include <sqlite3.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "../measure.h"
#include "../pdf_floor.h"
#include "report/device.h"
#include "report/report.h"

namespace {

using namespace report;

// Options set by main before the benchmarks are registered; the run functions read them as
// globals.
long gRows = 1000000;
std::string gDevice = "pdf";
bool gCache = false;
std::string gDir;
// Results left by the run functions for main, which prints them once all the benchmarks have
// finished.
double gEngineSeconds = 0, gFloorSeconds = 0, gTwoPassSeconds = 0;
double gEngineCpu = 0, gFloorCpu = 0, gTwoPassCpu = 0;
int gEnginePages = 0, gFloorPages = 0;
double gEngineRssMb = 0, gFloorRssMb = 0;

// CPU seconds the process has used (all threads).
double cpuSeconds() {
  // Threads working in parallel add up here, so this figure can exceed the wall time of the same
  // run.
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

using benchmeasure::peakRssMb;

// Restarts the peak the kernel records, so that the floor's own peak can be
// read after the engine's; false where the kernel does not offer it.
bool resetPeakRss() {
  // On Linux, writing 5 to this file sets the process's recorded peak back to its current resident
  // size.
  std::FILE* f = std::fopen("/proc/self/clear_refs", "w");
  if (!f) return false;
  const bool ok = std::fputs("5", f) >= 0;
  // The text is buffered, so the kernel may see it only at fclose; a refused write shows up in
  // that result and must count as failure.
  return std::fclose(f) == 0 && ok;
}

// The peak since the last reset (VmHWM), in MB.
double peakRssSinceResetMb() {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  double kb = 0;
  // The kernel gives the figure in kB: a line with 20480 returns 20.0. If no line matches, kb
  // stays 0.
  while (std::fgets(line, sizeof line, f))
    if (std::sscanf(line, "VmHWM: %lf", &kb) == 1) break;
  std::fclose(f);
  return kb / 1024.0;
}

// libharu calls this while writing the stream's dictionary. The entry has to come from here
// because packHpdfPageContents clears the filter flag that would have produced it.
HPDF_STATUS writeFlateFilter(HPDF_Dict, HPDF_Stream stream) {
  return HPDF_Stream_WriteStr(stream, "/Filter /FlateDecode\012");
}

// libharu keeps every page's drawing operators in memory, uncompressed, until
// the document is saved. Compressing a page's stream as soon as the page is
// done keeps the floor's memory within reach of a streaming writer; the stream
// is then written as it stands, with the filter entry libharu would have written.
void packHpdfPageContents(HPDF_Page page) {
  // Reaches into libharu's own structures, so it depends on their layout. Call it after the page's
  // last operator: anything drawn later would be appended to bytes that are already compressed.
  auto* attr = static_cast<HPDF_PageAttr>(page->attr);
  HPDF_Dict contents = attr ? attr->contents : nullptr;
  // Goes on only while the contents still hold the page's plain stream and are due for Flate. A
  // page already packed has write_fn set, so a second call does nothing.
  if (!contents || !attr->stream || contents->stream != attr->stream || contents->write_fn ||
      contents->filter != HPDF_STREAM_FILTER_FLATE_DECODE)
    return;
  // If this allocation or the compression below fails, the page keeps its plain stream and libharu
  // compresses it at save time as usual.
  HPDF_Stream packed = HPDF_MemStream_New(contents->mmgr, 4096);
  if (!packed) return;
  if (HPDF_Stream_WriteToStream(attr->stream, packed, HPDF_STREAM_FILTER_FLATE_DECODE, nullptr) !=
      HPDF_OK) {
    HPDF_Stream_Free(packed);
    return;
  }
  HPDF_Stream_Free(attr->stream);
  // The dictionary and the page attributes point to the same stream, so both must move to the
  // packed one; either left behind would point to freed memory.
  contents->stream = attr->stream = packed;
  // Without this, saving would compress the packed bytes a second time.
  contents->filter = HPDF_STREAM_FILTER_NONE;
  contents->write_fn = writeFlateFilter;
}

// Accepts the three codes that mean success, so the same call serves open, exec, prepare and step.
// Anything else throws with SQLite's message for the connection.
void check(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
    throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
}

// Deterministic journal rows: about 250 items a day, histories of 20 to 190
// characters, each item a debit or a credit.
void makeDatabase(const std::string& file, long rows) {
  // A kept directory may hold the table of an earlier run, and CREATE TABLE would fail on it.
  std::filesystem::remove(file);
  sqlite3* db = nullptr;
  check(sqlite3_open(file.c_str(), &db), db, "open");
  // The file can be rebuilt at will, so journal and syncing are turned off for speed. The closing
  // BEGIN puts all inserts in one transaction, ended by the COMMIT below.
  check(sqlite3_exec(db,
                     "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;"
                     "CREATE TABLE DIARIO(DATA TEXT, SEQUENCIAL_DIA REAL, CODIGO_FILIAL REAL,"
                     " CONTA REAL, DOCUMENTO TEXT, HISTORICO TEXT, DEBITO REAL, CREDITO REAL);"
                     "BEGIN",
                     nullptr, nullptr, nullptr),
        db, "schema");
  sqlite3_stmt* ins = nullptr;
  check(sqlite3_prepare_v2(db, "INSERT INTO DIARIO VALUES(?,?,?,?,?,?,?,?)", -1, &ins, nullptr), db,
        "prepare");
  static const char* words[] = {"pagamento", "fornecedor", "nota",     "fiscal",   "referente",
                                "serviços",  "prestados",  "conforme", "contrato", "aquisição",
                                "de",        "materiais",  "para",     "obra",     "ajuste",
                                "provisão",  "juros",      "banco",    "título",   "liquidação"};
  // A linear congruential generator on unsigned 64-bit arithmetic, which wraps by definition. The
  // fixed seed makes the rows the same on each run, and the shift drops the low bits, which repeat
  // after short periods.
  uint64_t seed = 12345;
  auto rnd = [&](uint64_t n) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return (seed >> 33) % n;
  };
  int day = 0, seq = 0;
  for (long i = 0; i < rows; ++i) {
    // Row 0 opens day 1, row 250 day 2, and so on; the entry sequence starts over with each day.
    if (i % 250 == 0) {
      ++day;
      seq = 0;
    }
    // The sequence moves on about one row in three, so neighbouring rows often share an entry and
    // the report has repeated numbers to leave out.
    if (rnd(3) == 0) ++seq;
    // Months of 28 days and years of 336 keep each date valid and ascending: day 28 is 2020-02-01,
    // day 335 is 2020-12-28 and day 336 is 2021-01-01.
    int y = 2020 + day / 336, m = 1 + (day / 28) % 12, d = 1 + day % 28;
    char date[16];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", y, m, d);
    std::string hist;
    // The target is 20 to 189 bytes, and the last word may run past it. Accented letters count as
    // two bytes here.
    size_t len = 20 + rnd(170);
    while (hist.size() < len) {
      if (!hist.empty()) hist += ' ';
      hist += words[rnd(20)];
    }
    double amount = static_cast<double>(rnd(10000000)) / 100.0;
    bool debit = rnd(2) == 0;
    // SQLITE_TRANSIENT makes SQLite copy the text at once. The document number below needs that,
    // since its string is a temporary gone before the step.
    sqlite3_bind_text(ins, 1, date, -1, SQLITE_TRANSIENT);
    sqlite3_bind_double(ins, 2, seq + 1);
    sqlite3_bind_double(ins, 3, static_cast<double>(rnd(12)));
    sqlite3_bind_double(ins, 4, static_cast<double>(10000 + rnd(90000)));
    sqlite3_bind_text(ins, 5, ("NF-" + std::to_string(rnd(1000000))).c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 6, hist.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_double(ins, 7, debit ? amount : 0.0);
    sqlite3_bind_double(ins, 8, debit ? 0.0 : amount);
    check(sqlite3_step(ins), db, "insert");
    // Readies the statement for the next row; all eight values are bound again, so none carries
    // over.
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
  sqlite3_close(db);
}

// Insertion order is also date order, so each day arrives as one unbroken run, which the day
// grouping needs. The floor reads these columns by position, and the pipeline parses column 0 as
// the date, so their order matters.
constexpr const char* kSelect =
    "SELECT DATA, SEQUENCIAL_DIA, CODIGO_FILIAL, CONTA, DOCUMENTO, HISTORICO, DEBITO, CREDITO "
    "FROM DIARIO ORDER BY rowid";

// Streams rows from a statement, keeping a few rows behind and one ahead, so
// that memory does not grow with the table.
class SqlitePipeline : public Pipeline {
 public:
  // Preparing reads no rows: the window stays empty until first() loads row 0. The connection is
  // borrowed and must stay open for the pipeline's lifetime.
  explicit SqlitePipeline(sqlite3* db) : db_(db) {
    check(sqlite3_prepare_v2(db, kSelect, -1, &st_, nullptr), db, "select");
    for (int i = 0; i < sqlite3_column_count(st_); ++i)
      names_.push_back(sqlite3_column_name(st_, i));
  }
  ~SqlitePipeline() override { sqlite3_finalize(st_); }

  // Resets the statement as well as the window, so the rows can be read again from the start.
  void first() override {
    sqlite3_reset(st_);
    window_.clear();
    start_ = 0;
    pos_ = 0;
    done_ = false;
    fetch(0);
  }
  // At the end the position stays put, so repeated calls are harmless. Otherwise the new row is
  // loaded at once, which lets eof() judge by the window alone.
  void next() override {
    if (!eof()) ++pos_;
    fetch(pos_);
  }
  void prior() override {
    // SQLite steps forward only and dropped rows are gone, so going behind the window is an error,
    // not a silent wrong row.
    if (pos_ <= start_) throw std::logic_error("streaming pipeline cannot go that far back");
    --pos_;
  }
  // Positions count rows from the start of the result. With start_ 10 and four rows held, 10 to 13
  // are readable and 14 is the end.
  bool eof() const override { return pos_ >= start_ + static_cast<long>(window_.size()); }
  bool bof() const override { return false; }
  bool isEmpty() const override { return false; }
  // The match is exact, case included. The -1 for an unknown name makes value() and peek() return
  // an empty value.
  int fieldIndex(std::string_view name) const override {
    for (size_t i = 0; i < names_.size(); ++i)
      if (names_[i] == name) return static_cast<int>(i);
    return -1;
  }
  int fieldCount() const override { return static_cast<int>(names_.size()); }
  using Pipeline::value;
  Value value(int f) const override {
    if (eof() || f < 0) return {};
    return window_[static_cast<size_t>(pos_ - start_)][static_cast<size_t>(f)];
  }
  // Reads a neighbouring row without moving the position, stepping the statement if that row is
  // not loaded yet. Before the first row or after the last the result is empty.
  Value peek(int offset, int f) override {
    long p = pos_ + offset;
    fetch(p);
    if (p < start_ || p >= start_ + static_cast<long>(window_.size()) || f < 0) return {};
    return window_[static_cast<size_t>(p - start_)][static_cast<size_t>(f)];
  }

 private:
  // Loads rows until idx is in the window or the statement ends, then drops rows no longer needed.
  // An idx already loaded, or a negative one, steps nothing.
  void fetch(long idx) {
    while (!done_ && idx >= start_ + static_cast<long>(window_.size())) {
      int rc = sqlite3_step(st_);
      if (rc != SQLITE_ROW) {
        // SQLITE_DONE passes this check as the normal end; a real error throws instead of passing
        // for a short table.
        check(rc, db_, "step");
        done_ = true;
        break;
      }
      std::vector<Value> row(names_.size());
      for (int c = 0; c < static_cast<int>(names_.size()); ++c) {
        switch (sqlite3_column_type(st_, c)) {
          case SQLITE_INTEGER:
          case SQLITE_FLOAT:
            // Integers become doubles too, so each number reaches the report in one form.
            row[c] = sqlite3_column_double(st_, c);
            break;
          case SQLITE_TEXT: {
            std::string s(reinterpret_cast<const char*>(sqlite3_column_text(st_, c)),
                          static_cast<size_t>(sqlite3_column_bytes(st_, c)));
            // Only the first column is tried as a date. If it parses, the break leaves the switch;
            // if not, the text is stored as it stands.
            if (c == 0) {
              if (auto d = DateTime::parseIso(s)) {
                row[c] = *d;
                break;
              }
            }
            row[c] = std::move(s);
            break;
          }
          default:
            // NULL and blob cells keep the empty value the row was created with.
            break;
        }
      }
      window_.push_back(std::move(row));
    }
    // Keeps at least four rows and never drops the two before the current one. At position 10 with
    // rows 7 to 11 loaded by a peek, row 7 goes and 8 to 11 stay, so peek(-1) still finds its row.
    while (window_.size() > 4 && start_ < pos_ - 2) {
      window_.pop_front();
      ++start_;
    }
  }

  sqlite3* db_;
  sqlite3_stmt* st_ = nullptr;
  std::vector<std::string> names_;
  // The front element is row start_, so an absolute position p sits at index p - start_.
  std::deque<std::vector<Value>> window_;
  long start_ = 0, pos_ = 0;
  // Stops further stepping after the end, since SQLite would restart a finished statement and
  // deliver the rows again.
  bool done_ = false;
};

// Draws the picture in code, so no image file is needed. Its 240 by 78 pixels have nearly the
// proportions of the 38.37 by 12.44 mm box it prints in.
std::shared_ptr<const ImageData> logo() {
  QImage img(240, 78, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  p.fillRect(10, 10, 60, 58, QColor(0, 70, 140));
  p.fillRect(80, 25, 150, 28, QColor(200, 120, 0));
  // The painter must be finished before the image it draws on is saved.
  p.end();
  QByteArray bytes;
  QBuffer buf(&bytes);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, "PNG");
  return ImageData::fromBytes(bytes.toStdString());
}

// The journal's geometry (millimetres), shared by the engine's layout and
// the floor so both print the same texts at the same places.
constexpr double kHeaderH = 32, kGroupH = 4.76, kDetailH = 2.6, kGroupFootH = 5.29,
                 kPageFootH = 15.08;
// The size is in points, unlike the lengths beside it.
constexpr double kMemoLeft = 56.62, kMemoW = 67.2, kMemoSize = 6;
// The part after the semicolon formats negative amounts.
const char* const kAmount = "#,0.00;-#,0.00";
// A fixed moment instead of the clock, so the engine and the floor print the same text.
const DateTime kPrinted{2024, 3, 5, 10, 30, 0};

// Sets place, font and alignment in one call and returns the element itself, so the caller can go
// on to set a display format. Bounds are in millimetres, the font size in points.
template <class T>
T& text(Band& b, T& e, double l, double t, double w, double h, double size, Align a = Align::Left,
        bool bold = false, bool italic = false) {
  e.setBounds(l, t, w, h);
  e.font.size = size;
  e.font.bold = bold;
  e.font.italic = italic;
  e.alignment = a;
  (void)b;
  return e;
}

// The report keeps a pointer to the pipeline, and the detail's hook holds references to it and to
// an element, so the pipeline must outlive the report.
void buildJournal(Report& r, Pipeline& p, const std::shared_ptr<const ImageData>& picture) {
  r.pipeline = &p;
  // With a left margin of 6.35 mm on A4 this leaves 210 - 6.35 - 11.642 = 192.008 mm, just enough
  // for the 192 mm rules.
  r.page.marginRight = 11.642;
  r.pageCache = gCache;
  r.setPrintDateTime(kPrinted);
  Band& h = r.pageHeader();
  h.height = kHeaderH;
  auto& img = h.add<Image>("logo");
  img.setBounds(1.32, 0, 38.37, 12.44);
  img.picture = picture;
  text(h, h.add<Label>("title", "Diário Geral"), 159.81, 3, 29.10, 6, 14, Align::Right, true);
  h.add<Line>("l1").setBounds(0, 14, 192, 0.3);
  text(h, h.add<Label>("e", "Empresa:"), 1.06, 15.5, 9.0, 3, 6, Align::Right, false, true);
  text(h, h.add<Label>("en", "1 - EMPRESA DEMONSTRAÇÃO LTDA"), 10.32, 15.5, 83, 3, 6, Align::Left,
       false, true);
  text(h, h.add<Label>("p", "Período:"), 2.12, 19, 7.94, 3, 6, Align::Right, false, true);
  text(h, h.add<Label>("pn", "01/01/2020 a 31/12/2031"), 10.32, 19, 40.75, 3, 6, Align::Left, false,
       true);
  h.add<Line>("l2").setBounds(0, 25, 192, 0.3);
  struct Title {
    const char* s;
    double l, w;
    Align a;
  } titles[] = {{"Seq", 1.59, 4.36, Align::Left},         {"F", 19.58, 5.29, Align::Right},
                {"Conta", 25.67, 11.11, Align::Right},    {"Documento", 38.37, 12.44, Align::Left},
                {"Histórico", 56.89, 66.94, Align::Left}, {"Débito", 145.52, 22.23, Align::Right},
                {"Crédito", 168.54, 22.23, Align::Right}};
  // The titles share one row at 27 mm, between the rules at 25 and 31.
  for (const auto& t : titles) text(h, h.add<Label>(t.s, t.s), t.l, 27, t.w, 3, 7, t.a);
  h.add<Line>("l3").setBounds(0, 31, 192, 0.3);

  Group& g = r.addGroup("day", "DATA");
  g.header.height = kGroupH;
  text(g.header, g.header.add<Label>("d", "Data: "), 1.32, 0.5, 6.52, 3, 7);
  auto& date = text(g.header, g.header.add<DBText>("date", "DATA"), 9.26, 0.5, 22.75, 3, 7);
  // A date pattern applies because the pipeline delivers DATA as a date, not as text.
  date.displayFormat = "dd/mm/yyyy";
  g.header.add<Line>("gl").setBounds(0, 4.5, 192, 0.3);

  Band& d = r.detail();
  d.height = kDetailH;
  // Lets a row grow with its wrapped history; the floor gets the same height from its line count.
  d.stretch = true;
  auto& seq =
      text(d, d.add<DBText>("seq", "SEQUENCIAL_DIA"), 0, 0, 8.73, kDetailH, 6, Align::Right);
  text(d, d.add<DBText>("fil", "CODIGO_FILIAL"), 19.58, 0, 5.29, kDetailH, 6, Align::Right);
  text(d, d.add<DBText>("conta", "CONTA"), 25.67, 0, 11.11, kDetailH, 6, Align::Right);
  text(d, d.add<DBText>("doc", "DOCUMENTO"), 38.37, 0, 16.93, kDetailH, 6);
  text(d, d.add<DBMemo>("hist", "HISTORICO"), kMemoLeft, 0, kMemoW, kDetailH, kMemoSize);
  // A row carries a debit or a credit and zero in the other, so blankWhenZero leaves that other
  // column empty.
  for (auto [name, l] : {std::pair{"DEBITO", 145.52}, std::pair{"CREDITO", 168.54}}) {
    auto& v = text(d, d.add<DBText>(name, name), l, 0, 22.23, kDetailH, 6, Align::Right);
    v.displayFormat = kAmount;
    v.blankWhenZero = true;
  }
  // The sequence prints on the first item of each entry only.
  const int seqField = p.requireField("SEQUENCIAL_DIA");
  // With sequences 3, 3, 4 the column prints 3, nothing, 4. This looks one row back, which is why
  // the pipeline must keep rows behind the current one.
  d.beforePrint = [&p, &seq, seqField] { seq.visible = p.peek(-1, seqField) != p.value(seqField); };

  g.footer.height = kGroupFootH;
  g.footer.add<Line>("fl").setBounds(0, 0, 192, 0.3);
  text(g.footer, g.footer.add<Label>("t", "Total do Dia"), 0, 1, 13.23, 3, 7, Align::Right);
  Band& f = r.pageFooter();
  f.height = kPageFootH;
  f.add<Line>("pl").setBounds(0, 0.5, 192, 0.3);
  text(f, f.add<Label>("carry", "A Transportar"), 0, 1.5, 38.37, 3, 7);
  // Each amount gets two sums over the same group: one in the day footer for the total, one in the
  // page footer. The latter shows what the day has reached when the page ends.
  for (auto [name, l] : {std::pair{"DEBITO", 145.52}, std::pair{"CREDITO", 168.54}}) {
    auto& day = text(g.footer, g.footer.add<Calc>(name, Calc::Kind::Sum, name, &g), l, 1, 22.23, 3,
                     7, Align::Right);
    day.displayFormat = kAmount;
    day.blankWhenZero = true;
    auto& carry =
        text(f, f.add<Calc>(name, Calc::Kind::Sum, name, &g), l, 1.5, 22.23, 3, 6, Align::Right);
    carry.displayFormat = kAmount;
    carry.blankWhenZero = true;
  }
  text(f, f.add<Label>("u", "Usuário:"), 57.42, 6.62, 10.54, 3.5, 8);
  text(f, f.add<Label>("un", "CONTABIL"), 68.26, 6.62, 40.75, 3.5, 8);
  text(f, f.add<Label>("em", "Emissão:"), 117.74, 6.62, 11.38, 3.5, 8);
  auto& when = text(f, f.add<SystemVariable>("when", SystemVariable::Kind::PrintDateTime), 129.65,
                    6.62, 26.19, 3.5, 8);
  when.displayFormat = "dd/mm/yyyy hh:nn";
  text(f, f.add<Label>("pg", "Página:"), 169.60, 6.62, 9.14, 3.5, 8);
  text(f, f.add<SystemVariable>("n", SystemVariable::Kind::PageNumber), 179.12, 6.62, 13.23, 3.5,
       8);
}

// The number of passes also picks the globals that receive the times, so the two engine runs do
// not overwrite each other's seconds.
void runEngine(benchmark::State& state, const std::string& dbFile, int passes) {
  double& seconds = passes == 1 ? gEngineSeconds : gTwoPassSeconds;
  double& cpu = passes == 1 ? gEngineCpu : gTwoPassCpu;
  for (auto _ : state) {
    sqlite3* db = nullptr;
    check(sqlite3_open_v2(dbFile.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), db, "open");
    {
      // The inner block destroys the report and then the pipeline before the connection closes,
      // because SQLite will not close a connection that still has an open statement.
      SqlitePipeline p(db);
      Report r("journal");
      buildJournal(r, p, logo());
      r.passes = passes;
      // The clock starts with the layout and the logo ready, so their making is left out.
      auto t0 = std::chrono::steady_clock::now();
      const double c0 = cpuSeconds();
      if (gDevice == "null") {
        NullDevice dev;
        r.printToDevice(dev);
        gEnginePages = dev.pages;
      } else {
        // Counts the pages on their way to the PDF device and hands each one on by move, without
        // copying its content.
        struct Counting : PdfDevice {
          using PdfDevice::PdfDevice;
          int pages = 0;
          bool addPage(Page&& pg) override {
            ++pages;
            return PdfDevice::addPage(std::move(pg));
          }
        } dev(gDir + "/engine.pdf");
        r.printToDevice(dev);
        gEnginePages = dev.pages;
      }
      cpu = cpuSeconds() - c0;
      seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      // The benchmarks use manual time, so the library reports these seconds and not the opening
      // and building around them.
      state.SetIterationTime(seconds);
    }
    sqlite3_close(db);
    // A process's peak never falls, so a reading after a later run would include that run too.
    if (passes == 1) gEngineRssMb = peakRssMb();
  }
  state.counters["pages"] = gEnginePages;
  state.counters["cpu_s"] = cpu;
}

// The floor: the same reading, formatting and wrapping, each text written with
// one libharu call at the place the engine puts it; no bands, no display list.
struct Floor : benchfloor::PdfFloor {
  using PdfFloor::PdfFloor;
  // Both in points from the top of the paper: y is where the next row goes, limit where the page
  // footer begins.
  double y = 0, limit = 0;
  int pageNo = 0;
  // Decimal sums keep the cents exact over many rows, where adding doubles would gather rounding
  // errors.
  Decimal dayDebit, dayCredit;
  // The date as stored, compared with each row's text to notice a new day.
  std::string dayText;

  void startPage() {
    ++pageNo;
    page = HPDF_AddPage(doc);
    // A new page starts with no font selected. Forgetting the last one makes the first put()
    // select it again; otherwise put() could skip that and write without a font.
    curFont = -1;
    HPDF_Page_SetWidth(page, static_cast<float>(210 * k));
    HPDF_Page_SetHeight(page, static_cast<float>(pageH));
    // The top margin of 6.35 mm is exactly 18 points.
    const double t = 6.35 * k;
    // PDF measures from the bottom of the page and places a picture by its lower corner, hence the
    // subtraction of both the top offset and the picture's height.
    HPDF_Page_DrawImage(page, img, static_cast<float>(left + 1.32 * k),
                        static_cast<float>(pageH - t - 12.44 * k), static_cast<float>(38.37 * k),
                        static_cast<float>(12.44 * k));
    // The rules come before the text block because lines cannot be drawn inside one.
    rule(t + 14 * k);
    rule(t + 25 * k);
    rule(t + 31 * k);
    HPDF_Page_BeginText(page);
    put(159.81, t + 3 * k, 29.10, "Diário Geral", 14, Align::Right, FontStyle::Bold);
    put(1.06, t + 15.5 * k, 9.0, "Empresa:", 6, Align::Right, FontStyle::Italic);
    put(10.32, t + 15.5 * k, 83, "1 - EMPRESA DEMONSTRAÇÃO LTDA", 6, Align::Left,
        FontStyle::Italic);
    put(2.12, t + 19 * k, 7.94, "Período:", 6, Align::Right, FontStyle::Italic);
    put(10.32, t + 19 * k, 40.75, "01/01/2020 a 31/12/2031", 6, Align::Left, FontStyle::Italic);
    put(1.59, t + 27 * k, 4.36, "Seq", 7);
    put(19.58, t + 27 * k, 5.29, "F", 7, Align::Right);
    put(25.67, t + 27 * k, 11.11, "Conta", 7, Align::Right);
    put(38.37, t + 27 * k, 12.44, "Documento", 7);
    put(56.89, t + 27 * k, 66.94, "Histórico", 7);
    put(145.52, t + 27 * k, 22.23, "Débito", 7, Align::Right);
    put(168.54, t + 27 * k, 22.23, "Crédito", 7, Align::Right);
    HPDF_Page_EndText(page);
    // Rows start at 38.35 mm, about 108.7 points, and must end by 275.57 mm, about 781.1 points.
    y = t + kHeaderH * k;
    limit = pageH - 6.35 * k - kPageFootH * k;
  }
  // The footer sits at limit however far the rows came, and prints the day's sums as they stand. A
  // zero sum becomes an empty string, which put() skips.
  void endPage() {
    const double t = limit;
    rule(t + 0.5 * k);
    HPDF_Page_BeginText(page);
    put(0, t + 1.5 * k, 38.37, "A Transportar", 7);
    put(145.52, t + 1.5 * k, 22.23, dayDebit.isZero() ? "" : formatNumber(dayDebit, kAmount), 6,
        Align::Right);
    put(168.54, t + 1.5 * k, 22.23, dayCredit.isZero() ? "" : formatNumber(dayCredit, kAmount), 6,
        Align::Right);
    put(57.42, t + 6.62 * k, 10.54, "Usuário:", 8);
    put(68.26, t + 6.62 * k, 40.75, "CONTABIL", 8);
    put(117.74, t + 6.62 * k, 11.38, "Emissão:", 8);
    put(129.65, t + 6.62 * k, 26.19, formatDateTime(kPrinted, "dd/mm/yyyy hh:nn"), 8);
    put(169.60, t + 6.62 * k, 9.14, "Página:", 8);
    put(179.12, t + 6.62 * k, 13.23, std::to_string(pageNo), 8);
    HPDF_Page_EndText(page);
    // The page takes no more drawing from here on, which the packing requires.
    packHpdfPageContents(page);
  }
  // Breaks the page when h more points would not fit; the small allowance keeps a row that fits
  // exactly from moving on through rounding. Call it outside a text block, since ending a page
  // opens its own, and before adding the row's amounts, so the footer counts printed rows alone.
  void room(double h) {
    if (y + h > limit + 0.01) {
      endPage();
      startPage();
    }
  }
  // May itself start a new page. It leaves the sums alone, so the caller must clear them before
  // the next day.
  void dayFooter() {
    room(kGroupFootH * k);
    rule(y);
    HPDF_Page_BeginText(page);
    put(0, y + 1 * k, 13.23, "Total do Dia", 7, Align::Right);
    put(145.52, y + 1 * k, 22.23, dayDebit.isZero() ? "" : formatNumber(dayDebit, kAmount), 7,
        Align::Right);
    put(168.54, y + 1 * k, 22.23, dayCredit.isZero() ? "" : formatNumber(dayCredit, kAmount), 7,
        Align::Right);
    HPDF_Page_EndText(page);
    y += kGroupFootH * k;
  }
};

void runFloor(benchmark::State& state, const std::string& dbFile) {
  for (auto _ : state) {
    sqlite3* db = nullptr;
    check(sqlite3_open_v2(dbFile.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), db, "open");
    // Made before the clock starts, as in the engine's run.
    auto picture = logo();
    // Without this reset the floor's reading would still show the peak of the engine runs before
    // it.
    const bool peakReset = resetPeakRss();
    auto t0 = std::chrono::steady_clock::now();
    const double c0 = cpuSeconds();
    Floor f(&picture->bytes);
    sqlite3_stmt* st = nullptr;
    check(sqlite3_prepare_v2(db, kSelect, -1, &st, nullptr), db, "select");
    f.startPage();
    // Stored sequences start at 1, so the first row differs and prints its number.
    double prevSeq = -1;
    bool first = true;
    const double lh = f.fm.lineHeight(FontStyle::Regular, kMemoSize);
    while (sqlite3_step(st) == SQLITE_ROW) {
      std::string date(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
      DateTime dt = *DateTime::parseIso(date);
      double seq = sqlite3_column_double(st, 1), fil = sqlite3_column_double(st, 2),
             conta = sqlite3_column_double(st, 3);
      std::string doc(reinterpret_cast<const char*>(sqlite3_column_text(st, 4)));
      std::string hist(reinterpret_cast<const char*>(sqlite3_column_text(st, 5)));
      double deb = sqlite3_column_double(st, 6), cred = sqlite3_column_double(st, 7);
      // The order matters: the old day's footer needs its sums, and they are cleared before room()
      // so that a page ending there carries nothing over into its footer. The first row has no
      // earlier day to close.
      if (first || date != f.dayText) {
        if (!first) f.dayFooter();
        f.dayDebit = f.dayCredit = {};
        f.dayText = date;
        f.room(kGroupH * f.k);
        f.rule(f.y + 4.5 * f.k);
        HPDF_Page_BeginText(f.page);
        f.put(1.32, f.y + 0.5 * f.k, 6.52, "Data: ", 7);
        f.put(9.26, f.y + 0.5 * f.k, 22.75, formatDateTime(dt, "dd/mm/yyyy"), 7);
        HPDF_Page_EndText(f.page);
        f.y += kGroupH * f.k;
        first = false;
      }
      // Wraps at 67.2 mm, about 190.5 points. A row is at least 2.6 mm high, about 7.4 points, and
      // grows when the lines need more.
      auto lines = f.fm.wrap(hist, FontStyle::Regular, kMemoSize, kMemoW * f.k, WrapMode::Words);
      double h = std::max(kDetailH * f.k, static_cast<double>(lines.size()) * lh);
      f.room(h);
      HPDF_Page_BeginText(f.page);
      if (seq != prevSeq) f.put(0, f.y, 8.73, plainNumber(seq), 6, Align::Right);
      f.put(19.58, f.y, 5.29, plainNumber(fil), 6, Align::Right);
      f.put(25.67, f.y, 11.11, plainNumber(conta), 6, Align::Right);
      f.put(38.37, f.y, 16.93, doc, 6);
      // Each line is a start and a length within the history, so no wrapped text is copied before
      // put().
      for (size_t i = 0; i < lines.size(); ++i)
        f.put(kMemoLeft, f.y + static_cast<double>(i) * lh, kMemoW,
              std::string_view(hist).substr(lines[i].begin, lines[i].length), kMemoSize);
      if (deb != 0) f.put(145.52, f.y, 22.23, formatNumber(deb, kAmount), 6, Align::Right);
      if (cred != 0) f.put(168.54, f.y, 22.23, formatNumber(cred, kAmount), 6, Align::Right);
      HPDF_Page_EndText(f.page);
      // Added after room() and the printing, so a page break before this row does not count it.
      f.dayDebit += Decimal::fromDouble(deb);
      f.dayCredit += Decimal::fromDouble(cred);
      prevSeq = seq;
      f.y += h;
    }
    sqlite3_finalize(st);
    // The loop closes a day when the next one begins, so the last day and the last page must be
    // closed here.
    f.dayFooter();
    f.endPage();
    // With the null device the document is still built, but the time leaves out writing it.
    if (gDevice != "null") HPDF_SaveToFile(f.doc, (gDir + "/floor.pdf").c_str());
    gFloorPages = f.pageNo;
    gFloorCpu = cpuSeconds() - c0;
    gFloorSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(gFloorSeconds);
    sqlite3_close(db);
    // Zero here stands for not measured, when the kernel refused the reset.
    gFloorRssMb = peakReset ? peakRssSinceResetMb() : 0;
  }
  state.counters["pages"] = gFloorPages;
  state.counters["cpu_s"] = gFloorCpu;
}

}  // namespace

int main(int argc, char** argv) {
  // Collects the arguments not taken below, with the program's name first as the benchmark library
  // expects.
  std::vector<char*> rest{argv[0]};
  std::string keep;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Taking a value moves i past it, so the loop does not read it as an option; a missing value
    // comes back empty.
    auto val = [&] { return i + 1 < argc ? std::string(argv[++i]) : std::string(); };
    if (a == "--rows")
      gRows = std::stol(val());
    else if (a == "--device")
      gDevice = val();
    else if (a == "--cache")
      gCache = val() == "on";
    else if (a == "--keep")
      keep = val();
    else
      rest.push_back(argv[i]);
  }
  int n = static_cast<int>(rest.size());
  benchmark::Initialize(&n, rest.data());
  // The process id keeps runs going on at once from sharing a directory.
  std::filesystem::path tmp = keep.empty() ? std::filesystem::temp_directory_path() /
                                                 ("bench_report_" + std::to_string(getpid()))
                                           : std::filesystem::path(keep);
  std::filesystem::create_directories(tmp);
  gDir = tmp.string();
  const std::string dbFile = gDir + "/journal.db";
  // Built once before any benchmark, so all three runs read the same rows and the building is not
  // timed.
  makeDatabase(dbFile, gRows);
  // The engine runs first, so the peak read after it is the engine's own.
  benchmark::RegisterBenchmark("journal/engine",
                               [&](benchmark::State& s) { runEngine(s, dbFile, 1); })
      ->Iterations(1)
      ->UseManualTime()
      ->Unit(benchmark::kSecond);
  // Benchmarks run in the order of registration, so this run cannot affect the peak already taken
  // from the one-pass run.
  benchmark::RegisterBenchmark("journal/engine_two_pass",
                               [&](benchmark::State& s) { runEngine(s, dbFile, 2); })
      ->Iterations(1)
      ->UseManualTime()
      ->Unit(benchmark::kSecond);
  // One iteration each, since a run covers the whole table and the globals hold a single result.
  benchmark::RegisterBenchmark("journal/floor", [&](benchmark::State& s) { runFloor(s, dbFile); })
      ->Iterations(1)
      ->UseManualTime()
      ->Unit(benchmark::kSecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // A directory given with --keep stays, with the table and any PDFs in it; the temporary one is
  // removed with all its contents.
  if (keep.empty()) std::filesystem::remove_all(tmp);
  std::printf(
      "floor_pages=%d floor_seconds=%.2f floor_cpu_seconds=%.2f floor_peak_rss_mb=%.1f "
      "engine_seconds=%.2f engine_cpu_seconds=%.2f device=%s cache=%s\n",
      gFloorPages, gFloorSeconds, gFloorCpu, gFloorRssMb, gEngineSeconds, gEngineCpu,
      gDevice.c_str(), gCache ? "on" : "off");
  std::printf("two_pass_seconds=%.2f two_pass_cpu_seconds=%.2f\n", gTwoPassSeconds, gTwoPassCpu);
  // Ratios divide the engine by the floor: 6 s against 4 s prints 1.50. A wall ratio well above
  // its CPU ratio points to waiting rather than work.
  std::printf(
      "pages=%d pages_per_second=%.1f engine_to_floor=%.2f peak_rss_mb=%.1f "
      "engine_to_floor_cpu=%.2f two_pass_to_floor=%.2f two_pass_to_floor_cpu=%.2f\n",
      gEnginePages, gEnginePages / gEngineSeconds, gEngineSeconds / gFloorSeconds, gEngineRssMb,
      gEngineCpu / gFloorCpu, gTwoPassSeconds / gFloorSeconds, gTwoPassCpu / gFloorCpu);
  return 0;
}
