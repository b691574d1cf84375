#include "framework/ReportRun.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <xlsxwriter.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "db/query.h"
#include "report/device.h"
#include "report/format.h"
#include "report/report.h"

namespace reportrun {

namespace {

// Thrown from a band hook when the progress callback asks to stop; the
// engine hands it on, so the device ends its job as not completed.
struct CancelRequested {};

// Follows the report's generations while an output runs: pages of the last
// complete one, progress, cancellation. The report's own handlers keep
// running; they are put back as they were afterwards.
class Tracker {
 public:
  Tracker(report::Report& r, const ProgressCallback& progress) : r_(r), progress_(progress) {
    savedAfter_ = r.afterPrint;
    savedFooterAfter_ = r.pageFooter().afterPrint;
    savedDetailAfter_ = r.detail().afterPrint;
    savedBefore_ = r.beforePrint;
    r.beforePrint = [this] {
      rows_ = 0;
      if (savedBefore_) savedBefore_();
    };
    r.detail().afterPrint = [this] {
      if (savedDetailAfter_) savedDetailAfter_();
      ++rows_;
    };
    r.pageFooter().afterPrint = [this] {
      if (savedFooterAfter_) savedFooterAfter_();
      if (progress_ &&
          !progress_(Progress{r_.absolutePageNumber(), rows_, r_.isFirstPass() && r_.passes >= 2}))
        throw CancelRequested{};
    };
    r.afterPrint = [this] {
      if (savedAfter_) savedAfter_();
      // A generation that stopped early (a device that wanted no more pages,
      // a closed preview) has not reached the end of its rows.
      const bool complete = !r_.pipeline || r_.pipeline->isEmpty() || r_.pipeline->eof();
      if (complete && !(r_.isFirstPass() && r_.passes >= 2)) {
        completed_ = true;
        pages_ = r_.absolutePageNumber();
      }
    };
  }
  ~Tracker() {
    r_.afterPrint = savedAfter_;
    r_.pageFooter().afterPrint = savedFooterAfter_;
    r_.detail().afterPrint = savedDetailAfter_;
    r_.beforePrint = savedBefore_;
  }
  bool completed() const { return completed_; }
  int pages() const { return pages_; }

 private:
  report::Report& r_;
  const ProgressCallback& progress_;
  std::function<void()> savedAfter_, savedFooterAfter_, savedDetailAfter_, savedBefore_;
  bool completed_ = false;
  int pages_ = 0;
  long long rows_ = 0;
};

struct Column {
  QString campo, descricao;
  int field = -1;
};

// The list's elements that name a field of the rows, in list order; an
// element without "campo" or "descricao" makes the list unreadable.
std::vector<Column> columnsOf(report::Pipeline& rows, const QString& json) {
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || !doc.isArray())
    throw std::runtime_error("the column list is not a JSON array");
  std::vector<Column> out;
  for (const QJsonValue& v : doc.array()) {
    const QJsonObject o = v.toObject();
    if (!o.value(QLatin1String("campo")).isString())
      throw std::runtime_error("a column list element has no \"campo\"");
    Column c{o.value(QLatin1String("campo")).toString(), {}, -1};
    c.field = rows.fieldIndex(c.campo.toStdString());
    if (c.field < 0) continue;
    if (!o.value(QLatin1String("descricao")).isString())
      throw std::runtime_error("a column list element has no \"descricao\"");
    c.descricao = o.value(QLatin1String("descricao")).toString();
    out.push_back(std::move(c));
  }
  return out;
}

std::string withoutSemicolons(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), ';'), s.end());
  return s;
}

// A file written beside its target and renamed over it once complete.
class PartFile {
 public:
  explicit PartFile(const QString& target)
      : target_(target), part_(target + QStringLiteral(".part")) {}
  ~PartFile() {
    if (!done_) QFile::remove(part_);
  }
  const QString& path() const { return part_; }
  void commit() {
    if (QFile::exists(target_) && !QFile::remove(target_))
      throw std::runtime_error("cannot replace " + target_.toStdString());
    if (!QFile::rename(part_, target_))
      throw std::runtime_error("cannot write " + target_.toStdString());
    done_ = true;
  }

 private:
  QString target_, part_;
  bool done_ = false;
};

bool reportProgress(const ProgressCallback& progress, long long rows) {
  return !progress || progress(Progress{0, rows, false});
}

}  // namespace

ReportRun::ReportRun(db::Database& database) : db_(database) {}
ReportRun::~ReportRun() = default;

Result ReportRun::run(const Output& output) {
  prepare();
  Result result;
  try {
    result = produce(output);
  } catch (...) {
    afterOutput(Result{Outcome::Failed, 0, 0});
    throw;
  }
  afterOutput(result);
  return result;
}

Result ReportRun::produce(const Output& output) {
  Result result;
  switch (output.target) {
    case Target::Csv:
    case Target::Xlsx: {
      report::Pipeline& rows = exportRows();
      try {
        result.rows = output.target == Target::Csv
                          ? writeCsv(rows, exportColumns(), output.fileName, output.progress)
                          : writeXlsx(rows, exportColumns(), output.fileName, output.progress);
      } catch (const CancelRequested&) {
        result.outcome = Outcome::Cancelled;
        return result;
      }
      result.outcome = Outcome::Completed;
      return result;
    }
    case Target::Screen:
    case Target::Printer:
    case Target::Pdf:
      break;
  }
  report::Report& r = report();
  Tracker tracker(r, output.progress);
  try {
    switch (output.target) {
      case Target::Screen:
        if (!output.screen) throw std::logic_error("screen output needs a preview");
        r.deviceType = report::DeviceType::Screen;
        output.screen(r);
        break;
      case Target::Printer:
        r.deviceType = report::DeviceType::Printer;
        r.print();
        break;
      default: {
        if (output.fileName.isEmpty()) throw std::runtime_error("PDF output needs a file name");
        report::PdfDevice device(output.fileName.toStdString());
        r.printToDevice(device);
        break;
      }
    }
  } catch (const CancelRequested&) {
    result.outcome = Outcome::Cancelled;
    return result;
  }
  result.outcome = tracker.completed() ? Outcome::Completed : Outcome::Cancelled;
  result.pages = tracker.completed() ? tracker.pages() : 0;
  return result;
}

QString validaBloco(db::Database& database, selecao::Janela janela,
                    const selecao::PeriodoFiliais& periodo) {
  return selecao::ValidaPeriodoFiliais(database, janela, periodo);
}

void gravaNumeracao(db::Database& database, const char* statement, double pagina, double livro,
                    double empresa, const QDate& dataFinal) {
  db::Query q(database);
  q.setSql(std::string_view(statement));
  q.bindFloat("pagina", pagina);
  q.bindFloat("livro", livro);
  q.bindFloat("empresa", empresa);
  q.bindDate("Data_Final", db::DateTime{dataFinal.year(), dataFinal.month(), dataFinal.day()});
  q.execSql();
}

DateColumns::DateColumns(report::Pipeline& rows, std::initializer_list<const char*> columns)
    : rows_(rows), date_(static_cast<size_t>(std::max(rows.fieldCount(), 0)), 0) {
  for (const char* c : columns) {
    const int i = rows.fieldIndex(c);
    if (i >= 0 && i < int(date_.size())) date_[size_t(i)] = 1;
  }
}

report::Value DateColumns::asDate(int field, report::Value v) const {
  if (field >= 0 && field < int(date_.size()) && date_[size_t(field)])
    if (const auto* s = std::get_if<std::string>(&v))
      if (auto dt = report::DateTime::parseIso(*s)) return *dt;
  return v;
}

long long writeCsv(report::Pipeline& rows, const QString& columnsJson, const QString& fileName,
                   const ProgressCallback& progress) {
  const std::vector<Column> columns = columnsOf(rows, columnsJson);
  PartFile file(fileName);
  std::ofstream out(file.path().toStdString(), std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + fileName.toStdString());
  std::string line = "\xEF\xBB\xBF";
  for (const Column& c : columns) line += c.descricao.toStdString() + ';';
  line += "\r\n";
  out << line;
  long long count = 0;
  for (rows.first(); !rows.eof(); rows.next()) {
    line.clear();
    for (const Column& c : columns)
      line += withoutSemicolons(report::plainText(rows.value(c.field))) + ';';
    line += "\r\n";
    out << line;
    if (++count % 4096 == 0 && !reportProgress(progress, count)) throw CancelRequested{};
  }
  out.flush();
  if (!out) throw std::runtime_error("cannot write " + fileName.toStdString());
  out.close();
  file.commit();
  return count;
}

long long writeXlsx(report::Pipeline& rows, const QString& columnsJson, const QString& fileName,
                    const ProgressCallback& progress) {
  const std::vector<Column> columns = columnsOf(rows, columnsJson);
  PartFile file(fileName);
  const QByteArray path = file.path().toUtf8();
  // Constant memory: rows go to the file as they are written.
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;
  lxw_workbook* book = workbook_new_opt(path.constData(), &options);
  if (!book) throw std::runtime_error("cannot write " + fileName.toStdString());
  lxw_worksheet* sheet = workbook_add_worksheet(book, "Relatório");
  lxw_format* dateFormat = workbook_add_format(book);
  format_set_num_format(dateFormat, "dd/mm/yyyy");
  long long count = 0;
  try {
    for (size_t c = 0; c < columns.size(); ++c)
      worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c),
                             columns[c].descricao.toUtf8().constData(), nullptr);
    for (rows.first(); !rows.eof(); rows.next()) {
      const auto r = static_cast<lxw_row_t>(count + 1);
      for (size_t c = 0; c < columns.size(); ++c) {
        const report::Value v = rows.value(columns[c].field);
        const auto col = static_cast<lxw_col_t>(c);
        if (const double* d = std::get_if<double>(&v)) {
          worksheet_write_number(sheet, r, col, *d, nullptr);
        } else if (const report::DateTime* t = std::get_if<report::DateTime>(&v)) {
          lxw_datetime dt{t->year, t->month, t->day, t->hour, t->minute, double(t->second)};
          worksheet_write_datetime(sheet, r, col, &dt, dateFormat);
        } else if (const std::string* s = std::get_if<std::string>(&v)) {
          worksheet_write_string(sheet, r, col, s->c_str(), nullptr);
        }
      }
      if (++count % 4096 == 0 && !reportProgress(progress, count)) throw CancelRequested{};
    }
  } catch (...) {
    workbook_close(book);
    throw;
  }
  if (workbook_close(book) != LXW_NO_ERROR)
    throw std::runtime_error("cannot write " + fileName.toStdString());
  file.commit();
  return count;
}

}  // namespace reportrun
