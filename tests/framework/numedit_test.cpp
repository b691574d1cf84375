/*
 * Drives TNumEdit through real key, mouse, focus and clipboard events and checks the text, caret,
 * beeps and signals that result. Form supplies an active window with two fields, since entering,
 * leaving and range checks happen only when the focus moves between them. The key table runs as
 * one parameterised test per row, while value reading, formatting and one painting check use a
 * bare field or none. The expected texts use a comma for decimals and a full stop for thousands.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <QVBoxLayout>

#include "framework/NumEdit.h"
#include "helpers.h"
#include "ui/application.h"

using testing_helpers::BeepCounter;

namespace {

// A window with two fields, so that the focus has somewhere to go.
struct Form {
  // Declared first because the fields' initialisers take its address. It is also their parent, so
  // it deletes them.
  QWidget window;
  TNumEdit* edit = new TNumEdit(&window);
  TNumEdit* other = new TNumEdit(&window);
  Form() {
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(edit);
    layout->addWidget(other);
    window.resize(200, 80);
    window.show();
    window.activateWindow();
    // Focus takes effect only in an active window, so the tests would see hasFocus() false without
    // this wait.
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    edit->setFocus();
  }
  // The field's decimals and text, with the caret at `caret` or, for -1,
  // the whole text selected.
  void prepare(int decimals, const char* text, int caret) {
    // Decimals go first because setDecimals rewrites the text already there; the text set
    // afterwards stays exactly as the case gives it, such as "123" with two decimals.
    edit->setDecimals(decimals);
    edit->setText(QString::fromUtf8(text));
    if (caret < 0)
      edit->selectAll();
    else
      edit->setCursorPosition(caret);
  }
};

struct KeyCase {
  const char* name;
  const char* text;
  int decimals;
  int caret;         // -1: the whole text selected
  const char* keys;  // "\b" is Backspace
  const char* expectedText;
  int expectedCaret;
  int beeps;
};

// Two rows traced: with "123,45" and the caret at 4, a typed 9 lands before the 4 and the last
// decimal drops off, giving "123,94" with the caret at 5. With "12345" and the caret at 1, a comma
// makes "1,2345", which is cut to two decimals as "1,23".
const KeyCase kKeyCases[] = {
    {"digits and separator", "", 2, 0, "123,45", "123,45", 6, 0},
    {"full decimals refuse at the end", "123,45", 2, 6, "6", "123,45", 6, 1},
    {"digit after separator overwrites", "123,45", 2, 4, "9", "123,94", 5, 0},
    {"full stop becomes the separator", "", 2, 0, "1.5", "1,5", 3, 0},
    {"sign toggles keeping the caret", "12,50", 2, 1, "-", "-12,50", 2, 0},
    {"sign toggles back", "-12,50", 2, 2, "-", "12,50", 1, 0},
    {"zero takes no sign", "0,00", 2, 2, "-", "0,00", 2, 0},
    {"whole text selected: sign is typed", "12,50", 2, -1, "-", "-", 1, 0},
    {"digit before the sign", "-5", 0, 0, "3", "-5", 0, 1},
    {"sign at the start of a negative", "-5", 0, 0, "-", "5", 0, 0},
    {"separator with no decimals", "12", 0, 2, ",.", "12", 2, 2},
    {"letters and spaces beep", "12", 2, 2, "a ", "12", 2, 2},
    {"separator jumps past the existing one", "12,50", 2, 0, ",", "12,50", 3, 0},
    {"separator cuts to the decimals", "12345", 2, 1, ",", "1,23", 2, 0},
    {"separator near the end is typed", "123", 2, 1, ",", "1,23", 2, 0},
    {"backspace in full decimals removes one", "123,45", 2, 5, "\b", "123,5", 4, 0},
    {"backspace at the end", "123,45", 2, 6, "\b", "123,4", 5, 0},
};

class NumEditKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(NumEditKeys, TypingKeepsTheTextWellFormed) {
  const KeyCase& c = GetParam();
  Form form;
  form.prepare(c.decimals, c.text, c.caret);
  // Created after prepare(), so that only beeps caused by the typed keys are counted.
  BeepCounter beeps;
  for (const char* k = c.keys; *k; ++k) {
    if (*k == '\b')
      QTest::keyClick(form.edit, Qt::Key_Backspace);
    else
      QTest::keyClick(form.edit, *k);
  }
  EXPECT_EQ(form.edit->text().toStdString(), c.expectedText);
  EXPECT_EQ(form.edit->cursorPosition(), c.expectedCaret);
  EXPECT_EQ(beeps.count, c.beeps);
}

INSTANTIATE_TEST_SUITE_P(Sequences, NumEditKeys, ::testing::ValuesIn(kKeyCases),
                         [](const auto& info) {
                           // Test names may hold only letters, digits and underscores, so "digits
                           // and separator" becomes "digits_and_separator". Names must still
                           // differ after this replacement. The cast matters because isalnum is
                           // undefined for negative char values.
                           std::string name = info.param.name;
                           for (char& ch : name)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

// Full stops are skipped, the first comma starts the decimals and later commas are dropped, so
// "1,2,3" reads as 1.23. A minus counts only as the very first character, which is why " - 7" is
// 7. Text without digits reads as 0.
TEST(NumEdit, ValueReadsDigitsAndTheFirstSeparator) {
  TNumEdit edit;
  const std::pair<const char*, double> cases[] = {
      {"1.234,56", 1234.56}, {"-12", -12}, {"-0,00", 0},          {"", 0}, {"abc", 0},
      {"1,2,3", 1.23},       {" - 7", 7},  {"-1.000,5", -1000.5},
  };
  for (auto [text, value] : cases) {
    edit.setText(QString::fromUtf8(text));
    EXPECT_DOUBLE_EQ(edit.Value(), value) << text;
  }
}

// 1.005 is stored slightly below its decimal value, so rounding the binary number would give
// "1,00"; the expected "1,01" rounds the decimal form. Rounding comes before sign and grouping:
// -0.004 loses its minus, and 999.999 carries into "1.000,00".
TEST(NumEdit, FixedNotationRoundsHalfAwayAndGroupsThousands) {
  const struct {
    double value;
    int decimals;
    bool thousands;
    const char* text;
  } cases[] = {
      {1234567.5, 2, true, "1.234.567,50"},
      {1234567.5, 2, false, "1234567,50"},
      {-1234.5, 2, true, "-1.234,50"},
      {1.005, 2, false, "1,01"},
      {12.5, 0, false, "13"},
      {-0.004, 2, false, "0,00"},
      {999.999, 2, true, "1.000,00"},
      {0.5, 3, false, "0,500"},
      {123, 0, true, "123"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TNumEdit::formatFixed(c.value, c.decimals, c.thousands).toStdString(), c.text)
        << c.value;
}

// Lowering the decimals loses digits for good: -1234,57 becomes -1235, and going up to three
// decimals only appends zeros.
TEST(NumEdit, DecimalsAndValueRewriteTheText) {
  TNumEdit edit;
  edit.setValue(-1234.567);
  EXPECT_EQ(edit.text(), "-1234,57");
  edit.setDecimals(0);
  EXPECT_EQ(edit.text(), "-1235");
  edit.setDecimals(3);
  EXPECT_EQ(edit.text(), "-1235,000");
}

TEST(NumEdit, EnteringDropsTheSeparatorsAndSelectsAll) {
  Form form;
  // Form leaves the focus on `edit`, so it is moved away first; otherwise the later setFocus would
  // be no entry.
  form.other->setFocus();
  form.edit->setText("1.234.567,5");
  int entered = 0;
  QObject::connect(form.edit, &TNumEdit::entered, [&] { ++entered; });
  form.edit->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(form.edit->text(), "1234567,50");
  EXPECT_EQ(form.edit->selectedText(), form.edit->text());
  EXPECT_EQ(entered, 1);
}

TEST(NumEdit, UnfocusedPaintingShowsThousandsSeparators) {
  Form form;
  // The field must be without focus, as entering it removes the thousands separators.
  form.other->setFocus();
  form.edit->setAlignment(Qt::AlignLeft);
  form.edit->setValue(1234567.5);
  form.edit->setShowSeparator(true);
  const QImage grouped = form.edit->grab().toImage();
  form.edit->setShowSeparator(false);
  const QImage plain = form.edit->grab().toImage();
  EXPECT_NE(grouped, plain);
  // The grouped text is the wider one: count the columns holding ink.
  auto inkColumns = [](const QImage& image) {
    // A column counts once, at its first dark pixel. Four pixels on each side are left out so that
    // the widget's edges do not count as text.
    int columns = 0;
    for (int x = 4; x < image.width() - 4; ++x)
      for (int y = 4; y < image.height() - 4; ++y)
        if (qGray(image.pixel(x, y)) < 128) {
          ++columns;
          break;
        }
    return columns;
  };
  EXPECT_GT(inkColumns(grouped), inkColumns(plain));
}

TEST(NumEdit, FirstClickSelectsAllLaterClicksPlaceTheCaret) {
  Form form;
  form.other->setFocus();
  form.edit->setValue(1234);
  const QPoint middle = form.edit->rect().center();
  // This click both brings the focus and selects the text; the second, at the same point, finds
  // the field focused and clears the selection.
  QTest::mouseClick(form.edit, Qt::LeftButton, {}, middle);
  EXPECT_TRUE(form.edit->hasFocus());
  EXPECT_EQ(form.edit->selectedText(), "1234,00");
  QTest::mouseClick(form.edit, Qt::LeftButton, {}, middle);
  EXPECT_FALSE(form.edit->hasSelectedText());
}

TEST(NumEdit, OutOfRangeKeepsTheFocusAndSkipsExit) {
  Form form;
  form.edit->setMinValue(1);
  form.edit->setMaxValue(12);
  form.edit->setValue(13);
  int outOfRange = 0, exited = 0;
  // The handler takes the place of the beep that the field gives when none is set.
  form.edit->OnOutOfRange = [&](TNumEdit*) { ++outOfRange; };
  QObject::connect(form.edit, &TNumEdit::exited, [&] { ++exited; });
  form.other->setFocus(Qt::TabFocusReason);
  // Polls with the event loop running, since the focus may come back only after setFocus on the
  // other field has returned.
  QTRY_VERIFY(form.edit->hasFocus());
  EXPECT_EQ(outOfRange, 1);
  EXPECT_EQ(exited, 0);
  EXPECT_EQ(form.edit->selectedText(), form.edit->text());

  // Corrected, the field lets the focus go.
  form.edit->setValue(12);
  form.other->setFocus(Qt::TabFocusReason);
  // Lets any pending return of the focus happen before the check. The value 12 equals the maximum,
  // so the bounds are inclusive.
  QApplication::processEvents();
  EXPECT_TRUE(form.other->hasFocus());
  EXPECT_EQ(exited, 1);
}

TEST(NumEdit, OutOfRangeWithoutHandlerBeeps) {
  Form form;
  form.edit->setMinValue(1);
  form.edit->setMaxValue(12);
  // One below the minimum, where the previous test went above the maximum.
  form.edit->setValue(0);
  BeepCounter beeps;
  form.other->setFocus(Qt::TabFocusReason);
  QTRY_VERIFY(form.edit->hasFocus());
  EXPECT_EQ(beeps.count, 1);
}

TEST(NumEdit, BothBoundsZeroMeansNoRange) {
  Form form;
  // The bounds are left as constructed; if 0 to 0 counted as a range, this value would hold the
  // focus back.
  form.edit->setValue(-99999);
  int exited = 0;
  QObject::connect(form.edit, &TNumEdit::exited, [&] { ++exited; });
  form.other->setFocus(Qt::TabFocusReason);
  QApplication::processEvents();
  EXPECT_TRUE(form.other->hasFocus());
  EXPECT_EQ(exited, 1);
}

TEST(NumEdit, NarrowBoxTakesNoMoreThanItShows) {
  Form form;
  form.edit->setDecimals(0);
  form.edit->setFixedWidth(34);
  form.edit->setText("");
  // How many digits fit depends on the font, so the test asks only that some of the twelve were
  // taken and some refused.
  QTest::keyClicks(form.edit, "123456789012");
  EXPECT_GT(form.edit->text().size(), 0);
  EXPECT_LT(form.edit->text().size(), 12);
}

}  // namespace

namespace {

TEST(NumEdit, SwitchingWindowsIsNoEntry) {
  Form form;
  int entered = 0;
  QObject::connect(form.edit, &TNumEdit::entered, [&] { ++entered; });
  QTest::keyClicks(form.edit, "12");
  ASSERT_EQ(form.edit->text(), "12");

  // A second top-level window takes activation away, so `edit` loses and regains the focus without
  // the form's focus widget changing. Treated as an entry, that would rewrite "12" as "12,00" and
  // select it, and the next key would replace the text.
  QWidget elsewhere;
  elsewhere.show();
  elsewhere.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
  form.window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form.window));
  ASSERT_TRUE(form.edit->hasFocus());
  EXPECT_EQ(form.edit->text(), "12");
  EXPECT_FALSE(form.edit->hasSelectedText());
  EXPECT_EQ(entered, 0);
  QTest::keyClick(form.edit, '3');
  EXPECT_EQ(form.edit->text(), "123");

  // Leaving for real and coming back is an entry again.
  form.other->setFocus(Qt::TabFocusReason);
  form.edit->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(entered, 1);
  EXPECT_EQ(form.edit->text(), "123,00");
}

TEST(NumEdit, ConversionErrorsReachTheModulesErrorHook) {
  ui::Application application;  // the test's QApplication, with the module's hook
  QStringList errors;
  application.setExceptionHook(
      [&](QObject*, const std::exception& e) { errors.append(QString::fromUtf8(e.what())); });
  Form form;
  // 400 nines exceed the largest double, about 1.8e308, so the conversion fails when the field is
  // left.
  form.edit->setText(QString(400, u'9'));
  form.other->setFocus(Qt::TabFocusReason);
  // Asserted, since the next line reads the first element.
  ASSERT_EQ(errors.size(), 1);
  EXPECT_TRUE(errors[0].contains(QStringLiteral("não é um valor numérico válido")));
}

TEST(NumEdit, PasteKeepsTheDecimals) {
  // Traced: "1,62" with the caret at 3 and 9 pasted gives "1,692", cut to "1,69". With the caret
  // at 2, "7,5" loses its comma and makes "1,7562", cut to "1,75". Before the comma nothing is
  // cut, so 5 gives "15,62".
  const struct {
    const char* text;
    int caret;  // -1: the whole text selected
    const char* clipboard;
    int decimals;
    const char* expected;
  } cases[] = {
      {"1,62", 3, "9", 2, "1,69"},         // as typing there would
      {"1,62", 1, "5", 2, "15,62"},        // the integer part takes any digits
      {"0,00", -1, "12,345", 2, "12,34"},  // over the whole text
      {"1,62", 2, "7,5", 2, "1,75"},       // a second separator is dropped
      {"12", -1, "3,5", 0, "3"},           // no decimals: no separator
  };
  Form form;
  for (const auto& c : cases) {
    form.prepare(c.decimals, c.text, c.caret);
    QApplication::clipboard()->setText(QString::fromUtf8(c.clipboard));
    QTest::keyClick(form.edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(form.edit->text().toStdString(), c.expected) << c.text << " + " << c.clipboard;
  }
}

TEST(NumEdit, UnfocusedTextTooWideForTheBoxShowsItsStart) {
  TNumEdit edit;
  edit.resize(60, 22);
  auto picture = [&](Qt::Alignment alignment) {
    edit.setAlignment(alignment);
    return edit.grab().toImage();
  };
  edit.setValue(123456789.5);
  EXPECT_EQ(picture(Qt::AlignRight), picture(Qt::AlignLeft));
  // The control case: a short text must differ between the alignments, or the equality above would
  // prove nothing.
  edit.setValue(1);
  EXPECT_NE(picture(Qt::AlignRight), picture(Qt::AlignLeft));
}

}  // namespace
