// The same books from both backends: the sample company made with the same
// seed and item count in a SQLite file and on the PostgreSQL test cluster,
// then the journal, the entries listing, the ledger and the digital book
// written by the report command from each, compared byte for byte (the print
// time fixed), and the book numbering written back read from both databases.
// Needs the cluster that CONTABIL_TEST_PG names (its administrator's URI, the
// password from PGPASSFILE); skipped without one.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char* kItems = "3000";
constexpr const char* kSeed = "7";
// Joined at compile time, so the build must define SAMPLES_DIR as a string literal.
const char* const kSettings = SAMPLES_DIR "/livro-empresa-1.json";

// The administrator's URI with another database and, when given, another user.
std::string withDatabase(const std::string& uri, const std::string& db,
                         const std::string& user = {}) {
  // The URI is cut into scheme, authority, path and query; only the path, and on request the user,
  // are replaced. The query is carried over, so connection options given by the administrator also
  // hold for the new URI. Without a scheme the authority starts at 0.
  const std::size_t scheme = uri.find("://");
  const std::size_t start = scheme == std::string::npos ? 0 : scheme + 3;
  const std::size_t query = uri.find('?', start);
  std::size_t path = uri.find('/', start);
  // A slash after the question mark belongs to a query value, not to a path. In h?host=/tmp the
  // slash is at 7 and the mark at 1, so the authority ends at 1 and the result for database d is
  // h/d?host=/tmp. With neither a path nor a query this stays npos and the authority runs to the
  // end.
  if (path == std::string::npos || (query != std::string::npos && path > query)) path = query;
  std::string authority = uri.substr(start, path == std::string::npos ? path : path - start);
  if (!user.empty()) {
    // Everything up to the last @ is dropped, so a password written there goes with the old user
    // and is not paired with the new one. An authority without @ just gains the user.
    const std::size_t at = authority.rfind('@');
    authority = user + "@" + (at == std::string::npos ? authority : authority.substr(at + 1));
  }
  return uri.substr(0, start) + authority + "/" + db +
         (query == std::string::npos ? std::string() : uri.substr(query));
}

// The environment for one backend: database is either the path of the SQLite file or a server URI.
// It starts from the caller's own environment, so variables such as PGPASSFILE reach the child
// programs.
QProcessEnvironment environment(const std::string& database) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // These two are taken out so that values from the developer's shell do not reach the programs
  // under test; the variables inserted below overwrite any the shell has.
  env.remove(QStringLiteral("CONTABIL_CONFIG"));
  env.remove(QStringLiteral("CONTABIL_REPORT_SERVER"));
  env.insert(QStringLiteral("CONTABIL_DB_SERVER"), QString::fromStdString(database));
  env.insert(QStringLiteral("CONTABIL_DB_USER"), QStringLiteral("CONTABIL"));
  env.insert(QStringLiteral("CONTABIL_DB_PASSWORD"),
             QStringLiteral("senha de teste"));  // the test cluster's one password of CONTABIL
  env.insert(QStringLiteral("CONTABIL_ROLE_PASSWORD"), QStringLiteral("senha-de-teste-2"));
  env.insert(QStringLiteral("CONTABIL_PRINT_TIME"), QStringLiteral("2026-01-02 03:04:05"));
  return env;
}

// Runs a program; its standard output, or a failure naming what ran.
std::string run(const QString& program, const QStringList& args, const QProcessEnvironment& env,
                const std::string& what) {
  QProcess p;
  p.setProcessEnvironment(env);
  p.start(program, args);
  // Waits up to five minutes. A program that cannot be started also ends here, because
  // waitForFinished() then returns false. The exit code is looked at only after a normal exit, as
  // it means nothing after a crash.
  if (!p.waitForFinished(300000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    ADD_FAILURE() << what << ": " << program.toStdString() << " " << args.join(' ').toStdString()
                  << " (exit " << p.exitCode() << "): " << p.readAllStandardError().toStdString();
    // ADD_FAILURE records the failure without stopping the test, so callers carry on with an empty
    // string.
    return {};
  }
  return p.readAllStandardOutput().toStdString();
}

// A file that cannot be opened reads as empty. compare() depends on this: a report that was not
// written shows up there as empty bytes.
QByteArray contents(const QString& file) {
  QFile f(file);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Where two files part: the first differing line of a text, the first
// differing byte of a PDF (with the text around it).
std::string firstDifference(const QByteArray& a, const QByteArray& b) {
  qsizetype i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  const qsizetype from = std::max<qsizetype>(0, a.lastIndexOf('\n', i - 1) + 1);
  auto line = [&](const QByteArray& s) {
    const qsizetype end = s.indexOf('\n', i);
    // Cut at 200 bytes, since the data of a PDF can run long without a line break. Each input
    // looks for its own line end, because the two may differ in length from here on.
    return s.mid(from, std::min<qsizetype>(200, (end < 0 ? s.size() : end) - from)).toStdString();
  };
  return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) +
         ", first difference at byte " + std::to_string(i) + " (line " +
         std::to_string(a.left(i).count('\n') + 1) + ")\n  SQLite:     " + line(a) +
         "\n  PostgreSQL: " + line(b);
}

// One run of the report command. The name appears only in failure messages; args begins with the
// report's name, and compare() adds the output option after them.
struct Request {
  const char* name;
  QStringList args;  // after the report's name, without the output
  // An entry that stops after args is compared in both formats, which runs the command twice on
  // each backend. The entries with --save-numbering end in true, false, so that each writes its
  // numbering back just once per backend.
  bool pdf = true, csv = true;
};

// The company and period that the requests share. The list comes back by value, so callers can
// append their own options to it. Dates are written day/month/year.
QStringList common(const char* from, const char* to, const char* company = "1") {
  return {QStringLiteral("--company"), QString::fromLatin1(company), QStringLiteral("--from"),
          QString::fromLatin1(from),   QStringLiteral("--to"),       QString::fromLatin1(to)};
}

// Runs in this order on both backends: the numbered books continue the
// numbering the earlier ones wrote back. Most account ledgers take a range
// of accounts, which keeps the run short.
std::vector<Request> requests() {
  const QString settings = QString::fromLatin1(kSettings);
  // Puts the report's name in front, where the command line expects it, before the options built
  // by common().
  auto in = [](const char* report, QStringList rest) {
    return QStringList{QString::fromLatin1(report)} + rest;
  };
  // The plain numbered journals stand before the first --save-numbering and so start from the
  // sample's own numbers. Moving or adding a request that saves changes the pages of the numbered
  // ones after it, and the last check of the test needs the 2025 numbering of company 1 to have
  // been written back.
  return {
      // The README's examples.
      {"journal, numbered year", in("journal", common("01/01/2025", "31/12/2025") << "--numbering"),
       true, false},
      {"journal, branches 0,1, no analytic",
       in("journal", common("01/01/2025", "31/01/2025") << "--branches"
                                                        << "0,1"
                                                        << "--no-analytic")},
      {"entries of a user by sequence",
       in("entries", common("01/03/2025", "31/03/2025") << "--user"
                                                        << "ANA.COSTA"
                                                        << "--by-sequence")},
      {"ledger, daily totals and counterpart details",
       in("ledger", common("01/03/2025", "31/03/2025") << "--daily-totals"
                                                       << "--counterpart-details"),
       true, false},
      {"journal, numbered with terms",
       in("journal", common("01/01/2025", "31/12/2025") << "--numbering"
                                                        << "--settings" << settings),
       true, false},
      // Every filter varied.
      {"journal, numbering written back",
       in("journal", common("01/02/2025", "30/04/2025") << "--numbering"
                                                        << "--save-numbering"
                                                        << "--settings" << settings),
       true, false},
      {"journal, continuing the written numbering, no cost object",
       in("journal", common("01/05/2025", "31/05/2025") << "--numbering"
                                                        << "--save-numbering"
                                                        << "--no-cost-object"),
       true, false},
      {"journal, another company", in("journal", common("01/01/2025", "31/12/2025", "10"))},
      {"journal, two branches over two years",
       in("journal", common("01/06/2024", "28/02/2025") << "--branches"
                                                        << "2,3")},
      {"entries by date and document", in("entries", common("01/01/2025", "31/12/2025"))},
      {"entries, created days and values",
       in("entries", common("01/01/2025", "30/06/2025") << "--created-from"
                                                        << "01/01/2025"
                                                        << "--created-to"
                                                        << "31/05/2025"
                                                        << "--min-value"
                                                        << "100,00"
                                                        << "--max-value"
                                                        << "5.000,00")},
      {"entries, origin shown, one origin",
       in("entries", common("01/01/2025", "31/12/2025") << "--origin"
                                                        << "1"
                                                        << "--show"
                                                        << "origin"
                                                        << "--branches"
                                                        << "0,1")},
      {"entries, changes shown, a document",
       in("entries", common("01/01/2025", "31/12/2025") << "--show"
                                                        << "change"
                                                        << "--document"
                                                        << "FOLHA")},
      {"ledger, an account range", in("ledger", common("01/01/2025", "31/12/2025") << "--accounts"
                                                                                   << "1,200")},
      {"ledger, summary without zero balances",
       in("ledger", common("01/01/2025", "31/12/2025") << "--summary"
                                                       << "--hide-zero"
                                                       << "--accounts"
                                                       << "1000,1100")},
      {"ledger, cost objects with children, account filter",
       in("ledger", common("01/01/2025", "30/06/2025") << "--kind"
                                                       << "cost-object"
                                                       << "--include-children"
                                                       << "--filter-accounts"
                                                       << "1,99999")},
      {"ledger, analytic, origin DAC, branches",
       in("ledger", common("01/01/2025", "31/12/2025") << "--kind"
                                                       << "analytic"
                                                       << "--origin"
                                                       << "DAC"
                                                       << "--branches"
                                                       << "0,2")},
      {"ledger, classification, alphabetical",
       in("ledger", common("01/01/2025", "31/12/2025") << "--kind"
                                                       << "classification"
                                                       << "--order"
                                                       << "alphabetical")},
      {"ledger, classification range, counterparts disregarded",
       in("ledger", common("01/04/2025", "30/09/2025") << "--kind"
                                                       << "classification"
                                                       << "--classifications"
                                                       << "1,3"
                                                       << "--disregard"
                                                       << "1,2,3")},
      {"ledger, by attribute with breaks",
       in("ledger", common("01/01/2025", "31/12/2025") << "--kind"
                                                       << "cost-object"
                                                       << "--attribute"
                                                       << "1"
                                                       << "--attribute-break")},
      {"ledger, numbered and written back",
       in("ledger", common("01/01/2025", "31/12/2025") << "--numbering"
                                                       << "--save-numbering"
                                                       << "--settings" << settings << "--accounts"
                                                       << "1,50"),
       true, false},
      {"ledger, another year, numbered",
       in("ledger", common("01/01/2024", "31/12/2024") << "--numbering"
                                                       << "--save-numbering"
                                                       << "--accounts"
                                                       << "1,20"),
       true, false},
  };
}

// Both databases are made once for the suite and kept in static members, as creating them is the
// slow part and the numbering written by one request has to be there for the next. Tests added
// here would share that changed state.
class SameBooks : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const char* admin = std::getenv("CONTABIL_TEST_PG");
    // Returning here leaves db_ empty and dir_ null. TearDownTestSuite() and SetUp() go by that
    // state, so nothing may be created before this check.
    if (!admin || !*admin) {
      skip_ = "no PostgreSQL test cluster: set CONTABIL_TEST_PG (and PGPASSFILE)";
      return;
    }
    admin_ = admin;
    dir_ = new QTemporaryDir;
    file_ = dir_->filePath(QStringLiteral("erp.db")).toStdString();
    // The process id keeps two runs on the same cluster from using one database. The name is all
    // lower case with no special characters, so it can stand unquoted in the DROP statement.
    db_ = "contabil_mesmos_livros_" + std::to_string(::getpid());
    // The reports connect as CONTABIL, while creating, reading back and dropping the database use
    // the administrator's URI.
    server_ = withDatabase(admin_, db_, "CONTABIL");
    const QString erpdb = QStringLiteral(ERPDB);
    run(erpdb, {"create", "--items", kItems, "--seed", kSeed, QString::fromStdString(file_)},
        environment(file_), "the SQLite file");
    // The administrator's URI for the new database goes on the command line, and the environment
    // carries the one for CONTABIL. Items and seed must match the call above, or the books would
    // differ for reasons unrelated to the backends.
    run(erpdb,
        {"create", "--items", kItems, "--seed", kSeed, "--server",
         QString::fromStdString(withDatabase(admin_, db_))},
        environment(server_), "the database on the server");
  }
  static void TearDownTestSuite() {
    // Empty when the suite was skipped, and then no connection is made.
    if (!db_.empty()) {
      PGconn* c = PQconnectdb(admin_.c_str());
      // Connects to the database named in the administrator's own URI, because PostgreSQL does not
      // drop the one a session is connected to. FORCE ends sessions still open on it, and IF
      // EXISTS covers a creation that failed.
      PQclear(PQexec(c, ("DROP DATABASE IF EXISTS " + db_ + " WITH (FORCE)").c_str()));
      PQfinish(c);
    }
    // Deleting the QTemporaryDir removes the SQLite file and the reports with it. After a skipped
    // suite the pointer is null and delete does nothing.
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override {
    // The skip is issued for each test; it returns from SetUp() and the test body does not run, so
    // compare() never meets a null dir_.
    if (!skip_.empty()) GTEST_SKIP() << skip_;
    ASSERT_FALSE(HasFatalFailure());
  }

  // The report command on one backend; the file it wrote.
  QByteArray report(const std::string& database, const QStringList& args, const QString& file,
                    const std::string& what) {
    // The file comes right after args because the last of them is the output option, --pdf, --csv
    // or --out, which takes it as its value. An option appended after that one would break the
    // pairing.
    run(QStringLiteral(CONTABIL_REPORT), args + QStringList{file, QStringLiteral("--quiet")},
        environment(database), what);
    return contents(file);
  }

  // Runs a request on both backends; the two files, compared.
  void compare(const std::string& what, const QStringList& args, const QString& option,
               const QString& extension) {
    // Counts across calls, so each comparison has names of its own: the first writes 1-sqlite.pdf
    // and 1-pg.pdf. A report that fails can therefore not be mistaken for a file left by an
    // earlier one.
    static int serial = 0;
    const QString base = dir_->filePath(QString::number(++serial));
    const QByteArray lite =
        report(file_, args + QStringList{option}, base + QStringLiteral("-sqlite.") + extension,
               what + " on SQLite");
    const QByteArray pg =
        report(server_, args + QStringList{option}, base + QStringLiteral("-pg.") + extension,
               what + " on PostgreSQL");
    // Two failed reports would both be empty and compare equal, so emptiness is checked
    // separately. If only the PostgreSQL report is empty, the comparison below catches it.
    EXPECT_FALSE(lite.isEmpty()) << what;
    // Compared as a plain condition, so that a failure prints the short text of firstDifference()
    // and not two whole files. EXPECT lets the remaining requests run, and one run can show all
    // that differ.
    EXPECT_TRUE(lite == pg) << what << ": " << firstDifference(lite, pg);
  }

  // The numbering of every fiscal year: through the ERP tool from the file,
  // through the administrator's connection from the server, in the tool's
  // form (a heading, then values separated by semicolons).
  static std::string numberingInFile() {
    // The output is used as the tool prints it. Its columns and their order must stay the same as
    // in numberingOnServer(), since the two results are compared as text.
    return run(QStringLiteral(ERPDB),
               {"sql", QString::fromStdString(file_),
                "SELECT Codigo_Empresa, Data_Inicio, Data_Final, Numero_Livro, Ultima_Pagina, "
                "Pagina_Diario, Numero_Livro_Razao, Ultima_Pagina_Razao, Pagina_Razao "
                "FROM ZEFRA_FIS.Configuracao_Exercicio ORDER BY Codigo_Empresa, Data_Inicio"},
               environment(file_), "the numbering in the file");
  }
  static std::string numberingOnServer() {
    PGconn* c = PQconnectdb(withDatabase(admin_, db_).c_str());
    // The dates are formatted in the query, so the server's date style does not matter. Both
    // queries sort by company and start date, because without an order the rows could come back in
    // a different sequence.
    PGresult* r =
        PQexec(c,
               "SELECT codigo_empresa, to_char(data_inicio, 'DD/MM/YYYY'), "
               "to_char(data_final, 'DD/MM/YYYY'), numero_livro, ultima_pagina, pagina_diario, "
               "numero_livro_razao, ultima_pagina_razao, pagina_razao "
               "FROM zefra_fis.configuracao_exercicio ORDER BY codigo_empresa, data_inicio");
    // Written by hand to match the tool's heading, in upper case; PostgreSQL would return the
    // unquoted column names in lower case. A column added to the query needs its name here as
    // well.
    std::string out =
        "CODIGO_EMPRESA;DATA_INICIO;DATA_FINAL;NUMERO_LIVRO;ULTIMA_PAGINA;PAGINA_DIARIO;"
        "NUMERO_LIVRO_RAZAO;ULTIMA_PAGINA_RAZAO;PAGINA_RAZAO\n";
    // A failed connection ends up here too: PQexec() then returns null, for which PQresultStatus()
    // reports a fatal error. The heading alone is returned in that case.
    if (PQresultStatus(r) != PGRES_TUPLES_OK) {
      ADD_FAILURE() << "the numbering on the server: " << PQerrorMessage(c);
    } else {
      // Values are joined by semicolons and the last of a row is followed by a line break.
      // PQgetvalue() gives an empty string for NULL, which leaves an empty field.
      for (int i = 0; i < PQntuples(r); ++i)
        for (int j = 0; j < PQnfields(r); ++j)
          out += std::string(PQgetvalue(r, i, j)) + (j + 1 < PQnfields(r) ? ";" : "\n");
    }
    PQclear(r);
    PQfinish(c);
    return out;
  }

  // An empty skip_ means that a cluster was named. file_ and server_ are what environment() takes
  // as the database, so passing one or the other is how a helper chooses its backend.
  static inline std::string skip_, admin_, db_, file_, server_;
  static inline QTemporaryDir* dir_ = nullptr;
};

// Runs the requests in their order, then the digital books, and reads the numbering last, so that
// it reflects all that was written back. The steps depend on each other through the databases,
// which is why they form a single test.
TEST_F(SameBooks, ReportsNumberingAndDigitalBookGiveTheSameBytes) {
  for (const Request& r : requests()) {
    // Adds the request's name to failures raised inside the helpers, whose own line numbers are
    // the same for every request.
    SCOPED_TRACE(r.name);
    if (r.pdf) compare(r.name, r.args, QStringLiteral("--pdf"), QStringLiteral("pdf"));
    if (r.csv) compare(r.name, r.args, QStringLiteral("--csv"), QStringLiteral("csv"));
  }
  const QString settings = QString::fromLatin1(kSettings);
  // Made after the loop, so both backends have already saved the numbering of the earlier requests
  // when the digital book is written. It takes its file through --out.
  compare("the digital book of the year",
          QStringList{QStringLiteral("ecd")} + common("01/01/2025", "31/12/2025") +
              QStringList{QStringLiteral("--settings"), settings},
          QStringLiteral("--out"), QStringLiteral("txt"));
  compare("the digital book of another company",
          QStringList{QStringLiteral("ecd")} + common("01/01/2025", "31/12/2025", "10") +
              QStringList{QStringLiteral("--settings"), settings},
          QStringLiteral("--out"), QStringLiteral("txt"));

  // The numbering written back: the same book and page for every year.
  const std::string lite = numberingInFile();
  // Equal texts alone would also pass if neither backend had written anything. The check after
  // this one rules that out by looking for the original row: book 3, last page 120 and journal
  // page 300, then ledger book 2 and last page 45. One changed value among these is enough for the
  // search to find nothing.
  EXPECT_EQ(lite, numberingOnServer());
  // And it moved: the sample's 2025 book of company 1 starts at page 120.
  EXPECT_EQ(lite.find("1;01/01/2025;31/12/2025;3;120;300;2;45;"), std::string::npos) << lite;
}

}  // namespace
