// Each book's PDF read back with pdftotext: no word printed over another and
// none outside the printable area, in the variants a reader meets, over the
// sample company with long texts in every text column.
#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// Checks that the accounting books print cleanly by producing real PDFs and measuring the words on
// them. The suite builds one temporary database, lengthens its texts, and shares it through static
// members. For each variant, the report program writes a PDF, pdftotext turns it into word boxes,
// and those boxes are compared with the page margins and with each other. Child process failures
// are recorded as test failures without stopping the run, so one broken variant doesn't hide the
// others. Box positions are in points and margins in millimetres, so this factor must be applied
// before the two are compared.
constexpr double kPt = 72.0 / 25.4;  // points per millimetre

// A word's box in points, with y growing downwards from the top of the page, so y0 is the upper
// edge. The text only serves the messages.
struct Word {
  double x0, y0, x1, y1;
  QString text;
};
struct Page {
  double width = 0, height = 0;
  std::vector<Word> words;
};

// Starts from the caller's environment so the children still find their paths and libraries.
// CONTABIL_CONFIG is removed so that a value set on the developer's machine can't reach them.
QProcessEnvironment environment(const QString& dbFile) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove(QStringLiteral("CONTABIL_CONFIG"));
  env.insert(QStringLiteral("CONTABIL_DB_SERVER"), dbFile);
  env.insert(QStringLiteral("CONTABIL_DB_USER"), QStringLiteral("CONTABIL"));
  env.insert(QStringLiteral("CONTABIL_DB_PASSWORD"), QStringLiteral("senha-de-teste-1"));
  env.insert(QStringLiteral("CONTABIL_ROLE_PASSWORD"), QStringLiteral("senha-de-teste-2"));
  return env;
}

// Runs a program; its standard output, or a failure with its standard error.
QString run(const QString& program, const QStringList& args, const QProcessEnvironment& env) {
  QProcess p;
  p.setProcessEnvironment(env);
  p.start(program, args);
  // Waits up to ten minutes. A program that can't be started also ends up here, because
  // waitForFinished then returns false. The failure is not fatal: the caller gets an empty string
  // and carries on.
  if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    ADD_FAILURE() << program.toStdString() << " " << args.join(' ').toStdString() << ": "
                  << p.readAllStandardError().toStdString();
    return {};
  }
  return QString::fromUtf8(p.readAllStandardOutput());
}

std::vector<Page> words(const QString& pdf) {
  // The final "-" sends the result to standard output, which is what run() returns.
  const QString xml = run(QStringLiteral("pdftotext"),
                          {QStringLiteral("-enc"), QStringLiteral("UTF-8"), QStringLiteral("-bbox"),
                           pdf, QStringLiteral("-")},
                          QProcessEnvironment::systemEnvironment());
  static const QRegularExpression page(
      QString::fromUtf8(R"re(<page width="([\d.]+)" height="([\d.]+)">)re"));
  static const QRegularExpression word(QString::fromUtf8(
      R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
  std::vector<Page> pages;
  for (const QString& line : xml.split(QLatin1Char('\n'))) {
    // Relies on each page and word element standing on a line of its own. A word belongs to the
    // last page opened, and one before any page is dropped, since back() on an empty vector is
    // undefined.
    if (auto m = page.match(line); m.hasMatch()) {
      pages.push_back({m.captured(1).toDouble(), m.captured(2).toDouble(), {}});
    } else if (auto w = word.match(line); w.hasMatch() && !pages.empty()) {
      pages.back().words.push_back({w.captured(1).toDouble(), w.captured(2).toDouble(),
                                    w.captured(3).toDouble(), w.captured(4).toDouble(),
                                    w.captured(5)});
    }
  }
  return pages;
}

// Filled by position, so the order left, top, right, bottom matters to every initializer.
struct Margins {
  double left, top, right, bottom;  // millimetres
};

// What a reader would complain about, at most a few examples of each.
std::vector<std::string> faults(const std::vector<Page>& pages, const Margins& m) {
  std::vector<std::string> out;
  int overlaps = 0, outside = 0;
  const double tol = 0.3;  // points
  for (size_t p = 0; p < pages.size(); ++p) {
    const Page& pg = pages[p];
    const std::string where = "page " + std::to_string(p + 1) + ": ";
    for (const Word& w : pg.words) {
      // Sideways the slack is 0.3 points, about 0.1 mm; vertically it is 2 points. With a left
      // margin of 6.35 mm, which is 18 points, a word starting at 17.8 passes and one starting at
      // 17.6 is reported.
      if (w.x0 < m.left * kPt - tol || w.x1 > pg.width - m.right * kPt + tol ||
          w.y0 < m.top * kPt - 2 || w.y1 > pg.height - m.bottom * kPt + 2) {
        if (++outside <= 5)
          out.push_back(where + "\"" + w.text.toStdString() + "\" outside the printable area at " +
                        std::to_string(w.x0 / kPt) + "-" + std::to_string(w.x1 / kPt) + " mm");
      }
    }
    for (size_t i = 0; i < pg.words.size(); ++i)
      for (size_t j = i + 1; j < pg.words.size(); ++j) {
        const Word &a = pg.words[i], &b = pg.words[j];
        // Width and height of the area both boxes share; a negative value means they are apart in
        // that direction.
        const double dx = std::min(a.x1, b.x1) - std::max(a.x0, b.x0);
        const double dy = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
        const double h = std::min(a.y1 - a.y0, b.y1 - b.y0);
        // Boxes of neighbouring lines may touch slightly, so the shared height must exceed half
        // the lower box: with 10 point words, 4 points shared pass and 6 are reported. The
        // increment comes last in the condition, so only real overlaps are counted, and the count
        // goes on after the fifth message.
        if (dx > tol && dy > h / 2 && ++overlaps <= 5)
          out.push_back(where + "\"" + a.text.toStdString() + "\" over \"" + b.text.toStdString() +
                        "\" at " + std::to_string(std::max(a.x0, b.x0) / kPt) + " mm");
      }
  }
  // The total appears only when examples were left out: seven overlaps over the whole document
  // give five messages and "7 overlaps in all".
  if (overlaps > 5) out.push_back(std::to_string(overlaps) + " overlaps in all");
  if (outside > 5) out.push_back(std::to_string(outside) + " words outside in all");
  return out;
}

class Books : public ::testing::Test {
 protected:
  // Runs once before the suite's tests, because creating the database is the slow part.
  static void SetUpTestSuite() {
    dir_ = new QTemporaryDir;
    db_ = dir_->filePath(QStringLiteral("erp.db"));
    const QProcessEnvironment env = environment(db_);
    run(QStringLiteral(ERPDB),
        {QStringLiteral("create"), QStringLiteral("--items"), QStringLiteral("4000"),
         QStringLiteral("--seed"), QStringLiteral("5"), db_},
        env);
    // Long texts in every text column the books print.
    const char* const longer[] = {
        "UPDATE ZEFRA_FIS.CONTA_CONTABIL SET DESCRICAO = DESCRICAO || ' - conta de "
        "descrição muito extensa para qualquer coluna dos livros contábeis'",
        "UPDATE ZEFRA_GER.OBJETO_CUSTO SET DESCRICAO = DESCRICAO || ' - centro de custo com "
        "nome longo demais para a coluna'",
        "UPDATE ZEFRA_FIS.HISTORICO SET DESCRICAO = DESCRICAO || ' conforme documentação "
        "anexa ao processo administrativo'",
        "UPDATE ZEFRA_FIS.LANCAMENTO_CONTABIL SET DOCUMENTO = 'Contrato 149689; aditivo 61; "
        "parcelas 1 a 12 - ' || ID_LANCAMENTO_CONTABIL WHERE MOD(ID_LANCAMENTO_CONTABIL, 4) = 0",
        "UPDATE ZEFRA_FIS.ITEM_LANCAMENTO_CONTABIL SET COMPLEMENTO = "
        "'Referência3141592653589793238462643383279502884197169399375105820974944' "
        "WHERE MOD(ID_ITEM_LANCAMENTO, 7) = 0",
    };
    // Must follow the creation, as these statements change existing rows. Only entries whose id
    // divides by 4 and items whose id divides by 7 are replaced, so ordinary rows remain among the
    // long ones. The long complement has no space in it, so it can't be wrapped between words.
    for (const char* sql : longer)
      run(QStringLiteral(ERPDB), {QStringLiteral("sql"), db_, QString::fromUtf8(sql)}, env);
  }
  // Deleting the QTemporaryDir also removes the database and the PDFs from disk.
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  // Writes one book as PDF and returns what is wrong with its pages.
  std::vector<std::string> check(const QString& name, QStringList args, const Margins& m) {
    const QString pdf = dir_->filePath(name + QStringLiteral(".pdf"));
    // The arguments were taken by value, so the caller's list stays as it was.
    args << QStringLiteral("--pdf") << pdf << QStringLiteral("--quiet");
    run(QStringLiteral(CONTABIL_REPORT), args, environment(db_));
    const std::vector<Page> pages = words(pdf);
    // Without pages faults() finds nothing, so an empty or unreadable PDF would otherwise pass.
    EXPECT_FALSE(pages.empty()) << name.toStdString();
    return faults(pages, m);
  }

  static inline QTemporaryDir* dir_ = nullptr;
  static inline QString db_;
};

// Splits at spaces only, with no quoting, so an argument can't contain a space; "1,9" stays one
// argument.
QStringList split(const char* s) {
  return QString::fromUtf8(s).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

TEST_F(Books, NothingPrintedOverAnythingNorOffThePaper) {
  // 6.35 mm is 18 points; the journal's wider right margin of 11.642 mm is about 33.
  const Margins journal{6.35, 6.35, 11.642, 6.35}, a4{6.35, 6.35, 6.35, 6.35};
  const struct {
    // Also names the PDF file, so it should be unique within the table.
    const char* name;
    const char* args;
    Margins margins;
  } books[] = {
      {"journal", "journal --company 1 --from 01/01/2025 --to 31/12/2025", journal},
      {"journal-short",
       "journal --company 1 --from 01/03/2025 --to 31/03/2025 --no-analytic "
       "--no-cost-object --numbering",
       journal},
      {"entries", "entries --company 1 --from 01/01/2025 --to 30/06/2025", journal},
      {"ledger-warning-counterparts",
       "ledger --company 1 --from 01/01/2025 --to 31/03/2025 --counterpart-details --daily-totals",
       a4},
      {"ledger", "ledger --company 1 --from 01/04/2025 --to 30/06/2025", a4},
      {"ledger-cost-objects-attributes",
       "ledger --company 1 --from 01/04/2025 --to 30/06/2025 --kind cost-object --attribute 1 "
       "--attribute-break --counterpart-details",
       a4},
      {"ledger-analytic", "ledger --company 1 --from 01/01/2025 --to 31/03/2025 --kind analytic",
       a4},
      {"ledger-summary", "ledger --company 1 --from 01/01/2025 --to 31/03/2025 --summary", a4},
      {"ledger-classification-warning",
       "ledger --company 1 --from 01/01/2025 --to 31/03/2025 --kind classification "
       "--classifications 1,9 --counterpart-details",
       a4},
      {"ledger-classification",
       "ledger --company 1 --from 01/04/2025 --to 30/06/2025 --kind classification "
       "--classifications 1,9 --counterpart-details --attribute 2 --attribute-break",
       a4},
  };
  for (const auto& b : books) {
    // Adds the variant's name to failures raised inside run(), which knows only the program and
    // its arguments.
    SCOPED_TRACE(b.name);
    for (const std::string& f : check(QString::fromUtf8(b.name), split(b.args), b.margins))
      ADD_FAILURE() << b.name << ": " << f;
  }
}

}  // namespace
