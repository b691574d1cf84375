/*
 * Checks the two translation paths. A dispatcher loads a table keyed by Portuguese text and
 * rewrites the texts of linked windows at each language switch, while a Localizer parses an
 * INI-like text and answers one lookup at a time. Qt's own texts and quoted system errors follow
 * the dispatcher registered through ui::setLanguageDispatcher. That takes a pointer to a local
 * object, so the tests register null again before the object goes.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "ui/language.h"
#include "ui/localizer.h"

namespace {

// One header row, then a text per row with tabs between the languages. The rows mix CRLF and LF
// endings, the Spanish cell of "Sintético" is empty, and a backslash followed by n in a cell
// stands for a real line break, as in the label of Window.
const QString kTable = QStringLiteral(
    "pt\tes\ten\r\n"
    "Razão Contábil\tLibro Mayor\tGeneral Ledger\r\n"
    "&Imprime\t&Imprime\t&Print\n"
    "Imprimir o relatório\tImprimir el informe\tPrint the report\n"
    "Analítico\tAnalítico\tDetailed\n"
    "Sintético\t\tSummary\n"
    "Linha\\num\tLínea\\nuno\tLine\\none\n");

// One widget for each kind of text the dispatcher rewrites: title, label, button, tooltip and
// combo items. The dialog is declared first because the others take it as parent in their
// initializers, and it deletes them.
struct Window {
  QDialog dialog;
  QLabel* label = new QLabel(QStringLiteral("Linha\num"), &dialog);
  QPushButton* button = new QPushButton(QStringLiteral("&Imprime"), &dialog);
  QComboBox* combo = new QComboBox(&dialog);
  Window() {
    dialog.setWindowTitle(QStringLiteral("Razão Contábil"));
    button->setToolTip(QStringLiteral("Imprimir o relatório"));
    combo->addItems({QStringLiteral("Analítico"), QStringLiteral("Sintético")});
  }
};

TEST(LanguageDispatcher, LinkedWindowsSwitchAtOnceAndBack) {
  ui::LanguageDispatcher dispatcher;
  dispatcher.loadTable(kTable, QStringLiteral("test"));
  Window w;
  dispatcher.link(&w.dialog);
  EXPECT_EQ(w.dialog.windowTitle(), QStringLiteral("Razão Contábil"));

  dispatcher.setActiveLanguage(ui::LanguageDispatcher::English);
  EXPECT_EQ(w.dialog.windowTitle(), QStringLiteral("General Ledger"));
  EXPECT_EQ(w.label->text(), QStringLiteral("Line\none"));
  EXPECT_EQ(w.button->text(), QStringLiteral("&Print"));
  EXPECT_EQ(w.button->toolTip(), QStringLiteral("Print the report"));
  EXPECT_EQ(w.combo->itemText(1), QStringLiteral("Summary"));

  // A missing Spanish text keeps the Portuguese one.
  dispatcher.setActiveLanguage(ui::LanguageDispatcher::Spanish);
  EXPECT_EQ(w.dialog.windowTitle(), QStringLiteral("Libro Mayor"));
  EXPECT_EQ(w.combo->itemText(1), QStringLiteral("Sintético"));

  // The way back starts from Spanish texts, so the Portuguese originals have to survive two
  // switches.
  dispatcher.setActiveLanguage(ui::LanguageDispatcher::Portuguese);
  EXPECT_EQ(w.dialog.windowTitle(), QStringLiteral("Razão Contábil"));
  EXPECT_EQ(w.button->text(), QStringLiteral("&Imprime"));
  EXPECT_EQ(w.combo->itemText(0), QStringLiteral("Analítico"));
}

// Qt's own dialogs and key names speak the session's language: the module's
// dispatcher brings Qt's translations along when it is set and when it
// switches, and takes them away with it.
TEST(LanguageDispatcher, QtsOwnTextsFollowTheSessionLanguage) {
  const auto cancel = [] { return QCoreApplication::translate("QPlatformTheme", "Cancel"); };
  const auto saveAs = [] { return QCoreApplication::translate("QFileDialog", "Save As"); };
  ui::LanguageDispatcher dispatcher;
  ui::setLanguageDispatcher(&dispatcher);
  // Registering is enough to load Qt's Portuguese texts: no language has been set yet.
  EXPECT_EQ(cancel(), QStringLiteral("Cancelar"));
  EXPECT_EQ(saveAs(), QStringLiteral("Salvar como"));
  dispatcher.setActiveLanguage(ui::LanguageDispatcher::Spanish);
  EXPECT_EQ(saveAs(), QStringLiteral("Guardar como"));
  dispatcher.setActiveLanguage(ui::LanguageDispatcher::English);
  EXPECT_EQ(cancel(), QStringLiteral("Cancel"));
  // Portuguese is made active first, so that "Save As" below proves the translations were removed.
  // After English the text would read the same either way.
  dispatcher.setActiveLanguage(ui::LanguageDispatcher::Portuguese);
  ui::setLanguageDispatcher(nullptr);
  EXPECT_EQ(saveAs(), QStringLiteral("Save As"));
}

// A system error quoted in a message reads in the session's language.
TEST(LanguageDispatcher, SystemErrorTextsInTheSessionLanguage) {
  // strerror supplies whatever text the C library gives here, so the test does not depend on its
  // wording. The part before it must come through unchanged.
  const QString message = QStringLiteral("Erro ao Gerar Arquivo!\n/x/y.csv: ") +
                          QString::fromLocal8Bit(std::strerror(ENOENT));
  // No dispatcher is registered yet, and the error still comes out in Portuguese.
  EXPECT_EQ(ui::systemErrorTexts(message),
            QStringLiteral("Erro ao Gerar Arquivo!\n/x/y.csv: Arquivo ou pasta inexistente"));
  ui::LanguageDispatcher dispatcher;
  ui::setLanguageDispatcher(&dispatcher);
  dispatcher.setActiveLanguage(ui::LanguageDispatcher::Spanish);
  EXPECT_TRUE(ui::systemErrorTexts(QString::fromLocal8Bit(std::strerror(EACCES)))
                  .contains(QStringLiteral("Permiso denegado")));
  ui::setLanguageDispatcher(nullptr);
  EXPECT_EQ(ui::systemErrorTexts(QStringLiteral("sem erro")), QStringLiteral("sem erro"));
}

TEST(LanguageDispatcher, TextSetByTheProgramBecomesTheNewOriginal) {
  ui::LanguageDispatcher dispatcher;
  dispatcher.loadTable(kTable, QStringLiteral("test"));
  Window w;
  dispatcher.link(&w.dialog);
  dispatcher.setActiveLanguage(ui::LanguageDispatcher::English);
  // The new text is itself a Portuguese key of the table. The next switch must translate it and
  // not bring back the label's first text, which would show "Línea" and "uno" on two lines.
  w.label->setText(QStringLiteral("Analítico"));
  dispatcher.setActiveLanguage(ui::LanguageDispatcher::Spanish);
  EXPECT_EQ(w.label->text(), QStringLiteral("Analítico"));
  dispatcher.setActiveLanguage(ui::LanguageDispatcher::English);
  EXPECT_EQ(w.label->text(), QStringLiteral("Detailed"));
}

TEST(LanguageDispatcher, UnknownLanguageNumbersAreIgnored) {
  ui::LanguageDispatcher dispatcher;
  dispatcher.loadTable(kTable, QStringLiteral("test"));
  // Languages run from 1 to 3, so 0 and 4 lie just outside the range. The dispatcher stays at 1,
  // its starting language.
  for (int language : {0, 4, -1}) {
    dispatcher.setActiveLanguage(language);
    EXPECT_EQ(dispatcher.activeLanguage(), 1);
  }
  EXPECT_EQ(ui::LanguageDispatcher::languageName(3), QStringLiteral("English"));
}

TEST(LanguageDispatcher, RejectsMalformedTables) {
  ui::LanguageDispatcher dispatcher;
  // The first table lacks the "es" column. The second has the right header but a row of two cells;
  // an empty cell is accepted, as in kTable, but a missing one is not.
  EXPECT_THROW(dispatcher.loadTable(QStringLiteral("pt\ten\nA\tB\n"), QStringLiteral("t")),
               std::runtime_error);
  EXPECT_THROW(dispatcher.loadTable(QStringLiteral("pt\tes\ten\nA\tB\n"), QStringLiteral("t")),
               std::runtime_error);
}

TEST(Localizer, UsesTheSecondLanguageOfTheFile) {
  ui::Localizer localizer;
  // The text packs in the syntax to be accepted: a byte order mark, a comment after a semicolon,
  // blanks around the equals sign, and escapes. The last line splits at its unescaped equals sign,
  // giving the key "a=b" and the value "c", tab, "d".
  localizer.parse(QStringLiteral("\xFEFF; grid texts\n"
                                 "[English]\n"
                                 "Cancel=Cancel\n"
                                 "[Português]\n"
                                 "Cancel = Cancelar\n"
                                 "a\\=b=c\\td\n"),
                  QStringLiteral("t.ini"));
  EXPECT_EQ(localizer.languages(), QStringList({"English", "Português"}));
  EXPECT_EQ(localizer.text(QStringLiteral("Cancel")), QStringLiteral("Cancel"));  // not active
  // Sections count from 0 in file order, so 1 is "Português" and 2, tried below, is out of range.
  // Selecting and activating are separate steps.
  localizer.selectLanguage(1);
  localizer.setActive(true);
  EXPECT_EQ(localizer.text(QStringLiteral("Cancel")), QStringLiteral("Cancelar"));
  EXPECT_EQ(localizer.text(QStringLiteral("a=b")), QStringLiteral("c\td"));
  // A key the section does not have comes back as it is.
  EXPECT_EQ(localizer.text(QStringLiteral("Group by")), QStringLiteral("Group by"));
  EXPECT_THROW(localizer.selectLanguage(2), std::runtime_error);
}

TEST(Localizer, MalformedLinesNameTheirPlace) {
  ui::Localizer localizer;
  // In turn: an entry before any section, a line without an equals sign, and a section with an
  // empty name.
  for (const char* text : {"Cancel=Cancelar\n", "[English]\nno separator\n", "[]\n"}) {
    try {
      localizer.parse(QString::fromUtf8(text), QStringLiteral("t.ini"));
      ADD_FAILURE() << text;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("t.ini, line"), std::string::npos) << e.what();
    }
  }
}

}  // namespace
