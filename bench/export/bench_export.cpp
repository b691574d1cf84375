// Exporting journal-shaped rows of a database made by erpdb through a
// streaming cursor: to the semicolon-separated file and to a workbook. In the
// same run, the floor: plain SQLite stepping the same statement (on the same
// connection, so with the same functions) and writing the same bytes through
// a buffered stream. Each export runs in a process of its own, so that its
// peak memory is its own; the small run shows whether memory grows with rows.
//
//   bench_export DATABASE OUTPUT_FOLDER [--rows N] [--small M]
//
// The last line reads:
//   rows=<n> csv_rows_per_second=<x> csv_to_floor=<r> xlsx_rows_per_second=<y> peak_rss_mb=<m>
// where peak_rss_mb is the larger peak of the two exports of n rows.
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>

#include "db/cursor.h"
#include "db/database.h"
#include "db/dialect.h"
#include "framework/Exportacao.h"

namespace {

// The journal's columns over its joins, in the items' order (no sort, so the
// figures show the reading and writing rather than SQLite's sorter).
std::string statement(long rows) {
  // ROWNUM counts rows before a sort in its own query block, so the limit stands outside the
  // ordered subquery: with 100000 it keeps the first 100,000 items by ID_ITEM_LANCAMENTO. The
  // select list must keep the order of kColumns, and isDate goes by its positions.
  return "SELECT * FROM (\n"
         "SELECT /*PRG # 8357*/ L.ID_LANCAMENTO_CONTABIL, NVL(L.DATA, L.DATA) DATA,\n"
         "  L.SEQUENCIAL_DIA, F.CODIGO_FILIAL, C.CONTA, L.DOCUMENTO,\n"
         "  H.DESCRICAO historico1, L.DOCUMENTO historico2, L.COMPLEMENTO historico3,\n"
         "  I.COMPLEMENTO HISTORICO4, I.VALOR, I.TIPO,\n"
         "  DECODE(I.TIPO,'C',I.VALOR) CREDITO, DECODE(I.TIPO,'D',I.VALOR) DEBITO,\n"
         "  DECODE(I.ORIGEM_ANALITICA,'.',NULL,I.ORIGEM_ANALITICA) ANALITICO,\n"
         "  I.CODIGO_OBJETO_CUSTO, NVL(L.DATA_CRIACAO, L.DATA_CRIACAO) DATA_CRIACAO,\n"
         "  L.USUARIO_CRIACAO\n"
         "FROM ZEFRA_FIS.ITEM_LANCAMENTO_CONTABIL I\n"
         "  JOIN ZEFRA_FIS.LANCAMENTO_CONTABIL L ON I.ID_LANCAMENTO_CONTABIL = "
         "L.ID_LANCAMENTO_CONTABIL\n"
         "  JOIN ZEFRA_FIS.HISTORICO H ON H.ID_HISTORICO = L.ID_HISTORICO\n"
         "  LEFT JOIN ZEFRA_FIS.FILIAL F ON F.ID_FILIAL = I.ID_FILIAL\n"
         "  JOIN ZEFRA_FIS.CONTA_CONTABIL C ON C.CODIGO_CONTA_CONTABIL = I.CODIGO_CONTA_CONTABIL\n"
         "ORDER BY I.ID_ITEM_LANCAMENTO\n"
         ") WHERE ROWNUM <= " +
         std::to_string(rows);
}

// The floor writes its header line from these names but its cells by statement position, so a
// column added in one place has to be added in the other as well.
const char* const kColumns[] = {"ID_LANCAMENTO_CONTABIL",
                                "DATA",
                                "SEQUENCIAL_DIA",
                                "CODIGO_FILIAL",
                                "CONTA",
                                "DOCUMENTO",
                                "HISTORICO1",
                                "HISTORICO2",
                                "HISTORICO3",
                                "HISTORICO4",
                                "VALOR",
                                "TIPO",
                                "CREDITO",
                                "DEBITO",
                                "ANALITICO",
                                "CODIGO_OBJETO_CUSTO",
                                "DATA_CRIACAO",
                                "USUARIO_CRIACAO"};
// Counted from zero, 1 is DATA and 16 is DATA_CRIACAO; a column inserted before either moves these
// numbers.
constexpr bool isDate(int c) {
  return c == 1 || c == 16;
}

// Builds a JSON array with one object per column, where the name serves as both field and
// description. A size above 1 means that something already follows the bracket, so the first
// object gets no comma before it.
QString columnList() {
  QString s = "[";
  for (const char* c : kColumns) {
    if (s.size() > 1) s += ",";
    s += QString(R"({"campo":"%1","descricao":"%1"})").arg(c);
  }
  return s + "]";
}

// Owns the SQLite handle and lends it to the database layer. The query refers to the database and
// so is declared after it; a cursor on the query belongs after the Session, to be gone before the
// handle closes.
struct Session {
  sqlite3* handle = nullptr;
  db::Database database;
  db::Query query{database};
  explicit Session(const std::string& file, long rows) {
    // Without the CREATE flag, a mistyped path fails here and leaves no new empty file behind.
    if (sqlite3_open_v2(file.c_str(), &handle, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
      throw std::runtime_error("cannot open " + file);
    database.adopt(handle);
    query.setSql(statement(rows));
  }
  ~Session() {
    // The layer gives up the handle before it is closed, as closing it is this struct's task.
    database.release();
    sqlite3_close(handle);
  }
};

// The floor: step the translated statement and write the same bytes with
// the least code.
void floorCsv(Session& s, const std::string& out) {
  // SQLite has no DECODE or ROWNUM of its own, hence the translation. It stays in a named variable
  // because sql below refers to a string inside it.
  const auto translation = db::translate(s.query.sql().text());
  sqlite3_stmt* st = nullptr;
  const std::string& sql = translation.statements.front().sql;
  if (sqlite3_prepare_v2(s.database.handle(), sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
    throw std::runtime_error(sqlite3_errmsg(s.database.handle()));
  FILE* f = std::fopen(out.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot write " + out);
  // The buffer has to be set before the first output to the stream; 1 << 20 is 1 MiB.
  std::setvbuf(f, nullptr, _IOFBF, 1 << 20);
  // The UTF-8 byte order mark belongs to the comparison too: main checks the two files byte for
  // byte.
  std::fputs("\xEF\xBB\xBF", f);
  for (const char* c : kColumns) std::fprintf(f, "%s;", c);
  std::fputs("\r\n", f);
  const int n = sqlite3_column_count(st);
  char buf[64];
  while (sqlite3_step(st) == SQLITE_ROW) {
    for (int c = 0; c < n; ++c) {
      switch (sqlite3_column_type(st, c)) {
        case SQLITE_INTEGER:
        case SQLITE_FLOAT: {
          // Whole numbers take this path as well. 1234.50 prints as 1234.5 and becomes 1234,5;
          // from 1E+15 on, the format turns to exponents.
          const int len = std::snprintf(buf, sizeof buf, "%.15G", sqlite3_column_double(st, c));
          for (int i = 0; i < len; ++i)
            if (buf[i] == '.') buf[i] = ',';
          std::fwrite(buf, 1, static_cast<size_t>(len), f);
          break;
        }
        case SQLITE_TEXT: {
          const char* t = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
          // The byte count is asked for after the text, so that it is the length of the UTF-8 form
          // just fetched.
          const int len = sqlite3_column_bytes(st, c);
          if (isDate(c)) {  // YYYY-MM-DD[ HH:MM:SS] -> dd/mm/yyyy[ hh:mm:ss]
            std::fprintf(f, "%.2s/%.2s/%.4s", t + 8, t + 5, t);
            // Midnight counts as no time: 2025-03-09 00:00:00 gives 09/03/2025, while 2025-03-09
            // 14:05:07 gives 09/03/2025 14:05:07.
            if (len == 19 && std::strcmp(t + 11, "00:00:00") != 0) std::fprintf(f, " %s", t + 11);
          } else {
            // A semicolon within the text is dropped, not quoted, so A;B becomes AB. Going byte by
            // byte is fine in UTF-8, where that byte value never occurs inside a longer character.
            for (int i = 0; i < len; ++i)
              if (t[i] != ';') std::fputc(t[i], f);
          }
          break;
        }
        // NULL writes nothing, but the semicolon below still follows and keeps later cells in
        // their columns.
        default:
          break;
      }
      std::fputc(';', f);
    }
    std::fputs("\r\n", f);
  }
  sqlite3_finalize(st);
  // The last buffered bytes are written only on closing, so a full disk may first show here.
  if (std::fclose(f) != 0) throw std::runtime_error("cannot write " + out);
}

struct Run {
  double seconds = 0;
  double peakMb = 0;
};

// Runs `work` in a child process; its time and its peak resident memory.
Run measure(const std::function<void()>& work) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe");
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    // Stays negative if the work throws, which tells the parent that there is no time to report.
    double seconds = -1;
    try {
      const auto t0 = std::chrono::steady_clock::now();
      work();
      seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "failed: %s\n", e.what());
    }
    (void)!write(fds[1], &seconds, sizeof seconds);
    // Leaves without flushing the stdio buffers copied from the parent, which would otherwise
    // print its pending output a second time.
    _exit(seconds < 0 ? 1 : 0);
  }
  // With its own writing end still open, the parent would wait forever on a child that died before
  // writing.
  close(fds[1]);
  Run r;
  if (read(fds[0], &r.seconds, sizeof r.seconds) != sizeof r.seconds) r.seconds = -1;
  close(fds[0]);
  int status = 0;
  struct rusage usage {};
  // wait4 reports the usage of this one child, so earlier runs do not add to its peak.
  wait4(pid, &status, 0, &usage);
  if (r.seconds < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("a measured run failed");
  // Linux gives ru_maxrss in kilobytes: 51200 becomes 50.0 MB.
  r.peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
  return r;
}

std::string contents(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_export DATABASE OUTPUT_FOLDER [--rows N] [--small M]\n");
    return 2;
  }
  const std::string file = argv[1], folder = argv[2];
  long rows = 1000000, small = 100000;
  // Options come in pairs; an unknown pair is skipped, and so is a last flag without a value.
  for (int i = 3; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--rows") == 0) rows = std::atol(argv[i + 1]);
    if (std::strcmp(argv[i], "--small") == 0) small = std::atol(argv[i + 1]);
  }
  const QString columns = columnList();
  // The session is opened inside the child: no SQLite connection crosses the fork, and opening the
  // database counts towards the time.
  auto csv = [&](long n) {
    return measure([&] {
      Session s(file, n);
      db::Cursor cursor(s.query);
      cursor.open();
      exportCsv(*DataSetRef(cursor).rows(), folder + "/export.csv", columns);
    });
  };
  auto xlsx = [&](long n) {
    return measure([&] {
      Session s(file, n);
      db::Cursor cursor(s.query);
      cursor.open();
      exportXlsx(*DataSetRef(cursor).rows(), folder + "/export.xlsx");
    });
  };
  auto floor = [&](long n) {
    return measure([&] {
      Session s(file, n);
      floorCsv(s, folder + "/floor.csv");
    });
  };
  try {
    const Run floorRun = floor(rows);
    const Run csvRun = csv(rows);
    // This has to come before the small run, which writes over export.csv with fewer rows.
    if (contents(folder + "/export.csv") != contents(folder + "/floor.csv"))
      throw std::runtime_error("the export and the floor wrote different bytes");
    const Run xlsxRun = xlsx(rows);
    // If the cursor really streams, these peaks stay close to those of the full runs.
    const Run csvSmall = csv(small);
    const Run xlsxSmall = xlsx(small);
    std::printf("floor_csv_seconds=%.2f floor_peak_rss_mb=%.1f\n", floorRun.seconds,
                floorRun.peakMb);
    std::printf("csv_seconds=%.2f csv_peak_rss_mb=%.1f csv_peak_rss_mb_at_%ld=%.1f\n",
                csvRun.seconds, csvRun.peakMb, small, csvSmall.peakMb);
    std::printf("xlsx_seconds=%.2f xlsx_peak_rss_mb=%.1f xlsx_peak_rss_mb_at_%ld=%.1f\n",
                xlsxRun.seconds, xlsxRun.peakMb, small, xlsxSmall.peakMb);
    // With 1,000,000 rows in 4 s against a floor of 2.5 s, this prints 250000 rows per second and
    // a ratio of 1.60.
    std::printf(
        "rows=%ld csv_rows_per_second=%.0f csv_to_floor=%.2f xlsx_rows_per_second=%.0f "
        "peak_rss_mb=%.1f\n",
        rows, rows / csvRun.seconds, csvRun.seconds / floorRun.seconds, rows / xlsxRun.seconds,
        std::max(csvRun.peakMb, xlsxRun.peakMb));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_export: %s\n", e.what());
    return 1;
  }
  return 0;
}
