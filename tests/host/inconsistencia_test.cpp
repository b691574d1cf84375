// The online posting's errors: recorded by the database, listed in their
// window and report, and reset afterwards.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QTableView>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "db/query.h"
#include "fixture.h"
#include "helpers.h"
#include "host/U_Erro.h"
#include "host/U_ProcessarContabilizacaoInconsistencia.h"
#include "report/device.h"
#include "session/U_Datamodule_Library.h"

namespace {

// Report positions are in points, 72 to the inch of 25.4 mm, while the expected places below are
// written in millimetres.
constexpr double kPointsPerMm = 72 / 25.4;

// Holds postings with known errors. A test calls postingError() to have them recorded, then passes
// the message to Translate, which decides between the listing and the ordinary error window. The
// clock stands in 2024 and the entries in 2025, so a date taken from the clock cannot be mistaken
// for an entry's.
class InconsistenciaTest : public ::testing::Test {
 protected:
  InconsistenciaTest() {
    erp.adopt(data.Database1);
    erp.setServerClock(QDateTime(QDate(2024, 3, 5), QTime(12, 0)));
    // Account 1 has a child; entry 10 balances; entry 11 does not; entry 12
    // balances but posts to account 1.
    erp.exec(R"sql(
INSERT INTO ZEFRA_FIS__CONTA_CONTABIL (CODIGO_CONTA_CONTABIL, CODIGO_EMPRESA, CONTA, CLASSIFICACAO, DESCRICAO)
VALUES (1, 7, 0, '1', 'ATIVO'), (2, 7, 1001, '1.01', 'CAIXA'), (3, 7, 1002, '2', 'RECEITA');
INSERT INTO ZEFRA_FIS__LANCAMENTO_CONTABIL (ID_LANCAMENTO_CONTABIL, CODIGO_EMPRESA, DATA, DOCUMENTO)
VALUES (10, 7, '2025-03-09', 'NF 8'), (11, 7, '2025-03-11', 'NF 9'), (12, 7, '2025-03-10', 'NF 10');
INSERT INTO ZEFRA_FIS__ITEM_LANCAMENTO_CONTABIL (ID_LANCAMENTO_CONTABIL, CODIGO_CONTA_CONTABIL, TIPO, VALOR)
VALUES (10, 2, 'D', 1.50), (10, 3, 'C', 1.50),
       (11, 2, 'D', 10.00), (11, 3, 'C', 9.99),
       (12, 1, 'D', 5.00), (12, 3, 'C', 5.00);
)sql");
  }

  // The online posting check of company 7 in 2025, as the ERP runs it.
  std::string postingError() {
    // Returns the message of the failed check, or an empty string when it passes. Callers also
    // rely on its side effect: the inconsistencies it finds are recorded for the listing, so some
    // call it and drop the text. The dates are bound as day/month/year text.
    db::Query q("Data_Base");
    q.setSql(std::string_view(
        "select ZEFRA_FIS.PKG_CONTABILIZACAO.CTB_ONLINE(:empresa, :de, :ate) x from dual"));
    q.bindFloat("empresa", 7);
    q.bindText("de", "01/01/2025");
    q.bindText("ate", "31/12/2025");
    try {
      q.open();
    } catch (const std::exception& e) {
      return e.what();
    }
    return {};
  }

  testing_erp::ErpDatabase erp;
  TDataModule_Library data{QStringLiteral("/nonexistent")};
  TF_Erro erro;
};

std::vector<std::string> pageTexts(const report::Page& page) {
  std::vector<std::string> out;
  for (const auto& t : page.content.texts) out.emplace_back(page.content.textOf(t));
  return out;
}

// Matches a whole run of text, not a part of it, and returns the first one found or nullptr. The
// pointer leads into the page, so it is good only while the device holding that page lives.
const report::TextRun* findText(const report::Page& page, const std::string& text) {
  for (const auto& t : page.content.texts)
    if (page.content.textOf(t) == text) return &t;
  return nullptr;
}

// The whole path in one go: the posting fails, its message opens the listing, grid and report are
// read while that window is open, and the checks follow once Translate has returned.
TEST_F(InconsistenciaTest, AFailedPostingIsListedPrintedAndReset) {
  const std::string error = postingError();
  ASSERT_NE(error.find("CTB_ONLINE"), std::string::npos) << error;
  EXPECT_NE(error.find("CTB_ONLINE"), 0u) << "the marker stands inside the message";

  QStringList rows, headings;
  QString footer, title;
  std::vector<std::string> texts;
  const report::TextRun *company = nullptr, *memo = nullptr, *pageLabel = nullptr;
  // Declared outside the answer so that the printed pages outlive the window they came from.
  report::ScreenDevice screen;
  bool printDialogShown = false;
  testing_helpers::ModalAnswer answer([&](QWidget* w) {
    auto* listing = qobject_cast<TF_ProcessarContabilizacaoInconsistencia*>(w);
    // Any other window is closed at once; the lists then stay empty and the checks fail, where an
    // open modal window would block the run.
    if (!listing) {
      w->close();
      return;
    }
    title = listing->windowTitle();
    QAbstractItemModel* model = listing->cxGrid1->model();
    QHeaderView* header = listing->cxGrid1->horizontalHeader();
    // Walks the columns in the order they appear on screen and maps each to its place in the
    // model, since header sections can be moved. Hidden columns are skipped, here and in the rows,
    // so cells and headings line up.
    for (int visual = 0; visual < header->count(); ++visual) {
      const int logical = header->logicalIndex(visual);
      if (!header->isSectionHidden(logical))
        headings.append(model->headerData(logical, Qt::Horizontal).toString());
    }
    for (int r = 0; r < model->rowCount(); ++r) {
      QStringList cells;
      for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (!header->isSectionHidden(logical))
          cells.append(model->index(r, logical).data().toString());
      }
      rows.append(cells.join(u'|'));
    }
    footer = listing->cxGrid1Footer->text();

    // A fixed print time keeps the issue date on the page the same on every run.
    listing->Relatorio.setPrintDateTime(report::DateTime{2024, 3, 5, 12, 0, 0});
    listing->Relatorio.printToDevice(screen);

    // The print button opens a dialog while the listing is still up, so it needs an answer of its
    // own, armed before the click. Rejecting it means nothing reaches a printer.
    testing_helpers::ModalAnswer print([&](QWidget* dialog) {
      printDialogShown = qobject_cast<QPrintDialog*>(dialog) != nullptr;
      static_cast<QDialog*>(dialog)->reject();
    });
    listing->B_Imprime->click();
    listing->close();
  });
  erro.Translate(nullptr, std::runtime_error(error));

  EXPECT_EQ(answer.answered, 1);
  EXPECT_EQ(title, QStringLiteral("Inconsistências Contábeis"));
  EXPECT_EQ(headings, QStringList({"Empresa", "Data", "Chave", "Espécie", "Documento",
                                   QStringLiteral("Descrição")}));
  // Entry 10 balances at 1,50 and is absent. Entry 12 balances at 5,00 but posts to account 1,
  // whose classification '1' has '1.01' beneath it. Entry 11 has debits of 10,00 against credits
  // of 9,99. The rows stand in date order, so key 12 comes before key 11.
  EXPECT_EQ(rows, QStringList({QStringLiteral("7|10/03/2025|12|CONTA|NF 10|Lançamento em conta "
                                              "sintética (conta com subcontas)."),
                               QStringLiteral("7|11/03/2025|11|LANCAMENTO|NF 9|Lançamento não "
                                              "fecha: débitos 10,00 e créditos 9,99.")}));
  EXPECT_EQ(footer, QStringLiteral("Total:2"));
  EXPECT_TRUE(printDialogShown);

  // The report: one page, the header's texts and the rows at their places.
  ASSERT_EQ(screen.pagesReceived(), 1);
  const report::Page& page = *screen.page(1);
  texts = pageTexts(page);
  for (const char* expected :
       {"Relação Inconsistências Contabilização", "Empresa:", "COMÉRCIO DE TESTE LTDA", "Período:",
        "05/03/2024 a 05/03/2024", "Empresa", "Data", "Chave", "Espécie", "Documento", "Descrição",
        "10/03/2025", "NF 9", "NF 10", "LANCAMENTO", "Emissão:", "05/03/2024", "Pag.:", "1"})
    EXPECT_NE(std::find(texts.begin(), texts.end(), expected), texts.end()) << expected;
  company = findText(page, "COMÉRCIO DE TESTE LTDA");
  memo = findText(page, "Lançamento não fecha: débitos 10,00 e créditos 9,99.");
  pageLabel = findText(page, "Pag.:");
  // Stops here if a text is missing, because the checks below dereference all three pointers.
  ASSERT_TRUE(company && memo && pageLabel);
  // The offsets are added in millimetres and then converted: 6.35 + 15.610 = 21.96 mm, about 62.2
  // points. Heights get a wider tolerance than horizontal positions.
  EXPECT_NEAR(company->x, (6.35 + 15.610) * kPointsPerMm, 0.5);
  EXPECT_NEAR(company->top, (6.35 + 20.638) * kPointsPerMm, 1.5);
  EXPECT_NEAR(memo->x, (6.35 + 107.950) * kPointsPerMm, 0.5);
  // Just a lower bound: the row must begin below 44.45 mm, which is 126 points.
  EXPECT_GT(memo->top, (6.35 + 38.1) * kPointsPerMm);
  EXPECT_NEAR(pageLabel->x, (6.35 + 178.859) * kPointsPerMm, 0.5);
  // The footer stands on the bottom margin of the page.
  EXPECT_NEAR(pageLabel->top, (296.863 - 19.05 - 5.027 + 0.529) * kPointsPerMm, 1.5);

  // Afterwards the recorded rows and the pending state are gone.
  EXPECT_EQ(erp.count("ZEFRA_FIS__INCONSISTENCIA_CONTABILIZACAO"), 0);
  // Asks the database to write out whatever is still pending. A count that stays at zero shows
  // that the pending state was cleared too, not merely the table.
  erp.exec("SELECT ZEFRA_FIS__PKG_INCONSISTENCIA_CONTABIL__GRAVA_INCONSISTENCIA()");
  EXPECT_EQ(erp.count("ZEFRA_FIS__INCONSISTENCIA_CONTABILIZACAO"), 0);
}

TEST_F(InconsistenciaTest, OnlyTheExactMarkerOpensTheListing) {
  // Recorded inconsistencies wait in the session; a lower-case marker is an
  // ordinary error and leaves them alone.
  postingError();
  QString shown;
  testing_helpers::ModalAnswer ordinary([&](QWidget* w) {
    // The class name tells which kind of window opened without assuming one by a cast.
    shown = w->metaObject()->className();
    w->close();
  });
  erro.Translate(nullptr, std::runtime_error("ORA-20100: ctb_online falhou"));
  EXPECT_EQ(shown, QStringLiteral("TF_Erro"));
  EXPECT_EQ(erro.Memo1->toPlainText(), QStringLiteral("ORA-20100: ctb_online falhou"));
}

TEST_F(InconsistenciaTest, NothingRecordedShowsNoWindow) {
  testing_helpers::ModalAnswer any([](QWidget* w) { w->close(); });
  // The marker is there in its exact spelling, but no posting has run in this test, so there is
  // nothing to list.
  erro.Translate(nullptr, std::runtime_error("ORA-20100: CTB_ONLINE - nada"));
  // Lets the event loop run for a moment, so that a window opened late would still be counted.
  QTest::qWait(30);
  EXPECT_EQ(any.answered, 0);
}

// A failure on the way reaches the ordinary error window; the next posting
// error is listed as usual.
TEST_F(InconsistenciaTest, AFailureWhileListingGoesToTheErrorWindow) {
  const std::string error = postingError();
  // The posting has to come first, while the table still has its name; the rename then makes the
  // listing fail when it looks for the rows.
  erp.renameTable("ZEFRA_FIS__INCONSISTENCIA_CONTABILIZACAO", "ZEFRA_FIS__GUARDADA");
  QStringList seen;
  testing_helpers::ModalAnswer broken([&](QWidget* w) {
    seen.append(w->metaObject()->className());
    // The memo's text is added for an error window alone, so two entries mean one window of the
    // right kind. A listing would leave a single entry.
    if (auto* e = qobject_cast<TF_Erro*>(w)) seen.append(e->Memo1->toPlainText());
    w->close();
  });
  erro.Translate(nullptr, std::runtime_error(error));
  ASSERT_EQ(seen.size(), 2);
  EXPECT_EQ(seen[0], QStringLiteral("TF_Erro"));
  // The server names the table in its lower-case spelling.
  EXPECT_TRUE(
      seen[1].contains(QStringLiteral("INCONSISTENCIA_CONTABILIZACAO"), Qt::CaseInsensitive))
      << seen[1].toStdString();

  // The name has to be restored before the next posting, which records into this table. The first
  // posting's message is used again below, as the marker in it is what opens the listing.
  erp.renameTable("ZEFRA_FIS__GUARDADA", "ZEFRA_FIS__INCONSISTENCIA_CONTABILIZACAO");
  postingError();
  int listed = 0;
  testing_helpers::ModalAnswer again([&](QWidget* w) {
    if (auto* listing = qobject_cast<TF_ProcessarContabilizacaoInconsistencia*>(w))
      listed = listing->cxGrid1->model()->rowCount();
    w->close();
  });
  erro.Translate(nullptr, std::runtime_error(error));
  // Two rows, as after a single posting: those of the attempt that failed are not listed a second
  // time.
  EXPECT_EQ(listed, 2);
}

// A plain TEST, since the footer's text comes from a static function and needs neither window nor
// database. The grouping sign is a dot, so 12345 gives "12.345".
TEST(InconsistenciaFooter, CountsWithThousandsGrouping) {
  EXPECT_EQ(TF_ProcessarContabilizacaoInconsistencia::totalLinhas(0), QStringLiteral("Total:0"));
  EXPECT_EQ(TF_ProcessarContabilizacaoInconsistencia::totalLinhas(12345),
            QStringLiteral("Total:12.345"));
}

}  // namespace
