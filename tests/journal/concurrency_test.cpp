// Many users on one database: lists that runs cannot see of each other, a
// book's pages that two runs cannot both print, readers that never stop a
// writer, a read-only database file.
#include <QFile>
#include <QTemporaryDir>

#include <memory>

#include <sqlite3.h>

#include "db/query.h"
#include "erpdb/server.h"
#include "framework/SelecaoEmpresaFilial.h"
#include "journal_fixture.h"

namespace {

// Another user's connection to the fixture's database, logged in as the
// module logs in by itself.
struct OtherUser {
  explicit OtherUser(const testing_erp::ErpDatabase& erp) { erp.logIn(database); }
  db::Database database;
  journal::Layout layout;
};

std::string rows(db::Database& d, const std::string& sql) {
  return testing_backend::rowsOf(d, sql);
}

QByteArray contents(const QString& file) {
  QFile f(file);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

void write(const QString& file, const QByteArray& bytes) {
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

}  // namespace

class ManyUsers : public testing_journal::JournalFixture {
 protected:
  void SetUp() override {
    // Enough lines for a few pages; items of the head office and branch 1.
    for (int i = 0; i < 120; ++i) entry("2025-02-03", {{1001, 'D', 2}, {2002, 'C', 2}});
    erp_.exec(
        "UPDATE ZEFRA_FIS__ITEM_LANCAMENTO_CONTABIL SET ID_FILIAL = NULL "
        "WHERE ID_LANCAMENTO_CONTABIL % 2 = 0");
  }

  journal::Request book() const {
    journal::Request r = request();
    r.periodo.memoFilial = QStringLiteral("0\n1");
    r.numeracaoAutomatica = r.gravaNumeracao = true;
    return r;
  }

  reportrun::Output pdf(const QString& file, reportrun::ProgressCallback progress = {}) {
    reportrun::Output out;
    out.target = reportrun::Target::Pdf;
    out.fileName = file;
    out.progress = std::move(progress);
    return out;
  }

  QTemporaryDir dir_;
};

// Each run's branch list is its own: another user's list written in between
// neither replaces nor joins it.
TEST_F(ManyUsers, BranchListsArePrivateToTheirConnection) {
  OtherUser other(erp_);
  const auto valida = [](db::Database& d, const char* memo) {
    selecao::ValidaPeriodoFiliais(
        d, selecao::Janela::Diario,
        selecao::PeriodoFiliais{7, QDate(2025, 1, 1), QDate(2025, 1, 31), QString(memo)});
  };
  const std::string lista = "SELECT NUMERO FROM ZEFRA.CLAUSULA_IN WHERE CHAVE = 1 ORDER BY 1";
  valida(database_, "0");
  valida(other.database, "1");
  EXPECT_EQ("0\n", rows(database_, lista));
  EXPECT_EQ("1\n", rows(other.database, lista));
  // The ledger's counterpart list (key 99) alike.
  selecao::GravaListaIn(other.database, 99, {1001, 2002});
  const std::string contas = "SELECT COUNT(*) FROM ZEFRA.CLAUSULA_IN WHERE CHAVE = 99";
  EXPECT_EQ("0\n", rows(database_, contas));
  EXPECT_EQ("2\n", rows(other.database, contas));
  EXPECT_EQ(0, erp_.count("main.ZEFRA__CLAUSULA_IN"));
}

// A long list is written as one list: one transaction, many rows a statement.
TEST_F(ManyUsers, ALongBranchListIsOneWrite) {
  erp_.exec(
      "WITH RECURSIVE n(i) AS (SELECT 2 UNION ALL SELECT i + 1 FROM n WHERE i < 40000) "
      "INSERT INTO ZEFRA_FIS__FILIAL(ID_FILIAL, CODIGO_EMPRESA, CODIGO_EMPRESA_FILIAL, "
      "CODIGO_FILIAL) SELECT i, 7, 8, i FROM n");
  QString memo = QStringLiteral("0");
  for (int i = 1; i <= 40000; ++i) memo += QLatin1Char('\n') + QString::number(i);
  // Commits and statements are counted where SQLite reports them.
  sqlite3* h = database_.handle();
  int commits = 0, inserts = 0;
  if (h) {
    sqlite3_commit_hook(
        h, [](void* n) { return ++*static_cast<int*>(n), 0; }, &commits);
    sqlite3_trace_v2(
        h, SQLITE_TRACE_STMT,
        [](unsigned, void* n, void*, void* text) {
          // The text of a statement; a trigger's run shows as "-- TRIGGER ...".
          if (std::string_view(static_cast<const char*>(text))
                  .rfind("INSERT INTO ZEFRA__CLAUSULA_IN", 0) == 0)
            ++*static_cast<int*>(n);
          return 0;
        },
        &inserts);
  }
  selecao::ValidaPeriodoFiliais(
      database_, selecao::Janela::Diario,
      selecao::PeriodoFiliais{7, QDate(2025, 1, 1), QDate(2025, 1, 31), memo});
  if (h) {
    sqlite3_commit_hook(h, nullptr, nullptr);
    sqlite3_trace_v2(h, 0, nullptr, nullptr);
    EXPECT_EQ(1, commits);
    EXPECT_EQ(201, inserts);  // 40,001 ids, 200 a statement
  }
  EXPECT_EQ("40001\n", erp_.rows("SELECT COUNT(*) FROM ZEFRA__CLAUSULA_IN WHERE CHAVE = 1"));
}

// Two numbered books at once: the one that writes back second finds the
// numbering moved, writes nothing and leaves the earlier file as it was.
TEST_F(ManyUsers, TwoRunsNeverPrintTheSamePages) {
  OtherUser other(erp_);
  const QString first = dir_.filePath(QStringLiteral("a.pdf"));
  const QString second = dir_.filePath(QStringLiteral("b.pdf"));
  write(first, "earlier book");
  bool otherRan = false;
  int otherPages = 0;
  journal::Run run(database_, layout_, book());
  const auto progress = [&](const reportrun::Progress&) {
    if (!otherRan) {
      otherRan = true;
      journal::Run meanwhile(other.database, other.layout, book());
      otherPages = meanwhile.run(pdf(second)).pages;
    }
    return true;
  };
  try {
    run.run(pdf(first, progress));
    ADD_FAILURE() << "the second write-back went through";
  } catch (const reportrun::NumeracaoMovida& e) {
    EXPECT_NE(std::string::npos, e.message().indexOf(QStringLiteral("outro usuário")));
  }
  ASSERT_TRUE(otherRan);
  ASSERT_GT(otherPages, 1);
  EXPECT_EQ(std::to_string(120 + otherPages), stored("ULTIMA_PAGINA"));
  EXPECT_EQ("earlier book", contents(first).toStdString());
  EXPECT_TRUE(contents(second).startsWith("%PDF-"));
  EXPECT_FALSE(QFile::exists(first + QStringLiteral(".part")));
  // Run again, it continues the other's book.
  const reportrun::Result again = run.run(pdf(first));
  EXPECT_EQ(std::to_string(120 + otherPages + again.pages), stored("ULTIMA_PAGINA"));
  EXPECT_TRUE(contents(first).startsWith("%PDF-"));
}

// Another user reading the whole time (a long report) never stops a numbered
// book: the file and its numbering are both written.
TEST_F(ManyUsers, AReaderNeverStopsTheWriteBack) {
  OtherUser reader(erp_);
  auto reading = std::make_unique<db::Transaction>(reader.database, db::Transaction::Kind::Read);
  ASSERT_EQ("240\n",
            rows(reader.database, "SELECT COUNT(*) FROM ZEFRA_FIS.ITEM_LANCAMENTO_CONTABIL"));
  const QString file = dir_.filePath(QStringLiteral("diario.pdf"));
  write(file, "earlier book");
  journal::Run run(database_, layout_, book());
  const reportrun::Result result = run.run(pdf(file));
  reading.reset();
  EXPECT_EQ(reportrun::Outcome::Completed, result.outcome);
  EXPECT_EQ(std::to_string(120 + result.pages), stored("ULTIMA_PAGINA"));
  EXPECT_TRUE(contents(file).startsWith("%PDF-"));
}

// Every statement of a run reads the state of its start: entries deleted by
// another user while the run prints are still there for the run's next
// statements, and gone for the next run.
TEST_F(ManyUsers, ARunReadsOneSnapshot) {
  OtherUser poster(erp_);
  const std::string entries = "SELECT COUNT(*) FROM ZEFRA_FIS.LANCAMENTO_CONTABIL";
  std::string during;
  const auto progress = [&](const reportrun::Progress& p) {
    if (p.pages == 1) {
      poster.database.execute(
          "DELETE FROM ZEFRA_FIS.LANCAMENTO_CONTABIL WHERE ID_LANCAMENTO_CONTABIL > 60");
      during = rows(database_, entries);
    }
    return true;
  };
  journal::Request r = request();
  r.periodo.memoFilial = QStringLiteral("0\n1");
  journal::Run run(database_, layout_, r);
  const reportrun::Result whole =
      run.run(pdf(dir_.filePath(QStringLiteral("diario.pdf")), progress));
  EXPECT_EQ("120\n", during);
  EXPECT_EQ("60\n", rows(database_, entries));
  journal::Run after(database_, layout_, r);
  EXPECT_GT(whole.pages, after.run(pdf(dir_.filePath(QStringLiteral("depois.pdf")))).pages);
}

// A database file the user may only read: reports work; a write-back fails
// with a clear message and puts nothing in place.
TEST_F(ManyUsers, AReadOnlyDatabaseFileCanBeReportedOn) {
  if (erp_.onServer()) GTEST_SKIP() << "a database file is SQLite's";
  sqlite3* raw = nullptr;
  ASSERT_EQ(SQLITE_OK,
            sqlite3_open_v2(erp_.settings().server.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr));
  erpdb::installServer(raw);
  erpdb::setSessionValue(raw, "EMPRESA", "7");
  db::Database readOnly;
  readOnly.adopt(raw);
  journal::Layout layout;
  const QString file = dir_.filePath(QStringLiteral("diario.pdf"));
  journal::Request r = book();
  r.gravaNumeracao = false;
  journal::Run draft(readOnly, layout, r);
  EXPECT_EQ(reportrun::Outcome::Completed, draft.run(pdf(file)).outcome);
  EXPECT_TRUE(contents(file).startsWith("%PDF-"));

  write(file, "earlier book");
  journal::Run numbered(readOnly, layout, book());
  try {
    numbered.run(pdf(file));
    ADD_FAILURE() << "a read-only database took the numbering";
  } catch (const db::Error& e) {
    EXPECT_NE(std::string::npos, std::string(e.what()).find("somente para leitura"));
  }
  EXPECT_EQ("earlier book", contents(file).toStdString());
  EXPECT_EQ("120", stored("ULTIMA_PAGINA"));
  readOnly.release();
  sqlite3_close(raw);
}
