/*
 * Checks the report's output devices by making real output and reading it back. PDFs go to a
 * temporary folder and are examined with command line tools such as pdftotext, pdffonts and
 * pdfinfo through run(); screen pages are painted into a QImage whose pixels are compared or
 * counted. Most tests add fields to the bands of a Fixture report, print it to a device and
 * compare the result with the layout or with known text. Others follow the PDF as a file through
 * cancelling, failed writes, links, permissions and late installation. The rest cover the printer,
 * its dialog, the viewer and picture loading.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include <QPrinter>
#include <QTimer>

#include "report/printer.h"
#include "report/qtcanvas.h"
#include "report/viewer.h"
#include "report_fixture.h"

namespace report {
namespace {

using namespace report::testing;

// Creates the process's single QApplication on the first call; tests that paint or show windows
// call this first. The argument count and array are static because QApplication keeps referring to
// them for as long as it lives.
QApplication& app() {
  static int argc = 1;
  static char arg0[] = "report_tests";
  static char* argv[] = {arg0, nullptr};
  // Never destroyed: tearing Qt down among the static destructors crashes.
  static QApplication* a = new QApplication(argc, argv);
  return *a;
}

// Runs a shell command and returns its standard output; error output is included only where the
// command says 2>&1. The exit status is not reported, so a tool that fails shows up as text that
// does not match, and a pipe that cannot be opened gives an empty string.
std::string run(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// Splits at line ends and drops empty lines. Form feeds are cut from both ends because pdftotext
// puts one after each page; trailing spaces go too, while leading ones stay for the caller. For
// example "\fabc  \n\n" gives the single line "abc".
std::vector<std::string> nonEmptyLines(const std::string& s) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= s.size()) {
    size_t nl = s.find('\n', start);
    // Without a further line end the rest of the string is the last line; start then becomes size
    // + 1, which ends the loop.
    if (nl == std::string::npos) nl = s.size();
    std::string line = s.substr(start, nl - start);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\f')) line.pop_back();
    while (!line.empty() && line.front() == '\f') line.erase(0, 1);
    if (!line.empty()) out.push_back(line);
    start = nl + 1;
  }
  return out;
}

// One memo column of wrapped Portuguese text in three sizes and styles.
struct MemoReport : Fixture {
  MemoReport() : Fixture({"TEXT"}, {}) {
    std::vector<std::vector<Value>> rows;
    const char* base =
        "Lançamento de ajuste da provisão para créditos de liquidação duvidosa conforme "
        "orientação da contabilidade, referente ao exercício anterior; valores conciliados "
        "com o razão auxiliar e aprovados pela diretoria financeira.";
    for (int i = 0; i < 40; ++i) rows.push_back({std::string(base) + " Item " + std::to_string(i)});
    data.setRows(rows);
    // Header and footer are emptied so that a page holds nothing but the memo's lines, which can
    // then be compared with the extracted text as they are.
    report.pageHeader().height = 0;
    report.pageFooter().height = 0;
    report.pageHeader().visible = report.pageFooter().visible = false;
    Band& d = report.detail();
    d.height = 4;
    // Lets the band grow with the wrapped text, which needs several lines and so more than the
    // height of 4.
    d.stretch = true;
    auto& memo = d.add<DBMemo>("memo", "TEXT");
    memo.setBounds(20, 0, 61.3, 4);
    memo.font.size = 9;
    memo.font.italic = true;
  }
};

// Lays the report out once as a display list and prints it once as PDF, then compares the line
// breaks page by page. A difference means that the PDF wraps or places text otherwise than the
// layout decided.
TEST(Devices, PdfTextBreaksWhereTheDisplayListDoes) {
  MemoReport m;
  Pages pages = generate(m.report);
  ASSERT_GE(pages.size(), 2u);
  QTemporaryDir dir;
  const std::string file = dir.filePath("memo.pdf").toStdString();
  PdfDevice pdf(file);
  m.report.printToDevice(pdf);

  for (size_t i = 0; i < 2; ++i) {
    // pdftotext counts pages from 1 while the vector counts from 0, hence i + 1; the same number
    // as first and last page extracts that page alone.
    const std::string txt = run("pdftotext -enc UTF-8 -f " + std::to_string(i + 1) + " -l " +
                                std::to_string(i + 1) + " '" + file + "' -");
    EXPECT_EQ(nonEmptyLines(txt), texts(*pages[i])) << "page " << i + 1;
  }
  const std::string fonts = run("pdffonts '" + file + "'");
  EXPECT_NE(fonts.find("LiberationSans-Italic"), std::string::npos) << fonts;
  for (const std::string& line : nonEmptyLines(fonts))
    if (line.find("TrueType") != std::string::npos) {
      // pdffonts prints yes or no for embedded and for subset next to each other, so "yes yes"
      // means both.
      EXPECT_NE(line.find("yes yes"), std::string::npos) << "embedded as a subset: " << line;
    }
  EXPECT_EQ(pages.size(), std::stoul(run("pdfinfo '" + file + "' | awk '/^Pages:/{print $2}'")));
}

TEST(Devices, ScreenGlyphsFillTheWidthsLayoutMeasured) {
  app();
  MemoReport m;
  Pages pages = generate(m.report);
  const Page& page = *pages.front();
  QImage img(static_cast<int>(page.width * 2), static_cast<int>(page.height * 2),
             QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter painter(&img);
  // Two pixels stand for one point, matching the doubled image size, so glyph edges are fine
  // enough for the ink count.
  painter.scale(2, 2);
  paintPageQt(page, painter);
  const FontMetrics& fm = FontMetrics::instance();
  QFont font(QtCanvas::fontFamily());
  // Qt turns point sizes into pixels with the device's resolution. Multiplying by 72 and dividing
  // by that resolution cancels it: at 96 dpi, 6.75 points give 9 pixels, the memo's size in page
  // units.
  font.setPointSizeF(9.0 * 72.0 / img.logicalDpiY());
  font.setItalic(true);
  // Kerning and hinting would alter the advance widths, so both are off for the comparison with
  // the layout's own metrics.
  font.setKerning(false);
  font.setHintingPreference(QFont::PreferNoHinting);
  QFontMetricsF qfm(font, &img);
  for (const auto& t : page.content.texts) {
    std::string s(page.content.textOf(t));
    double ours = fm.textWidth(s, t.style, t.size);
    double qt = qfm.horizontalAdvance(QString::fromStdString(s));
    EXPECT_NEAR(qt, ours, ours * 0.01) << s;
  }
  painter.end();
  // Ink lies inside the memo's column and nowhere right of it.
  int inkInside = 0, inkOutside = 0;
  // Left margin 10, memo offset 20 and memo width 61.3, turned into points and then into pixels by
  // the scale of 2. Four pixels are added for edges that overhang the column.
  const int right = static_cast<int>((10 + 20 + 61.3) * kPt * 2) + 4;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (qGray(img.pixel(x, y)) < 128) (x <= right ? inkInside : inkOutside)++;
  EXPECT_GT(inkInside, 1000);
  EXPECT_EQ(inkOutside, 0);
}

// Covers two ways to fail: a target in a folder that does not exist, and an empty file name. Both
// must reach the caller of print() as an exception.
TEST(Devices, PdfThatCannotBeWrittenFailsAndLeavesNoFile) {
  MemoReport m;
  QTemporaryDir dir;
  const std::string file = dir.filePath("missing/sub/out.pdf").toStdString();
  m.report.deviceType = DeviceType::PdfFile;
  m.report.outputFileName = file;
  EXPECT_THROW(m.report.print(), std::runtime_error);
  EXPECT_FALSE(std::ifstream(file).good());
  m.report.outputFileName.clear();
  EXPECT_THROW(m.report.print(), std::runtime_error);
}

// Encodes a picture in memory and returns its bytes, the form in which loadImage takes a logo.
std::string encoded(const QImage& img, const char* format) {
  QByteArray bytes;
  QBuffer buf(&bytes);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, format);
  return bytes.toStdString();
}

// The colour pdftoppm gives at a point of a page rendered at 72 dpi.
QRgb renderedPixel(const std::string& pdf, int page, int x, int y) {
  // At 72 dpi a pixel is a point, so x and y are the page coordinates the test drew with, counted
  // from the top left. With -singlefile the output is exactly p.png, without a page number. A
  // failed rendering returns 0, whose alpha of 0 equals none of the opaque colours expected.
  QTemporaryDir dir;
  const std::string prefix = dir.filePath("p").toStdString();
  run("pdftoppm -r 72 -png -f " + std::to_string(page) + " -l " + std::to_string(page) +
      " -singlefile '" + pdf + "' '" + prefix + "'");
  QImage img(QString::fromStdString(prefix + ".png"));
  return img.isNull() ? 0 : img.pixel(x, y);
}

TEST(Devices, PdfCarriesTextsPicturesAndTitle) {
  app();
  // Twenty pixels wide: the left half is opaque red, the right half stays transparent, so the page
  // must show through there.
  QImage halfRed(20, 10, QImage::Format_ARGB32);
  halfRed.fill(Qt::transparent);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) halfRed.setPixel(x, y, qRgba(255, 0, 0, 255));
  QImage blue(16, 16, QImage::Format_RGB32);
  blue.fill(qRgb(0, 0, 255));
  auto png = loadImage(encoded(halfRed, "PNG"));
  auto jpeg = loadImage(encoded(blue, "JPG"));
  ASSERT_EQ(jpeg->format, ImageData::Format::Jpeg);
  // Has a PNG signature but no picture data. It is placed on the page to show that such a picture
  // does not spoil the rest of the document.
  auto unreadable = std::make_shared<ImageData>();
  unreadable->bytes = "\x89PNG\r\n\x1a\n but nothing more";
  unreadable->format = ImageData::Format::Png;

  // The texts hold what a PDF string has to escape, a backslash and brackets, one of them
  // unbalanced, besides characters beyond Latin-1. Each line's index is also its font style, so
  // four styles are covered.
  const std::vector<std::string> lines = {"Preço € 1.234,56 “citação” (a\\b)", "Ação — œuvre ‰ Š",
                                          "a→b", "fim)"};
  Page first;
  first.width = 595;
  first.height = 842;
  for (size_t i = 0; i < lines.size(); ++i)
    first.content.text(40, 500 + 20.0 * static_cast<double>(i), lines[i], static_cast<FontStyle>(i),
                       10, 0x000000);
  first.content.picture(100, 100, 200, 100, png);
  first.content.picture(100, 300, 160, 160, jpeg);
  first.content.picture(300, 300, 50, 50, unreadable);
  first.content.box(400, 100, 50, 50, true, 0x00FF00, 1, 0x000000);
  // The copy brings the page size along; its content is cleared and filled anew.
  Page second = first;
  second.content.clear();
  second.content.text(40, 40, "Página 2", FontStyle::Regular, 12, 0x000000);
  second.content.picture(100, 100, 200, 100, png);

  QTemporaryDir dir;
  const std::string file = dir.filePath("pages.pdf").toStdString();
  Report r("pages");
  r.title = "Razão Geral";
  PdfDevice pdf(file);
  pdf.startJob(r);
  ASSERT_TRUE(pdf.addPage(Page(first)));
  ASSERT_TRUE(pdf.addPage(Page(second)));
  pdf.endJob(true);
  EXPECT_FALSE(std::ifstream(file + ".part").good());

  const std::string info = run("pdfinfo '" + file + "' 2>&1");
  EXPECT_NE(info.find("Title:           Razão Geral"), std::string::npos) << info;
  EXPECT_NE(info.find("Pages:           2"), std::string::npos) << info;
  // Leaves out the first letter to catch both "Error" and "error"; 2>&1 in the command brings the
  // tool's complaints into the text.
  EXPECT_EQ(info.find("rror"), std::string::npos) << info;
  EXPECT_EQ(nonEmptyLines(run("pdftotext -enc UTF-8 -f 1 -l 1 '" + file + "' - 2>&1")), lines);
  EXPECT_EQ(nonEmptyLines(run("pdftotext -enc UTF-8 -f 2 -l 2 '" + file + "' - 2>&1")),
            std::vector<std::string>{"Página 2"});

  // One XObject per picture for the whole file, the PNG's alpha as a soft mask.
  const auto images = nonEmptyLines(run("pdfimages -list '" + file + "' 2>&1"));
  // The list starts with two heading lines. Page one adds the PNG, its mask and the JPEG, page two
  // the PNG and its mask again, five in all; the unreadable picture adds none.
  ASSERT_EQ(images.size(), 2u + 5u) << run("pdfimages -list '" + file + "'");
  EXPECT_NE(images[3].find("smask"), std::string::npos) << images[3];
  EXPECT_NE(images[4].find("jpeg"), std::string::npos) << images[4];
  // Cutting 12 characters removes the page and picture number columns. The rest includes the
  // object number, so equal text means the same object in the file.
  EXPECT_EQ(images[2].substr(12), images[5].substr(12))
      << "the second page reuses the first page's picture";

  // The PNG covers x from 100 to 300, so 150 lies in its red half and 250 in the transparent half,
  // where the white page shows.
  EXPECT_EQ(renderedPixel(file, 1, 150, 150), qRgb(255, 0, 0));
  EXPECT_EQ(renderedPixel(file, 1, 250, 150), qRgb(255, 255, 255));
  // The middle of the JPEG, which covers 100 to 260 across and 300 to 460 down. JPEG loses some
  // accuracy, hence limits instead of an exact blue.
  const QRgb inJpeg = renderedPixel(file, 1, 180, 380);
  EXPECT_LT(qRed(inJpeg), 20);
  EXPECT_GT(qBlue(inJpeg), 230);
  EXPECT_EQ(renderedPixel(file, 1, 425, 125), qRgb(0, 255, 0));
}

// Goes through both ways of not finishing a job: endJob(false), and destroying the device with the
// job still open. Neither may leave a file behind, not even the hidden one written meanwhile.
TEST(Devices, PdfCancelledOrAbandonedLeavesNoFile) {
  QTemporaryDir dir;
  const std::string file = dir.filePath("gone.pdf").toStdString();
  Report r("gone");
  Page page;
  page.width = 595;
  page.height = 842;
  page.content.text(40, 40, "texto", FontStyle::Regular, 12, 0);
  for (bool cancel : {true, false}) {
    {
      PdfDevice pdf(file);
      pdf.startJob(r);
      pdf.addPage(Page(page));
      // While the job runs, the folder holds one hidden file whose name starts with ".gone.pdf.";
      // the final name does not exist yet. Without QDir::Hidden the list would miss it.
      const QStringList writing = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
      ASSERT_EQ(writing.size(), 1);
      EXPECT_TRUE(writing[0].startsWith(".gone.pdf.")) << writing[0].toStdString();
      if (cancel) pdf.endJob(false);
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList()) << cancel;
    EXPECT_FALSE(std::ifstream(file).good()) << cancel;
  }
}

// Text beyond Windows-1252 prints and extracts as itself, a base letter with a
// combining mark as the one letter, a character the report font lacks from an
// installed font that has it (embedded, searchable), one that no font has as
// the '?' the layout measured; right-aligned text ends at its edge.
TEST(Devices, PdfPrintsUnicodeTextWhereTheLayoutPutIt) {
  Fixture f({"NAME", "BOLD"},
            {{std::string("Ő ł Привет → ≠ −"), std::string("Ação 漢字")},
             {std::string("Servic\xCC\xA7o c\xCC\xA7"), std::string("—")},
             {std::string("ok ✓ \u0378"), std::string("—")},
             {std::string("Ação ĀŁŒ €—… 漢字 🙂"), std::string("—")}});
  auto& field = f.report.detail().add<DBText>("name", "NAME");
  field.setBounds(0, 0, 150, 5);
  field.alignment = Align::Right;
  auto& bold = f.report.detail().add<DBText>("bold", "BOLD");
  bold.setBounds(165, 0, 30, 5);
  bold.font.bold = true;
  QTemporaryDir dir;
  const std::string file = dir.filePath("unicode.pdf").toStdString();
  PdfDevice pdf(file);
  EXPECT_TRUE(f.report.printToDevice(pdf));
  const auto words = nonEmptyLines(run("pdftotext -enc UTF-8 -bbox '" + file + "' -"));
  const std::vector<std::string> expected = {"Ő ł Привет → ≠ −", "Serviço ç", "ok ✓ ?",
                                             "Ação ĀŁŒ €—… 漢字 🙂"};
  // Left margin 10 plus the field's width of 150, in points; right-aligned text has to end there.
  const double rightEdge = (10 + 150) * kPt;
  for (const std::string& line : expected) {
    // The bbox output has one element per word, so only the last word of a line tells where the
    // line ends.
    const std::string last = line.substr(line.rfind(' ') + 1);
    bool found = false;
    for (const std::string& w : words) {
      if (w.find(">" + last + "</word>") == std::string::npos) continue;
      // Skips the six characters of xMax=" so that stod reads the number behind them.
      const size_t at = w.find("xMax=\"") + 6;
      EXPECT_NEAR(std::stod(w.substr(at)), rightEdge, 0.05) << line;
      found = true;
    }
    EXPECT_TRUE(found) << last;
  }
  std::string all;
  for (const std::string& w : words) all += w + "\n";
  // The bold ideographs come from the fallback font too, right after "Ação".
  EXPECT_NE(all.find(">漢字</word>"), std::string::npos) << all;
  auto text = nonEmptyLines(run("pdftotext -enc UTF-8 -layout '" + file + "' -"));
  std::vector<std::string> left;
  for (std::string t : text) {
    // Drops the page heading and lines made of blanks and the digit 1 alone, such as the page
    // number.
    if (t.find("HEADER") != std::string::npos || t.find_first_not_of(" 1") == std::string::npos)
      continue;
    t.erase(0, t.find_first_not_of(' '));
    // In layout mode a run of spaces separates the columns, so cutting at the first double space
    // leaves the NAME column.
    left.push_back(t.substr(0, t.find("  ")));
  }
  EXPECT_EQ(left, expected);

  // The report font's own glyphs and those of the fallback fonts, each
  // embedded as a subset with its ToUnicode map.
  const std::string fonts = run("pdffonts '" + file + "'");
  // The plus sign ends the tag that marks an embedded subset. The space after LiberationSans keeps
  // the bold font from passing for the regular one.
  for (const char* name : {"+LiberationSans ", "+LiberationSans-Bold ", "+WenQuanYi", "+Symbola"})
    EXPECT_NE(fonts.find(name), std::string::npos) << name << "\n" << fonts;
  for (const std::string& line : nonEmptyLines(fonts))
    if (line.find("TrueType") != std::string::npos) {
      // A third yes, beyond embedded and subset, stands for the ToUnicode map that makes the text
      // searchable.
      EXPECT_NE(line.find("yes yes yes"), std::string::npos) << line;
    }
}

// The screen draws a character the report font lacks with the font the
// layout measured it with, at the place the layout gave it.
TEST(Devices, ScreenDrawsFallbackGlyphsWithTheFontTheLayoutMeasured) {
  app();
  const FontMetrics& fm = FontMetrics::instance();
  QImage img(400, 100, QImage::Format_RGB32);
  for (const char* s : {"漢", "🙂", "✓"}) {
    size_t i = 0;
    const GlyphRef g = fm.glyph(nextCodePoint(s, i), FontStyle::Regular);
    // Face 0 is the report font; a higher number is a fallback font, without which this test would
    // prove nothing.
    ASSERT_GT(g.face, 0) << s;
    const QFont font = QtCanvas::font(g.face, FontStyle::Regular, 40.0 * 72 / img.logicalDpiY());
    EXPECT_EQ(QFontInfo(font).family().toStdString(), fm.fallbackFace(g.face).family) << s;
    EXPECT_NEAR(QFontMetricsF(font, &img).horizontalAdvance(QString::fromUtf8(s)),
                fm.textWidth(s, FontStyle::Regular, 40), 0.4)
        << s;
  }
  // "a漢b": the ideograph's ink, then the "b" where the layout put it.
  auto inkColumns = [&](const std::string& text) {
    // Paints one text at size 40 from x = 10 and counts the dark pixels of each column. The image
    // is shared between calls, so it is filled with white first.
    Page page;
    page.width = 400;
    page.height = 100;
    page.content.text(10, 10, text, FontStyle::Regular, 40, 0);
    img.fill(Qt::white);
    QPainter painter(&img);
    paintPageQt(page, painter);
    painter.end();
    std::vector<int> ink(static_cast<size_t>(img.width()), 0);
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x)
        if (qGray(img.pixel(x, y)) < 128) ++ink[static_cast<size_t>(x)];
    return ink;
  };
  // Sums the ink of the columns from "from" up to but not including "to", stopping at the image's
  // edge.
  auto total = [](const std::vector<int>& ink, double from, double to) {
    int n = 0;
    for (auto x = static_cast<size_t>(from); x < static_cast<size_t>(to) && x < ink.size(); ++x)
      n += ink[x];
    return n;
  };
  const auto han = inkColumns("a漢b"), question = inkColumns("a?b");
  const double a = fm.textWidth("a", FontStyle::Regular, 40),
               h = fm.textWidth("漢", FontStyle::Regular, 40),
               b = fm.textWidth("b", FontStyle::Regular, 40);
  // The ideograph's strip must hold half as much ink again as the same strip of "a?b", so a
  // question mark drawn in its place would fail.
  EXPECT_GT(total(han, 10 + a, 10 + a + h), 1.5 * total(question, 10 + a, 10 + a + h));
  EXPECT_GT(total(han, 10 + a + h, 10 + a + h + b), 100);
  // Nothing may follow the "b", apart from two pixels allowed for its edge; a glyph drawn wider
  // than measured would push ink out here.
  EXPECT_EQ(total(han, 10 + a + h + b + 2, 400), 0);
}

// A report without rows still makes a document readers accept: one page.
TEST(Devices, PdfOfAnEmptyReportHasOnePage) {
  Fixture f({"NAME"}, {});
  QTemporaryDir dir;
  const std::string file = dir.filePath("empty.pdf").toStdString();
  PdfDevice pdf(file);
  EXPECT_TRUE(f.report.printToDevice(pdf));
  const std::string info = run("pdfinfo '" + file + "' 2>&1");
  // The line end belongs to the text searched for, so that 10 or more pages do not pass as 1.
  EXPECT_NE(info.find("Pages:           1\n"), std::string::npos) << info;
  EXPECT_NE(info.find("595.276 x 841.89"), std::string::npos) << info;
  EXPECT_EQ(info.find("rror"), std::string::npos) << info;
}

// A PDF fills the page count in when the file ends, so a report of two
// passes generates once; a count it cannot defer (aligned right, or read by a
// handler) gets the two passes after the abandoned one.
TEST(Devices, PdfPrintsThePageCountOfATwoPassReport) {
  // Each case gives the number of generations expected: 1 where the count is filled in at the end,
  // 3 where one generation is abandoned and the two passes follow.
  const struct {
    const char* name;
    bool rightAlignedCount, handlerReadsCount;
    int generations;
  } cases[] = {{"page of pages only", false, false, 1},
               {"a right-aligned count", true, false, 3},
               {"a handler reads the count", false, true, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f({"NAME"}, numberedRows(60));
    f.report.passes = 2;
    f.report.detail().add<DBText>("name", "NAME").setBounds(0, 0, 40, 5);
    Band& foot = f.report.pageFooter();
    foot.add<SystemVariable>("of", SystemVariable::Kind::PageOfPages).setBounds(40, 0, 60, 5);
    if (c.rightAlignedCount) {
      auto& count = foot.add<SystemVariable>("count", SystemVariable::Kind::PageCount);
      count.setBounds(120, 0, 30, 5);
      count.alignment = Align::Right;
    }
    auto& seen = foot.add<Label>("seen");
    seen.setBounds(160, 0, 30, 5);
    // Reading pageCount() while the footer prints needs the number at once, so it cannot be left
    // for the end of the file.
    if (c.handlerReadsCount)
      foot.beforePrint = [&] { seen.caption = "n=" + std::to_string(f.report.pageCount()); };
    int generations = 0;
    // Runs at the start of each generation, which makes it the counter for them.
    f.report.beforePrint = [&] { ++generations; };

    QTemporaryDir dir;
    const std::string file = dir.filePath("count.pdf").toStdString();
    PdfDevice pdf(file);
    ASSERT_TRUE(f.report.printToDevice(pdf));
    EXPECT_EQ(generations, c.generations);
    // The 60 rows take three pages, so the total must read 3 on each of them, on the first page as
    // well.
    for (int page = 1; page <= 3; ++page) {
      const std::string n = std::to_string(page);
      const std::string text =
          run("pdftotext -enc UTF-8 -layout -f " + n + " -l " + n + " '" + file + "' - 2>&1");
      EXPECT_NE(text.find("Página " + n + " de 3"), std::string::npos) << text;
      if (c.handlerReadsCount) EXPECT_NE(text.find("n=3"), std::string::npos) << text;
      if (c.rightAlignedCount) EXPECT_NE(text.find(" 3 "), std::string::npos) << text;
    }
  }
}

// A device that stops the generation cancels the job: no file, not completed.
TEST(Devices, PdfDeviceThatStopsLeavesNoFile) {
  Fixture f({"NAME"}, numberedRows(100));
  f.report.detail().add<DBText>("name", "NAME").setBounds(0, 0, 30, 5);
  // Passes each page on and then asks to stop at the second: ++pages is 1 and below 2 after the
  // first page, 2 and no longer below it after the next.
  struct Stopping : PdfDevice {
    using PdfDevice::PdfDevice;
    int pages = 0;
    bool addPage(Page&& p) override { return PdfDevice::addPage(std::move(p)) && ++pages < 2; }
  };
  QTemporaryDir dir;
  const std::string file = dir.filePath("stopped.pdf").toStdString();
  Stopping pdf(file);
  EXPECT_FALSE(f.report.printToDevice(pdf));
  EXPECT_EQ(pdf.pages, 2);
  EXPECT_FALSE(std::ifstream(file).good());
  EXPECT_FALSE(std::ifstream(file + ".part").good());
}

// Pages are written behind the generation; a write that fails on the way
// still fails the job, with its reason, and leaves no file.
TEST(Devices, PdfWriteFailingMidwayFailsTheJobAndLeavesNoFile) {
  // So many rows make a file well beyond the size limit set below, so the write fails partway and
  // not at the start.
  Fixture f({"NAME"}, numberedRows(3000));
  f.report.detail().add<DBText>("name", "NAME").setBounds(0, 0, 30, 5);
  QTemporaryDir dir;
  const std::string file = dir.filePath("full.pdf").toStdString();
  PdfDevice pdf(file);
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  // A write beyond the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets
  // the write fail with EFBIG, the error the device has to report.
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  // Only the soft limit is lowered; the hard limit stays, so the old value can be put back.
  rlimit small = before;
  small.rlim_cur = 40 * 1024;  // the fonts and a few pages
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string error;
  try {
    f.report.printToDevice(pdf);
  } catch (const std::runtime_error& e) {
    error = e.what();
  }
  // Limit and signal handler belong to the whole process, so they are restored before the checks
  // and the tests that follow.
  setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, previous);
  EXPECT_NE(error.find("cannot write the PDF file"), std::string::npos) << error;
  EXPECT_NE(error.find(std::strerror(EFBIG)), std::string::npos) << error;
  EXPECT_FALSE(std::ifstream(file).good());
  EXPECT_FALSE(std::ifstream(file + ".part").good());
}

// The PDF goes through a symbolic link to its target, and a failure names its reason.
TEST(Devices, PdfWritesThroughALinkAndSaysWhyItCannotWrite) {
  Fixture f({"NAME"}, numberedRows(3));
  QTemporaryDir dir;
  const std::string target = dir.filePath("real.pdf").toStdString();
  const std::string link = dir.filePath("link.pdf").toStdString();
  // The link starts out pointing at a file with other content, so a valid PDF under the target's
  // name shows that the target was replaced.
  std::ofstream(target) << "old";
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  {
    PdfDevice pdf(link);
    f.report.printToDevice(pdf);
  }
  // The link must still be a link afterwards; writing a new file over its name would have replaced
  // it.
  EXPECT_TRUE(QFileInfo(QString::fromStdString(link)).isSymLink());
  EXPECT_NE(run("pdfinfo '" + target + "'").find("Pages:           1"), std::string::npos);

  const std::string missing = dir.filePath("no/such/folder/x.pdf").toStdString();
  PdfDevice pdf(missing);
  try {
    f.report.printToDevice(pdf);
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()),
              "cannot write the PDF file " + missing + ": No such file or directory");
  }
}

// Reads a whole file without translating line ends; a file that cannot be opened gives an empty
// string.
std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The PDF replaces a file as the exports do: a name planted where an old
// version put its temporary is not followed, the old file's mode stays, and
// a file the user may not write is refused.
TEST(Devices, PdfReplacesAFileAsTheExportsDo) {
  Fixture f({"NAME"}, numberedRows(3));
  // The folder is opened to all users below because part of the test runs as another user. The
  // refusal then comes from the mode of the file, not from that of the folder.
  QTemporaryDir dir;
  ::chmod(dir.path().toLocal8Bit().constData(), 0777);
  const std::string out = dir.filePath("out.pdf").toStdString();
  const std::string victim = dir.filePath("victim.txt").toStdString();
  std::ofstream(victim) << "data";
  ASSERT_EQ(symlink(victim.c_str(), (out + ".part").c_str()), 0);
  std::ofstream(out) << "old";
  ::chmod(out.c_str(), 0600);
  {
    PdfDevice pdf(out);
    f.report.printToDevice(pdf);
  }
  EXPECT_EQ(fileBytes(victim), "data");
  // rfind with position 0 looks at the start only, so the result 0 means that the file begins with
  // "%PDF-".
  EXPECT_EQ(fileBytes(out).rfind("%PDF-", 0), 0u);
  struct stat st {};
  ASSERT_EQ(::stat(out.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  const std::string locked = dir.filePath("locked.pdf").toStdString();
  std::ofstream(locked) << "protected";
  ::chmod(locked.c_str(), 0444);
  const bool drop = ::geteuid() == 0;  // the superuser may write anything
  // Changes the effective user alone, so the process can take its rights back further down.
  if (drop) {
    ASSERT_EQ(::seteuid(65534), 0);
  }
  std::string error;
  try {
    PdfDevice pdf(locked);
    f.report.printToDevice(pdf);
  } catch (const std::runtime_error& e) {
    error = e.what();
  }
  // The rights return before the checks, for the clean-up of the folder and the tests that follow.
  if (drop) {
    ASSERT_EQ(::seteuid(0), 0);
  }
  EXPECT_EQ(error, "cannot write the PDF file " + locked + ": Permission denied");
  EXPECT_EQ(fileBytes(locked), "protected");
  // The complete listing proves that no temporary file stays behind; out.pdf.part is the link
  // planted above, still in place.
  EXPECT_EQ(QDir(dir.path())
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System),
            (QStringList{"locked.pdf", "out.pdf", "out.pdf.part", "victim.txt"}));
}

// A document kept aside takes its name only when the caller says so.
TEST(Devices, PdfKeptAsideUntilInstalled) {
  Fixture f({"NAME"}, numberedRows(3));
  QTemporaryDir dir;
  const std::string file = dir.filePath("book.pdf").toStdString();
  {
    // With false as second argument a finished document keeps a temporary name until install()
    // gives it the real one.
    PdfDevice pdf(file, false);
    f.report.printToDevice(pdf);
    EXPECT_FALSE(std::ifstream(file).good());
    pdf.install();
  }
  EXPECT_EQ(fileBytes(file).rfind("%PDF-", 0), 0u);
  {
    // Destroyed without install(), this second document must vanish and leave the installed
    // book.pdf in place.
    PdfDevice pdf(file, false);
    f.report.printToDevice(pdf);
  }
  {
    PdfDevice pdf(dir.filePath("other.pdf").toStdString(), false);
    f.report.printToDevice(pdf);
    // Once discarded there is nothing left to name, so install() is a logic error.
    pdf.discard();
    EXPECT_THROW(pdf.install(), std::logic_error);
  }
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{"book.pdf"});
}

TEST(Devices, PrinterPrintsThePageRangeOnly) {
  app();
  Fixture f({"NAME"}, numberedRows(100));
  f.report.detail().add<DBText>("name", "NAME").setBounds(0, 0, 30, 5);
  QTemporaryDir dir;
  const QString file = dir.filePath("printed.pdf");
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(file);
  int pagesMade = 0;
  f.report.pageFooter().afterPrint = [&] { ++pagesMade; };
  // Asks for pages 2 and 3. The file gets two pages, yet three are generated, since page 1 has to
  // be laid out to know where page 2 starts.
  PrinterDevice device(printer, 2, 3);
  f.report.printToDevice(device);
  EXPECT_EQ(pagesMade, 3);  // generation stops after the last page wanted
  const std::string path = file.toStdString();
  EXPECT_EQ(run("pdfinfo '" + path + "' | awk '/^Pages:/{print $2}'"), "2\n");
  const std::string first = run("pdftotext -f 1 -l 1 '" + path + "' -");
  // R25 present and R24 absent show that the first page printed is the report's second.
  EXPECT_NE(first.find("R25"), std::string::npos) << first;
  EXPECT_EQ(first.find("R24\n"), std::string::npos);
}

TEST(Devices, CancelledPrintDialogPrintsNothing) {
  app();
  Fixture f({"NAME"}, numberedRows(10));
  f.report.deviceType = DeviceType::Printer;
  std::vector<std::string> events;
  f.report.printDialogCreate = [&] {
    events.push_back("create");
    // The dialog runs its own event loop inside print(), so the close is queued now and takes
    // effect once that loop is running. Without it the test would wait for a user.
    QTimer::singleShot(0, [] {
      if (QWidget* w = QApplication::activeModalWidget()) w->close();
    });
  };
  f.report.printDialogClose = [&] { events.push_back("close"); };
  int starts = 0;
  f.report.beforePrint = [&] { ++starts; };
  f.report.print();
  EXPECT_EQ(events, (std::vector<std::string>{"create", "close"}));
  // A cancelled dialog still gets its close event, but the report must not start.
  EXPECT_EQ(starts, 0);
}

// Goes through the same steps with and without the page cache; what the viewer shows must be
// equal, while the number of generations differs.
TEST(Viewer, ShowsPagesZoomsAndRegeneratesWithoutCache) {
  app();
  for (bool cache : {true, false}) {
    Fixture f({"NAME"}, numberedRows(100));
    f.report.detail().add<DBText>("name", "NAME").setBounds(0, 0, 30, 5);
    f.report.pageCache = cache;
    Viewer v;
    v.resize(800, 600);
    v.show();
    // The spies are connected before the report is set, so they also catch the signals of the
    // first rendering.
    QSignalSpy pageSpy(&v, &Viewer::pageChanged);
    QSignalSpy statusSpy(&v, &Viewer::statusChanged);
    v.setReport(&f.report);
    int starts = 0;
    f.report.beforePrint = [&] { ++starts; };
    v.render();
    EXPECT_EQ(v.pageCount(), 5);
    EXPECT_EQ(v.absolutePageNo(), 1);
    EXPECT_GE(pageSpy.count(), 1);
    EXPECT_EQ(v.statusText(), "Página 1 de 5");
    EXPECT_GE(statusSpy.count(), 2);
    v.gotoPage(3);
    EXPECT_EQ(v.absolutePageNo(), 3);
    v.nextPage();
    v.lastPage();
    // Already on the last page, so this call must change nothing.
    v.nextPage();
    EXPECT_EQ(v.absolutePageNo(), 5);
    v.priorPage();
    EXPECT_EQ(v.absolutePageNo(), 4);
    // A number past the end goes to the last page, here 5.
    v.gotoPage(99);
    EXPECT_EQ(v.absolutePageNo(), 5);
    v.firstPage();
    EXPECT_EQ(v.absolutePageNo(), 1);
    EXPECT_EQ(starts, cache ? 1 : 5);  // without the cache each visit regenerates

    v.setZoomPercentage(100);
    // The scroll range at 100 percent serves as the measure for the smaller zoom that follows.
    const int natural = v.scrollRange(Qt::Vertical);
    v.setZoomPercentage(50);
    EXPECT_LT(v.scrollRange(Qt::Vertical), natural);
    // A whole page has to fit the window's height. Fitted to the width of this 800 by 600 window,
    // it becomes taller than the window and needs scrolling.
    v.setZoomSetting(Viewer::ZoomSetting::WholePage);
    EXPECT_LE(v.scrollRange(Qt::Vertical), v.clientHeight());
    v.setZoomSetting(Viewer::ZoomSetting::PageWidth);
    EXPECT_GT(v.scrollRange(Qt::Vertical), v.clientHeight());
    // The range less the visible height is the lowest position; it must be taken over exactly, not
    // cut short.
    v.setScrollPosition(Qt::Vertical, v.scrollRange(Qt::Vertical) - v.clientHeight());
    EXPECT_EQ(v.scrollPosition(Qt::Vertical), v.scrollRange(Qt::Vertical) - v.clientHeight());
  }
}

}  // namespace
}  // namespace report

namespace report {
namespace {

// A BMP picture must come out as PNG with its size in pixels unchanged, and bytes that are no
// picture must give an object of format Unknown instead of an exception.
TEST(Devices, LogosInOtherFormatsBecomePng) {
  app();
  QImage bmp(30, 20, QImage::Format_RGB32);
  bmp.fill(Qt::blue);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  bmp.save(&buffer, "BMP");
  auto img = loadImage(bytes.toStdString());
  EXPECT_EQ(img->format, ImageData::Format::Png);
  EXPECT_EQ(img->pixelWidth, 30);
  EXPECT_EQ(img->pixelHeight, 20);
  EXPECT_EQ(loadImage("not a picture")->format, ImageData::Format::Unknown);
}

}  // namespace
}  // namespace report
