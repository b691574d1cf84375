#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "entries/U_RelLancamentoContabil.h"
#include "fixture.h"
#include "helpers.h"
#include "journal/U_RelDiarioGeral.h"
#include "ledger/U_RelRazaoContabil.h"
#include "lookup/C_PesquisaGlobal5.h"
#include "ui/application.h"
#include "ui/language.h"

namespace {

// Gives a control the focus inside its window, once the window is active
// (the platform activates a newly shown window later).
void foca(QWidget* w) {
  w->window()->activateWindow();
  QTest::qWaitForWindowActive(w->window());
  w->setFocus();
}

using selecao::Janela;
using testing_helpers::MessageAnswer;
using testing_helpers::ModalAnswer;

const Janela kJanelas[] = {Janela::Diario, Janela::Lancamento, Janela::Razao};

class BlocoTest : public ::testing::Test {
 protected:
  BlocoTest() {
    app.setExceptionHook([this](QObject*, const std::exception& e) { erros.push_back(e.what()); });
    criaPesquisas(app);
    erp.setCurrentCompany(1);
  }
  ~BlocoTest() override {
    janela_.reset();
    liberaPesquisas();
    EXPECT_TRUE(erros.empty()) << erros.front();
  }

  // The report window of a kind, shown and active.
  SelecaoEmpresaFilial& abre(Janela janela) {
    janela_.reset();
    SelecaoEmpresaFilial* bloco = nullptr;
    auto cria = [&](auto* w) {
      bloco = w->Selecao;
      janela_.reset(w);
    };
    switch (janela) {
      case Janela::Diario:
        cria(new TF_RelDiarioGeral());
        break;
      case Janela::Lancamento:
        cria(new TF_RelLancamentoContabil());
        break;
      case Janela::Razao:
        cria(new TF_RelRazaoContabil());
        break;
    }
    janela_->show();
    janela_->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(janela_.get()));
    return *bloco;
  }

  testing_lookup::ErpFixture erp;
  ui::Application app;
  std::vector<std::string> erros;
  std::unique_ptr<TF_Print_Form5> janela_;
};

const char* nome(Janela janela) {
  return janela == Janela::Diario ? "journal" : janela == Janela::Lancamento ? "entries" : "ledger";
}

TEST_F(BlocoTest, EachWindowOpensWithTheBlockAsItSays) {
  const QString hoje = QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
  for (Janela janela : kJanelas) {
    SelecaoEmpresaFilial& b = abre(janela);
    const bool diario = janela == Janela::Diario;
    EXPECT_EQ(b.DBLookupComboBox1->currentText(),
              diario ? QStringLiteral("1 - Zefra Comércio e Indústria de Alimentos Ltda")
                     : QStringLiteral("1-Zefra Comércio e Indústria de Alimentos Ltda"))
        << nome(janela);
    EXPECT_EQ(b.AdrockDateTimeEdit1->texto(), diario ? QStringLiteral("  /  /    ") : hoje);
    EXPECT_EQ(b.AdrockDateTimeEdit2->texto(), diario ? QStringLiteral("  /  /    ") : hoje);
    // the journal loads the branches only when the combo is left
    EXPECT_EQ(b.MemoFilial->toPlainText(), diario ? QString() : QStringLiteral("0\n1\n2\n3"));
    EXPECT_EQ(b.empresa, diario ? 0 : 1);
    EXPECT_EQ(b.CheckBox5 != nullptr, janela != Janela::Lancamento);
    if (b.CheckBox5) {
      EXPECT_FALSE(b.Label8->isVisible());
    }

    b.DBLookupComboBox1->setFocus();
    b.MemoFilial->setFocus();  // leaving the combo
    EXPECT_EQ(b.MemoFilial->toPlainText(), QStringLiteral("0\n1\n2\n3")) << nome(janela);
  }
}

TEST_F(BlocoTest, AnAffiliatedCompanyLocksItsBranchAndTheSameCompanyKeepsAnEditedMemo) {
  for (Janela janela : kJanelas) {
    SelecaoEmpresaFilial& b = abre(janela);
    auto escolhe = [&](double codigo) {
      b.DBLookupComboBox1->showPopup();
      b.DBLookupComboBox1->setCurrentIndex(b.DBLookupComboBox1->findData(codigo));
      b.DBLookupComboBox1->hidePopup();
    };
    escolhe(10);
    EXPECT_EQ(b.MemoFilial->toPlainText(), QStringLiteral("5")) << nome(janela);
    EXPECT_FALSE(b.MemoFilial->isEnabled());
    EXPECT_FALSE(b.b_filial->isEnabled());
    escolhe(1);
    EXPECT_TRUE(b.MemoFilial->isEnabled());
    EXPECT_TRUE(b.b_filial->isEnabled());
    b.MemoFilial->setPlainText(QStringLiteral("2"));
    escolhe(1);
    EXPECT_EQ(b.MemoFilial->toPlainText(), QStringLiteral("2")) << nome(janela);
  }
}

TEST_F(BlocoTest, F3InTheMemoPicksABranchWithTheWindowsOperator) {
  for (Janela janela : kJanelas) {
    SelecaoEmpresaFilial& b = abre(janela);
    QString operador, coluna;
    ModalAnswer answer([&](QWidget*) {
      TF_PesquisaGlobal5* dialog = F_PesquisaGlobal5;
      operador = dialog->ComboBox2->currentText();
      coluna = dialog->ComboBox1->currentText();
      dialog->Word_Search->setText(QStringLiteral("santos"));
      foca(dialog->Word_Search);
      QTest::keyClick(dialog->Word_Search, Qt::Key_Return);
    });
    b.MemoFilial->setFocus();
    foca(b.MemoFilial);
    QTest::keyClick(b.MemoFilial, Qt::Key_F3);
    EXPECT_EQ(answer.answered, 1);
    EXPECT_EQ(operador,
              janela == Janela::Diario ? QStringLiteral("Finalizado") : QStringLiteral("Contendo"));
    EXPECT_EQ(coluna, QStringLiteral("Razão Social"));
    // the journal's combo, left for the memo, has loaded the branches too
    EXPECT_EQ(b.MemoFilial->toPlainText(), QStringLiteral("0\n1\n2\n3\n2")) << nome(janela);
  }
}

TEST_F(BlocoTest, AFailedCheckShowsItsMessageFocusesTheMemoAndEndsTheRequest) {
  for (Janela janela : kJanelas) {
    SelecaoEmpresaFilial& b = abre(janela);
    b.AdrockDateTimeEdit1->setDate(QDate(2025, 1, 1));
    b.AdrockDateTimeEdit2->setDate(QDate(2025, 1, 31));
    b.AdrockDateTimeEdit1->setFocus();
    b.MemoFilial->setPlainText(QStringLiteral("1\n9"));
    MessageAnswer message;
    bool continuou = false;
    ui::run(janela_.get(), [&] {
      b.ValidaPeriodoFiliais();
      continuou = true;
    });
    EXPECT_FALSE(continuou);
    EXPECT_EQ(message.text, QStringLiteral("Filial (9) não cadastrada para empresa informada!"));
    EXPECT_EQ(janela_->focusWidget(), b.MemoFilial) << nome(janela);
  }
}

TEST_F(BlocoTest, AutomaticNumberingShowsTheBookAndTheNextPage) {
  struct Case {
    Janela janela;
    QDate fim;
    const char *livro, *pagina;
  } cases[] = {{Janela::Diario, QDate(2025, 6, 30), "3", "121"},
               {Janela::Razao, QDate(2025, 6, 30), "2", "46"},
               {Janela::Diario, QDate(), "0", "1"}};
  for (const Case& c : cases) {
    SelecaoEmpresaFilial& b = abre(c.janela);
    int ajustes = 0;
    b.aposCheckBox5 = [&] { ++ajustes; };
    b.AdrockDateTimeEdit2->setDate(c.fim);
    b.CheckBox6->setChecked(true);
    b.CheckBox5->click();
    EXPECT_TRUE(b.Label8->isVisible());
    EXPECT_TRUE(b.CheckBox6->isVisible());
    EXPECT_EQ(b.Label8->text(), c.livro);
    EXPECT_EQ(b.Label11->text(), c.pagina);
    b.CheckBox5->click();
    EXPECT_FALSE(b.Label8->isVisible());
    EXPECT_FALSE(b.CheckBox6->isVisible());
    EXPECT_TRUE(b.CheckBox6->isChecked());
    EXPECT_EQ(ajustes, 2);
    if (b.PnlNumero) {
      EXPECT_FALSE(b.PnlNumero->isVisible());
    }
  }
}

TEST_F(BlocoTest, AnEnglishSessionShowsTheBlockAndTheLookupInEnglish) {
  ui::LanguageDispatcher dispatcher;
  dispatcher.loadResources();
  ui::setLanguageDispatcher(&dispatcher);
  dispatcher.setActiveLanguage(ui::LanguageDispatcher::English);
  SelecaoEmpresaFilial& b = abre(Janela::Razao);
  dispatcher.link(janela_.get());
  EXPECT_EQ(b.Label1->text(), QStringLiteral("Company"));
  EXPECT_EQ(b.CheckBox5->text(), QStringLiteral("Use automatic numbering"));
  // the operators are translated, the search still works on them
  ModalAnswer answer([&](QWidget*) {
    TF_PesquisaGlobal5* dialog = F_PesquisaGlobal5;
    EXPECT_EQ(dialog->ComboBox2->currentText(), QStringLiteral("Contains"));
    dialog->Word_Search->setText(QStringLiteral("santos"));
    foca(dialog->Word_Search);
    QTest::keyClick(dialog->Word_Search, Qt::Key_Return);
  });
  b.MemoFilial->setFocus();
  foca(b.MemoFilial);
  QTest::keyClick(b.MemoFilial, Qt::Key_F3);
  EXPECT_EQ(b.MemoFilial->toPlainText(), QStringLiteral("0\n1\n2\n3\n2"));
  b.MemoFilial->clear();
  MessageAnswer message;
  ui::run(janela_.get(), [&] { b.ValidaPeriodoFiliais(); });
  EXPECT_EQ(message.text, QStringLiteral("The branch must be given!"));
  ui::setLanguageDispatcher(nullptr);
}

}  // namespace
