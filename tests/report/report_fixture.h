#pragma once
// Small reports over in-memory rows, and what their pages show.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "report/device.h"
#include "report/report.h"

namespace report::testing {

using Pages = std::vector<std::shared_ptr<const Page>>;

inline Pages generate(Report& r) {
  ScreenDevice screen;
  r.printToDevice(screen);
  Pages pages;
  for (int i = 1; i <= screen.pagesReceived(); ++i) pages.push_back(screen.page(i));
  return pages;
}

// The page's texts in reading order (top to bottom, left to right).
inline std::vector<std::string> texts(const Page& p) {
  std::vector<const TextRun*> runs;
  for (const auto& t : p.content.texts) runs.push_back(&t);
  std::stable_sort(runs.begin(), runs.end(), [](const TextRun* a, const TextRun* b) {
    return a->top < b->top - 0.01 || (std::abs(a->top - b->top) <= 0.01 && a->x < b->x);
  });
  std::vector<std::string> out;
  for (const TextRun* t : runs) out.emplace_back(p.content.textOf(*t));
  return out;
}

inline int count(const Page& p, const std::string& s) {
  auto t = texts(p);
  return static_cast<int>(std::count(t.begin(), t.end(), s));
}

inline const TextRun* find(const Page& p, const std::string& s) {
  for (const auto& t : p.content.texts)
    if (p.content.textOf(t) == s) return &t;
  return nullptr;
}

constexpr double kPt = 72.0 / 25.4;  // points per millimetre

// A4 with 10 mm margins, a 20 mm page header and a 10 mm page footer that
// prints the page number: 247 mm of body, 24 detail lines of 10 mm a page.
struct Fixture {
  MemoryPipeline data;
  Report report;
  DBText* name = nullptr;
  Fixture(std::vector<std::string> fields, std::vector<std::vector<Value>> rows)
      : data(std::move(fields), std::move(rows)) {
    report.pipeline = &data;
    report.page.marginTop = report.page.marginBottom = 10;
    report.page.marginLeft = report.page.marginRight = 10;
    report.pageHeader().height = 20;
    report.pageHeader().add<Label>("title", "HEADER").setBounds(0, 0, 50, 5);
    report.pageFooter().height = 10;
    report.pageFooter()
        .add<SystemVariable>("page", SystemVariable::Kind::PageNumber)
        .setBounds(0, 0, 20, 5);
    report.detail().height = 10;
    report.setPrintDateTime(DateTime{2024, 3, 5, 10, 30, 0});
  }
};

inline std::vector<std::vector<Value>> numberedRows(int n, const std::string& prefix = "R") {
  std::vector<std::vector<Value>> rows;
  for (int i = 1; i <= n; ++i) rows.push_back({prefix + std::to_string(i)});
  return rows;
}

}  // namespace report::testing
