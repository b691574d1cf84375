#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "journal/statements.h"
#include "journal_fixture.h"

using testing_journal::Item;
using testing_journal::JournalFixture;
using testing_journal::Text;

namespace {

// Printed money ("1.234,56", blank for none) in cents.
long long cents(const std::string& s) {
  long long v = 0;
  bool negative = false;
  for (char c : s) {
    if (c == '-') negative = true;
    if (c >= '0' && c <= '9') v = v * 10 + (c - '0');
  }
  return negative ? -v : v;
}

constexpr double kDebit = 145.0, kCredit = 168.0, kCreditEnd = 191.0;
constexpr double kBodyTop = 38.0, kFooterTop = 275.0;

// The lines of the body of a page, top to bottom, as "Data: ", detail and
// "Total do Dia" markers with the debit amount of each detail.
struct BodyLine {
  enum Kind { Day, Detail, Total } kind;
  long long debit = 0;
  double top = 0;
};

}  // namespace

class Journal : public JournalFixture {
 protected:
  std::vector<BodyLine> body(int page) const {
    std::vector<BodyLine> out;
    for (const Text& t : texts(page)) {
      if (t.top < kBodyTop || t.top > kFooterTop) continue;
      if (t.text == "Data: ") out.push_back({BodyLine::Day, 0, t.top});
      if (t.text == "Total do Dia") out.push_back({BodyLine::Total, 0, t.top});
      if (t.x >= 25 && t.x < 37.5 && (t.text == "1001" || t.text == "2002"))
        out.push_back({BodyLine::Detail, 0, t.top});
    }
    std::sort(out.begin(), out.end(), [](auto& a, auto& b) { return a.top < b.top; });
    for (const Text& t : column(page, kDebit, kCredit))
      for (BodyLine& l : out)
        if (l.kind == BodyLine::Detail && std::abs(l.top - t.top) < 0.5) l.debit = cents(t.text);
    return out;
  }
  // The carried sums of a page's footer, or nothing.
  // The book page number at the foot of a term's page ("Folha: 121").
  std::string folha(int page) const {
    for (const Text& t : texts(page))
      if (t.text.rfind("Folha: ", 0) == 0) return t.text.substr(7);
    return {};
  }
  std::optional<std::pair<long long, long long>> carried(int page) const {
    if (!has(page, "A Transportar ")) return std::nullopt;
    long long d = 0, c = 0;
    for (const Text& t : texts(page)) {
      if (t.top < kFooterTop) continue;
      if (t.x >= kDebit && t.x < kCredit - 0.5) d = cents(t.text);
      if (t.x >= kCredit - 0.5 && t.x < kCreditEnd && t.text.find(',') != std::string::npos)
        c = cents(t.text);
    }
    return std::make_pair(d, c);
  }
};

// Book numbering: first page, book change, write-back and what stops it.
TEST_F(Journal, NumbersTheBookPagesAndWritesTheLastOneBack) {
  // Enough items for a few pages.
  for (int i = 0; i < 200; ++i) entry("2025-03-04", {{1001, 'D', 10}, {2002, 'C', 10}});
  struct Case {
    const char* what;
    bool automatic, save;
    const char* storedLast;
    const char* bookSize;
    int stopAfter;
    std::string firstPage;
    bool writes;
    int firstOffset;  // printed = report page + offset
    const char* book;
  } cases[] = {
      {"no numbering starts at 2", false, false, "120", "300", 0, "2", false, 1, "4"},
      {"automatic continues the book", true, true, "120", "300", 0, "121", true, 120, "4"},
      {"save alone still reads and writes", false, true, "120", "300", 0, "121", true, 120, "4"},
      {"automatic without saving writes nothing", true, false, "120", "300", 0, "121", false, 120,
       "4"},
      {"past the book's size starts the next book at 3", true, true, "310", "300", 0, "3", true, 2,
       "5"},
      {"a cancelled preview writes nothing", true, true, "120", "300", 2, "121", false, 120, "4"},
      {"thousands separator", true, false, "998", "0", 0, "999", false, 998, "4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    erp_.exec(std::string("UPDATE ZEFRA_FIS__CONFIGURACAO_EXERCICIO SET NUMERO_LIVRO = 4, "
                          "ULTIMA_PAGINA = ") +
              c.storedLast + ", PAGINA_DIARIO = " + c.bookSize);
    journal::Request r = request();
    r.numeracaoAutomatica = c.automatic;
    r.gravaNumeracao = c.save;
    const reportrun::Result result = show(r, c.stopAfter);
    ASSERT_GE(pages_.size(), c.stopAfter ? 2u : 3u);
    // A numbered book opens and closes with its terms, on pages of the book.
    const auto term = [&](size_t p) {
      return c.automatic && (p == 1 || (p == pages_.size() && !c.stopAfter));
    };
    const auto printed = [&](size_t p) {
      return term(p) ? folha(static_cast<int>(p)) : bookPage(static_cast<int>(p));
    };
    EXPECT_EQ(c.firstPage, printed(1));
    EXPECT_EQ(c.automatic, has(1, "TERMO DE ABERTURA"));
    for (size_t p = 1; p <= pages_.size(); ++p)
      EXPECT_EQ(report::formatNumber(double(p) + c.firstOffset, "###,###"), printed(p));
    if (c.writes) {
      EXPECT_EQ(reportrun::Outcome::Completed, result.outcome);
      EXPECT_EQ(int(pages_.size()), result.pages);
      EXPECT_EQ(std::to_string(pages_.size() + c.firstOffset), stored("ULTIMA_PAGINA"));
      EXPECT_EQ(c.book, stored("NUMERO_LIVRO"));
    } else {
      EXPECT_EQ(c.storedLast, stored("ULTIMA_PAGINA"));
      EXPECT_EQ("4", stored("NUMERO_LIVRO"));
    }
  }
  EXPECT_EQ("1.000", bookPage(2));
}

// "A Transportar ": the day's sums so far when the day goes on after the
// page; nothing when the page ends with the day's last row or its total.
TEST_F(Journal, CarriesTheDaySumsOverAPageBreakOnly) {
  // Day 2k holds k items of distinct amounts; day 2k+1 one item.
  const QDate start(2025, 1, 1);
  auto iso = [&](int d) { return start.addDays(d).toString(Qt::ISODate).toStdString(); };
  for (int k = 55; k <= 95; ++k) {
    for (int i = 0; i < k; ++i) entry(iso(2 * k), {{1001, 'D', 100 + i + 0.01 * k}});
    entry(iso(2 * k + 1), {{2002, 'C', 7.5}});
  }
  int crossing = 0, endsAtFoot = 0;
  for (int k = 55; k <= 95; ++k) {
    SCOPED_TRACE(k);
    journal::Request r = request();
    r.periodo.dataInicial = start.addDays(2 * k);
    r.periodo.dataFinal = start.addDays(2 * k + 1);
    show(r);
    long long daySoFar = 0, dayTotal = 0;
    for (int page = 1; page <= int(pages_.size()); ++page) {
      bool dayOpen = false;
      BodyLine::Kind last = BodyLine::Day;
      int day = 0;
      for (const BodyLine& l : body(page)) {
        if (l.kind == BodyLine::Day) daySoFar = 0, ++day;
        if (l.kind == BodyLine::Detail) daySoFar += l.debit;
        dayOpen = l.kind != BodyLine::Total;
        last = l.kind;
      }
      (void)day;
      // The next row has the same date exactly when the first day has not
      // printed its total yet and rows of it remain.
      const bool more = page < int(pages_.size()) && !body(page + 1).empty() &&
                        body(page + 1).front().kind == BodyLine::Detail;
      if (dayOpen && last == BodyLine::Detail && more) {
        ++crossing;
        ASSERT_TRUE(carried(page)) << "page " << page;
        EXPECT_EQ(daySoFar, carried(page)->first);
        EXPECT_EQ(0, carried(page)->second);
      } else {
        EXPECT_FALSE(carried(page)) << "page " << page;
        if (last == BodyLine::Total && page < int(pages_.size())) ++endsAtFoot;
      }
    }
    // The day total against the database's own sum.
    dayTotal =
        std::stoll(erp_.rows("SELECT CAST(ROUND(SUM(VALOR) * 100) AS INTEGER) FROM "
                             "ZEFRA_FIS__ITEM_LANCAMENTO_CONTABIL I JOIN "
                             "ZEFRA_FIS__LANCAMENTO_CONTABIL L USING "
                             "(ID_LANCAMENTO_CONTABIL) WHERE L.DATA = '" +
                             iso(2 * k) + "'"));
    bool found = false;
    for (int page = 1; page <= int(pages_.size()) && !found; ++page)
      for (const Text& t : column(page, kDebit, kCredit))
        if (t.top < kFooterTop && cents(t.text) == dayTotal) found = true;
    EXPECT_TRUE(found) << "day total " << dayTotal;
  }
  EXPECT_GT(crossing, 0);
  EXPECT_GT(endsAtFoot, 0);
}

// Sequence and document on the first line of each entry only, also when the
// next entry is the report's last line.
TEST_F(Journal, PrintsSequenceAndDocumentOncePerEntry) {
  entry("2025-05-02", {{1001, 'D', 30}, {2002, 'C', 10}, {2002, 'C', 20}});
  entry("2025-05-02", {{1001, 'D', 5}});
  show(request());
  std::vector<std::string> seq, doc;
  for (const Text& t : column(1, 0, 8.73))
    if (t.top > kBodyTop && t.top < kFooterTop && t.text != "Data: ") seq.push_back(t.text);
  for (const Text& t : column(1, 38.0, 55.0))
    if (t.top > kBodyTop && t.top < kFooterTop) doc.push_back(t.text);
  EXPECT_EQ((std::vector<std::string>{"1", "2"}), seq);
  EXPECT_EQ((std::vector<std::string>{"DOC1", "DOC2"}), doc);
}

// The optional columns: hidden titles and values keep the other columns in
// place; without the analytic column the narrative takes its room.
TEST_F(Journal, OptionalColumns) {
  const std::string longText(20, 'x');
  entry("2025-06-10",
        {{1001, 'D', 1, "complemento " + longText + " " + longText, 42}, {2002, 'C', 1}});
  for (bool custo : {true, false})
    for (bool analitico : {true, false}) {
      SCOPED_TRACE(std::to_string(custo) + std::to_string(analitico));
      journal::Request r = request();
      r.imprimeObjetoCusto = custo;
      r.imprimeAnalitico = analitico;
      show(r);
      EXPECT_EQ(custo, has(1, "O. Custo"));
      EXPECT_EQ(custo, has(1, "42"));
      EXPECT_EQ(analitico, has(1, "Analítico"));
      EXPECT_EQ(analitico, has(1, "DAF - 5"));
      EXPECT_TRUE(has(1, "Conta"));
      // The long narrative breaks in the narrow column only.
      int narrativeLines = 0;
      for (const Text& t : column(1, 56.0, 57.5))
        if (t.top > kBodyTop && t.top < kFooterTop) ++narrativeLines;
      EXPECT_EQ(analitico ? 3 : 2, narrativeLines);
    }
}

TEST_F(Journal, ReleaseWarningMakesTheHeaderTall) {
  entry("2025-07-01", {{1001, 'D', 1}, {2002, 'C', 1}});
  auto titleTop = [&] {
    for (const Text& t : texts(1))
      if (t.text == "Histórico") return t.top - 6.35;
    return -1.0;
  };
  show(request());
  const double compact = titleTop();
  erp_.exec(
      "INSERT INTO ZEFRA_FIS__LIBERACAO_FECHAMENTO(CODIGO_EMPRESA, DATA, REPROCESSADO) VALUES "
      "(7, '2025-07-01', 0)");
  show(request());
  bool warned = false;
  for (const Text& t : texts(1)) warned = warned || t.text.find("Os dados deste") == 0;
  EXPECT_TRUE(warned);
  EXPECT_NEAR(journal::px(107), compact, 0.5);
  EXPECT_NEAR(journal::px(132), titleTop(), 0.5);
}

TEST_F(Journal, FailedCheckWritesNothing) {
  journal::Request r = request();
  r.numeracaoAutomatica = r.gravaNumeracao = true;
  r.periodo.dataFinal = QDate(2024, 12, 31);
  EXPECT_THROW(show(r), ReportCheckFailed);
  EXPECT_EQ("120", stored("ULTIMA_PAGINA"));
}

// A stop asked for is obeyed however small the export: before the first
// row, and before the file is put in place. A file reached through a link
// stays as it was.
TEST_F(Journal, AnExportOfAFewRowsCanBeCancelled) {
  entry("2025-08-01", {{1001, 'D', 10}, {2002, 'C', 10}});
  QTemporaryDir dir;
  const QString victim = dir.filePath(QStringLiteral("victim.txt"));
  {
    QFile f(victim);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("earlier");
  }
  for (const reportrun::Target target : {reportrun::Target::Csv, reportrun::Target::Xlsx}) {
    for (const int stopAt : {1, 2}) {
      const QString link = dir.filePath(QStringLiteral("out%1").arg(stopAt));
      QFile::remove(link);
      ASSERT_TRUE(QFile::link(victim, link));
      journal::Run run(database_, layout_, request());
      reportrun::Output out;
      out.target = target;
      out.fileName = link;
      int asked = 0;
      out.progress = [&](const reportrun::Progress&) { return ++asked < stopAt; };
      EXPECT_EQ(reportrun::Outcome::Cancelled, run.run(out).outcome) << stopAt;
      EXPECT_EQ(stopAt, asked);
      QFile f(victim);
      ASSERT_TRUE(f.open(QIODevice::ReadOnly));
      EXPECT_EQ(QByteArray("earlier"), f.readAll());
    }
  }
  EXPECT_EQ(
      QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
      (QStringList{QStringLiteral("out1"), QStringLiteral("out2"), QStringLiteral("victim.txt")}));
}

// The export: the column list's headings and the rows, with a saved
// numbering left as it is (an export prints no book pages).
TEST_F(Journal, ExportsTheColumnListAsCsv) {
  entry("2025-08-01", {{1001, 'D', 1234.5, "a;b"}, {2002, 'C', 1234.5}});
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("diario.csv"));
  journal::Request r = request();
  r.numeracaoAutomatica = r.gravaNumeracao = true;
  journal::Run run(database_, layout_, r);
  reportrun::Output out;
  out.target = reportrun::Target::Csv;
  out.fileName = file;
  EXPECT_EQ(reportrun::Outcome::Completed, run.run(out).outcome);
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  EXPECT_EQ(QByteArray("\xEF\xBB\xBFSeq;Obj;Filial;Conta;Documento;Histórico;Analítico;Débito;"
                       "Crédito;Usuário;Data Criação;\r\n"
                       "1;;1;1001;DOC1;Pagamento DOC1  ab;DAF - 5;1234,5;;ANA;01/08/2025;\r\n"
                       "1;;1;2002;DOC1;Pagamento DOC1  ;DAF - 5;;1234,5;ANA;01/08/2025;\r\n"),
            bytes);
  EXPECT_EQ("120", stored("ULTIMA_PAGINA"));
  EXPECT_FALSE(QFile::exists(file + QStringLiteral(".part")));
}

// The footer's texts share one row with their boxes inside the paper, in
// both places the handler puts them; the engine's page-of-pages text, whose
// box lies over "Página:" and the book page number, does not print.
TEST_F(Journal, FooterTextsShareOneRowInsideThePaper) {
  for (int i = 0; i < 150; ++i) entry("2025-02-03", {{1001, 'D', 2}, {2002, 'C', 2}});
  show(request());
  ASSERT_GE(pages_.size(), 2u);
  const report::Band& f = layout_.ppRelatorio.pageFooter();
  const struct {
    const char* name;
    double left, width;
  } table[] = {{"ppLabel30", 57.42, 10.54},         {"ppDBText1", 68.26, 40.75},
               {"ppLabel17", 117.74, 11.38},        {"ppSystemVariable1", 129.65, 26.19},
               {"ppLabel18", 169.60, 9.14},         {"qlPagina", 179.12, 13.23},
               {"ppSystemVariable2", 177.01, 11.18}};
  const double printable = 210 - 6.35 - 11.642;
  const report::FontMetrics& fm = report::FontMetrics::instance();
  for (const auto& e : table) {
    const auto* t = dynamic_cast<const report::TextElement*>(f.find(e.name));
    ASSERT_NE(t, nullptr) << e.name;
    EXPECT_NEAR(t->left, e.left, 0.005) << e.name;
    EXPECT_NEAR(t->width, e.width, 0.005) << e.name;
    EXPECT_NEAR(t->top, layout_.ppSystemVariable2->top, 1e-9) << e.name;
  }
  EXPECT_FALSE(layout_.ppSystemVariable2->visible);
  for (size_t page = 1; page <= pages_.size(); ++page) {
    std::vector<double> tops;
    const report::DisplayList& c = pages_[page - 1].content;
    for (const report::TextRun& r : c.texts) {
      const std::string t(c.textOf(r));
      const double mm = 72.0 / 25.4, top = r.top / mm;
      if (top < kFooterTop) continue;
      EXPECT_EQ(t.find(" de "), std::string::npos) << t;
      EXPECT_LE((r.x + fm.textWidth(t, r.style, r.size)) / mm - 6.35, printable + 0.01) << t;
      if (t == "Usuário:" || t == "Emissão:" || t.rfind("Página", 0) == 0) tops.push_back(top);
    }
    ASSERT_EQ(tops.size(), 3u) << "page " << page;
    EXPECT_DOUBLE_EQ(tops[0], tops[1]);
    EXPECT_DOUBLE_EQ(tops[0], tops[2]);
  }
}
