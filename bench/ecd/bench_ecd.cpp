// The digital book (SPED ECD) of company 1 for the whole of 2025, through the
// same export as the command. The floor: plain SQLite stepping the same item
// statement in the same order and writing the same I200 and I250 lines with
// fprintf (an entry's items held until its total is known, as the export
// does), with no checks.
//
//   bench_ecd --db FILE [--settings FILE] [--keep DIR]
//
// FILE is a database made by `erpdb create --items N FILE`; without
// --settings the README's sample settings for the demo company are used.
// The last line reads: items=<n> ecd_lines=<n> ecd_seconds=<s>
// ecd_to_floor=<r> peak_rss_mb=<m>, the peak taken after the export (before
// the floor).
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../measure.h"
#include "../sample_db.h"
#include "db/database.h"
#include "db/dialect.h"
#include "db/query.h"
#include "ecd/export.h"
#include "ecd/statements.h"
#include "erpdb/database.h"
#include "erpdb/server.h"

namespace {

using benchmeasure::Clock;
using benchmeasure::peakRssMb;
using benchmeasure::seconds;

constexpr const char* kSampleSettings = R"json({
  "0000": {"UF": "SP", "COD_MUN": "3550308", "IND_NIRE": "1"},
  "I030": {"NAT_LIVR": "DIARIO GERAL", "NIRE": "35212345678", "DT_ARQ": "15031998",
           "DESC_MUN": "SAO PAULO"},
  "J930": [
    {"IDENT_NOM": "JOSE DA SILVA", "IDENT_CPF_CNPJ": "11144477735",
     "IDENT_QUALIF": "Diretor", "COD_ASSIN": "203", "IND_RESP_LEGAL": "S"},
    {"IDENT_NOM": "MARIA SOUZA", "IDENT_CPF_CNPJ": "52998224725", "IDENT_QUALIF": "Contador",
     "COD_ASSIN": "900", "IND_CRC": "1SP123456", "UF_CRC": "SP", "NUM_SEQ_CRC": "SP/2025/001",
     "DT_CRC": "31122025", "IND_RESP_LEGAL": "N"}],
  "closing_origins": [9],
  "statement_level": 3
})json";

std::string text(sqlite3_stmt* st, int c) {
  const auto* p = sqlite3_column_text(st, c);
  return p ? std::string(reinterpret_cast<const char*>(p), sqlite3_column_bytes(st, c))
           : std::string();
}

// The item statement as SQLite runs it, every row written as the export's
// lines are.
double floorRun(sqlite3* h, const std::string& file) {
  std::string sql = ecd::kItens;
  sql.replace(sql.find("%ENCERRAMENTO%"), 14,
              "CASE WHEN L.ORIGEM IN (:ORIGEM_0) THEN 1 ELSE 0 END");
  const db::Translation t = db::translate(sql);
  const auto start = Clock::now();
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(h, t.statements.at(0).sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
    throw std::runtime_error(sqlite3_errmsg(h));
  for (size_t i = 0; i < t.params.size(); ++i) {
    const std::string& p = t.params[i];
    const int n = static_cast<int>(i + 1);
    if (p == "DATA_INICIAL")
      sqlite3_bind_text(st, n, "2025-01-01", -1, SQLITE_STATIC);
    else if (p == "DATA_FINAL")
      sqlite3_bind_text(st, n, "2025-12-31", -1, SQLITE_STATIC);
    else if (p == "ORIGEM_0")
      sqlite3_bind_double(st, n, 9);
    else
      sqlite3_bind_double(st, n, 1);
  }
  std::FILE* out = std::fopen(file.c_str(), "wb");
  struct Item {
    std::string code, doc, hist;
    long long cents;
  };
  std::vector<Item> items;
  long long entry = -1;
  std::string date;
  bool closing = false;
  auto flush = [&] {
    if (items.empty()) return;
    long long debit = 0;
    for (const Item& i : items)
      if (i.cents > 0) debit += i.cents;
    std::fprintf(out, "|I200|%lld|%s%s%s|%lld,%02lld|%s||\r\n", entry, date.substr(8, 2).c_str(),
                 date.substr(5, 2).c_str(), date.substr(0, 4).c_str(), debit / 100, debit % 100,
                 closing ? "E" : "N");
    for (const Item& i : items) {
      const long long v = i.cents < 0 ? -i.cents : i.cents;
      std::fprintf(out, "|I250|%s||%lld,%02lld|%s|%s||%s||\r\n", i.code.c_str(), v / 100, v % 100,
                   i.cents < 0 ? "C" : "D", i.doc.c_str(), i.hist.c_str());
    }
    items.clear();
  };
  while (sqlite3_step(st) == SQLITE_ROW) {
    const long long id = sqlite3_column_int64(st, 0);
    if (id != entry) {
      flush();
      entry = id;
      date = text(st, 1);
      closing = sqlite3_column_int(st, 2) != 0;
    }
    long long cents = llround(sqlite3_column_double(st, 5) * 100);
    if (text(st, 4) == "C") cents = -cents;
    items.push_back({text(st, 3), text(st, 6), text(st, 7), cents});
  }
  flush();
  sqlite3_finalize(st);
  std::fclose(out);
  return seconds(start);
}

}  // namespace

int main(int argc, char** argv) {
  std::string dbFile, settingsFile, keep;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--db")
      dbFile = argv[i + 1];
    else if (a == "--settings")
      settingsFile = argv[i + 1];
    else if (a == "--keep")
      keep = argv[i + 1];
  }
  if (dbFile.empty() || !QFileInfo::exists(QString::fromStdString(dbFile))) {
    std::fprintf(stderr,
                 "usage: bench_ecd --db FILE [--settings FILE] [--keep DIR]\n"
                 "FILE: a database made by `erpdb create --items N FILE`\n");
    return 2;
  }
  int qtArgc = 1;
  QCoreApplication app(qtArgc, argv);
  QTemporaryDir temp;
  const QString dir = keep.empty() ? temp.path() : QString::fromStdString(keep);
  QDir().mkpath(dir);
  try {
    benchmeasure::SampleDatabase sample(dbFile);
    erpdb::Connection& connection = sample.connection;
    db::Database& database = sample.database;
    const long long items = sample.items();

    ecd::Request r;
    r.empresa = 1;
    r.dataInicial = QDate(2025, 1, 1);
    r.dataFinal = QDate(2025, 12, 31);
    r.settings = settingsFile.empty()
                     ? ecd::Settings::parse(kSampleSettings, QStringLiteral("sample"))
                     : ecd::Settings::load(QString::fromStdString(settingsFile));
    const std::string file = QDir(dir).filePath(QStringLiteral("ecd.txt")).toStdString();
    ecd::Export e(database, r);
    const auto start = Clock::now();
    e.write(file);
    const double ecdSeconds = seconds(start);
    const double rss = peakRssMb();
    std::printf("export: %lld lines, %lld entries, %lld items of company 1 in %.2f s\n",
                static_cast<long long>(e.lines()), static_cast<long long>(e.entries()),
                static_cast<long long>(e.items()), ecdSeconds);
    // The floor's statement uses the dialect's functions, which live on the
    // connection while the database layer holds it.
    const double floorSeconds =
        floorRun(connection.get(), QDir(dir).filePath(QStringLiteral("floor.txt")).toStdString());
    database.release();
    std::printf("floor: %.2f s\n", floorSeconds);
    std::printf("items=%lld ecd_lines=%lld ecd_seconds=%.2f ecd_to_floor=%.2f peak_rss_mb=%.1f\n",
                items, static_cast<long long>(e.lines()), ecdSeconds, ecdSeconds / floorSeconds,
                rss);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_ecd: %s\n", e.what());
    return 1;
  }
}
