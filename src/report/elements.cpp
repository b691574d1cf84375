/*
 * Turns the elements of a band into primitives in points. Band::render() calls render() on each
 * visible element, which scales its sizes by ctx.scale, writes to `out` when there is one and
 * returns the height used; text elements first get their string from text(ctx). Those heights
 * shift later elements and decide the height of the band. Calc gathers its total in accumulate(),
 * apart from rendering, so its text() can be called repeatedly.
 */
#include "report/report.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace report {

namespace {
// Boxes were sized to their texts on a screen, whose glyphs are whole pixels
// wide: a text that overflows by less than half a point was designed to fit
// and stays whole (gaps between columns are wider than that).
constexpr double kCutTolerance = 0.5;

// What of a line laid out from `lx` shows inside the box [x, x + w]: only
// whole characters, so that every device draws, and a PDF keeps for search,
// exactly what is seen. A left-aligned text loses its end, a right-aligned
// one its start, a centred one both. Moves `lx` to the first kept character.
std::string_view cutToBox(std::string_view ln, FontStyle st, double size, double x, double w,
                          double& lx) {
  const FontMetrics& fm = FontMetrics::instance();
  // A box at x 10 and 50 wide keeps the characters lying between 9.5 and 60.5.
  const double lo = x - kCutTolerance, hi = x + w + kCutTolerance;
  size_t begin = std::string_view::npos, end = 0;
  double pos = lx, startX = lx;
  for (size_t i = 0; i < ln.size();) {
    const size_t at = i;
    nextCodePoint(ln, i);
    const double adv = fm.textWidth(ln.substr(at, i - at), st, size);
    if (pos >= lo && pos + adv <= hi) {
      if (begin == std::string_view::npos) begin = at, startX = pos;
      end = i;
    } else if (begin != std::string_view::npos) {
      // The kept characters must form one unbroken stretch, as a single substring is returned.
      break;
    }
    pos += adv;
  }
  if (begin == std::string_view::npos) return {};
  lx = startX;
  return ln.substr(begin, end - begin);
}
}  // namespace

double TextElement::render(const RenderContext& ctx, double x, double y, DisplayList* out) {
  const std::string s = normalizedText(text(ctx));
  const FontMetrics& fm = FontMetrics::instance();
  const FontStyle st = font.style();
  const double w = width * ctx.scale, h = height * ctx.scale;
  const double lh = fm.lineHeight(st, font.size);
  std::vector<TextLine> lines;
  if (wordWrap || stretch) {
    lines = fm.wrap(s, st, font.size, w, wrapMode);
  } else {
    size_t nl = s.find('\n');
    lines.push_back({0, nl == std::string::npos ? s.size() : nl});
  }
  size_t shown = lines.size();
  if (!stretch) {
    // A fixed box shows the lines that fit, and always the first.
    auto fit = static_cast<size_t>((h + 0.01) / lh);
    // A 30-point box with 12-point lines shows 2; the 0.01 above keeps rounding from losing a line
    // that fits exactly.
    shown = std::min(shown, std::max<size_t>(fit, 1));
  }
  if (out) {
    for (size_t i = 0; i < shown; ++i) {
      std::string_view ln(s.data() + lines[i].begin, lines[i].length);
      if (ln.empty()) continue;
      double lx = x;
      // A left-aligned autosize text is neither measured nor cut, so it may run past its box.
      if (alignment != Align::Left || !autoSize) {
        const double tw = fm.textWidth(ln, st, font.size);
        lx = alignment == Align::Left    ? x
             : alignment == Align::Right ? x + w - tw
                                         : x + (w - tw) / 2;
        // Centring or right-aligning an overlong text puts `lx` left of the box, which is how
        // cutToBox comes to drop its start.
        if (!autoSize && tw > w + kCutTolerance) ln = cutToBox(ln, st, font.size, x, w, lx);
        if (ln.empty()) continue;
      }
      out->text(lx, y + static_cast<double>(i) * lh, ln, st, font.size, font.color);
    }
  }
  // A stretching element grows with its lines but does not fall below its designed height.
  return stretch ? std::max(h, static_cast<double>(shown) * lh) : h;
}

namespace {
// A misspelt field would print blank on every line unnoticed: it is an error.
int cachedIndex(Pipeline* p, const Element& e, const std::string& field, int& cache,
                Pipeline*& owner) {
  if (!p) return -1;
  // An index holds only for the pipeline it was looked up in, so a change of pipeline looks it up
  // again; -2 marks one not looked up yet.
  if (owner != p || cache == -2) {
    cache = p->fieldIndex(field);
    owner = p;
    if (cache < 0)
      throw std::invalid_argument("report element " + e.name + " reads the field " + field +
                                  ", which its pipeline does not have");
  }
  return cache;
}

bool isZeroNumber(const Value& v) {
  // Zero at the six decimals amounts are kept with.
  return std::holds_alternative<double>(v) && std::fabs(std::get<double>(v)) < 5e-7;
}
}  // namespace

std::string DBText::text(const RenderContext& ctx) {
  // The element's own pipeline wins over the one being printed; with neither, the text is empty.
  Pipeline* p = pipeline ? pipeline : ctx.pipeline;
  int i = cachedIndex(p, *this, field, fieldIndex_, owner_);
  if (i < 0) return {};
  Value v = p->value(i);
  if (blankWhenZero && isZeroNumber(v)) return {};
  return formatValue(v, displayFormat);
}

std::string DBMemo::text(const RenderContext& ctx) {
  Pipeline* p = pipeline ? pipeline : ctx.pipeline;
  int i = cachedIndex(p, *this, field, fieldIndex_, owner_);
  return i < 0 ? std::string() : plainText(p->value(i));
}

void Calc::accumulate(Pipeline& p) {
  if (fieldIndex_ == -2 || owner_ != &p) {
    // An empty field name is allowed here and gives -1: Count then counts every row, and other
    // kinds add nothing.
    fieldIndex_ = field.empty() ? -1 : cachedIndex(&p, *this, field, fieldIndex_, owner_);
    owner_ = &p;
  }
  if (kind == Kind::Count) {
    // A count of a field counts the rows where it is not NULL.
    if (fieldIndex_ < 0 || !isNull(p.value(fieldIndex_))) ++count_;
    return;
  }
  if (fieldIndex_ < 0) return;
  Value v = p.value(fieldIndex_);
  // Values that are not numbers are neither added nor counted, so here count_ is the number of
  // values in sum_. An amount Decimal cannot hold throws.
  if (auto* d = std::get_if<double>(&v)) {
    sum_ += Decimal::fromDouble(*d);
    ++count_;
  }
}

std::string Calc::text(const RenderContext&) {
  Decimal v = value();
  if (blankWhenZero && v.isZero()) return {};
  if (kind == Kind::Count && displayFormat.empty()) return std::to_string(count_);
  return formatNumber(v, displayFormat);
}

std::string SystemVariable::text(const RenderContext& ctx) {
  const Report& r = ctx.report;
  const FormatSettings& fs = formatSettings();
  switch (kind) {
    case Kind::PageNumber:
      return std::to_string(r.pageNumber());
    case Kind::PageCount:
    case Kind::PageOfPages: {
      std::string s = kind == Kind::PageCount ? std::string("%2") : r.pageOfPagesText;
      auto put = [&](std::string_view key, const std::string& v) {
        size_t p = s.find(key);
        if (p != std::string::npos) s.replace(p, key.size(), v);
      };
      // Each key is replaced at its first place only. On page 3 of 12, "%1 of %2" becomes "3 of
      // 12", or "3 of " and the mark when the count is deferred.
      put("%1", std::to_string(r.pageNumber()));
      // A count filled in later can only end a left-aligned text: whatever
      // followed it, or an alignment, would need its width now.
      const size_t at = s.find("%2");
      if (r.pageCountDeferred() && alignment == Align::Left && at != std::string::npos &&
          at + 2 == s.size()) {
        s.replace(at, 2, kPageCountMarkUtf8);
        return s;
      }
      // The count is 0 while the first of two passes is still counting, and prints as a question
      // mark.
      put("%2", r.pageCount() ? std::to_string(r.pageCount()) : std::string("?"));
      return s;
    }
    case Kind::PrintDate:
      return formatDateTime(r.printDateTime(),
                            displayFormat.empty() ? fs.shortDateFormat : displayFormat);
    case Kind::PrintTime:
      return formatDateTime(r.printDateTime(),
                            displayFormat.empty() ? fs.longTimeFormat : displayFormat);
    case Kind::PrintDateTime:
      return displayFormat.empty() ? formatDateTime(r.printDateTime(), fs.shortDateFormat) + " " +
                                         formatDateTime(r.printDateTime(), fs.longTimeFormat)
                                   : formatDateTime(r.printDateTime(), displayFormat);
  }
  return {};
}

double Image::render(const RenderContext& ctx, double x, double y, DisplayList* out) {
  const double w = width * ctx.scale, h = height * ctx.scale;
  // A picture whose size could not be read is skipped, which also keeps the divisions below from
  // dividing by zero.
  if (out && picture && picture->pixelWidth > 0 && picture->pixelHeight > 0) {
    double pw = w, ph = h;
    if (!stretch) {
      pw = picture->pixelWidth * 0.75;  // 96 pixels per inch
      ph = picture->pixelHeight * 0.75;
    } else if (keepAspect) {
      // The smaller ratio fits both ways: 400 by 200 pixels in a box of 100 by 100 points gives
      // 0.25, so 100 by 50.
      double s = std::min(w / picture->pixelWidth, h / picture->pixelHeight);
      pw = picture->pixelWidth * s;
      ph = picture->pixelHeight * s;
    }
    double px = center ? x + (w - pw) / 2 : x, py = center ? y + (h - ph) / 2 : y;
    out->picture(px, py, pw, ph, picture);
  }
  return h;
}

double Line::render(const RenderContext& ctx, double x, double y, DisplayList* out) {
  const double w = width * ctx.scale, h = height * ctx.scale;
  if (out) {
    if (vertical)
      out->line(x, y, x, y + h, weight, color);
    else
      out->line(x, y, x + w, y, weight, color);
  }
  return h;
}

double Shape::render(const RenderContext& ctx, double x, double y, DisplayList* out) {
  const double w = width * ctx.scale, h = height * ctx.scale;
  if (out) out->box(x, y, w, h, filled, fill, outline, outlineColor);
  return h;
}

double Region::render(const RenderContext& ctx, double x, double y, DisplayList* out) {
  const double w = width * ctx.scale, h = height * ctx.scale;
  // Only the outline is drawn here; the elements belonging to the region are rendered by the band,
  // which skips them when the region is hidden.
  if (out && outline > 0) out->box(x, y, w, h, false, kWhite, outline, kBlack);
  return h;
}

double CheckBox::render(const RenderContext& ctx, double x, double y, DisplayList* out) {
  const double w = width * ctx.scale, h = height * ctx.scale;
  if (out) {
    const double s = std::min(w, h), m = s * 0.2;
    out->box(x, y, s, s, false, kWhite, 0.5, color);
    if (checked) {
      out->line(x + m, y + m, x + s - m, y + s - m, 0.75, color);
      out->line(x + m, y + s - m, x + s - m, y + m, 0.75, color);
    }
  }
  return h;
}

SubReport::SubReport(std::string name)
    : Element(std::move(name)), child_(std::make_unique<Report>(this->name)) {}
SubReport::~SubReport() = default;

double SubReport::render(const RenderContext& ctx, double x, double y, DisplayList* out) {
  if (section) return 0;  // the engine prints it after the band
  Report& c = *child_;
  // Page numbers and dates come from the outer report, fields and units from the child.
  RenderContext cctx{ctx.report, c.pipeline, c.pointsPerUnit()};
  Band& d = c.detail();
  auto once = [&](double at) {
    if (d.beforePrint) d.beforePrint();
    double used = d.visible ? d.render(cctx, x, at, out) : 0;
    if (d.afterPrint) d.afterPrint();
    return used;
  };
  if (!c.pipeline) return once(y);
  double used = 0;
  // Three rows of 12 points from y 100 print at 100, 112 and 124 and return 36. The child's
  // pipeline is left at its end.
  for (c.pipeline->first(); !c.pipeline->eof(); c.pipeline->next()) used += once(y + used);
  return used;
}

void SubReport::forgetFields() {
  // The generator calls this for the elements of its own bands; passing it on lets nested
  // sub-reports look their fields up again.
  Report& c = *child_;
  for (Band* b : {&c.pageHeader(), &c.detail(), &c.summary(), &c.pageFooter()})
    for (const auto& e : b->elements()) e->forgetFields();
}

Element* Band::find(std::string_view n) const {
  for (const auto& e : elements_)
    if (e->name == n) return e.get();
  return nullptr;
}

double Band::render(const RenderContext& ctx, double x, double y, DisplayList* out,
                    DisplayList* reprint) {
  const double k = ctx.scale;
  // A stretching band takes the height its elements reach, even below the designed one; a fixed
  // band is at least as high as designed.
  double bottom = stretch ? 0 : height * k;
  // Growth of elements others shift relative to; bands hold few such.
  std::vector<std::pair<const Element*, double>> growth;
  for (const auto& up : elements_) {
    Element* e = up.get();
    if (!e->visible || (e->region && !e->region->visible)) continue;
    double ey = y + e->top * k;
    // Only elements earlier in the list can push this one, so the order of elements_ matters.
    if (e->shiftRelativeTo) {
      for (auto& [el, g] : growth)
        if (el == e->shiftRelativeTo) ey += g;
    }
    const double ex = x + e->left * k;
    double used = e->render(ctx, ex, ey, out);
    // Rendered a second time at the same place; the generator puts this copy at the top of the
    // page the band continues on.
    if (reprint && e->reprintOnOverflow) e->render(ctx, ex, ey, reprint);
    // Growth is signed: a 12-point memo that uses 36 pushes its followers down by 24, and a
    // sub-report with no rows pulls them up by its designed height.
    double g = used - e->height * k;
    if (g != 0) growth.emplace_back(e, g);
    bottom = std::max(bottom, ey - y + used);
  }
  return bottom;
}

}  // namespace report
