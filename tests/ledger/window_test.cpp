// The "Razão Contábil" window on a generated sample: show and hide rules,
// the resize rule, the lookups and the request its controls make.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDate>
#include <QFile>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "../framework/helpers.h"
#include "../support/backend.h"
#include "db/database.h"
#include "erpdb/database.h"
#include "erpdb/generator.h"
#include "erpdb/server.h"
#include "erpdb/sqlite_util.h"
#include "framework/U_Exportar.h"
#include "ledger/U_RelRazaoContabil.h"
#include "ledger/layout.h"
#include "lookup/SelecaoEmpresaFilialBloco.h"

namespace ledger_test {
namespace {

// Drives the ledger window against a generated in-memory SQLite database and checks what its
// controls show, clear, look up and put into a request. SetUp fills the connection and lends it to
// the database object the window works through; show() then builds the window, so a test that
// changes the configuration does so before calling it. Lookups open no dialog here: show()
// installs a callback that records the query and its three numbers and returns the answer the test
// has set beforehand. TearDown removes the window while the connection is still open.
class Window : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skip returns from SetUp at once, but TearDown still runs, so it must cope with a window
    // that was never made and a database that adopted nothing.
    if (testing_backend::onPostgres()) GTEST_SKIP() << "window tests run on SQLite";
    sqlite3* raw = nullptr;
    sqlite3_open(":memory:", &raw);
    // The fixture's connection takes the handle right after opening, so it is closed even if a
    // later step of the set-up throws.
    connection_.reset(raw);
    erpdb::installServer(raw);
    // Tests name codes of this sample, such as cost object 311, so another size or seed may break
    // their expectations.
    erpdb::GeneratorOptions o;
    o.items = 200;
    o.seed = 1;
    erpdb::generate(raw, o);
    // Company 1 of the session is what the lookups filter by and what the request carries as its
    // company.
    erpdb::setSessionValue(raw, "EMPRESA", "1");
    database.adopt(raw);
  }
  void TearDown() override {
    // The window goes before the handle is released, since it works on that database. Deleting a
    // null pointer does nothing, which covers a skipped test.
    delete w;
    database.release();
  }
  void exec(const char* sql) { erpdb::exec(connection_.get(), sql); }
  TF_RelRazaoContabil& show() {
    w = new TF_RelRazaoContabil;
    // The callback reads resposta at the moment of the call, so one window can get a different
    // answer for each lookup.
    w->pesquisa = [this](const QString& sql, int result, int field, int op) {
      pedidos.push_back(sql);
      campos.push_back({result, field, op});
      return resposta;
    };
    w->show();
    // Handles the events that showing has queued, so that visibility and heights are settled
    // before a test reads them.
    QApplication::processEvents();
    return *w;
  }
  // Clicks near the left edge at mid height, where the indicator sits; the centre of a wide box
  // may lie beyond its text and toggle nothing. Unlike setChecked, a mouse click also emits the
  // clicked signal and has no effect on a disabled box.
  void click(QCheckBox* c) { QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(5, c->height() / 2)); }
  // Sends the key straight to the field, which needs no focus, and returns after the handler has
  // run.
  void f3(QWidget* field) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_F3, Qt::NoModifier);
    QApplication::sendEvent(field, &press);
  }

  erpdb::Connection connection_;
  db::Database database{"Data_Base"};
  TF_RelRazaoContabil* w = nullptr;
  // What the next lookup returns; an invalid QVariant stands for a cancelled one.
  QVariant resposta;
  std::vector<QString> pedidos;
  // Result, field and operation numbers of each lookup, at the same index as its query in pedidos.
  std::vector<std::array<int, 3>> campos;
};

TEST_F(Window, FirstShow) {
  auto& f = show();
  EXPECT_EQ(f.windowTitle(), "Razão Contábil");
  EXPECT_EQ(f.AdrockRadioGroup1->ItemIndex(), 0);
  EXPECT_TRUE(f.NumEdit1->isVisible());
  EXPECT_TRUE(f.NumEdit1->text().isEmpty());
  EXPECT_FALSE(f.NumEdit2->isVisible());
  EXPECT_FALSE(f.Edit1->isVisible());
  EXPECT_FALSE(f.CheckBox2->isChecked());
  EXPECT_FALSE(f.CheckBox2->isEnabled());
  EXPECT_TRUE(f.CheckBox4->isEnabled());
  EXPECT_FALSE(f.CheckBox8->isEnabled());
  EXPECT_FALSE(f.NumEdit4->isVisible());
  EXPECT_EQ(f.Selecao->AdrockDateTimeEdit1->date(), QDate::currentDate());
  EXPECT_EQ(f.Selecao->AdrockDateTimeEdit2->date(), QDate::currentDate());
  // The configuration shows the attribute switch with its names, attribute one chosen.
  EXPECT_TRUE(f.PnlAtributo->isVisible());
  EXPECT_EQ(f.cxRGAtributo->itemCaption(1), "Região");
  EXPECT_EQ(f.cxRGAtributo->ItemIndex(), 0);
  EXPECT_FALSE(f.PnlAtributoObjCusto->isVisible());
  EXPECT_TRUE(f.bExportarPDF->isVisible());
  // Ordering, numbering and attribute panels hidden: 20 + 37 + 83 off the design.
  EXPECT_EQ(f.height(), 729 - 140);
  // The group box loses the same 140 as the window: 729 becomes 589 and 322 becomes 182.
  EXPECT_EQ(f.GroupBox1->height(), 322 - 140);
}

TEST_F(Window, AttributeSwitchHiddenByConfiguration) {
  exec("UPDATE ZEFRA__CONFIG_ZEFRA SET EXIBIR_ATRIBUTOS_OBJETO_CUSTO = 0");
  auto& f = show();
  EXPECT_FALSE(f.PnlAtributo->isVisible());
  EXPECT_EQ(f.cxRGAtributo->ItemIndex(), -1);
  // The hidden attribute switch takes 23 more: 589 becomes 566.
  EXPECT_EQ(f.height(), 729 - 140 - 23);
  EXPECT_EQ(f.GroupBox1->height(), 322 - 140 - 23);
  f.AdrockRadioGroup1->setItemIndex(3);
  // Kind 3 brings back the ordering row of 20, so only 120 of the 140 stays off: 729 - 120 - 23 =
  // 586.
  EXPECT_EQ(f.height(), 729 - 120 - 23);
}

TEST_F(Window, KindSwitchRules) {
  auto& f = show();
  f.AdrockRadioGroup1->setItemIndex(1);
  EXPECT_TRUE(f.ChkBxIncluirObjetosFilhosEspecie->isVisible());
  EXPECT_FALSE(f.CheckBox4->isEnabled());
  EXPECT_TRUE(f.CheckBox2->isEnabled());
  // The tick and the value are set so that leaving kind 1 and coming back shows they were cleared,
  // not merely hidden.
  f.ChkBxIncluirObjetosFilhosEspecie->setChecked(true);
  f.NumEdit2->setValue(5);
  f.AdrockRadioGroup1->setItemIndex(0);
  EXPECT_FALSE(f.ChkBxIncluirObjetosFilhosEspecie->isVisible());
  f.AdrockRadioGroup1->setItemIndex(1);
  EXPECT_TRUE(f.ChkBxIncluirObjetosFilhosEspecie->isVisible());
  EXPECT_FALSE(f.ChkBxIncluirObjetosFilhosEspecie->isChecked());
  EXPECT_TRUE(f.NumEdit2->text().isEmpty());

  // A ticked analytic filter goes with its editors when kind 2 is chosen.
  click(f.CheckBox3);
  EXPECT_TRUE(f.ComboBox2->isVisible());
  EXPECT_TRUE(f.SpeedButton13->isVisible());
  f.AdrockRadioGroup1->setItemIndex(2);
  EXPECT_FALSE(f.CheckBox3->isChecked());
  EXPECT_FALSE(f.CheckBox3->isEnabled());
  EXPECT_FALSE(f.ComboBox2->isVisible());
  EXPECT_FALSE(f.SpeedButton13->isVisible());
  EXPECT_TRUE(f.SpeedButton11->isVisible());
  EXPECT_EQ(f.ComboBox1->currentIndex(), 0);

  // Kind 3: the ordering row, classification order chosen; an ordering
  // choice empties the classification range.
  f.AdrockRadioGroup1->setItemIndex(3);
  EXPECT_TRUE(f.PnlOrdem->isVisible());
  EXPECT_EQ(f.ARdGOrdenacao->ItemIndex(), 0);
  EXPECT_FALSE(f.CheckBox2->isEnabled());
  f.Edit1->setText("1.01");
  f.Edit2->setText("1.02");
  f.ARdGOrdenacao->setItemIndex(1);
  EXPECT_TRUE(f.Edit1->text().isEmpty());
  EXPECT_TRUE(f.Edit2->text().isEmpty());
}

TEST_F(Window, FilterBoxes) {
  auto& f = show();
  click(f.CheckBox4);
  EXPECT_TRUE(f.NumEdit3->isVisible());
  EXPECT_TRUE(f.ChkBxIncluirObjetosFilhosOpcoesImpressao->isVisible());
  f.NumEdit3->setValue(4);
  // Filled in while the filter is on, so that unticking it has something to clear.
  f.ChkBxIncluirObjetosFilhosOpcoesImpressao->setChecked(true);
  click(f.CheckBox4);
  EXPECT_FALSE(f.NumEdit3->isVisible());
  EXPECT_FALSE(f.ChkBxIncluirObjetosFilhosOpcoesImpressao->isVisible());
  EXPECT_FALSE(f.ChkBxIncluirObjetosFilhosOpcoesImpressao->isChecked());
  EXPECT_TRUE(f.NumEdit3->text().isEmpty());

  click(f.CheckBox7);
  EXPECT_TRUE(f.CheckBox8->isEnabled());
  f.CheckBox8->setChecked(true);
  click(f.CheckBox7);
  EXPECT_FALSE(f.CheckBox8->isEnabled());
  EXPECT_FALSE(f.CheckBox8->isChecked());
}

TEST_F(Window, AttributePanelAndResize) {
  auto& f = show();
  // Later heights are measured from this one: the attribute panel adds 83, the numbering row 37,
  // and each takes back only its own share when hidden.
  const int h = f.height();
  click(f.CBAtributo);
  EXPECT_TRUE(f.PnlAtributoObjCusto->isVisible());
  EXPECT_EQ(f.height(), h + 83);
  // The index counts from zero, so 1 enables the second attribute's panel and disables the
  // first's.
  f.cxRGAtributo->setItemIndex(1);
  EXPECT_TRUE(f.PnlAtributo2->isEnabled());
  EXPECT_FALSE(f.PnlAtributo1->isEnabled());
  EXPECT_FALSE(f.CBQuebraAtributo1->isEnabled());
  click(f.Selecao->CheckBox5);
  EXPECT_EQ(f.height(), h + 83 + 37);
  click(f.CBAtributo);
  EXPECT_EQ(f.height(), h + 37);
}

TEST_F(Window, Lookups) {
  auto& f = show();
  resposta = QVariant(1234.0);
  // Calls the handler directly with the button as sender, so no mouse event is involved.
  f.SpeedButton8->OnClick(f.SpeedButton8);
  EXPECT_EQ(f.NumEdit1->Value(), 1234);
  ASSERT_EQ(pedidos.size(), 1u);
  EXPECT_TRUE(pedidos[0].contains("POSSUI_FILHOS")) << pedidos[0].toStdString();
  EXPECT_TRUE(pedidos[0].contains("CODIGO_EMPRESA = 1")) << pedidos[0].toStdString();
  EXPECT_EQ(campos[0], (std::array<int, 3>{1, 3, 3}));

  // A value already in the field must survive a cancelled lookup.
  f.NumEdit7->setValue(55);
  resposta = QVariant();  // cancelled
  f.SpeedButton4->OnClick(f.SpeedButton4);
  EXPECT_EQ(f.NumEdit7->Value(), 55);

  resposta = QVariant(1001.0);
  f.b_descContraPartida->OnClick(f.b_descContraPartida);
  // The button and F3 both append a line to the memo, so the same account picked twice appears
  // twice.
  f3(f.MemoDescContraPartida);
  EXPECT_EQ(f.MemoDescContraPartida->toPlainText(), "1001\n1001");

  f.AdrockRadioGroup1->setItemIndex(1);
  resposta = QVariant(311.0);
  f3(f.NumEdit2);
  EXPECT_EQ(f.NumEdit2->Value(), 311);
  EXPECT_TRUE(pedidos.back().contains("Ativo = 1"));
  EXPECT_EQ(campos.back(), (std::array<int, 3>{2, 1, 3}));

  f.AdrockRadioGroup1->setItemIndex(2);
  // The origin must be chosen before the lookup, because it decides the table searched: index 1
  // leads to the customers.
  f.ComboBox1->setCurrentIndex(1);
  resposta = QVariant(10.0);
  f.SpeedButton11->OnClick(f.SpeedButton11);
  EXPECT_TRUE(pedidos.back().contains("ZEFRA_FIN.CLIENTE"));
  EXPECT_EQ(f.NumEdit5->Value(), 10);

  f.AdrockRadioGroup1->setItemIndex(3);
  // A classification is text, so the answer is a string here and not a number.
  resposta = QVariant("1.01.01");
  f3(f.Edit1);
  EXPECT_EQ(f.Edit1->text(), "1.01.01");
  EXPECT_TRUE(pedidos.back().contains("ORDER BY CLASSIFICACAO"));
}

TEST_F(Window, InactiveCostObjectKeepsTheFocus) {
  auto& f = show();
  // The change comes after the window is shown, so the check has to read the state when the field
  // is left.
  exec("UPDATE ZEFRA_GER__OBJETO_CUSTO SET ATIVO = 0 WHERE CODIGO_OBJETO_CUSTO = 311");
  f.AdrockRadioGroup1->setItemIndex(1);
  f.NumEdit2->setFocus();
  f.NumEdit2->setValue(311);
  // Must exist before the focus moves, because the message box waits for an answer.
  testing_helpers::MessageAnswer answer;
  f.NumEdit10->setFocus();
  QTest::qWait(100);
  EXPECT_EQ(answer.text, "Objeto de Custo não esta Ativo!!");
  EXPECT_EQ(f.focusWidget(), f.NumEdit2);
  // An unknown code passes without a message.
  f.NumEdit10->setValue(987654);
  testing_helpers::MessageAnswer none;
  f.NumEdit2->setFocus();
  QTest::qWait(50);
  EXPECT_EQ(none.answered, 0);
}

TEST_F(Window, AttributeDescriptions) {
  auto& f = show();
  click(f.CBAtributo);
  erpdb::Stmt primeiro(connection_.get(),
                       "SELECT CODIGO_ATRIBUTO_UM_OBJETO, DESCRICAO FROM "
                       "ZEFRA_GER__ATRIBUTO_UM_OBJETO_CUSTO ORDER BY 1");
  // Stops the test here, since the expected code and description are read from this row.
  ASSERT_TRUE(primeiro.step());
  resposta = QVariant(primeiro.real(0));
  f.b_PesquisaAtributoUm->OnClick(f.b_PesquisaAtributoUm);
  EXPECT_EQ(f.EditAtributoUm->Value(), primeiro.real(0));
  EXPECT_EQ(f.lbDescricaoAtributoUm->text().toStdString(), primeiro.text(1));
  // Code 0 means no restriction and shows a fixed text, while an unknown code such as 99999 below
  // leaves the description empty.
  resposta = QVariant(0.0);
  f.b_PesquisaAtributoUm->OnClick(f.b_PesquisaAtributoUm);
  EXPECT_EQ(f.lbDescricaoAtributoUm->text(), "<Todos>");
  f.EditAtributoUm->setValue(99999);
  // Setting a value does not leave the field, so the exit handler is called by hand.
  f.EditAtributoUmExit(f.EditAtributoUm);
  EXPECT_EQ(f.lbDescricaoAtributoUm->text(), "");
}

// "Visualiza" runs the ledger: a failed check shows its message; a good
// request opens the preview of the chosen report.
TEST_F(Window, VisualizaRunsTheLedger) {
  auto& f = show();
  f.Selecao->MemoFilial->setPlainText("");
  {
    // The block ends this answer's life before the valid request opens its own modal window.
    testing_helpers::MessageAnswer answer;
    f.B_Visualiza->click();
    QTest::qWait(50);
    EXPECT_EQ(answer.text, "É necessário informar a filial!");
  }
  f.Selecao->MemoFilial->setPlainText("1");
  f.Selecao->AdrockDateTimeEdit1->setDate(QDate(2025, 3, 1));
  f.Selecao->AdrockDateTimeEdit2->setDate(QDate(2025, 3, 31));
  f.NumEdit1->setValue(1);
  f.NumEdit7->setValue(999999);
  QString title;
  // The handler must close the preview, or the click would not return. Its parameter hides the
  // fixture's w, so the ledger window stays open.
  testing_helpers::ModalAnswer preview([&](QWidget* w) {
    title = w->windowTitle();
    w->close();
  });
  f.B_Visualiza->click();
  QTest::qWait(50);
  EXPECT_EQ(preview.answered, 1);
  EXPECT_TRUE(f.relatorios);
}

// "Exportar" checks the request first, then asks for the file in the export
// dialog of the other report windows, which writes it and says it is done.
TEST_F(Window, ExportarChecksFirstThenWritesThroughTheExportDialog) {
  auto& f = show();
  QTemporaryDir dir;
  f.Selecao->MemoFilial->setPlainText("");
  {
    testing_helpers::MessageAnswer answer;
    f.bExportarPDF->click();
    EXPECT_EQ(answer.text, "É necessário informar a filial!");
  }
  f.Selecao->MemoFilial->setPlainText("0\n1");
  f.Selecao->AdrockDateTimeEdit1->setDate(QDate(2025, 3, 1));
  f.Selecao->AdrockDateTimeEdit2->setDate(QDate(2025, 3, 31));
  f.NumEdit1->setValue(1);
  f.NumEdit7->setValue(999999);
  QString title;
  std::unique_ptr<testing_helpers::MessageAnswer> done;
  // Runs while the export click below is still inside the dialog's modal loop. The cast passes
  // over any other modal window.
  testing_helpers::ModalAnswer dialog([&](QWidget* modal) {
    auto* exportar = qobject_cast<TF_Exportar*>(modal);
    if (!exportar) return;
    title = exportar->windowTitle();
    exportar->caminho->setText(dir.filePath("razao.csv"));
    // Created just before the export starts and kept outside the handler, so the text can be
    // compared after the dialog has closed.
    done = std::make_unique<testing_helpers::MessageAnswer>();
    exportar->B_Exportar->click();
    exportar->close();
  });
  f.bExportarPDF->click();
  EXPECT_EQ(dialog.answered, 1);
  EXPECT_EQ(title, QStringLiteral("Exportação"));
  // If the handler never met the dialog, done is null and the comparison fails with an empty text
  // instead of crashing.
  EXPECT_EQ(done ? done->text : QString(), QStringLiteral("Exportação realizada com sucesso."));
  QFile csv(dir.filePath("razao.csv"));
  ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
  // At least two line ends are required, so a file with a single line does not pass.
  EXPECT_GT(csv.readAll().count("\r\n"), 1);
}

TEST_F(Window, RequestFromControls) {
  auto& f = show();
  // The kind is chosen first, because switching it clears editors.
  f.AdrockRadioGroup1->setItemIndex(2);
  f.ComboBox1->setCurrentIndex(1);
  f.NumEdit5->setValue(10);
  f.NumEdit11->setValue(20);
  click(f.CheckBox4);
  f.NumEdit3->setValue(5);
  f.NumEdit8->setValue(9);
  // The second line is no number; it is kept as 0 rather than dropped, so the parsed list is 1001
  // and 0.
  f.MemoDescContraPartida->setPlainText("1001\nxx");
  click(f.CheckBox7);
  click(f.CBAtributo);
  // Index 2 is the third attribute, so its code 7 is expected in slot 2 of the request.
  f.cxRGAtributo->setItemIndex(2);
  f.EditAtributoTres->setValue(7);
  const ledger::Request r = f.requisicao();
  EXPECT_EQ(r.periodo.empresa, 1);
  EXPECT_EQ(r.especie, ledger::Especie::CodigoAnalitico);
  EXPECT_EQ(r.origem, 1);
  EXPECT_EQ(r.analitico.de, 10);
  EXPECT_EQ(r.analitico.ate, 20);
  EXPECT_TRUE(r.filtraObjetoAtivo());
  EXPECT_EQ(r.filtroObjeto.ate, 9);
  EXPECT_TRUE(r.agruparTodos);
  EXPECT_EQ(r.atributoAtivo(), 2);
  EXPECT_EQ(r.codigoAtributo[2], 7);
  EXPECT_EQ(ledger::textoParametros(r), "Código Analítico (DAC) : 10 a 20 - Objeto Custo : 5 a 9");
  EXPECT_EQ(ledger::contasContraPartida(r.contraPartida), (std::vector<double>{1001, 0}));
}

}  // namespace
}  // namespace ledger_test
