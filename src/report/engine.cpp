// Generation: traverses the pipeline, prints bands in order, breaks pages,
// keeps groups together, and hands finished pages to the device.
#include <cmath>
#include <stdexcept>

#include "report/device.h"
#include "report/report.h"

namespace report {

namespace {
struct StopGeneration {};
constexpr double kEps = 0.01;  // points
}  // namespace

class Generator {
 public:
  Generator(Report& r, Device* dev) : r_(r), dev_(dev), fm_(FontMetrics::instance()) {}

  void run();
  // Whether the device stopped the generation (addPage returned false).
  bool stoppedByDevice() const { return stoppedByDevice_; }

 private:
  void prepare();
  void runSection(Report& child);
  // What placing a band changes: calculations and which groups are open.
  struct State {
    std::vector<std::pair<Decimal, long>> calcs;
    std::vector<char> open;
    bool rowPrinted = false;
  };
  struct Pending {
    DisplayList list, reprint;
    double height;
    bool splittable;
    State before, after;
  };

  State snapshot() const;
  void restore(const State& s);
  void collectCalcs(Band& b);
  void printBand(Band& b, int opensGroup = -1, int closesGroup = -1, bool accumulate = false);
  void place(DisplayList list, DisplayList reprint, double h, bool splittable, const State* after);
  void flush();
  void startPage();
  void endPage();
  void newPage();
  void traverse();
  double textBottom(const TextRun& t) const { return t.top + fm_.lineHeight(t.style, t.size); }
  double textRight(const DisplayList& l, const TextRun& t) const {
    return t.x + fm_.textWidth(l.textOf(t), t.style, t.size);
  }
  double clearOfReprint(const DisplayList& rest, const DisplayList& reprint) const;

  Report& r_;
  Device* dev_;
  const FontMetrics& fm_;
  double k_ = 1;
  double pageW_ = 0, pageH_ = 0, left_ = 0, top_ = 0, limit_ = 0;
  Page page_;
  bool pageOpen_ = false, pageHasBody_ = false, printingPageBand_ = false;
  bool stoppedByDevice_ = false;
  double y_ = 0, bodyTop_ = 0;
  std::vector<Calc*> calcs_;
  std::vector<char> open_;
  int recording_ = -1;        // the kept-together group being collected
  double pendingHeight_ = 0;  // points collected for it so far
  std::vector<Pending> pending_;
};

Generator::State Generator::snapshot() const {
  State s;
  s.calcs.reserve(calcs_.size());
  for (Calc* c : calcs_) s.calcs.emplace_back(c->sum_, c->count_);
  s.open = open_;
  s.rowPrinted = r_.rowPrinted_;
  return s;
}

void Generator::restore(const State& s) {
  for (size_t i = 0; i < calcs_.size(); ++i) {
    calcs_[i]->sum_ = s.calcs[i].first;
    calcs_[i]->count_ = s.calcs[i].second;
  }
  open_ = s.open;
  r_.rowPrinted_ = s.rowPrinted;
}

void Generator::collectCalcs(Band& b) {
  for (const auto& e : b.elements()) {
    e->forgetFields();
    if (auto* c = dynamic_cast<Calc*>(e.get())) calcs_.push_back(c);
  }
}

void Generator::startPage() {
  // The page limit stops the generation only when a page beyond it is needed,
  // so a report that just fits is complete and one that does not is known cut.
  if (r_.pageLimit > 0 && r_.absolutePage_ >= r_.pageLimit) {
    r_.cutAtPageLimit_ = true;
    throw StopGeneration{};
  }
  ++r_.absolutePage_;
  ++r_.pageNumber_;
  page_ = Page{};
  page_.width = pageW_;
  page_.height = pageH_;
  page_.pageNumber = r_.pageNumber_;
  page_.absolutePageNumber = r_.absolutePage_;
  pageOpen_ = true;
  pageHasBody_ = false;
  y_ = top_;
  printingPageBand_ = true;
  printBand(r_.pageHeader_);
  const auto& groups = r_.groups_;
  for (size_t g = 0; g < groups.size(); ++g)
    if (open_[g] && groups[g]->reprintHeader) printBand(groups[g]->header);
  printingPageBand_ = false;
  bodyTop_ = y_;
}

void Generator::endPage() {
  if (!pageOpen_) return;
  Band& f = r_.pageFooter_;
  if (f.beforePrint) f.beforePrint();
  if (f.visible) {
    RenderContext ctx{r_, r_.pipeline, k_};
    f.render(ctx, left_, limit_, &page_.content);
  }
  if (f.afterPrint) f.afterPrint();
  pageOpen_ = false;
  bool more = dev_ ? dev_->addPage(std::move(page_)) : true;
  if (!more) {
    stoppedByDevice_ = true;
    throw StopGeneration{};
  }
}

void Generator::newPage() {
  endPage();
  startPage();
}

// How far a band's continuation moves down so that none of its texts lies
// under a reprinted one: a list that goes on under a line starts below the
// line's reprinted fields, while a memo beside them keeps its place.
double Generator::clearOfReprint(const DisplayList& rest, const DisplayList& reprint) const {
  double dy = 0;
  for (const auto& p : reprint.texts) {
    const double left = p.x, right = textRight(reprint, p), bottom = textBottom(p);
    for (const auto& t : rest.texts)
      if (t.top < bottom - kEps && t.x < right - kEps && left < textRight(rest, t) - kEps)
        dy = std::max(dy, bottom - t.top);
  }
  return dy;
}

// Places a laid-out band at the current position, breaking pages as needed.
// `after` is the state the band leaves once its first part is on the page.
void Generator::place(DisplayList list, DisplayList reprint, double h, bool splittable,
                      const State* after) {
  if (!pageOpen_) startPage();
  if (recording_ >= 0 && !printingPageBand_) {
    Pending p{std::move(list), std::move(reprint), h, splittable, snapshot(), {}};
    if (after) restore(*after);
    p.after = snapshot();
    pending_.push_back(std::move(p));
    // A group taller than a page stands where it starts whatever follows:
    // placing it now keeps memory flat however long the group runs.
    pendingHeight_ += h;
    if (pendingHeight_ > limit_ - bodyTop_ + kEps) flush();
    return;
  }
  while (true) {
    const double avail = limit_ - y_;
    if (h <= avail + kEps || printingPageBand_) {
      page_.content.append(list, y_);
      y_ += h;
      if (!printingPageBand_) pageHasBody_ = true;
      if (after) restore(*after);
      return;
    }
    if (!splittable && pageHasBody_) {
      newPage();
      continue;
    }
    // Break between text lines: the cut moves up past any line it would halve.
    double cut = splittable ? avail : 0;
    for (bool moved = true; moved;) {
      moved = false;
      for (const auto& t : list.texts)
        if (t.top < cut - kEps && textBottom(t) > cut + kEps) {
          cut = t.top;
          moved = true;
        }
    }
    // A cut above every text leaves nothing of the band on this page: it
    // moves whole, and the row it prints counts on the page that shows it.
    bool textAbove = list.texts.empty();
    for (const auto& t : list.texts) textAbove = textAbove || t.top < cut - kEps;
    if (!textAbove) cut = 0;
    if (cut <= kEps) {
      if (pageHasBody_) {
        newPage();
        continue;
      }
      // Nothing fits even on an empty page: print it over the edge.
      page_.content.append(list, y_);
      y_ += h;
      pageHasBody_ = true;
      if (after) restore(*after);
      return;
    }
    DisplayList first, rest;
    list.split(cut, first, rest);
    page_.content.append(first, y_);
    pageHasBody_ = true;
    if (after) restore(*after);
    after = nullptr;
    const double dy = clearOfReprint(rest, reprint);
    double restH = h - cut + dy;
    for (const auto& t : reprint.texts) restH = std::max(restH, textBottom(t));
    list.clear();
    list.append(rest, dy);
    list.append(reprint, 0);
    newPage();
    h = restH;
  }
}

// Places a kept-together group: on a fresh page when it does not fit here but
// fits on a page of its own, where it stands otherwise.
void Generator::flush() {
  std::vector<Pending> items = std::move(pending_);
  pending_.clear();
  pendingHeight_ = 0;
  recording_ = -1;
  State final = snapshot();
  double total = 0;
  for (const auto& p : items) total += p.height;
  if (total > limit_ - y_ + kEps && total <= limit_ - bodyTop_ + kEps && pageHasBody_ &&
      !items.empty()) {
    restore(items.front().before);
    newPage();
  }
  for (auto& p : items) {
    restore(p.before);
    place(std::move(p.list), std::move(p.reprint), p.height, p.splittable, &p.after);
  }
  restore(final);
}

void Generator::printBand(Band& b, int opensGroup, int closesGroup, bool accumulate) {
  r_.bookmarks_.clear();
  if (b.beforePrint) b.beforePrint();
  std::vector<Bookmark> marks = std::move(r_.bookmarks_);
  r_.bookmarks_.clear();
  if (printingPageBand_) marks.clear();
  if (b.visible) {
    RenderContext ctx{r_, r_.pipeline, k_};
    DisplayList list, reprint;
    double h = b.render(ctx, left_, 0, &list, b.stretch ? &reprint : nullptr);
    list.bookmarks = std::move(marks);
    State before = snapshot();
    if (accumulate && r_.pipeline) {
      for (Calc* c : calcs_) c->accumulate(*r_.pipeline);
      r_.rowPrinted_ = true;
    }
    if (opensGroup >= 0) open_[static_cast<size_t>(opensGroup)] = 1;
    if (closesGroup >= 0) open_[static_cast<size_t>(closesGroup)] = 0;
    State after = snapshot();
    restore(before);
    place(std::move(list), std::move(reprint), h, b.stretch, &after);
    for (const auto& e : b.elements())
      if (auto* sr = dynamic_cast<SubReport*>(e.get()); sr && sr->section && sr->visible)
        runSection(sr->child());
  } else {
    // A hidden band's entries point where it would have stood.
    if (!marks.empty()) {
      DisplayList list;
      list.bookmarks = std::move(marks);
      place(std::move(list), {}, 0, false, nullptr);
    }
    if (accumulate && r_.pipeline) {
      for (Calc* c : calcs_) c->accumulate(*r_.pipeline);
      r_.rowPrinted_ = true;
    }
    if (opensGroup >= 0) open_[static_cast<size_t>(opensGroup)] = 1;
    if (closesGroup >= 0) open_[static_cast<size_t>(closesGroup)] = 0;
  }
  if (b.afterPrint) b.afterPrint();
}

void Generator::traverse() {
  Pipeline* p = r_.pipeline;
  auto& groups = r_.groups_;
  const size_t n = groups.size();
  auto openGroup = [&](size_t g) {
    Group& grp = *groups[g];
    for (Calc* c : calcs_) {
      // A calculation resets with its group and with every group around it.
      for (size_t h = g; h < n; ++h)
        if (c->resetGroup == groups[h].get()) c->reset();
    }
    if (grp.newPage && pageHasBody_) newPage();
    if (grp.resetPageNumber && pageHasBody_) {
      newPage();
    }
    if (grp.resetPageNumber) {
      r_.pageNumber_ = 1;
      page_.pageNumber = 1;
    }
    if (grp.keepTogether && recording_ < 0) recording_ = static_cast<int>(g);
    printBand(grp.header, static_cast<int>(g));
  };
  auto closeGroup = [&](size_t g) {
    printBand(groups[g]->footer, -1, static_cast<int>(g));
    if (recording_ == static_cast<int>(g)) flush();
  };

  if (!p || p->isEmpty()) {
    for (size_t g = 0; g < n; ++g) printBand(groups[g]->header, static_cast<int>(g));
    if (!p) {
      printBand(r_.detail_);
      printBand(r_.summary_);
    }
    return;
  }
  std::vector<int> keyIdx(n);
  for (size_t g = 0; g < n; ++g) keyIdx[g] = p->requireField(groups[g]->breakField);
  std::vector<Value> keys(n);
  size_t level = 0;
  p->first();
  while (!p->eof()) {
    r_.rowPrinted_ = false;
    for (size_t g = level; g < n; ++g) openGroup(g);
    printBand(r_.detail_, -1, -1, true);
    for (size_t g = 0; g < n; ++g) keys[g] = p->value(keyIdx[g]);
    p->next();
    const bool end = p->eof();
    level = n;
    if (end) {
      level = 0;
    } else {
      for (size_t g = 0; g < n; ++g)
        if (p->value(keyIdx[g]) != keys[g]) {
          level = g;
          break;
        }
    }
    if (level < n) {
      p->prior();
      for (size_t g = n; g-- > level;) closeGroup(g);
      p->next();
    }
  }
  // Footers and the summary see the last row.
  p->prior();
  printBand(r_.summary_);
  p->next();
}

void Generator::prepare() {
  const Report& r = r_;
  k_ = r.pointsPerUnit();
  const double mm = 72.0 / 25.4;
  pageW_ = r.page.paperWidth * mm;
  pageH_ = r.page.paperHeight * mm;
  left_ = r.page.marginLeft * mm;
  top_ = r.page.marginTop * mm;
  limit_ = pageH_ - r.page.marginBottom * mm - r_.pageFooter_.height * k_;
  calcs_.clear();
  collectCalcs(r_.pageHeader_);
  for (auto& g : r_.groups_) {
    collectCalcs(g->header);
    collectCalcs(g->footer);
  }
  collectCalcs(r_.detail_);
  collectCalcs(r_.summary_);
  collectCalcs(r_.pageFooter_);
  for (Calc* c : calcs_) c->reset();
  open_.assign(r_.groups_.size(), 0);
  recording_ = -1;
  pending_.clear();
  pendingHeight_ = 0;
  r_.rowPrinted_ = false;
}

// A section sub-report: its own pages, with its own page header and footer,
// after the page in progress; page numbers run on.
void Generator::runSection(Report& child) {
  endPage();
  Generator sub(child, dev_);
  sub.prepare();
  child.absolutePage_ = r_.absolutePage_;
  child.pageNumber_ = r_.pageNumber_;
  child.pageCount_ = r_.pageCount_;
  child.firstPass_ = r_.firstPass_;
  child.deferPageCount_ = r_.deferPageCount_;
  child.pageCountRead_ = false;
  child.printTime_ = r_.printTime_;
  const int childLimit = child.pageLimit;
  child.pageLimit = r_.pageLimit;
  struct Restore {
    Report& c;
    int limit;
    ~Restore() { c.pageLimit = limit; }
  } restoreLimit{child, childLimit};
  if (child.beforePrint) child.beforePrint();
  child.cutAtPageLimit_ = false;
  try {
    sub.startPage();
    sub.traverse();
    if (sub.recording_ >= 0) sub.flush();
    sub.endPage();
  } catch (const StopGeneration&) {
    r_.cutAtPageLimit_ = r_.cutAtPageLimit_ || child.cutAtPageLimit_;
    r_.pageCountRead_ = r_.pageCountRead_ || child.pageCountRead_;
    stoppedByDevice_ = stoppedByDevice_ || sub.stoppedByDevice_;
    r_.absolutePage_ = child.absolutePage_;
    r_.pageNumber_ = child.pageNumber_;
    throw;
  }
  stoppedByDevice_ = stoppedByDevice_ || sub.stoppedByDevice_;
  r_.pageCountRead_ = r_.pageCountRead_ || child.pageCountRead_;
  if (child.afterPrint) child.afterPrint();
  r_.absolutePage_ = child.absolutePage_;
  r_.pageNumber_ = child.pageNumber_;
}

void Generator::run() {
  prepare();
  r_.pageNumber_ = 0;
  r_.absolutePage_ = 0;
  r_.cutAtPageLimit_ = false;
  r_.printTime_ = r_.fixedPrintTime_ ? *r_.fixedPrintTime_ : DateTime::now();
  if (r_.beforePrint) r_.beforePrint();
  const bool empty = r_.pipeline && r_.pipeline->isEmpty();
  if (empty && !r_.blankReport) return;
  try {
    if (r_.openingSection) runSection(*r_.openingSection);
    startPage();
    traverse();
    if (recording_ >= 0) flush();
    endPage();
    if (r_.closingSection) runSection(*r_.closingSection);
  } catch (const StopGeneration&) {
    pageOpen_ = false;
  }
  if (r_.afterPrint) r_.afterPrint();
}

bool Report::printToDevice(Device& device, Device* firstPass) {
  pageCount_ = 0;
  auto lastPass = [&] {
    device.startJob(*this);
    bool completed = false;
    try {
      Generator generator(*this, &device);
      generator.run();
      completed = !generator.stoppedByDevice();
    } catch (...) {
      deferPageCount_ = false;
      device.endJob(false);
      throw;
    }
    return completed;
  };
  // A device that fills the page count in at the end needs one pass, as long
  // as no handler reads the count; one that does gets its two passes after all.
  if (passes >= 2 && !firstPass && device.fillsPageCount()) {
    firstPass_ = false;
    deferPageCount_ = true;
    pageCountRead_ = false;
    const bool completed = lastPass();
    deferPageCount_ = false;
    if (!pageCountRead_) {
      device.endJob(completed);
      return completed;
    }
    device.endJob(false);
  }
  if (passes >= 2) {
    firstPass_ = true;
    // Counts the pages and, when asked, shows them already.
    struct Counter : Device {
      Device* forward = nullptr;
      int pages = 0;
      bool stopped = false;
      bool addPage(Page&& page) override {
        ++pages;
        if (forward && !forward->addPage(std::move(page))) stopped = true;
        return !stopped;
      }
    } counter;
    counter.forward = firstPass;
    if (firstPass) firstPass->startJob(*this);
    try {
      Generator(*this, &counter).run();
    } catch (...) {
      if (firstPass) firstPass->endJob(false);
      throw;
    }
    if (counter.stopped) {
      firstPass->endJob(false);
      firstPass_ = false;
      return false;
    }
    if (firstPass && firstPass != &device) firstPass->endJob(true);
    pageCount_ = counter.pages;
  }
  firstPass_ = false;
  const bool completed = lastPass();
  device.endJob(completed);
  return completed;
}

Report::Report(std::string n) : name(std::move(n)) {}
Report::~Report() = default;

Group& Report::addGroup(std::string groupName, std::string breakField) {
  groups_.push_back(std::make_unique<Group>(std::move(groupName), std::move(breakField)));
  return *groups_.back();
}

double Report::pointsPerUnit() const {
  switch (units) {
    case Units::Millimetres:
      return 72.0 / 25.4;
    case Units::Inches:
      return 72.0;
    case Units::ScreenPixels:
      return 0.75;
    case Units::Points:
      return 1.0;
  }
  return 1.0;
}

double Report::fromMillimetres(double v) const {
  return v * (72.0 / 25.4) / pointsPerUnit();
}

}  // namespace report
