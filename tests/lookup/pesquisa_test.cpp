/*
 * Drives the lookup dialogs as a user would, against an in-memory SQLite database, and checks
 * which rows a search finds, how the grid shows them and what Open returns. Open runs the dialog
 * modally, so a test sets up a ModalAnswer whose callback acts on the shown dialog and then calls
 * Open; locals captured by reference carry what the callback saw to the checks. The test class
 * creates and frees the global dialogs around each of its tests, so state such as the search text
 * survives between two openings in one test but not into the next. The last test uses the module's
 * own start and exit.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QTableView>
#include <QTest>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "db/error.h"
#include "fixture.h"
#include "helpers.h"
#include "host/module.h"
#include "lookup/C_PesquisaGlobal.h"
#include "lookup/C_PesquisaGlobal5.h"
#include "lookup/C_PesquisaGlobal5Report.h"
#include "ui/application.h"

namespace {

// Gives a control the focus inside its window, once the window is active
// (the platform activates a newly shown window later).
void foca(QWidget* w) {
  // QApplication::focusWidget() reports a widget once its window is active; before that, setFocus
  // merely marks it inside the window. Hence the order: activate, wait, then set the focus.
  w->window()->activateWindow();
  QTest::qWaitForWindowActive(w->window());
  w->setFocus();
}

using testing_helpers::ModalAnswer;

// A caller's table with values that would change a statement written as
// text, under a column title holding a double quote.
const char kTabela[] =
    "CREATE TABLE T_PESQUISA (CODIGO INTEGER, \"Nome \"\"X\"\"\" TEXT);"
    "INSERT INTO T_PESQUISA VALUES (1, 'O''Brien'), (2, '50% off'), (3, 'a_b'), (4, 'x;y'),"
    " (5, 'c--d'), (6, 'axb'), (7, 'Ação'), (8, 'AÇÃO'), (9, NULL), (10, 'obra');";
// Inside a quoted SQL identifier a doubled quote stands for one, so the second column's title is
// Nome "X", the text that the searches choose in ComboBox1.
const QString kSql = QStringLiteral("SELECT CODIGO, \"Nome \"\"X\"\"\" FROM T_PESQUISA");

// Holds the database, the application object and the table T_PESQUISA for one test. The
// constructor body runs after both members exist, so the dialogs are created with a connection and
// an application in place.
class PesquisaTest : public ::testing::Test {
 protected:
  PesquisaTest() {
    erp.exec(kTabela);
    criaPesquisas(app);
  }
  // The skip sits in SetUp because GoogleTest then leaves out the test body. The constructor has
  // run by that time, so even a skipped test creates its dialogs and the destructor frees them.
  void SetUp() override {
    if (testing_backend::onPostgres()) GTEST_SKIP() << "window tests run on SQLite";
  }
  // The dialogs go here, while the application and the database still exist: members are destroyed
  // after this body, in reverse order of declaration, app first and then erp.
  ~PesquisaTest() override { liberaPesquisas(); }

  // The codes the grid shows, in order.
  std::string codigos(TF_PesquisaGlobal5* dialog) {
    // Reads the first column of the grid's model row by row, with a comma before each code but the
    // first: rows 3 and 6 give "3,6", an empty grid gives "".
    std::string out;
    QAbstractItemModel* model = dialog->DBGrid1->model();
    for (int r = 0; r < model->rowCount(); ++r)
      out += (r ? "," : "") + model->index(r, 0).data().toString().toStdString();
    return out;
  }

  // Window tests run on SQLite.
  testing_lookup::ErpFixture erp{testing_lookup::Backend::SQLite};
  ui::Application app;
};

// One search and its outcome. The radio button is a pointer to member, so the table can name a
// button of the dialog without holding a dialog.
struct Busca {
  const char* operador;
  QRadioButton* TF_PesquisaGlobal5::*modo;
  const char* texto;
  // The expected codes in ascending order, joined by commas; an empty string means that no row
  // matches.
  const char* achados;
};

// Runs one search per table entry and checks two things: the rows found, and that the typed text
// does not appear in the statement sent, which shows that it travelled as a bound value.
TEST_F(PesquisaTest, SearchValuesAreBoundAndFindTheRightRows) {
  // Row 9 has a NULL name and so appears in no result: neither LIKE nor a comparison is true for
  // NULL. The text "a_b" finds 3 and 6 because _ also matches the x of "axb". For "<" with "A"
  // only "50% off" is left, since digits sort before letters and the other names start with A or a
  // later character.
  const Busca buscas[] = {
      {"Contendo", &TF_PesquisaGlobal5::RadioIdentico, "O'Brien", "1"},
      {"=", &TF_PesquisaGlobal5::RadioIdentico, "x;y", "4"},
      {"Finalizado", &TF_PesquisaGlobal5::RadioIdentico, "--d", "5"},
      // the user's % and _ stay LIKE wildcards inside the bound value
      {"Iniciado", &TF_PesquisaGlobal5::RadioIdentico, "50%", "2"},
      {"Contendo", &TF_PesquisaGlobal5::RadioIdentico, "a_b", "3,6"},
      {"Contendo", &TF_PesquisaGlobal5::RadioMaiuscula, "o'b", "1"},
      {"Iniciado", &TF_PesquisaGlobal5::RadioMinuscula, "OBR", "10"},
      // only a to z change case: an accented search text matches as typed
      {"=", &TF_PesquisaGlobal5::RadioMaiuscula, "ação", ""},
      {"=", &TF_PesquisaGlobal5::RadioMaiuscula, "AÇÃO", "7,8"},
      {"Contendo", &TF_PesquisaGlobal5::RadioIdentico, "", "1,2,3,4,5,6,7,8,10"},
      {"=", &TF_PesquisaGlobal5::RadioIdentico, "", ""},
      {"<", &TF_PesquisaGlobal5::RadioIdentico, "A", "2"},
      {"<>", &TF_PesquisaGlobal5::RadioIdentico, "obra", "1,2,3,4,5,6,7,8"},
  };
  TF_PesquisaGlobal5* dialog = F_PesquisaGlobal5;
  for (const Busca& b : buscas) {
    std::string achados, sql;
    ModalAnswer answer([&](QWidget*) {
      dialog->ComboBox1->setCurrentText(QStringLiteral("Nome \"X\""));
      dialog->ComboBox2->setCurrentText(QString::fromUtf8(b.operador));
      (dialog->*b.modo)->setChecked(true);
      dialog->Word_Search->setText(QString::fromUtf8(b.texto));
      ui::run(dialog, [&] { dialog->B_LocalizaClick(dialog); });
      sql = dialog->Query.sql().text();
      // A search with exactly one hit closes the dialog by itself, so a hidden dialog means that
      // the answer will be Open's return value. Otherwise the grid is read and reject() ends the
      // dialog, without which Open would not return.
      if (dialog->isVisible()) {
        achados = codigos(dialog);
        dialog->reject();
      } else {
        achados = "1 row";
      }
    });
    // Sorted by code, so that the rows come in a known order.
    const QVariant escolhido = dialog->Open(kSql, 1, 2, 3, pgWordSearch, QStringLiteral("CODIGO"));
    // The first number given to Open is the one-based column to return, here CODIGO, so a single
    // hit on O'Brien comes back as 1 and compares with the "1" of the table.
    if (achados == "1 row") achados = escolhido.toString().toStdString();
    EXPECT_EQ(achados, b.achados) << b.operador << " " << b.texto;
    // Shorter texts prove nothing here: the empty string is found in any statement, and a lone "A"
    // can be part of a keyword or a column name.
    if (std::string(b.texto).size() >= 3) {
      EXPECT_EQ(sql.find(b.texto), std::string::npos) << sql;
    }
  }
}

// Opens the same dialog twice. The second opening inherits the upper-case button from the first,
// so its "o" is compared as "O" with upper-cased names and finds rows 1, 2, 7, 8 and 10.
TEST_F(PesquisaTest, OneRowChoosesItSeveralRowsStayAndKeepTheSort) {
  TF_PesquisaGlobal5* dialog = F_PesquisaGlobal5;
  // Enter in the search edit searches; one row closes the dialog with it.
  ModalAnswer one([&](QWidget*) {
    dialog->RadioMaiuscula->setChecked(true);
    dialog->Word_Search->setText(QStringLiteral("bri"));
    foca(dialog->Word_Search);
    QTest::keyClick(dialog->Word_Search, Qt::Key_Return);
  });
  EXPECT_EQ(dialog->Open(kSql, 1, 2, 3, pgWordSearch), QVariant(1.0));

  std::string antes, depois;
  bool focoNaBusca = false;
  int linhaAtual = -1;
  ModalAnswer several([&](QWidget*) {
    // the text of the previous use is still there
    EXPECT_EQ(dialog->Word_Search->text(), QStringLiteral("bri"));
    // Emits the header's signal directly, which needs no mouse position; sections count from 0. By
    // character code the hits sort as "50% off", "AÇÃO", "Ação", "O'Brien", "obra", which is
    // 2,8,7,1,10. The sort is chosen before the search to show that a search keeps it.
    dialog->DBGrid1->horizontalHeader()->sectionClicked(1);  // sort by the name
    dialog->Word_Search->setText(QStringLiteral("o"));
    foca(dialog->Word_Search);
    QTest::keyClick(dialog->Word_Search, Qt::Key_Return);
    antes = codigos(dialog);
    focoNaBusca = QApplication::focusWidget() == dialog->Word_Search;
    linhaAtual = dialog->DBGrid1->currentIndex().row();
    dialog->DBGrid1->horizontalHeader()->sectionClicked(0);  // the condition stays
    depois = codigos(dialog);
    foca(dialog->Word_Search);
    QTest::keyClick(dialog->Word_Search, Qt::Key_Escape);
  });
  // Escape leaves without a choice, and Open reports that as an invalid QVariant.
  EXPECT_FALSE(dialog->Open(kSql, 1, 2, 3, pgWordSearch).isValid());
  // upper-cased, "AÇÃO" and "Ação" hold an O too; by name, then by code
  EXPECT_EQ(antes, "2,8,7,1,10");
  EXPECT_TRUE(focoNaBusca);
  EXPECT_EQ(linhaAtual, 0);
  EXPECT_EQ(depois, "1,2,7,8,10");
}

// The grid shows whole texts: each column as wide as its title and values,
// the last one reaching the grid's right edge; a text wider than the grid
// does not push the others out.
TEST_F(PesquisaTest, GridColumnsFitTheirTextsAndTheLastStretches) {
  // The long names stand between two short columns in the first query below. The second one
  // triples the name and puts it first, to make a column wider than the grid.
  erp.exec(
      "CREATE TABLE T_LARGA (CODIGO INTEGER, NOME TEXT, CIDADE TEXT);"
      "INSERT INTO T_LARGA VALUES (1, 'Zefra Comércio e Indústria de Alimentos Ltda', 'Campinas'),"
      " (2, 'Debêntures conversíveis em ações a pagar no longo prazo', 'São Paulo');");
  TF_PesquisaGlobal5* dialog = F_PesquisaGlobal5;
  for (const char* sql : {"SELECT CODIGO, NOME, CIDADE FROM T_LARGA",
                          "SELECT NOME || NOME || NOME LONGO, CODIGO FROM T_LARGA"}) {
    SCOPED_TRACE(sql);
    ModalAnswer answer([&](QWidget*) {
      // Widths are read once the window is exposed, as its layout is not settled before that.
      EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
      QTableView* grid = dialog->DBGrid1;
      QHeaderView* titles = grid->horizontalHeader();
      const int columns = titles->count();
      // The last column is left out of this loop because it is stretched, so its width says
      // nothing about its text.
      for (int c = 0; c + 1 < columns; ++c) {
        int wanted = titles->sectionSizeHint(c);
        for (int r = 0; r < grid->model()->rowCount(); ++r)
          wanted = std::max(wanted, grid->fontMetrics().horizontalAdvance(
                                        grid->model()->index(r, c).data().toString()));
        // A column must hold its widest text, but is let off at the viewport width less 150. In a
        // viewport of 600, a text of 900 needs only 450, which leaves room for the next column to
        // begin inside the grid, as the following line demands.
        EXPECT_GE(titles->sectionSize(c), std::min(wanted, grid->viewport()->width() - 150)) << c;
        EXPECT_LT(titles->sectionViewportPosition(c + 1), grid->viewport()->width()) << c;
      }
      // The left edge of the last column plus its width must equal the viewport's width: no gap at
      // the right and nothing to scroll to.
      EXPECT_EQ(titles->sectionViewportPosition(columns - 1) + titles->sectionSize(columns - 1),
                grid->viewport()->width());
      QTest::keyClick(dialog->DBGrid1, Qt::Key_Escape);
    });
    dialog->Open(QString::fromUtf8(sql), 1, 1, 3, pgWordSearch);
    // The checks above sit in the callback, so this one proves that it ran; otherwise a dialog
    // that did not appear would pass.
    EXPECT_EQ(answer.answered, 1);
  }
}

// Enter means two things here: in the search edit it searches, in the grid it takes the current
// row. A search without hits moves the focus to the grid, and F3 searches from either control.
TEST_F(PesquisaTest, EnterOrDoubleClickChooseTheCurrentRowAndNoSearchMovesToTheGrid) {
  TF_PesquisaGlobal5* dialog = F_PesquisaGlobal5;
  bool focoNaGrade = false;
  ModalAnswer answer([&](QWidget*) {
    dialog->Word_Search->setText(QStringLiteral("nada disso"));
    foca(dialog->Word_Search);
    QTest::keyClick(dialog->Word_Search, Qt::Key_Return);
    focoNaGrade = QApplication::focusWidget() == dialog->DBGrid1;
    foca(dialog->DBGrid1);
    QTest::keyClick(dialog->DBGrid1, Qt::Key_F3);  // searches again: still nothing
    dialog->Word_Search->clear();
    dialog->Word_Search->setFocus();
    foca(dialog->Word_Search);
    QTest::keyClick(dialog->Word_Search, Qt::Key_F3);  // every row
    dialog->DBGrid1->setFocus();
    // Row 2 counts from 0, so in code order it is the third row, code 3. Open is asked for column
    // 2 and returns its name, "a_b".
    dialog->DBGrid1->setCurrentIndex(dialog->DBGrid1->model()->index(2, 1));
    foca(dialog->DBGrid1);
    QTest::keyClick(dialog->DBGrid1, Qt::Key_Return);
  });
  EXPECT_EQ(dialog->Open(kSql, 2, 2, 3, pgWordSearch, QStringLiteral("CODIGO")),
            QVariant(QStringLiteral("a_b")));
  EXPECT_TRUE(focoNaGrade);

  ModalAnswer dbl([&](QWidget*) {
    EXPECT_FALSE(dialog->Panel1->isVisible());  // pgSingle
    // Emits the grid's signal for the first row, which in code order is code 1.
    dialog->DBGrid1->doubleClicked(dialog->DBGrid1->model()->index(0, 0));
  });
  EXPECT_EQ(dialog->Open(kSql, 1, 2, 3, pgSingle, QStringLiteral("CODIGO")), QVariant(1.0));
}

TEST_F(PesquisaTest, RowidIsHiddenInTheFirstAndKeptInTheSecond) {
  const QString sql = QStringLiteral("SELECT ROWID, CODIGO FROM T_PESQUISA");
  // Both elements of a braced list must have one type, so the second dialog is cast to the class
  // of the first.
  for (TF_PesquisaGlobal5* dialog :
       {F_PesquisaGlobal5, static_cast<TF_PesquisaGlobal5*>(F_PesquisaGlobal2)}) {
    QStringList colunas;
    bool escondida = false;
    ModalAnswer answer([&](QWidget*) {
      for (int i = 0; i < dialog->ComboBox1->count(); ++i)
        colunas << dialog->ComboBox1->itemText(i);
      escondida = dialog->DBGrid1->isColumnHidden(0);
      dialog->reject();
    });
    dialog->Open(sql, 2, 2, 1, pgWordSearch);
    const bool primeira = dialog == F_PesquisaGlobal5;
    // The first dialog keeps ROWID as column 0 of the grid but hides it there and leaves it out of
    // the searchable columns; the second shows it in both places.
    EXPECT_EQ(colunas, primeira ? QStringList({"CODIGO"}) : QStringList({"ROWID", "CODIGO"}));
    EXPECT_EQ(escondida, primeira);
  }
  EXPECT_EQ(F_PesquisaGlobal2->ComboBox2->itemText(0), QStringLiteral("Contendo"));
}

TEST_F(PesquisaTest, TheWordSearchVariantBindsItsParameterAndReturnsTheWholeRow) {
  TF_PesquisaGlobal* dialog = F_PesquisaGlobal;
  // This Open takes no arguments, so the statement with its :WordSearch parameter, the search mode
  // and the result column are set on the dialog beforehand.
  dialog->Query.setSql(
      (kSql + QStringLiteral(" WHERE UPPER(\"Nome \"\"X\"\"\") LIKE :WordSearch")).toStdString());
  dialog->WordSearch = true;
  dialog->ResultField = 2;
  std::string inicio, ascendente, descendente;
  ModalAnswer answer([&](QWidget*) {
    inicio = codigos(dialog);  // the empty search: every row with a name
    dialog->RadioIniciado->setChecked(true);
    // With "begins with" chosen, "o'" fits O'Brien alone. The later "o" is matched against
    // upper-cased names and finds O'Brien and obra, codes 1 and 10.
    dialog->Word_Search->setText(QStringLiteral("o'"));
    foca(dialog->Word_Search);
    QTest::keyClick(dialog->Word_Search, Qt::Key_Return);
    dialog->Word_Search->setText(QStringLiteral("o"));
    dialog->Word_Search->setFocus();
    foca(dialog->Word_Search);
    QTest::keyClick(dialog->Word_Search, Qt::Key_F3);
    dialog->DBGrid1->horizontalHeader()->sectionClicked(0);
    ascendente = codigos(dialog);
    // A second click on the same title reverses the order, so obra, code 10, heads the grid and is
    // the row that Enter returns.
    dialog->DBGrid1->horizontalHeader()->sectionClicked(0);  // again: the other way
    descendente = codigos(dialog);
    dialog->DBGrid1->setFocus();
    foca(dialog->DBGrid1);
    QTest::keyClick(dialog->DBGrid1, Qt::Key_Return);
  });
  EXPECT_EQ(dialog->Open(), QVariant(QStringLiteral("obra")));
  // The statement has no ORDER BY, so only the length is compared: the nine codes and their commas
  // take 18 characters in any order.
  EXPECT_EQ(inicio.size(), std::string("1,2,3,4,5,6,7,8,10").size());
  EXPECT_EQ(ascendente, "1,10");
  EXPECT_EQ(descendente, "10,1");
  EXPECT_EQ(dialog->GetResults(1), QVariant(10.0));
  EXPECT_EQ(dialog->GetResults(2), QVariant(QStringLiteral("obra")));
  // GetResults counts columns from 1 and still answers after the dialog has closed; a column
  // beyond the last gives an invalid QVariant.
  EXPECT_FALSE(dialog->GetResults(3).isValid());
}

TEST_F(PesquisaTest, MultiSelectReturnsTheTickedRowsOfTheActiveOnes) {
  erp.exec(
      "CREATE TABLE T_MULTI (SEL INTEGER, CODIGO INTEGER, NOME TEXT, ATIVO INTEGER);"
      "INSERT INTO T_MULTI VALUES (0, 1, 'um', 1), (0, 2, 'dois', 1), (0, 3, 'tres', 0),"
      " (0, 4, 'quatro', 1);");
  TF_PesquisaGlobal5Report* dialog = F_PesquisaGlobal5Report;
  // Has to run before each Open, because Open resets both parameters when it ends, after a cancel
  // too.
  auto prepara = [&] {
    dialog->parametrosPesquisa.Sql = QStringLiteral("SELECT SEL, CODIGO, NOME, ATIVO FROM T_MULTI");
    dialog->parametrosPesquisa.utilizaMultiplasSelecao = true;
  };
  prepara();
  std::string ativos, inativos, todos, mensagem;
  QStringList colunas;
  // Reads column 1, not 0 as codigos does, because here column 0 holds the tick boxes.
  auto linhas = [&] {
    std::string out;
    QAbstractItemModel* grade = dialog->DBGrid1->model();
    for (int r = 0; r < grade->rowCount(); ++r)
      out += (r ? "," : "") + grade->index(r, 1).data().toString().toStdString();
    return out;
  };
  int larguraMarca = 0, larguraPrimeira = 0;
  QColor selecao, textoSelecao;
  ModalAnswer answer([&](QWidget*) {
    ativos = linhas();  // the first list shows the active rows
    larguraMarca = dialog->DBGrid1->columnWidth(0);
    larguraPrimeira = dialog->DBGrid1->columnWidth(1);
    selecao = dialog->DBGrid1->palette().color(QPalette::Inactive, QPalette::Highlight);
    textoSelecao = dialog->DBGrid1->palette().color(QPalette::Active, QPalette::HighlightedText);
    for (int i = 0; i < dialog->ComboBox1->count(); ++i) colunas << dialog->ComboBox1->itemText(i);
    {
      // The click brings up a modal message, so the object that answers it must exist first; the
      // block ends its life before the next click.
      testing_helpers::MessageAnswer aviso;
      dialog->chkAtivos->click();  // neither box: the user is asked for one
      mensagem = aviso.text.toStdString();
    }
    dialog->chkInativos->click();
    inativos = linhas();
    dialog->chkAtivos->click();  // both: every row
    todos = linhas();
    dialog->marcaTodos(1);
    dialog->marcaTodos(0);
    dialog->marcaTodos(-1);
    QAbstractItemModel* grade = dialog->DBGrid1->model();
    // After the three marcaTodos calls the rows must all be ticked: clearing row 1, which is code
    // 2, leaves 1, 3 and 4 as the result.
    grade->setData(grade->index(1, 0), Qt::Unchecked, Qt::CheckStateRole);
    dialog->B_OKClick(dialog);
  });
  std::unique_ptr<QStringList> lista = dialog->Open();
  EXPECT_EQ(ativos, "1,2,4");
  EXPECT_EQ(colunas, QStringList({"CODIGO", "NOME"}));
  EXPECT_EQ(larguraMarca, 41);
  EXPECT_GE(larguraPrimeira, 50);
  EXPECT_EQ(selecao, QColor(10, 36, 106));
  EXPECT_EQ(textoSelecao, QColor(Qt::white));
  EXPECT_EQ(inativos, "3");
  EXPECT_EQ(todos, "1,2,3,4");
  EXPECT_EQ(mensagem, "Informe uma das situações, \"Ativo\" ou \"Inativo\" !");
  ASSERT_TRUE(lista);
  EXPECT_EQ(*lista, QStringList({"1", "3", "4"}));
  EXPECT_TRUE(dialog->parametrosPesquisa.Sql.isEmpty());
  EXPECT_FALSE(dialog->parametrosPesquisa.utilizaMultiplasSelecao);

  prepara();
  ModalAnswer cancela([&](QWidget*) { dialog->B_CancelaClick(dialog); });
  // A cancelled selection is a null pointer, which a caller can tell from a list without entries.
  EXPECT_FALSE(dialog->Open());
  EXPECT_TRUE(dialog->parametrosPesquisa.Sql.isEmpty());
}

// A statement the database rejects is an error that reaches the error
// window, not a lookup the user seems to have cancelled; the parameters
// are reset all the same.
TEST_F(PesquisaTest, MultiSelectRejectedStatementIsAnError) {
  TF_PesquisaGlobal5Report* dialog = F_PesquisaGlobal5Report;
  dialog->parametrosPesquisa.Sql = QStringLiteral("SELECT SEL, CODIGO FROM T_NAO_EXISTE");
  dialog->parametrosPesquisa.utilizaMultiplasSelecao = true;
  // No ModalAnswer is set up here: the statement has to fail before the dialog waits for a user.
  EXPECT_THROW(dialog->Open(), db::Error);
  EXPECT_TRUE(dialog->parametrosPesquisa.Sql.isEmpty());
  EXPECT_FALSE(dialog->parametrosPesquisa.utilizaMultiplasSelecao);
}

// Module start creates the shared dialogs and module exit frees them in a
// fixed order, each reference cleared before its dialog goes.
TEST(PesquisaLifecycle, CreatedAtStartAndFreedInOrderAtExit) {
  host::moduleStart();
  ASSERT_NE(F_PesquisaGlobal, nullptr);
  ASSERT_NE(F_PesquisaGlobal2, nullptr);
  ASSERT_NE(F_PesquisaGlobal5, nullptr);
  ASSERT_NE(F_PesquisaGlobal5Report, nullptr);
  std::vector<std::string> ordem;
  // The destroyed signal comes from within the dialog's destruction, so the predicate sees the
  // global pointer as it is at that moment. A pointer cleared in time records "G", one still set
  // "G still referenced". The name and the predicate are captured by value because they are gone
  // when this lambda returns.
  auto observa = [&](QObject* dialog, const char* nome, std::function<bool()> referenciado) {
    QObject::connect(dialog, &QObject::destroyed, [&ordem, nome, referenciado] {
      ordem.push_back(std::string(nome) + (referenciado() ? " still referenced" : ""));
    });
  };
  observa(F_PesquisaGlobal, "G", [] { return F_PesquisaGlobal != nullptr; });
  observa(F_PesquisaGlobal2, "2", [] { return F_PesquisaGlobal2 != nullptr; });
  observa(F_PesquisaGlobal5, "5", [] { return F_PesquisaGlobal5 != nullptr; });
  observa(F_PesquisaGlobal5Report, "R", [] { return F_PesquisaGlobal5Report != nullptr; });
  host::LibExit();
  EXPECT_EQ(ordem, (std::vector<std::string>{"G", "2", "5", "R"}));
  host::unload();
}

}  // namespace
