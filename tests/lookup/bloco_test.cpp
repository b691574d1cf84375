/*
 * Drives the company and branch block inside the journal, entries and ledger report windows with
 * real mouse, key and focus events. The fixture sets up the lookups and makes company 1 current;
 * abre() then swaps the open window for one of the asked kind and returns its block, so a
 * reference from an earlier call is dead after the next. Tests that loop over kJanelas expect the
 * same behaviour from the three windows and write the differences as conditions on the kind.
 * Exceptions reaching the application's hook are collected and fail the test at teardown.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

#include <algorithm>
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
  // In an inactive window setFocus only records the focus widget: hasFocus() stays false and no
  // focus event arrives until activation, hence the wait before it.
  QTest::qWaitForWindowActive(w->window());
  w->setFocus();
}

// Picks a company from the combo's drop-down list with the mouse, as a user
// does: the list sets the combo's index only after it has closed.
void escolheNaLista(QComboBox* combo, double codigo) {
  combo->showPopup();
  QAbstractItemView* lista = combo->view();
  QTest::qWaitForWindowExposed(lista->window());
  // a release right after the list opened belongs to the click that opened it
  QTest::qWait(QApplication::doubleClickInterval() + 20);
  // The code has to be among the combo's data: findData gives -1 otherwise, and the index is
  // invalid.
  const QModelIndex item = lista->model()->index(combo->findData(codigo), 0);
  // visualRect answers for the current scroll position, so an item further down must be scrolled
  // into view before its centre can be clicked.
  lista->scrollTo(item);
  const QPoint centro = lista->visualRect(item).center();
  // The popup follows the hovered row, so the pointer goes to the item before the click.
  QTest::mouseMove(lista->viewport(), centro);
  QTest::mouseClick(lista->viewport(), Qt::LeftButton, {}, centro);
}

// A caption that the user cannot read whole: text wider than its control,
// cut by a parent's edge or a group box's border, or drawn over or under
// another control.
struct LegendaCortada {
  // quem is the object name, or class and text when there is none; porque carries the offending
  // edges or the name of the other control.
  std::string quem, porque;
};

// Tells which controls count as obstacles to a caption. Plain containers are left out, since a
// panel without content of its own hides no text by this measure; text edits and lists come in
// through QAbstractScrollArea.
bool pintaAlgo(const QWidget* w) {
  return qobject_cast<const QLabel*>(w) || qobject_cast<const QAbstractButton*>(w) ||
         qobject_cast<const QLineEdit*>(w) || qobject_cast<const QComboBox*>(w) ||
         qobject_cast<const QAbstractScrollArea*>(w) || qobject_cast<const QGroupBox*>(w);
}

// Where a control draws its caption, in its own coordinates (empty when it
// has none).
QRect areaDaLegenda(QWidget* w) {
  QString texto;
  QRect area;
  const QFontMetrics fm = w->fontMetrics();
  if (auto* label = qobject_cast<QLabel*>(w)) {
    // A label showing a picture has no caption to measure.
    if (!label->pixmap().isNull()) return {};
    texto = label->text();
    // The ampersand marks the shortcut letter and is not drawn; counting it would make the caption
    // too wide.
    texto.remove(u'&');
    const QSize tamanho(fm.horizontalAdvance(texto), fm.height());
    // The rectangle keeps the full text width even when the label is narrower, which is what lets
    // the caller see an overflow: 72 pixels of text, left-aligned in a label 60 wide without
    // margins, span 0 to 71 and are reported as "71 > 60".
    return QStyle::alignedRect(label->layoutDirection(), label->alignment(), tamanho,
                               label->contentsRect());
  }
  if (auto* box = qobject_cast<QGroupBox*>(w)) {
    texto = box->title();
    texto.remove(u'&');
    // The title is taken to start 8 pixels in on the top edge; the style is not asked. An empty
    // title has zero width, so the caller skips it.
    return QRect(8, 0, fm.horizontalAdvance(texto), fm.height());
  }
  auto* botao = qobject_cast<QAbstractButton*>(w);
  // Line edits, panels and other controls that are no button end here with an empty rectangle.
  if (!botao || botao->text().isEmpty()) return {};
  texto = botao->text();
  texto.remove(u'&');
  const int largura = fm.horizontalAdvance(texto);
  const bool radio = qobject_cast<QRadioButton*>(w) != nullptr;
  if (radio || qobject_cast<QCheckBox*>(w)) {
    QStyleOptionButton opcao;
    opcao.initFrom(w);
    opcao.text = botao->text();
    // The style gives the area beside the indicator, so the caption starts after the box or circle
    // and not at the control's left edge.
    area = w->style()->subElementRect(
        radio ? QStyle::SE_RadioButtonContents : QStyle::SE_CheckBoxContents, &opcao, w);
    // The text is centred vertically: with an area 25 high and a font 15 high it starts 5 pixels
    // down. The width is the text's own, not the area's, so a long caption sticks out.
    return QRect(area.left(), area.top() + (area.height() - fm.height()) / 2, largura, fm.height());
  }
  // a toolbar button: the caption centred under its glyph
  return QRect((w->width() - largura) / 2, w->height() - fm.height() - 2, largura, fm.height());
}

std::vector<LegendaCortada> legendasCortadas(QWidget* janela) {
  std::vector<LegendaCortada> cortadas;
  const QList<QWidget*> todos = janela->findChildren<QWidget*>();
  for (QWidget* w : todos) {
    // A combo's inner widgets are skipped here and as obstacles below; the combo itself stands for
    // them.
    if (!w->isVisible() || qobject_cast<QComboBox*>(w->parentWidget())) continue;
    const QRect propria = areaDaLegenda(w);
    if (propria.isEmpty()) continue;
    const std::string quem = w->objectName().isEmpty()
                                 ? w->metaObject()->className() + std::string(" ") +
                                       w->property("text").toString().toStdString()
                                 : w->objectName().toStdString();
    // The overflow may be on any side, though the message quotes the right edge: a 70 pixel
    // caption centred on a button 50 wide runs from -10 to 59 and reads "59 > 50". Such a caption
    // is not compared with parents or neighbours as well.
    if (!w->rect().contains(propria)) {
      cortadas.push_back({quem, "wider than its control (" + std::to_string(propria.right()) +
                                    " > " + std::to_string(w->width()) + ")"});
      continue;
    }
    // Window coordinates make controls with different parents comparable.
    const QRect naJanela(w->mapTo(janela, propria.topLeft()), propria.size());
    // Each parent below the window is tested, so one caption can be reported several times, once
    // for each parent that cuts it.
    for (QWidget* pai = w->parentWidget(); pai && pai != janela; pai = pai->parentWidget()) {
      QRect visivel(pai->mapTo(janela, QPoint()), pai->size());
      // A group box draws its border inside its own rectangle, so 3 pixels are taken off the left,
      // right and bottom; the top stays as it is.
      if (qobject_cast<QGroupBox*>(pai)) visivel.adjust(3, 0, -3, -3);
      if (!visivel.contains(naJanela))
        cortadas.push_back({quem, "cut by " + pai->objectName().toStdString() + " (" +
                                      std::to_string(naJanela.right()) + " > " +
                                      std::to_string(visivel.right()) + ")"});
    }
    // Parents and children of the control are passed over, because they overlap it by nature.
    for (QWidget* outro : todos) {
      if (outro == w || !outro->isVisible() || !pintaAlgo(outro) || outro->isAncestorOf(w) ||
          w->isAncestorOf(outro) || qobject_cast<QComboBox*>(outro->parentWidget()))
        continue;
      const QRect dele(outro->mapTo(janela, QPoint()), outro->size());
      // The other control's whole rectangle counts, not just its text. Edges are inclusive: a
      // caption ending at pixel 49 meets a control starting at 49, but not one starting at 50.
      if (dele.intersects(naJanela))
        cortadas.push_back({quem, "meets " + outro->objectName().toStdString()});
    }
  }
  return cortadas;
}

using selecao::Janela;
using testing_helpers::MessageAnswer;
using testing_helpers::ModalAnswer;

const Janela kJanelas[] = {Janela::Diario, Janela::Lancamento, Janela::Razao};

class BlocoTest : public ::testing::Test {
 protected:
  BlocoTest() {
    // Errors are only collected here, since the hook runs in the middle of event handling; the
    // destructor turns them into a failure.
    app.setExceptionHook([this](QObject*, const std::exception& e) { erros.push_back(e.what()); });
    criaPesquisas(app);
    erp.setCurrentCompany(1);
  }
  void SetUp() override {
    // The skip macro returns from its function, which a constructor cannot do in this form. The
    // constructor has already run by now, and the destructor still will.
    if (testing_backend::onPostgres()) GTEST_SKIP() << "window tests run on SQLite";
  }
  ~BlocoTest() override {
    // The window goes before the lookups, so that it never outlives the dialogs its block opens.
    janela_.reset();
    liberaPesquisas();
    // front() is evaluated only when the expectation fails, that is, when the list has an element.
    EXPECT_TRUE(erros.empty()) << erros.front();
  }

  // The report window of a kind, shown and active.
  SelecaoEmpresaFilial& abre(Janela janela) {
    // The old window is destroyed before the new one is built; leaving it to the reset(w) below
    // would have both alive for a moment.
    janela_.reset();
    SelecaoEmpresaFilial* bloco = nullptr;
    // Generic because each window class is a type of its own with its own Selecao; ownership
    // passes to janela_ as soon as the block is known.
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
    // An ASSERT would not compile here, as it needs a function returning void.
    EXPECT_TRUE(QTest::qWaitForWindowActive(janela_.get()));
    return *bloco;
  }

  // Window tests run on SQLite.
  testing_lookup::ErpFixture erp{testing_lookup::Backend::SQLite};
  ui::Application app;
  std::vector<std::string> erros;
  std::unique_ptr<TF_Print_Form5> janela_;
};

const char* nome(selecao::Janela janela) {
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
    // The journal has taken no company yet, though its combo already shows company 1.
    EXPECT_EQ(b.empresa, diario ? 0 : 1);
    EXPECT_EQ(b.CheckBox5 != nullptr, janela != Janela::Lancamento);
    if (b.CheckBox5) {
      EXPECT_FALSE(b.Label8->isVisible());
    }

    // The combo must hold the focus first, or moving to the memo would not count as leaving it.
    // Only the journal's memo changes here; the others must still hold the same four branches.
    b.DBLookupComboBox1->setFocus();
    b.MemoFilial->setFocus();  // leaving the combo
    EXPECT_EQ(b.MemoFilial->toPlainText(), QStringLiteral("0\n1\n2\n3")) << nome(janela);
  }
}

TEST_F(BlocoTest, AnAffiliatedCompanyLocksItsBranchAndTheSameCompanyKeepsAnEditedMemo) {
  for (Janela janela : kJanelas) {
    SelecaoEmpresaFilial& b = abre(janela);
    auto escolhe = [&](double codigo) { escolheNaLista(b.DBLookupComboBox1, codigo); };
    // Company 10 has the single branch 5, and neither the memo nor its button may be used to
    // change it.
    escolhe(10);
    EXPECT_EQ(b.MemoFilial->toPlainText(), QStringLiteral("5")) << nome(janela);
    EXPECT_FALSE(b.MemoFilial->isEnabled());
    EXPECT_FALSE(b.b_filial->isEnabled());
    escolhe(1);
    EXPECT_TRUE(b.MemoFilial->isEnabled());
    EXPECT_TRUE(b.b_filial->isEnabled());
    b.MemoFilial->setPlainText(QStringLiteral("2"));
    // Picking the company already chosen must not reload: the memo would go back to "0\n1\n2\n3"
    // and lose the edit.
    escolhe(1);
    EXPECT_EQ(b.MemoFilial->toPlainText(), QStringLiteral("2")) << nome(janela);
  }
}

// The memo follows the company picked from the list at once, wherever the
// focus is; a request made while the memo still holds another company's
// branches (a company changed with the keys, the focus still in the combo)
// loads them first.
TEST_F(BlocoTest, TheBranchesFollowThePickedCompanyWhereverTheFocusIs) {
  for (Janela janela : kJanelas) {
    SelecaoEmpresaFilial& b = abre(janela);
    foca(b.DBLookupComboBox1);
    escolheNaLista(b.DBLookupComboBox1, 20);
    EXPECT_EQ(b.DBLookupComboBox1->currentData().toDouble(), 20) << nome(janela);
    EXPECT_EQ(b.MemoFilial->toPlainText(), QStringLiteral("0")) << nome(janela);
    // The focus never left the combo, so the pick itself loaded the branches, not a focus change.
    EXPECT_TRUE(b.DBLookupComboBox1->hasFocus());
    escolheNaLista(b.DBLookupComboBox1, 1);
    EXPECT_EQ(b.MemoFilial->toPlainText(), QStringLiteral("0\n1\n2\n3")) << nome(janela);

    // a list closed without a pick leaves the memo as the user left it
    b.MemoFilial->setPlainText(QStringLiteral("2"));
    b.DBLookupComboBox1->showPopup();
    QTest::qWaitForWindowExposed(b.DBLookupComboBox1->view()->window());
    b.DBLookupComboBox1->hidePopup();
    // Lets pending events run, so that a late reload would show up in the check.
    QApplication::processEvents();
    EXPECT_EQ(b.MemoFilial->toPlainText(), QStringLiteral("2")) << nome(janela);

    // The journal opens with empty dates, so the period is filled in before the request.
    b.AdrockDateTimeEdit1->setDate(QDate(2025, 1, 1));
    b.AdrockDateTimeEdit2->setDate(QDate(2025, 1, 31));
    // Changes the company without a pick from the list; the memo still holds the "2" typed for
    // company 1.
    b.DBLookupComboBox1->setCurrentIndex(b.DBLookupComboBox1->findData(20));
    // If the focus had moved, leaving the combo could have loaded the branches, and the request
    // would prove nothing.
    ASSERT_TRUE(b.DBLookupComboBox1->hasFocus());
    MessageAnswer message;
    QString legenda;
    ui::run(janela_.get(), [&] { legenda = b.ValidaPeriodoFiliais(); });
    EXPECT_EQ(message.text, QString()) << nome(janela);
    EXPECT_EQ(b.MemoFilial->toPlainText(), QStringLiteral("0")) << nome(janela);
    // The request stores the branches under key 1. One row is expected for each window in turn, so
    // rows from the previous window's request must not remain.
    EXPECT_EQ(erp.rows("SELECT NUMERO FROM ZEFRA.CLAUSULA_IN WHERE CHAVE = 1"), "0\n")
        << nome(janela);
  }
}

// Every caption reads whole in every window, with every option panel open and
// each kind of the ledger chosen in turn.
TEST_F(BlocoTest, EveryCaptionFitsItsControlWithTheOptionsOpen) {
  for (Janela janela : kJanelas) {
    abre(janela);
    // every option ticked, twice: a ticked box may show more boxes
    for (int volta = 0; volta < 2; ++volta)
      for (QCheckBox* caixa : janela_->findChildren<QCheckBox*>())
        if (caixa->isVisible() && caixa->isEnabled() && !caixa->isChecked()) caixa->click();
    QList<QRadioButton*> especies;
    if (QWidget* grupo = janela_->findChild<QWidget*>(QStringLiteral("AdrockRadioGroup1")))
      especies = grupo->findChildren<QRadioButton*>();
    // A window without this radio group still gets one round, with no kind clicked.
    const int voltas = std::max<int>(1, static_cast<int>(especies.size()));
    for (int k = 0; k < voltas; ++k) {
      if (!especies.isEmpty()) especies[k]->click();
      // Pending layout changes must be done before the captions are measured.
      QApplication::processEvents();
      for (const LegendaCortada& c : legendasCortadas(janela_.get()))
        ADD_FAILURE() << nome(janela) << " kind " << k << ": " << c.quem << " " << c.porque;
    }
  }
}

TEST_F(BlocoTest, F3InTheMemoPicksABranchWithTheWindowsOperator) {
  for (Janela janela : kJanelas) {
    SelecaoEmpresaFilial& b = abre(janela);
    QString operador, coluna;
    // Set up before the key press, because the dialog is modal: keyClick returns only once it has
    // closed, and this callback works it meanwhile. What it reads is kept for the checks after.
    ModalAnswer answer([&](QWidget*) {
      TF_PesquisaGlobal5* dialog = F_PesquisaGlobal5;
      operador = dialog->ComboBox2->currentText();
      coluna = dialog->ComboBox1->currentText();
      // Both starting operators must lead to branch 2, which is added at the end of the memo even
      // though it is already listed.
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
    // The focus starts on a date, so finding it on the memo later shows that the failed check
    // moved it.
    b.AdrockDateTimeEdit1->setFocus();
    // Branch 1 exists and 9 does not; the message must name the 9.
    b.MemoFilial->setPlainText(QStringLiteral("1\n9"));
    MessageAnswer message;
    bool continuou = false;
    ui::run(janela_.get(), [&] {
      b.ValidaPeriodoFiliais();
      // Reached only if the check returns normally. The failure has to end the whole request, and
      // without an exception reaching the fixture's hook.
      continuou = true;
    });
    EXPECT_FALSE(continuou);
    EXPECT_EQ(message.text, QStringLiteral("Filial (9) não cadastrada para empresa informada!"));
    // Asks the window for its focus widget, which holds even if the window is not active again
    // after the message.
    EXPECT_EQ(janela_->focusWidget(), b.MemoFilial) << nome(janela);
  }
}

TEST_F(BlocoTest, AutomaticNumberingShowsTheBookAndTheNextPage) {
  struct Case {
    Janela janela;
    // The entries window is absent because it has no CheckBox5. An empty end date gives book 0 and
    // page 1.
    QDate fim;
    const char *livro, *pagina;
  } cases[] = {{Janela::Diario, QDate(2025, 6, 30), "3", "121"},
               {Janela::Razao, QDate(2025, 6, 30), "2", "46"},
               {Janela::Diario, QDate(), "0", "1"}};
  for (const Case& c : cases) {
    SelecaoEmpresaFilial& b = abre(c.janela);
    int ajustes = 0;
    b.aposCheckBox5 = [&] { ++ajustes; };
    // The date has to be in place before the click, as book and page are read right after it.
    b.AdrockDateTimeEdit2->setDate(c.fim);
    // Ticked beforehand, so that the checks after the second click can show that hiding the box
    // keeps its state.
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
    // The callback runs on ticking and on unticking, once each.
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
  // The window was built with its own captions; linking it comes before the checks of the English
  // ones.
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
  // The ledger opens with today in both dates, so the empty memo is what the check stops at.
  b.MemoFilial->clear();
  MessageAnswer message;
  ui::run(janela_.get(), [&] { b.ValidaPeriodoFiliais(); });
  EXPECT_EQ(message.text, QStringLiteral("The branch must be given!"));
  // The dispatcher is a local object and the fixture closes the window after it is gone, so the
  // global pointer must be cleared here. Nothing above uses ASSERT, which could return before this
  // line.
  ui::setLanguageDispatcher(nullptr);
}

}  // namespace
