#include "framework/ReportRun.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <stdexcept>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

#include "db/cursor.h"
#include "db/database.h"
#include "db/query.h"
#include "report/device.h"
#include "report/format.h"
#include "report/report.h"
#include "session/routines.h"

namespace reportrun {

namespace {

// Thrown from a band hook when the progress callback asks to stop; the
// engine hands it on, so the device ends its job as not completed.
struct CancelRequested {};

// The rows an export reads, counted and reported as it goes; a progress
// callback that answers false stops the export (its file is not installed).
class CountedRows : public ExportRows {
 public:
  CountedRows(ExportRows& rows, const ProgressCallback& progress)
      : rows_(rows), progress_(progress) {}
  long long count() const { return count_; }

  int fieldCount() const override { return rows_.fieldCount(); }
  const std::string& fieldName(int c) const override { return rows_.fieldName(c); }
  db::FieldType fieldType(int c) const override { return rows_.fieldType(c); }
  void first() override {
    rows_.first();
    count_ = rows_.eof() ? 0 : 1;
  }
  void next() override {
    rows_.next();
    if (rows_.eof()) return;
    // Every 4,096 rows: often enough for a progress line, cheap per row.
    if ((++count_ & 4095) == 0) check();
  }
  void beforeSave() override { check(); }
  // Asks the callback whether to go on; throws CancelRequested when not.
  void check() const {
    if (progress_ && !progress_(Progress{0, count_, false})) throw CancelRequested{};
  }
  bool eof() const override { return rows_.eof(); }
  db::ResultSet::Tag tag(int c) const override { return rows_.tag(c); }
  double number(int c) const override { return rows_.number(c); }
  db::DateTime dateTime(int c) const override { return rows_.dateTime(c); }
  std::string_view text(int c) const override { return rows_.text(c); }

 private:
  ExportRows& rows_;
  const ProgressCallback& progress_;
  long long count_ = 0;
};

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
      // One cut at the page limit is as complete as the report allows.
      const bool complete =
          !r_.pipeline || r_.pipeline->isEmpty() || r_.pipeline->eof() || r_.cutAtPageLimit();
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

}  // namespace

ReportRun::ReportRun(db::Database& database) : db_(database) {}
ReportRun::~ReportRun() {
  descartaPendente();
}

Result ReportRun::run(const Output& output) {
  reserva_.reset();
  descartaPendente();
  Result result;
  {
    db::ReportReads reads(db_);
    if (!reads.notice().empty() && output.notice)
      output.notice(QString::fromStdString(reads.notice()));
    db::Transaction snapshot(db_, db::Transaction::Kind::Read);
    prepare();
    try {
      result = produce(output);
    } catch (...) {
      descartaPendente();
      afterOutput(Result{Outcome::Failed, 0});
      throw;
    }
    snapshot.commit();
  }
  try {
    afterOutput(result);
    // A complete PDF whose numbering was not written back (no pages moved
    // the book) goes in place on its own.
    if (pendente_) {
      if (result.outcome == Outcome::Completed) pendente_->install();
      pendente_.reset();
    }
  } catch (...) {
    descartaPendente();
    throw;
  }
  return result;
}

void ReportRun::descartaPendente() noexcept {
  pendente_.reset();  // its destructor drops the document kept aside
}

void ReportRun::notaNumeracao(selecao::Janela janela, double empresa, const QDate& dataFinal,
                              const selecao::NumeracaoLivro& lida) {
  reserva_ = std::make_unique<Reserva>(Reserva{janela, empresa, dataFinal, lida});
}

void ReportRun::gravaNumeracao(const char* statement, double pagina, double livro, double empresa,
                               const QDate& dataFinal) {
  if (db_.readOnly())
    throw db::Error(
        "A numeração do livro não pode ser gravada: o banco de dados está aberto somente para "
        "leitura. Nada foi gravado.");
  db::Transaction escrita(db_, db::Transaction::Kind::Write);
  if (reserva_) {
    const Reserva& r = *reserva_;
    const selecao::NumeracaoLivro agora =
        selecao::Pesquisa_Numero_Livro(db_, r.janela, r.empresa, r.dataFinal);
    if (agora.numero_livro != r.lida.numero_livro || agora.pagina_livro != r.lida.pagina_livro) {
      const auto numero = [](double v) { return QString::number(v, 'f', 0); };
      throw NumeracaoMovida(
          QStringLiteral("A numeração do livro foi alterada por outro usuário enquanto este "
                         "relatório era gerado (livro %1, última página %2; agora livro %3, "
                         "última página %4). Nada foi gravado: gere o relatório novamente.")
              .arg(numero(r.lida.numero_livro), numero(r.lida.pagina_livro),
                   numero(agora.numero_livro), numero(agora.pagina_livro)));
    }
  }
  db::Query q(db_);
  q.setSql(std::string_view(statement));
  q.bindFloat("pagina", pagina);
  q.bindFloat("livro", livro);
  q.bindFloat("empresa", empresa);
  q.bindDate("Data_Final", db::DateTime{dataFinal.year(), dataFinal.month(), dataFinal.day()});
  q.execSql();
  if (!pendente_) {
    escrita.commit();
    return;
  }
  // The file goes in place inside the transaction; an earlier file of that
  // name is kept aside (as a hard link) until the commit has succeeded.
  const std::string destino = pendente_->fileName();
  const std::string anterior = destino + ".anterior";
  ::unlink(anterior.c_str());
  struct stat st {};
  const bool existia = ::lstat(destino.c_str(), &st) == 0;
  const bool guardado =
      existia && S_ISREG(st.st_mode) && ::link(destino.c_str(), anterior.c_str()) == 0;
  try {
    pendente_->install();
    pendente_.reset();
    escrita.commit();
  } catch (...) {
    if (guardado)
      std::rename(anterior.c_str(), destino.c_str());
    else if (!existia && !pendente_)
      ::unlink(destino.c_str());
    pendente_.reset();
    throw;
  }
  if (guardado) ::unlink(anterior.c_str());
}

Result ReportRun::produce(const Output& asked) {
  Result result;
  Output output = asked;
  if (output.target != Target::Screen && output.target != Target::Printer &&
      output.fileName.isEmpty() && output.chooseFile) {
    output.fileName = output.chooseFile();
    if (output.fileName.isEmpty()) {
      result.outcome = Outcome::Cancelled;
      return result;
    }
  }
  switch (output.target) {
    case Target::Csv:
    case Target::Xlsx: {
      const QString columns = exportColumns();
      if (output.exportDialog) {
        output.exportDialog(exportData(), columns);
        // The dialog says itself whether it wrote; the run knows of no file.
        result.outcome = Outcome::Cancelled;
        return result;
      }
      if (output.fileName.isEmpty()) throw std::runtime_error("an export needs a file name");
      std::unique_ptr<ExportRows> source = exportData().rows();
      CountedRows rows(*source, output.progress);
      try {
        // A stop asked for while the statements were opening.
        rows.check();
        if (output.target == Target::Csv) {
          exportCsv(rows, localPath(output.fileName), columns);
        } else {
          // The list's fields, in the dataset's order, headed by their names.
          const QJsonArray list = QJsonDocument::fromJson(columns.toUtf8()).array();
          exportXlsx(rows, localPath(output.fileName), [&](const std::string& name) {
            for (const QJsonValue& c : list)
              if (c.toObject().value(QLatin1String("campo")).toString().toStdString() == name)
                return true;
            return false;
          });
        }
      } catch (const CancelRequested&) {
        result.outcome = Outcome::Cancelled;
        return result;
      }
      result.outcome = Outcome::Completed;
      result.rows = rows.count();
      return result;
    }
    case Target::Screen:
    case Target::Printer:
    case Target::Pdf:
      break;
  }
  report::Report& r = report();
  r.setPrintDateTime(output.printTime);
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
        r.deviceType = report::DeviceType::PdfFile;
        // A book whose numbering is written back is put in place with it, one
        // that is checked after its pages once the check has passed.
        const std::string nome = output.fileName.toStdString();
        if (reserva_ || confereAntesDeGravar()) {
          pendente_ = std::make_unique<report::PdfDevice>(nome, /*installWhenComplete=*/false);
          r.printToDevice(*pendente_);
        } else {
          report::PdfDevice device(nome);
          r.printToDevice(device);
        }
        break;
      }
    }
  } catch (const CancelRequested&) {
    result.outcome = Outcome::Cancelled;
    return result;
  }
  result.outcome = tracker.completed() ? Outcome::Completed : Outcome::Cancelled;
  result.cutAtPageLimit = tracker.completed() && r.cutAtPageLimit();
  result.pages = tracker.completed() ? tracker.pages() : 0;
  return result;
}

QString validaBloco(db::Database& database, selecao::Janela janela,
                    const selecao::PeriodoFiliais& periodo) {
  return selecao::ValidaPeriodoFiliais(database, janela, periodo);
}

CursorRun::CursorRun(db::Database& database, selecao::Janela janela)
    : ReportRun(database), janela_(janela) {}

CursorRun::~CursorRun() {
  soltaCursor();
}

void CursorRun::validaPeriodo(const selecao::PeriodoFiliais& periodo) {
  filial_ = validaBloco(database(), janela_, periodo);
}

std::optional<selecao::NumeracaoLivro> CursorRun::leNumeracao(
    const selecao::PeriodoFiliais& periodo, bool numeracao, bool grava) {
  if (!numeracao && !grava) return std::nullopt;
  const selecao::NumeracaoLivro n =
      selecao::Pesquisa_Numero_Livro(database(), janela_, periodo.empresa, periodo.dataFinal);
  if (grava) notaNumeracao(janela_, periodo.empresa, periodo.dataFinal, n);
  return n;
}

void CursorRun::soltaCursor() {
  for (report::Report* r : ligados_)
    if (r->pipeline == pipeline_.get()) r->pipeline = nullptr;
  pipeline_.reset();
  cursor_.reset();
}

db::Cursor& CursorRun::abreCursor(db::Query& query, const std::function<void(db::Cursor&)>& antes) {
  soltaCursor();
  cursor_ = std::make_unique<db::Cursor>(query);
  if (antes) antes(*cursor_);
  cursor_->open();
  pipeline_ = std::make_unique<report::QueryPipeline>(*cursor_);
  return *cursor_;
}

void CursorRun::ligaPipeline(report::Report& report) {
  report.pipeline = pipeline_.get();
  if (std::find(ligados_.begin(), ligados_.end(), &report) == ligados_.end())
    ligados_.push_back(&report);
}

void CursorRun::escreveNumeracao(const Result& result, bool grava, const char* statement,
                                 double paginaInicial, double livro,
                                 const selecao::PeriodoFiliais& periodo) {
  paginaGravada_ = -1;
  // Only a complete output of book pages moves the book on: a cancelled or
  // failed one printed no book, and an export prints no pages.
  if (!grava || result.outcome != Outcome::Completed || result.pages <= 0) return;
  const double pagina = result.pages + paginaInicial;
  gravaNumeracao(statement, pagina, livro, periodo.empresa, periodo.dataFinal);
  paginaGravada_ = pagina;
}

QString textoData(const QDate& data) {
  return data.isValid() ? data.toString(QStringLiteral("dd/MM/yyyy"))
                        : QStringLiteral("  /  /    ");
}

QString textoPeriodo(const selecao::PeriodoFiliais& periodo) {
  return textoData(periodo.dataInicial) + QStringLiteral(" a ") + textoData(periodo.dataFinal);
}

QString avisoLiberacao(const QString& datas) {
  if (datas.isEmpty()) return {};
  return QStringLiteral(
             "Os dados deste relatório podem estar inconsistentes, pois houve liberação de "
             "fechamento nos dias ") +
         datas + QStringLiteral(" que ainda não foram reprocessadas.");
}

std::string logotipoPng() {
  // A logo that cannot be read leaves the report's image empty.
  try {
    std::unique_ptr<QImage> logo = LogotipoEmpresa();
    if (!logo || logo->isNull()) return {};
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    return logo->save(&buffer, "PNG") ? png.toStdString() : std::string();
  } catch (...) {
    return {};
  }
}

void liberaMemoria(const report::Report& report) {
  if (report.deviceType != report::DeviceType::Screen) return;
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
  // Paints and timers may run, but no click or key may start anything inside
  // the generation. The preview lets input through between pages itself,
  // behind its own guards.
  if (QCoreApplication::instance())
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void carregaLogotipo(bool& carregado, const std::function<void(const std::string& png)>& poe) {
  if (carregado) return;
  carregado = true;
  const std::string png = logotipoPng();
  if (!png.empty()) poe(png);
}

}  // namespace reportrun
