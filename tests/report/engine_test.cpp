/*
 * Runs generate() on small reports built in code and checks which texts land on which page, in
 * what order and at what position. A Fixture supplies the report and its in-memory rows; each test
 * adds elements and handlers first, then generates, then reads the text runs of the returned
 * pages. Most of the expected numbers rest on one geometry: the body runs from 30 mm to 277 mm of
 * a 297 mm page, 247 mm in all, so 24 detail lines of 10 mm fit. Handlers capture elements and
 * locals by reference, so these must outlive the generate() call.
 */
#include <gtest/gtest.h>

#include "report_fixture.h"

namespace report {
namespace {

using namespace report::testing;

// The detail keeps its default height of 10 mm, so 50 rows split 24, 24 and 2: R24 closes page 1,
// R25 opens page 2 and R50 is on page 3. Changing the fixture's page, header or footer heights
// moves these numbers.
TEST(Generation, BreaksPagesByBandHeight) {
  Fixture f({"NAME"}, numberedRows(50));
  f.report.detail().add<DBText>("name", "NAME").setBounds(0, 0, 50, 5);
  Pages pages = generate(f.report);
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(count(*pages[0], "R24"), 1);
  EXPECT_EQ(count(*pages[0], "R25"), 0);
  EXPECT_EQ(count(*pages[1], "R25"), 1);
  EXPECT_EQ(count(*pages[2], "R50"), 1);
  for (size_t i = 0; i < pages.size(); ++i) {
    EXPECT_EQ(count(*pages[i], "HEADER"), 1);
    // The footer sits at the bottom margin minus its height.
    const TextRun* num = find(*pages[i], std::to_string(i + 1));
    // ASSERT rather than EXPECT, because the next line dereferences the run.
    ASSERT_NE(num, nullptr);
    EXPECT_NEAR(num->top, (297 - 10 - 10) * kPt, 0.01);
  }
  // The first detail line follows the page header.
  EXPECT_NEAR(find(*pages[1], "R25")->top, 30 * kPt, 0.01);
}

TEST(Generation, GrowingMemoBreaksOverPagesAndReprintsMarkedFields) {
  std::string words;
  for (int i = 1; i <= 60; ++i)
    words += (i > 1 ? " " : "") + std::string("palavra") + std::to_string(i);
  auto rows = numberedRows(48);
  // Each row needs a second value to match the two fields, and this one is short enough to keep
  // the first 48 lines at 5 mm, which the 7 mm left on page 1 depends on.
  for (auto& r : rows) r.push_back(std::string("curto"));
  rows.push_back({std::string("LONG"), words});
  rows.push_back({std::string("AFTER"), std::string("fim\n\nde linha")});
  Fixture f({"NAME", "TEXT"}, rows);
  Band& d = f.report.detail();
  d.height = 5;
  d.stretch = true;
  // The memo starts at 30 mm, to the right of this 20 mm box, so on the continued page both can
  // start at the same height.
  d.add<DBText>("name", "NAME").setBounds(0, 0, 20, 5).reprintOnOverflow = true;
  auto& memo = d.add<DBMemo>("memo", "TEXT");
  memo.setBounds(30, 0, 40, 5);
  memo.font.size = 10;

  Pages pages = generate(f.report);
  ASSERT_GE(pages.size(), 2u);
  // 48 lines of 5 mm leave 7 mm: the long memo starts on page 1 and goes on.
  EXPECT_EQ(count(*pages[0], "LONG"), 1);
  // The second LONG comes from reprintOnOverflow, since the row itself is printed once.
  EXPECT_EQ(count(*pages[1], "LONG"), 1);
  const FontMetrics& fm = FontMetrics::instance();
  std::string seen;
  for (const auto& p : pages) {
    for (const auto& t : p->content.texts) {
      std::string s(p->content.textOf(t));
      // Lines wrap between words, so a line of the long memo starts with this prefix; headers,
      // names and the short memos are skipped.
      if (s.rfind("palavra", 0) != 0) continue;
      EXPECT_LE(fm.textWidth(s, FontStyle::Regular, 10), 40 * kPt + 0.01) << s;
      // 297 - 20 is the body's bottom edge at 277 mm, where the page footer begins. The whole line
      // height has to fit above it, not just the top of the line.
      EXPECT_LE(t.top + fm.lineHeight(FontStyle::Regular, 10), (297 - 20) * kPt + 0.01);
      // Joining the lines with one space undoes the wrapping, so a lost, repeated or reordered
      // word makes the result differ from the source text.
      seen += (seen.empty() ? "" : " ") + s;
    }
  }
  EXPECT_EQ(seen, words);  // every word once, in order, across the break
  // The continuation starts at the top of the body, the reprinted field beside it.
  const Page& p2 = *pages[1];
  EXPECT_NEAR(find(p2, "LONG")->top, 30 * kPt, 0.01);
  // The empty line of the last memo is kept: "de linha" is two lines below "fim".
  const Page& last = *pages.back();
  // Both runs must exist before their tops are compared. Looking on the last page also requires
  // that the two lines are not split by a page break.
  ASSERT_TRUE(find(last, "fim") && find(last, "de linha"));
  EXPECT_NEAR(find(last, "de linha")->top - find(last, "fim")->top,
              2 * fm.lineHeight(FontStyle::Regular, 10), 0.01);
}

struct GroupRows {
  // Each row holds the group, a name unique within it and an amount, so add("A", 2) gives A1 and
  // A2. The tests name these columns G, NAME and V in that order.
  std::vector<std::vector<Value>> rows;
  void add(const std::string& group, int n, double amount = 1.0) {
    for (int i = 1; i <= n; ++i) rows.push_back({group, group + std::to_string(i), amount});
  }
};

// Gives the group a 10 mm header showing the field's value and a 10 mm footer, so a group of n
// default detail lines takes n + 2 bands of 10 mm. The group is returned so that the caller can
// set its options before generating.
Group& addGroupBands(Report& r, const std::string& field) {
  Group& g = r.addGroup("g" + field, field);
  g.header.height = 10;
  g.header.add<DBText>("gh", field).setBounds(0, 0, 30, 5);
  g.footer.height = 10;
  g.footer.add<Label>("gf", "FOOTER").setBounds(0, 0, 30, 5);
  return g;
}

TEST(Generation, KeptTogetherGroupMovesWholeUnlessTallerThanAPage) {
  GroupRows data;
  data.add("A", 20);  // 22 bands: 220 of 247 mm
  data.add("B", 5);   // 70 mm does not fit in the 27 left
  data.add("C", 30);  // taller than a page: starts right after B
  Fixture f({"G", "NAME", "V"}, data.rows);
  // The group value and the row names are different texts, so a count of "B" finds the group
  // header alone and not B1 to B5.
  f.report.detail().add<DBText>("name", "NAME").setBounds(0, 0, 30, 5);
  addGroupBands(f.report, "G").keepTogether = true;
  Pages pages = generate(f.report);
  ASSERT_GE(pages.size(), 3u);
  EXPECT_EQ(count(*pages[0], "A20"), 1);
  EXPECT_EQ(count(*pages[0], "B"), 0);
  EXPECT_EQ(count(*pages[0], "B1"), 0);
  EXPECT_EQ(texts(*pages[1])[1], "B");  // first thing after the page header
  EXPECT_EQ(count(*pages[1], "B5"), 1);
  // B takes 70 of the 247 mm on page 2. C needs 32 bands, or 320 mm, which no page can hold, so
  // moving it whole would gain nothing and it uses the remaining 177 mm.
  EXPECT_EQ(count(*pages[1], "C"), 1);
  EXPECT_EQ(count(*pages[1], "C1"), 1);
}

// Three pages result either way: page 1 holds the header and 23 rows, page 2 holds 23 rows with a
// reprinted header or 24 without, and the rest ends on page 3 with the group footer.
TEST(Generation, ReprintsGroupHeaderOnContinuedPagesOnlyWhenAsked) {
  for (bool reprint : {true, false}) {
    GroupRows data;
    data.add("A", 50);
    Fixture f({"G", "NAME", "V"}, data.rows);
    f.report.detail().add<DBText>("name", "NAME").setBounds(0, 0, 30, 5);
    addGroupBands(f.report, "G").reprintHeader = reprint;
    Pages pages = generate(f.report);
    ASSERT_EQ(pages.size(), 3u);
    // Index 0 is the page header's text, so index 1 is the first text of the body.
    EXPECT_EQ(texts(*pages[0])[1], "A");
    for (size_t i = 1; i < pages.size(); ++i)
      EXPECT_EQ(count(*pages[i], "A"), reprint ? 1 : 0) << "page " << i + 1;
    if (reprint) {
      EXPECT_EQ(texts(*pages[1])[1], "A");
    }
  }
}

TEST(Generation, CalculationsResetByGroupBlankWhenZeroAndReadableByHandlers) {
  // D1 is a plain sum and D2 pairs a zero with a null. D3 cancels exactly, while D4 does not in
  // binary floating point: 0.1 + 0.2 - 0.3 leaves about 5.6e-17, which must still count as zero
  // for blankWhenZero.
  std::vector<std::vector<Value>> rows = {
      {std::string("D1"), 10.10},   {std::string("D1"), 20.20}, {std::string("D2"), 0.0},
      {std::string("D2"), Value{}}, {std::string("D3"), 5.0},   {std::string("D3"), -5.0},
      {std::string("D4"), 0.1},     {std::string("D4"), 0.2},   {std::string("D4"), -0.3}};
  Fixture f({"DAY", "DEBITO"}, rows);
  f.report.detail().add<DBText>("d", "DEBITO").setBounds(0, 0, 30, 5);
  Group& g = f.report.addGroup("day", "DAY");
  g.footer.height = 10;
  // Passing the group makes the value start again for each day; the summary's total further down
  // has no group and runs over all rows.
  auto& sum = g.footer.add<Calc>("sum", Calc::Kind::Sum, "DEBITO", &g);
  sum.setBounds(0, 0, 30, 5);
  sum.displayFormat = "#,0.00;-#,0.00";
  sum.blankWhenZero = true;
  sum.alignment = Align::Right;
  auto& cnt = g.footer.add<Calc>("count", Calc::Kind::Count, "DEBITO", &g);
  cnt.setBounds(40, 0, 30, 5);
  auto& seen = g.footer.add<Label>("seen");
  seen.setBounds(80, 0, 30, 5);
  std::vector<std::string> fromHandler;
  // Runs before the band is laid out, with the day's sum already complete, so the caption set here
  // prints in the same footer. value() still gives 0 where the printed sum is blank.
  g.footer.beforePrint = [&] {
    seen.caption = "H" + formatNumber(sum.value(), "0.00");
    fromHandler.push_back(seen.caption);
  };
  auto& total = f.report.summary().add<Calc>("total", Calc::Kind::Sum, "DEBITO");
  total.setBounds(0, 0, 30, 5);
  total.displayFormat = "#,0.00;-#,0.00";
  f.report.summary().height = 10;

  Pages pages = generate(f.report);
  ASSERT_EQ(pages.size(), 1u);
  auto t = texts(*pages[0]);
  std::vector<std::string> expected = {
      "HEADER", "10,1", "20,2",  "30,30", "2",   "H30,30", "0", "",      "1",     "H0,00", "5",
      "-5",     "2",    "H0,00", "0,1",   "0,2", "-0,3",   "3", "H0,00", "30,30", "1"};
  // An empty text leaves no run on the page. The "" stands for D2's null amount, kept in the list
  // to show its place; the blank sums of D2, D3 and D4 are simply absent, and D2's count is 1
  // because the null is not counted.
  expected.erase(std::remove(expected.begin(), expected.end(), ""), expected.end());
  EXPECT_EQ(t, expected);
  EXPECT_EQ(fromHandler, (std::vector<std::string>{"H30,30", "H0,00", "H0,00", "H0,00"}));
}

TEST(Generation, PageFooterReadsTheCurrentGroupsSumSoFar) {
  // Day 1 runs over the page break in the first case and ends exactly with
  // page 1 in the second: only the first carries its sum forward.
  for (int firstDay : {30, 24}) {
    // The group gets no bands of its own, so page 1 holds exactly 24 rows. With 30 rows the day
    // has 6 left for page 2; with 24 it ends at the break.
    GroupRows data;
    data.add("D1", firstDay, 1.0);
    data.add("D2", 3, 2.0);
    Fixture f({"G", "NAME", "V"}, data.rows);
    f.report.detail().add<DBText>("name", "NAME").setBounds(0, 0, 30, 5);
    Group& g = f.report.addGroup("day", "G");
    Band& footer = f.report.pageFooter();
    auto& carried = footer.add<Calc>("carry", Calc::Kind::Sum, "V", &g);
    carried.setBounds(100, 0, 30, 5);
    carried.displayFormat = "#,0.00;-#,0.00";
    auto& caption = footer.add<Label>("caption", "A Transportar");
    caption.setBounds(50, 0, 30, 5);
    const int day = f.data.fieldIndex("G");
    // The footer can be printed while the current row is either the last one on this page or the
    // first one of the next, so the rows on both sides of the break are found from
    // currentRowPrinted(). The sum is carried only if both belong to the same day.
    footer.beforePrint = [&] {
      const bool printed = f.report.currentRowPrinted();
      Value last = printed ? f.data.value(day) : f.data.peek(-1, day);
      Value next = printed ? f.data.peek(1, day) : f.data.value(day);
      // After the last row there is no next value, so the null check hides the carried sum on the
      // final page.
      caption.visible = carried.visible = !isNull(next) && next == last;
    };
    Pages pages = generate(f.report);
    ASSERT_EQ(pages.size(), 2u);
    const bool carries = firstDay > 24;
    EXPECT_EQ(count(*pages[0], "A Transportar"), carries ? 1 : 0) << firstDay;
    EXPECT_EQ(count(*pages[0], "24,00"), carries ? 1 : 0);  // the 24 lines on page 1
    EXPECT_EQ(count(*pages[1], "A Transportar"), 0);
    EXPECT_EQ(count(*pages[1], "6,00"), 0);  // day 2 ended with the data
  }
}

// Five pages of 24 lines hold 120 rows, so R120 is the last one printed out of 1000. Stopping
// early still runs afterPrint once and sets cutAtPageLimit().
TEST(Generation, StopsAtThePageLimit) {
  Fixture f({"NAME"}, numberedRows(1000));
  f.report.detail().add<DBText>("name", "NAME").setBounds(0, 0, 30, 5);
  f.report.pageLimit = 5;
  int afterPrint = 0;
  f.report.afterPrint = [&] { ++afterPrint; };
  Pages pages = generate(f.report);
  ASSERT_EQ(pages.size(), 5u);
  EXPECT_EQ(count(*pages[4], "R120"), 1);
  EXPECT_EQ(afterPrint, 1);
  EXPECT_TRUE(f.report.cutAtPageLimit());

  // Rows that end on the limit's page are complete.
  Fixture exact({"NAME"}, numberedRows(120));
  // Exactly 120 rows fill the fifth page, so reaching the limit alone must not count as a cut;
  // rows have to be left over.
  exact.report.detail().add<DBText>("name", "NAME").setBounds(0, 0, 30, 5);
  exact.report.pageLimit = 5;
  EXPECT_EQ(generate(exact.report).size(), 5u);
  EXPECT_FALSE(exact.report.cutAtPageLimit());
}

// The total is known only after a full pass, so a single pass prints "?" in its place. The
// report's beforePrint runs once per pass, which means a handler that accumulates state has to
// reset it there.
TEST(Generation, TwoPassesKnowThePageCount) {
  for (int passes : {1, 2}) {
    Fixture f({"NAME"}, numberedRows(50));
    f.report.passes = passes;
    f.report.detail().add<DBText>("name", "NAME").setBounds(0, 0, 30, 5);
    f.report.pageFooter()
        .add<SystemVariable>("of", SystemVariable::Kind::PageOfPages)
        .setBounds(100, 0, 40, 5);
    int starts = 0;
    f.report.beforePrint = [&] { ++starts; };
    Pages pages = generate(f.report);
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(starts, passes);
    EXPECT_EQ(count(*pages[1], passes == 2 ? "Página 2 de 3" : "Página 2 de ?"), 1);
  }
}

TEST(Generation, BlankReportPrintsHeadersAndFooterOnce) {
  Fixture f({"G", "NAME"}, {});
  f.report.detail().add<Label>("detail", "DETAIL").setBounds(0, 0, 30, 5);
  Group& g = addGroupBands(f.report, "G");
  g.header.add<Label>("caption", "Saldo Inicial:").setBounds(40, 0, 30, 5);
  bool headerHandler = false;
  g.header.beforePrint = [&] { headerHandler = true; };
  // Without rows and without blankReport there is no page at all, and the band handlers do not
  // run.
  EXPECT_TRUE(generate(f.report).empty());
  EXPECT_FALSE(headerHandler);

  f.report.blankReport = true;
  Pages pages = generate(f.report);
  ASSERT_EQ(pages.size(), 1u);
  // The group header prints, but its field has no row to read and leaves no text. Neither the
  // detail nor the group footer appears, and the final "1" is the page number.
  EXPECT_EQ(texts(*pages[0]), (std::vector<std::string>{"HEADER", "Saldo Inicial:", "1"}));
  EXPECT_TRUE(headerHandler);
}

TEST(Generation, SubReportGrowsItsLineAndHandlersHideBands) {
  MemoryPipeline items({"ITEM"}, {{std::string("i1")}, {std::string("i2")}, {std::string("i3")}});
  Fixture f({"NAME"}, numberedRows(3));
  Band& d = f.report.detail();
  d.height = 5;
  d.stretch = true;
  d.add<DBText>("name", "NAME").setBounds(0, 0, 30, 5);
  auto& sub = d.add<SubReport>("sub");
  // The subreport starts at 5 mm, right below the band's own height, so it adds to the line only
  // when it is visible and the band stretches.
  sub.setBounds(0, 5, 190, 3);
  sub.child().pipeline = &items;
  sub.child().detail().height = 3;
  sub.child().detail().add<DBText>("item", "ITEM").setBounds(10, 0, 30, 3);
  // Visibility is set anew for each row, as the same element serves all lines; only R2 shows the
  // list.
  d.beforePrint = [&] { sub.visible = f.data.value("NAME") == Value{std::string("R2")}; };
  Pages pages = generate(f.report);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(texts(*pages[0]),
            (std::vector<std::string>{"HEADER", "R1", "R2", "i1", "i2", "i3", "R3", "1"}));
  const Page& p = *pages[0];
  EXPECT_NEAR(find(p, "R2")->top - find(p, "R1")->top, 5 * kPt, 0.01);
  EXPECT_NEAR(find(p, "i1")->top - find(p, "R2")->top, 5 * kPt, 0.01);
  // R2's line is 5 mm plus three items of 3 mm, which makes 14 mm.
  EXPECT_NEAR(find(p, "R3")->top - find(p, "R2")->top, 14 * kPt, 0.01);
}

}  // namespace
}  // namespace report

namespace report {
namespace {

using namespace report::testing;

// Rows fill 24 lines of page 1 and 6 of page 2, where the summary follows. The section then opens
// page 3 with its own header and footer in place of the parent's, while page number and page count
// run on through both reports.
TEST(Generation, SectionSubReportPrintsOnItsOwnPagesAfterTheSummary) {
  Fixture f({"NAME"}, numberedRows(30));
  f.report.passes = 2;
  f.report.detail().add<DBText>("name", "NAME").setBounds(0, 0, 30, 5);
  Band& summary = f.report.summary();
  summary.height = 10;
  summary.add<Label>("total", "TOTAL").setBounds(0, 0, 30, 5);
  auto& legend = summary.add<SubReport>("legend");
  legend.section = true;
  Report& child = legend.child();
  // The child has page settings of its own, so the parent's are assigned to it.
  child.page = f.report.page;
  child.pageHeader().height = 10;
  auto& caption = child.pageHeader().add<Label>("caption");
  caption.setBounds(0, 0, 50, 5);
  child.pageHeader().beforePrint = [&] { caption.caption = "LEGEND"; };
  // No pipeline is set on the child, and its detail is expected exactly once.
  child.detail().height = 100;
  child.detail().add<Label>("origins", "0 = Lançamento Manual").setBounds(0, 0, 50, 5);
  child.pageFooter().height = 10;
  child.pageFooter()
      .add<SystemVariable>("of", SystemVariable::Kind::PageOfPages)
      .setBounds(0, 0, 50, 5);
  Pages pages = generate(f.report);
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(count(*pages[1], "TOTAL"), 1);
  EXPECT_EQ(texts(*pages[2]),
            (std::vector<std::string>{"LEGEND", "0 = Lançamento Manual", "Página 3 de 3"}));
  EXPECT_EQ(pages[2]->absolutePageNumber, 3);
}

}  // namespace
}  // namespace report

namespace report {
namespace {

using namespace report::testing;

TEST(Generation, FieldsComeFromTheElementsPipelineAndMustExist) {
  MemoryPipeline company({"CGC"}, {{std::string("12.345.678/0001-90")}});
  // The report moves through its own rows only, so this pipeline has to be put on its row before
  // generating.
  company.first();
  Fixture f({"NAME"}, numberedRows(2));
  auto& cgc = f.report.pageHeader().add<DBText>("ppDBText3", "CGC");
  cgc.setBounds(60, 0, 40, 5);
  cgc.pipeline = &company;
  f.report.detail().add<DBText>("name", "NAME").setBounds(0, 0, 30, 5);
  Pages pages = generate(f.report);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(count(*pages[0], "12.345.678/0001-90"), 1);

  f.report.detail().add<DBText>("ppDBText9", "CONTA_CONTABIL").setBounds(40, 0, 30, 5);
  try {
    generate(f.report);
    // Without this line the test would pass if generate() threw nothing. The message must name
    // both the element and the field, so that the faulty element can be found in a large report.
    ADD_FAILURE() << "a missing field must fail";
  } catch (const std::invalid_argument& e) {
    EXPECT_NE(std::string(e.what()).find("ppDBText9"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("CONTA_CONTABIL"), std::string::npos) << e.what();
  }
}

// A text wider than its box shows the whole characters inside the box, from
// its start when left-aligned, up to its end when right-aligned, both ends
// cut when centred; an auto-sized one is never cut, and a word-wrapped box
// cuts only a word longer than a line.
TEST(Generation, TextsAreCutAtTheirBoxUnlessAutoSized) {
  const FontMetrics& fm = FontMetrics::instance();
  const std::string doc = "Contrato 149689; aditivo 61; parcelas 1 a 12";
  const double size = 8, box = 20;  // mm
  // An empty "shown" means the text must be cut and is checked by position and width; otherwise
  // the printed text must equal it.
  struct Case {
    Align align;
    bool autoSize, wordWrap;
    std::string text, shown;
  } cases[] = {
      {Align::Left, false, false, doc, ""},
      {Align::Right, false, false, doc, ""},
      {Align::Center, false, false, doc, ""},
      {Align::Left, true, false, doc, doc},
      {Align::Right, true, false, doc, doc},
      {Align::Left, false, false, "Curto", "Curto"},
      {Align::Left, false, true, "Supercalifragilisticexpialidocious", ""},
  };
  for (const Case& c : cases) {
    Fixture f({"NAME"}, {{c.text}});
    auto& t = f.report.detail().add<DBText>("t", "NAME");
    t.setBounds(40, 0, box, 5);
    t.font.size = size;
    t.alignment = c.align;
    t.autoSize = c.autoSize;
    t.wordWrap = c.wordWrap;
    Pages pages = generate(f.report);
    const TextRun* run = nullptr;
    // The printed text is not known in advance, so the run is found by its height: the detail line
    // starts at 30 mm, well away from the page header and footer.
    for (const auto& r : pages.at(0)->content.texts)
      if (r.top < 35 * kPt && r.top > 25 * kPt) run = &r;
    ASSERT_NE(run, nullptr) << c.text;
    const std::string shown(pages[0]->content.textOf(*run));
    const double w = fm.textWidth(shown, FontStyle::Regular, size);
    SCOPED_TRACE(shown);
    if (!c.shown.empty()) {
      EXPECT_EQ(shown, c.shown);
      continue;
    }
    // Cut: inside the box, and not one more character would fit.
    ASSERT_LT(shown.size(), c.text.size());
    EXPECT_GE(run->x, (10 + 40) * kPt - 0.51);
    EXPECT_LE(run->x + w, (10 + 40 + box) * kPt + 0.51);
    // A "W" stands for a wide character: if the gap left in the box were wider than that, another
    // character could have been shown.
    EXPECT_GT(w, box * kPt - fm.textWidth("W", FontStyle::Regular, size));
    const size_t at = c.text.find(shown);
    // The shown part must be one unbroken piece of the text, with nothing added to mark the cut.
    ASSERT_NE(at, std::string::npos);
    if (c.align == Align::Left) {
      EXPECT_EQ(at, 0u);
    }
    if (c.align == Align::Right) {
      EXPECT_EQ(at + shown.size(), c.text.size());
      // The tolerance is tighter than for the box edges above, because a right-aligned text has to
      // end on the box's right edge after cutting, not merely inside it.
      EXPECT_NEAR(run->x + w, (10 + 40 + box) * kPt, 0.02);
    }
    if (c.align == Align::Center) {
      EXPECT_TRUE(at > 0 && at + shown.size() < c.text.size());
    }
  }
}

// A list under a line that goes on over a page break starts below the
// line's reprinted fields there, not under them.
TEST(Generation, ContinuationStartsBelowReprintedFieldsItWouldCover) {
  std::string words;
  for (int i = 1; i <= 80; ++i)
    words += (i > 1 ? " " : "") + std::string("item") + std::to_string(i);
  auto rows = numberedRows(48);
  for (auto& r : rows) r.push_back(std::string("curto"));
  rows.push_back({std::string("LONG"), words});
  Fixture f({"NAME", "TEXT"}, rows);
  Band& d = f.report.detail();
  d.height = 5;
  d.stretch = true;
  d.add<DBText>("name", "NAME").setBounds(0, 0, 20, 5).reprintOnOverflow = true;
  auto& list = d.add<DBMemo>("list", "TEXT");
  // The list spans 5 to 35 mm across and the name 0 to 20 mm, so they overlap sideways. Starting
  // the continuation at the top of the body, as a memo beside the field may, would print one over
  // the other.
  list.setBounds(5, 5, 30, 5);
  list.font.size = 10;

  Pages pages = generate(f.report);
  ASSERT_GE(pages.size(), 2u);
  const Page& p2 = *pages[1];
  const TextRun* name = find(p2, "LONG");
  ASSERT_NE(name, nullptr);
  const FontMetrics& fm = FontMetrics::instance();
  // Uses the run's own style and size, so the limit follows the font the name was printed in.
  const double nameBottom = name->top + fm.lineHeight(name->style, name->size);
  std::string seen;
  for (const auto& p : pages)
    for (const auto& t : p->content.texts) {
      std::string s(p->content.textOf(t));
      if (s.rfind("item", 0) != 0) continue;
      if (p.get() == &p2) {
        EXPECT_GE(t.top, nameBottom - 0.01) << s;
      }
      seen += (seen.empty() ? "" : " ") + s;
    }
  // Moving the continuation down must not drop or repeat a word at the break.
  EXPECT_EQ(seen, words);
}

}  // namespace
}  // namespace report
