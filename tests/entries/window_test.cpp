/*
 * Operates the report window as a user would, with clicks and answered dialogs, and runs the
 * command line program on the same ledger to check that both give the same rows and messages.
 * exporta returns the CSV the window writes and comando the one from a separate process, which
 * gets the test database's settings through its environment. Dialogs block the click that opens
 * them, so whatever answers a dialog is created before that click. Exceptions reported to the
 * application's hook are collected and fail the test at its end. The last test needs no window and
 * checks the header captions alone.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

#include "../framework/helpers.h"
#include "entries/U_RelLancamentoContabil.h"
#include "entries/run.h"
#include "fixture.h"
#include "framework/U_Exportar.h"
#include "framework/U_Preview.h"
#include "report/viewer.h"
#include "ui/application.h"

namespace {

using testing_helpers::MessageAnswer;
using testing_helpers::ModalAnswer;

class WindowTest : public ::testing::Test {
 protected:
  WindowTest() {
    // Keeps the message instead of showing it, so that the destructor can report what an event
    // handler threw.
    app.setExceptionHook([this](QObject*, const std::exception& e) { erros.push_back(e.what()); });
    livro.erp.exec(
        "INSERT INTO ZEFRA__EMPRESAS_PERMITIDAS_USUARIO (USUARIO, CODIGO_EMPRESA) VALUES "
        "('CONTABIL', 7)");
    janela = std::make_unique<TF_RelLancamentoContabil>();
    janela->show();
    janela->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(janela.get()));
    // The ledger's entries lie in March 2025, so the period is set here instead of depending on
    // what the window starts with.
    janela->Selecao->AdrockDateTimeEdit1->setDate(QDate(2025, 3, 1));
    janela->Selecao->AdrockDateTimeEdit2->setDate(QDate(2025, 3, 31));
  }
  ~WindowTest() override {
    // Destroyed here, before the check, so that an error reported while the window closes is still
    // counted. The message below is evaluated only when the check fails, so front() is not called
    // on an empty list.
    janela.reset();
    EXPECT_TRUE(erros.empty()) << erros.front();
  }

  // Clicks a check box as the user does.
  static void clica(QAbstractButton* b) { QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(5, 8)); }

  // The CSV the window's Exportar writes.
  QByteArray exporta() {
    const QString arquivo = dir.filePath(QStringLiteral("janela.csv"));
    // Without this, an export that wrote nothing would return the file of an earlier call.
    QFile::remove(arquivo);
    // The export dialog gets the path and exports; its success message is
    // answered, then it is closed. A message box before it ends the request:
    // its text becomes the result.
    QString mensagem;
    // Lives outside the handler because it is created there but read after the click on Exportar
    // has returned.
    std::unique_ptr<MessageAnswer> sucesso;
    ModalAnswer dialogo([&](QWidget* modal) {
      if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        mensagem = box->text();
        box->buttons().front()->click();
        return;
      }
      auto* exportar = qobject_cast<TF_Exportar*>(modal);
      // Some other dialog: leave it alone and wait for the next one.
      if (!exportar) return;
      exportar->caminho->setText(arquivo);
      // Created before the click, since the success message opens during it.
      sucesso = std::make_unique<MessageAnswer>();
      exportar->B_Exportar->click();
      exportar->close();
    });
    janela->B_Exportar->click();
    // The text takes the place of the CSV, so a test that compares rows fails and shows the
    // message.
    if (!mensagem.isEmpty()) return mensagem.toUtf8();
    // If the export dialog never appeared, sucesso is null and the empty text fails this check.
    EXPECT_EQ(sucesso ? sucesso->text : QString(),
              QStringLiteral("Exportação realizada com sucesso."));
    QFile f(arquivo);
    // The marker tells a file that was never written from an empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(no file)");
  }

  // The CSV `contabil-report entries` writes with these options.
  QByteArray comando(QStringList opcoes) {
    const QString arquivo = dir.filePath(QStringLiteral("comando.csv"));
    QFile::remove(arquivo);
    const db::DeploymentSettings s = livro.erp.settings();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Removed so that a value set on the machine running the tests does not reach the program; the
    // connection comes from the variables below.
    env.remove(QStringLiteral("CONTABIL_CONFIG"));
    env.insert(QStringLiteral("CONTABIL_DB_SERVER"), QString::fromStdString(s.server));
    env.insert(QStringLiteral("CONTABIL_DB_USER"), QString::fromStdString(s.user));
    env.insert(QStringLiteral("CONTABIL_DB_PASSWORD"), QString::fromStdString(s.password));
    env.insert(QStringLiteral("CONTABIL_ROLE_PASSWORD"), QString::fromStdString(s.rolePassword));
    QProcess p;
    p.setProcessEnvironment(env);
    // The options common to all calls match the period the window tests set, and opcoes adds what
    // the case is about.
    p.start(QStringLiteral(CONTABIL_REPORT),
            QStringList{QStringLiteral("entries"), QStringLiteral("--company"), QStringLiteral("7"),
                        QStringLiteral("--from"), QStringLiteral("01/03/2025"),
                        QStringLiteral("--to"), QStringLiteral("31/03/2025"),
                        QStringLiteral("--quiet"), QStringLiteral("--csv"), arquivo} +
                opcoes);
    p.waitForFinished(60000);
    // Status and error text are kept in members because the return value is the CSV.
    ultimaSaida = p.exitCode();
    ultimoErro = QString::fromLocal8Bit(p.readAllStandardError());
    QFile f(arquivo);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(no file)");
  }

  testing_erp::LivroLancamentos livro;
  ui::Application app;
  std::vector<std::string> erros;
  QTemporaryDir dir;
  // Declared after livro and app, so even without the explicit reset the window would be destroyed
  // before them.
  std::unique_ptr<TF_RelLancamentoContabil> janela;
  int ultimaSaida = -1;
  QString ultimoErro;
};

TEST_F(WindowTest, OptionFieldsShowWhileTheirBoxIsTicked) {
  TF_RelLancamentoContabil& w = *janela;
  EXPECT_EQ(w.Selecao->MemoFilial->toPlainText(), QStringLiteral("0\n1"));
  const struct {
    QCheckBox* caixa;
    std::vector<QWidget*> campos;
  } opcoes[] = {
      {w.CheckBox2, {w.AdrockDateTimeEdit3, w.AdrockDateTimeEdit4}},
      {w.CheckBox1, {w.DBLookupComboBox3}},
      {w.CheckBox3, {w.DBLookupComboBox4}},
      {w.cbDocumento, {w.edtDocumento}},
      {w.cbValor, {w.edtValorInicial, w.edtValorFinal}},
  };
  // Two clicks per box check both directions, and the second leaves the box cleared for the next
  // round.
  for (const auto& o : opcoes) {
    EXPECT_FALSE(o.caixa->isChecked());
    for (QWidget* c : o.campos) EXPECT_FALSE(c->isVisible()) << c->objectName().toStdString();
    clica(o.caixa);
    for (QWidget* c : o.campos) EXPECT_TRUE(c->isVisible()) << c->objectName().toStdString();
    clica(o.caixa);
    for (QWidget* c : o.campos) EXPECT_FALSE(c->isVisible()) << c->objectName().toStdString();
  }
  // Ticking sets the creation dates to today; clearing keeps them.
  EXPECT_EQ(w.AdrockDateTimeEdit3->date(), QDate::currentDate());
  EXPECT_EQ(w.AdrockDateTimeEdit4->date(), QDate::currentDate());
  // The lists were opened by the first tick: users of every company, origins by number.
  EXPECT_EQ(w.DBLookupComboBox3->count(), 2);
  // Index 2 is the third of the origins 1, 2 and 5, so there is no blank item at the top. The
  // comparison with the command selects origin 5 by this index.
  EXPECT_EQ(w.DBLookupComboBox4->itemText(2), QStringLiteral("( 05) Bancário"));
  EXPECT_EQ(w.RdG_Exibir_Itens[0]->isChecked(), true);
  EXPECT_EQ(w.AdrockRadioGroup1_Itens[0]->isChecked(), true);
}

TEST_F(WindowTest, WindowAndCommandGiveTheSameRows) {
  using W = TF_RelLancamentoContabil;
  // A document number written like a date is text all the same.
  livro.erp.exec(
      "UPDATE ZEFRA_FIS__LANCAMENTO_CONTABIL SET DOCUMENTO = '15/03/2025' "
      "WHERE ID_LANCAMENTO_CONTABIL = 4");
  // Each case states the same request twice, as steps in the window and as options of the command.
  const struct {
    const char* caso;
    std::function<void(W&)> ajusta;
    QStringList opcoes;
  } casos[] = {
      {"no filter", [](W&) {}, {}},
      {"creation days",
       [](W& w) {
         // Ticking the box sets both dates to today, so the click has to come before the dates are
         // entered.
         clica(w.CheckBox2);
         w.AdrockDateTimeEdit3->setDate(QDate(2025, 3, 4));
         w.AdrockDateTimeEdit4->setDate(QDate(2025, 3, 4));
       },
       {"--created-from", "04/03/2025", "--created-to", "04/03/2025"}},
      {"user chosen, by sequence",
       [](W& w) {
         // The click also opens the list of users; before it there would be no ANA to find.
         clica(w.CheckBox1);
         w.DBLookupComboBox3->setCurrentIndex(w.DBLookupComboBox3->findText("ANA"));
         clica(w.AdrockRadioGroup1_Itens[1]);
       },
       {"--user", "ANA", "--by-sequence"}},
      {"origin 5, change data",
       [](W& w) {
         clica(w.CheckBox3);
         w.DBLookupComboBox4->setCurrentIndex(2);
         clica(w.RdG_Exibir_Itens[2]);
       },
       {"--origin", "5", "--show", "change"}},
      {"document and value range, entry data",
       [](W& w) {
         clica(w.cbDocumento);
         w.edtDocumento->setText("NF 10");
         clica(w.cbValor);
         // Entries 1 and 3 have document "NF 10" with items of 100 and 10, so both ends of the
         // range are met exactly. The command is given one value plain and one with a decimal
         // comma.
         w.edtValorInicial->setValue(10);
         w.edtValorFinal->setValue(100);
         clica(w.RdG_Exibir_Itens[1]);
       },
       {"--document", "NF 10", "--min-value", "10", "--max-value", "100,00", "--show", "entry"}},
      {"a document that looks like a date",
       [](W& w) {
         // Finds entry 4, which is listed only because the update above gave it a document.
         clica(w.cbDocumento);
         w.edtDocumento->setText("15/03/2025");
       },
       {"--document", "15/03/2025"}},
      {"head office only",
       [](W& w) { w.Selecao->MemoFilial->setPlainText("0"); },
       {"--branches", "0"}},
  };
  for (const auto& c : casos) {
    // A new window for each case, so that ticked boxes and chosen values do not carry over. The
    // period has to be entered again for the same reason.
    janela.reset(new TF_RelLancamentoContabil());
    janela->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(janela.get()));
    janela->Selecao->AdrockDateTimeEdit1->setDate(QDate(2025, 3, 1));
    janela->Selecao->AdrockDateTimeEdit2->setDate(QDate(2025, 3, 31));
    c.ajusta(*janela);
    const QByteArray daJanela = exporta();
    const QByteArray doComando = comando(c.opcoes);
    EXPECT_EQ(ultimaSaida, 0) << c.caso << ": " << ultimoErro.toStdString();
    // The heading plus at least one row. Two results that are both "(no file)" would be equal, and
    // this check keeps them from passing.
    EXPECT_GT(daJanela.count('\n'), 1) << c.caso;
    EXPECT_EQ(daJanela.toStdString(), doComando.toStdString()) << c.caso;
  }
}

TEST_F(WindowTest, ChecksEndTheRequestWithTheirMessage) {
  TF_RelLancamentoContabil& w = *janela;
  // Creation dates set upside down, then the filter cleared: they still count.
  clica(w.CheckBox2);
  w.AdrockDateTimeEdit3->setDate(QDate(2025, 3, 10));
  w.AdrockDateTimeEdit4->setDate(QDate(2025, 3, 1));
  clica(w.CheckBox2);
  {
    // Created before the click, which does not return until the message has been answered.
    MessageAnswer resposta;
    w.B_Visualiza->click();
    EXPECT_EQ(resposta.text, QStringLiteral("Data Inicial não pode ser maior que a Data Final!"));
  }
  // Puts the dates in order again; otherwise the date check would end the next request before the
  // values mattered.
  w.AdrockDateTimeEdit4->setDate(QDate(2025, 3, 10));
  // A value range with the lowest above the highest finds nothing.
  clica(w.cbValor);
  w.edtValorInicial->setValue(200);
  w.edtValorFinal->setValue(100);
  {
    MessageAnswer resposta;
    w.B_Imprime->click();
    EXPECT_EQ(resposta.text, QStringLiteral("Não existe dados para ser impresso !"));
  }
  // The command says the same and exits with its check status.
  EXPECT_EQ(comando({"--min-value", "200", "--max-value", "100"}), QByteArray("(no file)"));
  EXPECT_EQ(ultimaSaida, 3);
  // The message reaches the error output even though the command runs with --quiet.
  EXPECT_TRUE(ultimoErro.contains(QStringLiteral("Não existe dados para ser impresso !")));
}

TEST_F(WindowTest, PreviewStatusTellsOfACutListing) {
  TF_RelLancamentoContabil& w = *janela;
  w.ppRelatorio().ppRelatorio().pageLimit = 1;
  QString status;
  QTimer espera;
  // The preview renders from inside its own events: read its status once the
  // generation is over, then close it.
  ModalAnswer fecha([&](QWidget* modal) {
    auto* preview = qobject_cast<TF_Preview*>(modal);
    if (!preview) return;
    // The timer fires after this handler has returned, so preview is captured by value, while
    // espera and status are locals of the test and outlive it. Passing preview as the context ends
    // the connection when the preview is destroyed.
    QObject::connect(&espera, &QTimer::timeout, preview, [&, preview] {
      // Before the generation starts it is not generating either; a page count of zero tells that
      // state from a finished one.
      if (preview->ppViewer1->isGenerating() || preview->ppViewer1->pageCount() == 0) return;
      // Stopped before closing, so no further tick reads a preview that is going away.
      espera.stop();
      status = preview->L_Status->text();
      preview->close();
    });
    espera.start(10);
  });
  w.B_Visualiza->click();
  // The click returned after the preview had closed, so by now the status has been read and
  // exactly one dialog was answered.
  EXPECT_EQ(fecha.answered, 1);
  EXPECT_TRUE(status.contains(QStringLiteral("interrompido no limite de 1 páginas")))
      << status.toStdString();
}

TEST(EntriesCaptions, HeaderCaptionsOfARequest) {
  entries::Request r;
  r.periodo.dataInicial = QDate(2025, 3, 1);
  r.periodo.dataFinal = QDate(2025, 3, 31);
  entries::Cabecalho c = entries::captions(r, "7-X", "1", "2", "<Todas>", "( 05) Bancário", "");
  EXPECT_EQ(c.periodo, QStringLiteral("01/03/2025 a 31/03/2025"));
  // The origin's label is passed in, but with the box cleared the caption says all.
  EXPECT_EQ(c.origem, QStringLiteral("<Todas>"));
  for (const QString& vazio : {c.criacao, c.usuario, c.documento, c.valor, c.aviso})
    EXPECT_TRUE(vazio.isEmpty());
  EXPECT_EQ(c.exibir, QStringLiteral("Criação Origem Lançamento"));

  // The filters are switched on together, so captions that were empty or general above now carry
  // their values.
  r.filtraCriacao = r.filtraUsuario = r.filtraOrigem = r.filtraDocumento = r.filtraValor = true;
  r.criacaoInicial = QDate(2025, 3, 4), r.criacaoFinal = QDate(2025, 3, 5);
  r.usuario = QStringLiteral("ANA");
  r.documento = QStringLiteral("NF 10");
  // The caption repeats the range as given, even with the higher value first, and 1234567.5
  // becomes 1.234.567,50 with points for thousands and two decimals.
  r.valorInicial = 1234567.5, r.valorFinal = 0;
  r.exibir = entries::Exibir::AlteracaoLancamento;
  // The last argument holds the released days. It was empty in the first call, which gave no
  // warning; here it is placed inside the warning's sentence.
  c = entries::captions(r, "7-X", "1", "2", "<Todas>", "( 05) Bancário", "03/03/2025");
  EXPECT_EQ(c.criacao, QStringLiteral("Lançamentos digitados em 04/03/2025 a 05/03/2025"));
  EXPECT_EQ(c.origem, QStringLiteral("( 05) Bancário"));
  EXPECT_EQ(c.usuario, QStringLiteral("Usuário: ANA"));
  EXPECT_EQ(c.documento, QStringLiteral("Documento: NF 10"));
  EXPECT_EQ(c.valor, QStringLiteral("Valor entre 1.234.567,50 e 0,00"));
  EXPECT_EQ(c.exibir, QStringLiteral("Alteração Lançamento Contábil"));
  EXPECT_EQ(c.aviso, QStringLiteral("Os dados deste relatório podem estar inconsistentes, pois "
                                    "houve liberação de fechamento nos dias 03/03/2025 que ainda "
                                    "não foram reprocessadas."));
}

}  // namespace
