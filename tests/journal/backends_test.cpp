// The books from the same sample on both backends: contabil-report writes
// the same CSV bytes from the SQLite file and from the PostgreSQL server,
// and the numbering it writes back is the same. Skipped without a test
// cluster (CONTABIL_TEST_PG, PGPASSFILE).
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdlib>
#include <string>

#include "db/database.h"
#include "db/query.h"
#include "erpdb/database.h"
#include "erpdb/generator.h"
#include "erpdb/pg.h"
#include "erpdb/server.h"

namespace {

constexpr const char* kUser = "CONTABIL";
constexpr const char* kPassword = "livros-iguais";
constexpr const char* kRole = "papel-livros";

// Holds one sample in two copies, an SQLite file named by file_ and a PostgreSQL database named by
// uri_. Both are generated from the same options, so differing books point at the backend.
class Backends : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* admin = std::getenv("CONTABIL_TEST_PG");
    if (!admin || !*admin) GTEST_SKIP() << "no PostgreSQL test cluster: set CONTABIL_TEST_PG";
    // Set only after the skip check. GoogleTest runs TearDown even for a skipped test, and the
    // empty string tells it that there is nothing to drop.
    admin_ = admin;
    erpdb::GeneratorOptions o;
    o.items = 6000;
    o.user = kUser;
    o.password = kPassword;
    o.rolePassword = kRole;
    file_ = dir_.filePath(QStringLiteral("amostra.db")).toStdString();
    {
      // The inner block closes this connection before the command opens the same file from another
      // process.
      erpdb::Connection c = erpdb::createDatabaseFile(file_);
      erpdb::generate(c.get(), o);
    }
    // The process id keeps test runs going on at the same time on one cluster from sharing a
    // database.
    name_ = "livros_" + std::to_string(::getpid());
    uri_ = erpdb::pgCreateSample(admin_, name_, o);
  }
  void TearDown() override {
    if (admin_.empty()) return;
    PGconn* c = PQconnectdb(admin_.c_str());
    // PostgreSQL refuses to drop a database that still has sessions, and FORCE ends them first. IF
    // EXISTS covers a SetUp that failed before the database was made.
    PQclear(PQexec(c, ("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)").c_str()));
    PQfinish(c);
  }

  // Runs contabil-report on one backend; its standard error when it fails.
  QString run(const std::string& server, QStringList args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Removed so that the login comes from the variables set below and not from a configuration
    // the tester happens to have.
    env.remove(QStringLiteral("CONTABIL_CONFIG"));
    env.insert(QStringLiteral("CONTABIL_DB_SERVER"), QString::fromStdString(server));
    env.insert(QStringLiteral("CONTABIL_DB_USER"), QString::fromLatin1(kUser));
    env.insert(QStringLiteral("CONTABIL_DB_PASSWORD"), QString::fromLatin1(kPassword));
    env.insert(QStringLiteral("CONTABIL_ROLE_PASSWORD"), QString::fromLatin1(kRole));
    p.setProcessEnvironment(env);
    args << QStringLiteral("--quiet");
    p.start(QStringLiteral(CONTABIL_REPORT), args);
    p.waitForFinished(300000);
    return p.exitCode() == 0 ? QString() : QString::fromLocal8Bit(p.readAllStandardError());
  }
  QByteArray bytes(const QString& file) {
    QFile f(file);
    // A file that cannot be opened gives empty bytes, so callers must check for emptiness before
    // comparing: two missing files would count as equal.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  // The journal's numbering as stored.
  std::string numbering(const std::string& server) {
    db::DeploymentSettings s{server, kUser, kPassword, kRole};
    db::Database d;
    d.setServerInstaller(erpdb::installServer);
    d.open(s);
    // A role belongs to the session, so it is enabled on the same connection and before the query
    // that reads the table.
    db::Query role(d);
    role.setSql(std::string_view("SET ROLE ZEFRA_USER IDENTIFIED BY :p"));
    role.bindText("p", kRole);
    role.execSql();
    db::Query q(d);
    q.setSql(
        std::string_view("SELECT NUMERO_LIVRO, ULTIMA_PAGINA FROM ZEFRA_FIS.CONFIGURACAO_EXERCICIO "
                         "WHERE CODIGO_EMPRESA = 1 ORDER BY 1, 2"));
    q.open();
    std::string r;
    // Each row becomes book/page and a semicolon, for example "4/125;". The fixed ordering in the
    // query makes the whole string comparable between backends.
    for (q.first(); !q.eof(); q.next())
      r += q.field(0).asString() + "/" + q.field(1).asString() + ";";
    return r;
  }

  QTemporaryDir dir_;
  std::string admin_, name_, file_, uri_;
};

TEST_F(Backends, BooksAndNumberingAreTheSameBytes) {
  // The requests cover the three reports with the options that change filtering, grouping and
  // order. Alphabetical order deserves its place because text collation is a point where two
  // database engines can differ.
  const QStringList requests[] = {
      {"journal", "--company", "1", "--from", "01/01/2025", "--to", "31/12/2025"},
      {"journal", "--company", "1", "--from", "01/01/2025", "--to", "31/01/2025", "--branches",
       "0,1", "--no-analytic"},
      {"journal", "--company", "1", "--from", "01/06/2025", "--to", "30/06/2025",
       "--no-cost-object"},
      {"entries", "--company", "1", "--from", "01/03/2025", "--to", "31/03/2025", "--user",
       "ANA.COSTA", "--by-sequence"},
      {"entries", "--company", "1", "--from", "01/01/2025", "--to", "31/12/2025", "--min-value",
       "100", "--max-value", "5000", "--show", "change"},
      {"entries", "--company", "1", "--from", "01/01/2025", "--to", "31/12/2025", "--created-from",
       "01/01/2025", "--created-to", "30/06/2025", "--origin", "1"},
      {"entries", "--company", "1", "--from", "01/02/2025", "--to", "28/02/2025", "--show", "entry",
       "--branches", "1"},
      {"ledger", "--company", "1", "--from", "01/03/2025", "--to", "31/03/2025", "--daily-totals",
       "--counterpart-details"},
      {"ledger", "--company", "1", "--from", "01/01/2025", "--to", "31/03/2025", "--kind",
       "cost-object", "--include-children"},
      {"ledger", "--company", "1", "--from", "01/01/2025", "--to", "31/03/2025", "--kind",
       "analytic"},
      {"ledger", "--company", "1", "--from", "01/01/2025", "--to", "31/03/2025", "--kind",
       "classification", "--summary", "--hide-zero"},
      {"ledger", "--company", "1", "--from", "01/04/2025", "--to", "30/04/2025", "--kind",
       "classification", "--order", "alphabetical"},
      {"ledger", "--company", "1", "--from", "01/02/2025", "--to", "28/02/2025", "--accounts",
       "1,9999999999"},
  };
  int n = 0;
  for (QStringList r : requests) {
    SCOPED_TRACE(r.join(' ').toStdString());
    const QString lite = dir_.filePath(QStringLiteral("lite-%1.csv").arg(n));
    // The counter advances here, after both names are built, so the pair shares one number:
    // lite-0.csv with pg-0.csv, then lite-1.csv with pg-1.csv.
    const QString pg = dir_.filePath(QStringLiteral("pg-%1.csv").arg(n++));
    // The request is copied before the output option is appended; otherwise the second run would
    // also carry the first run's file name.
    ASSERT_EQ(run(file_, QStringList(r) << "--csv" << lite), "");
    ASSERT_EQ(run(uri_, QStringList(r) << "--csv" << pg), "");
    EXPECT_FALSE(bytes(lite).isEmpty());
    EXPECT_EQ(bytes(lite), bytes(pg));
  }
  // A numbered book written back on each: the same pages stored.
  const QStringList numbered = {"journal",    "--company",   "1",
                                "--from",     "01/01/2025",  "--to",
                                "31/03/2025", "--numbering", "--save-numbering"};
  // The PDFs themselves are not compared. These runs matter for the page numbers they store, each
  // in its own database.
  ASSERT_EQ(
      run(file_, QStringList(numbered) << "--pdf" << dir_.filePath(QStringLiteral("lite.pdf"))),
      "");
  ASSERT_EQ(run(uri_, QStringList(numbered) << "--pdf" << dir_.filePath(QStringLiteral("pg.pdf"))),
            "");
  const std::string stored = numbering(file_);
  // At least one row must have been read, or two empty results would pass the comparison below.
  EXPECT_NE(stored.find(';'), std::string::npos);
  EXPECT_EQ(stored, numbering(uri_));
}

}  // namespace
