// The exports of the report window base and the export dialogs: the bytes
// written, the workbooks as a real reader of the format sees them, and what
// a failure leaves on the disk.
#include <gtest/gtest.h>

#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <deque>
#include <functional>

#include "db/database.h"
#include "framework/C_Print_Form5.h"
#include "framework/U_Exportar.h"
#include "framework/U_RelatorioExportar.h"
#include "report/report.h"

// Texts in failure messages as text.
inline void PrintTo(const QString& s, std::ostream* os) {
  *os << '"' << s.toStdString() << '"';
}

namespace {

// Answers the modal windows that open, in order, one action each.
class Answers {
 public:
  Answers() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal || modal == last_ || acts_.empty()) return;
      last_ = modal;
      auto act = std::move(acts_.front());
      acts_.pop_front();
      act(modal);
    });
    timer_.start(10);
  }
  // The next modal window gets `act`.
  Answers& then(std::function<void(QWidget*)> act) {
    acts_.push_back(std::move(act));
    return *this;
  }
  // The next one is a message box: keep its text and click `which`.
  Answers& click(QMessageBox::StandardButton which) {
    return then([this, which](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      if (!box) return;
      texts.push_back(box->text());
      const QMessageBox::ButtonRole role = which == QMessageBox::Yes  ? QMessageBox::YesRole
                                           : which == QMessageBox::No ? QMessageBox::NoRole
                                                                      : QMessageBox::AcceptRole;
      for (QAbstractButton* b : box->buttons())
        if (box->buttonRole(b) == role) return b->click();
      ADD_FAILURE() << "no such button in " << box->text().toStdString();
      box->buttons().front()->click();
    });
  }
  Answers& ok() { return click(QMessageBox::Ok); }
  bool done() const { return acts_.empty(); }
  QStringList texts;  // of the message boxes answered

 private:
  std::deque<std::function<void(QWidget*)>> acts_;
  QPointer<QWidget> last_;
  QTimer timer_;
};

QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// Names in a folder: a failed export leaves no temporary behind.
QStringList entries(const QString& dir) {
  return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// A small ledger-like table: text, dates with and without a time, amounts,
// nulls, a semicolon and a line break inside texts, and a picture.
class ExportTest : public ::testing::TestWithParam<bool> {
 protected:
  sqlite3* handle = nullptr;
  db::Database database;
  db::Query q{database};
  std::unique_ptr<db::Cursor> cursor;
  QTemporaryDir dir;
  TF_Print_Form5 form;

  ExportTest() {
    sqlite3_open(":memory:", &handle);
    database.adopt(handle);
    database.execute(
        "create table mov (id integer, conta varchar2(20), data date, valor number, "
        "hist varchar2(100), logo blob)");
    database.execute(
        "insert into mov values (1, '1.1.01', '2024-01-31', 1234.5, 'a;b', x'00'), "
        "(2, '00123', '2024-02-01 10:30:00', null, 'linha1' || char(10) || 'linha2', null), "
        "(3, '31/01/2024', null, -0.25, null, null), (4, 'x', '2024-03-01', 1e20, 'fim', null)");
    setSql("select conta, data, valor, hist, logo from mov order by id");
  }
  ~ExportTest() override {
    cursor.reset();
    database.release();
    sqlite3_close(handle);
  }

  void setSql(const char* sql) {
    cursor.reset();
    q.setSql(sql);
  }
  // The dataset under test: the in-memory query, or a cursor over it.
  DataSetRef open() {
    if (GetParam()) {
      cursor = std::make_unique<db::Cursor>(q);
      cursor->open();
      return *cursor;
    }
    q.open();
    return q;
  }
  void moveBy(int n) {
    if (cursor)
      cursor->moveBy(n);
    else
      q.moveBy(n);
  }
  QString path(const QString& name) const { return dir.filePath(name); }
};

const QString kColumns = QStringLiteral(
    R"([{"campo":"NADA","descricao":"Nada"},{"campo":"VALOR","descricao":"Valor"},)"
    R"({"campo":"CONTA","descricao":"Conta"},{"campo":"valor","descricao":"minúsculo"},)"
    R"({"campo":"DATA","descricao":"Data"},{"campo":"HIST","descricao":"Histórico"}])");

TEST_P(ExportTest, CsvBytesFromTheCurrentRowToTheEnd) {
  const QByteArray heading = "\xEF\xBB\xBFValor;Conta;Data;Histórico;\r\n";
  const QByteArray rows[] = {"1234,5;1.1.01;31/01/2024;ab;\r\n",
                             ";00123;01/02/2024 10:30:00;linha1\nlinha2;\r\n",
                             "-0,25;31/01/2024;;;\r\n", "1E20;x;01/03/2024;fim;\r\n"};
  const QString file = path("relatorio.csv");
  writeFile(file, "an earlier, longer file that the export replaces entirely");
  form.exportar_csv_filtro_fields(open(), file, kColumns);
  EXPECT_EQ(readAll(file), heading + rows[0] + rows[1] + rows[2] + rows[3]);

  DataSetRef data = open();
  moveBy(2);  // handed over on its third row
  form.exportar_csv_filtro_fields(data, file, kColumns);
  EXPECT_EQ(readAll(file), heading + rows[2] + rows[3]);

  setSql("select conta, data, valor, hist from mov where id > 9");
  form.exportar_csv_filtro_fields(open(), file, kColumns);
  EXPECT_EQ(readAll(file), heading);
  EXPECT_EQ(entries(dir.path()), QStringList{"relatorio.csv"});
}

TEST_P(ExportTest, CsvKeepsTheCallersFilter) {
  DataSetRef data = open();
  if (cursor) {
    cursor->setFilter("CONTA", db::Value("x"));
    cursor->setFiltered(true);
  } else {
    q.setFilter("CONTA", db::Value("x"));
    q.setFiltered(true);
  }
  form.exportar_csv_filtro_fields(data, path("f.csv"), R"([{"campo":"CONTA","descricao":"C"}])");
  EXPECT_EQ(readAll(path("f.csv")),
            "\xEF\xBB\xBF"
            "C;\r\nx;\r\n");
}

// Every failure gives "Erro ao Gerar Arquivo!", a carriage return and the
// cause; an earlier file of that name is left as it was and nothing else is
// left behind.
TEST_P(ExportTest, CsvFailuresLeaveTheEarlierFileIntact) {
  struct Case {
    const char* what;
    QString file;
    QString columns;
  };
  QDir(dir.path()).mkdir("ro");
  const QString ro = path("ro/saida.csv");
  writeFile(ro, "earlier");
  ::chmod(QFile::encodeName(path("ro")).constData(), 0555);
  writeFile(path("saida.csv"), "earlier");
  const std::vector<Case> cases = {
      {"missing folder", path("nada/saida.csv"), kColumns},
      {"read-only folder", ro, kColumns},
      {"not JSON", path("saida.csv"), "[{"},
      {"element without campo", path("saida.csv"), R"([{"descricao":"x"}])"},
      {"matching element without descricao", path("saida.csv"), R"([{"campo":"CONTA"}])"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The superuser writes anywhere: the read-only case runs as nobody.
    const bool drop = ::geteuid() == 0 && c.file == ro;
    if (drop) {
      ASSERT_EQ(::seteuid(65534), 0);
    }
    try {
      form.exportar_csv_filtro_fields(open(), c.file, c.columns);
      ADD_FAILURE() << "no error";
    } catch (const ExportError& e) {
      EXPECT_EQ(std::string(e.what()).rfind("Erro ao Gerar Arquivo!\r", 0), 0u) << e.what();
      EXPECT_GT(std::string(e.what()).size(), 24u);  // the cause follows
    }
    if (drop) {
      ASSERT_EQ(::seteuid(0), 0);
    }
    q.close();
  }
  EXPECT_EQ(readAll(ro), "earlier");
  EXPECT_EQ(readAll(path("saida.csv")), "earlier");
  EXPECT_EQ(entries(path("ro")), QStringList{"saida.csv"});
  ::chmod(QFile::encodeName(path("ro")).constData(), 0755);
}

// The disk fills up (the file size limit stands in for it) halfway through a
// large export: the error comes out and the earlier file is untouched.
TEST_P(ExportTest, AWriteFailingMidwayKeepsTheEarlierFile) {
  setSql(
      "with recursive n(i) as (select 1 union all select i + 1 from n where i < 40000) "
      "select i, 'historico de uma linha ' || i h from n");
  const QString csv = path("grande.csv"), xlsx = path("grande.xlsx");
  writeFile(csv, "earlier");
  writeFile(xlsx, "earlier");
  struct rlimit old {};
  ::getrlimit(RLIMIT_FSIZE, &old);
  auto* previous = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 256 * 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string error;
  try {
    form.exportar_csv_filtro_fields(open(), csv, R"([{"campo":"H","descricao":"H"}])");
  } catch (const ExportError& e) {
    error = e.what();
  }
  Answers answers;
  answers.ok();
  form.exportar_excel2(open(), xlsx);
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, previous);
  EXPECT_EQ(error.rfind("Erro ao Gerar Arquivo!\r", 0), 0u) << error;
  EXPECT_NE(error.find("File too large"), std::string::npos) << error;
  EXPECT_EQ(readAll(csv), "earlier");
  // The spreadsheet's failure is told as what it is, not as a missing office program.
  ASSERT_EQ(answers.texts.size(), 1);
  EXPECT_TRUE(answers.texts.front().startsWith(QStringLiteral("Erro ao Gerar Arquivo!\r")))
      << answers.texts.front().toStdString();
  EXPECT_FALSE(answers.texts.front().contains(QStringLiteral("Office")))
      << answers.texts.front().toStdString();
  EXPECT_EQ(readAll(xlsx), "earlier");
  EXPECT_EQ(entries(dir.path()), (QStringList{"grande.csv", "grande.xlsx"}));
}

// Through a link, the linked file is replaced only by a complete export: a
// write failing midway leaves it as it was.
TEST_P(ExportTest, AWriteFailingMidwayThroughALinkKeepsTheLinkedFile) {
  setSql(
      "with recursive n(i) as (select 1 union all select i + 1 from n where i < 40000) "
      "select i, 'historico de uma linha ' || i h from n");
  const QString victim = path("victim.txt"), csv = path("link.csv"), xlsx = path("link.xlsx");
  writeFile(victim, "earlier");
  ASSERT_EQ(::symlink("victim.txt", QFile::encodeName(csv).constData()), 0);
  ASSERT_EQ(::symlink("victim.txt", QFile::encodeName(xlsx).constData()), 0);
  struct rlimit old {};
  ::getrlimit(RLIMIT_FSIZE, &old);
  auto* previous = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 256 * 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  EXPECT_THROW(form.exportar_csv_filtro_fields(open(), csv, R"([{"campo":"H","descricao":"H"}])"),
               ExportError);
  Answers answers;
  answers.ok();
  form.exportar_excel2(open(), xlsx);
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, previous);
  EXPECT_EQ(answers.texts.size(), 1);
  EXPECT_EQ(readAll(victim), "earlier");
  EXPECT_EQ(entries(dir.path()), (QStringList{"link.csv", "link.xlsx", "victim.txt"}));
}

// A target that is a symbolic link, a FIFO or a device is written as it
// is, never replaced by a regular file.
TEST_P(ExportTest, SpecialTargetsAreNeverReplaced) {
  const QString real = path("real.csv"), link = path("link.csv"), fifo = path("fifo.csv");
  writeFile(real, "earlier");
  ASSERT_EQ(::symlink("real.csv", QFile::encodeName(link).constData()), 0);
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
  const QString columns = R"([{"campo":"CONTA","descricao":"C"}])";
  form.exportar_csv_filtro_fields(open(), link, columns);
  EXPECT_TRUE(QFileInfo(link).isSymLink());
  EXPECT_TRUE(
      readAll(real).startsWith("\xEF\xBB\xBF"
                               "C;\r\n1.1.01;\r\n"));
  // No reader on the FIFO: refused at once rather than waiting for ever.
  EXPECT_THROW(form.exportar_csv_filtro_fields(open(), fifo, columns), ExportError);
  struct stat st {};
  ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  form.exportar_csv_filtro_fields(open(), "/dev/null", columns);
  if (QFile::exists("/dev/full")) {
    try {
      form.exportar_csv_filtro_fields(open(), "/dev/full", columns);
      ADD_FAILURE() << "a full device took the file";
    } catch (const ExportError& e) {
      EXPECT_NE(std::string(e.what()).find("No space left"), std::string::npos) << e.what();
    }
  }
  ASSERT_EQ(::stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  EXPECT_EQ(entries(dir.path()), (QStringList{"fifo.csv", "link.csv", "real.csv"}));
}

// The workbook as a real reader of the format sees it: the sheet names, then
// each row's cells as "n:" number, "d:" date-time, "t:" text or "-" empty;
// the column widths by letter.
struct Workbook {
  QStringList sheets;
  std::vector<QStringList> rows;
  QJsonObject widths;
};

QStringList pythons() {
  QStringList r;
  const QString onPath = QStandardPaths::findExecutable("python3");
  if (!onPath.isEmpty()) r << onPath;
  // The system's own interpreter, where the distribution's reader is installed.
  char buf[1024] = {};
  ::confstr(_CS_PATH, buf, sizeof buf);
  const QString system = QStandardPaths::findExecutable("python3", QString(buf).split(':'));
  if (!system.isEmpty() && !r.contains(system)) r << system;
  return r;
}

Workbook readWorkbook(const QString& file) {
  static const char* script = R"(
import datetime, json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.worksheets[0]
def cell(v):
    if v is None: return "-"
    if isinstance(v, (datetime.datetime, datetime.time)): return "d:" + str(v)
    if isinstance(v, (int, float)): return "n:%r" % v
    return "t:" + v
rows = [[cell(c.value) for c in r] for r in ws.iter_rows()]
widths = {k: d.width for k, d in ws.column_dimensions.items()}
print(json.dumps({"sheets": wb.sheetnames, "rows": rows, "widths": widths}))
)";
  QString errors;
  for (const QString& python : pythons()) {
    QProcess p;
    p.start(python, {"-c", script, file});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
      errors += python + ": " + QString::fromUtf8(p.readAllStandardError()) + "\n";
      continue;
    }
    const QJsonObject o = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    Workbook w;
    for (const auto& v : o["sheets"].toArray()) w.sheets << v.toString();
    for (const auto& row : o["rows"].toArray()) {
      w.rows.emplace_back();
      for (const auto& c : row.toArray()) w.rows.back() << c.toString();
    }
    w.widths = o["widths"].toObject();
    return w;
  }
  ADD_FAILURE() << "no python3 with openpyxl could read " << file.toStdString() << "\n"
                << errors.toStdString();
  return {};
}

const char kEmpty[] = "-";

TEST_P(ExportTest, WorkbookCellsByFieldTypeReadBack) {
  QStringList started;
  auto previous = TF_Print_Form5::startProgram;
  TF_Print_Form5::startProgram = [&](const QString& program, const QStringList&) {
    started << program;
    return true;
  };
  const QString file = path("planilha.xlsx");
  const std::vector<QStringList> want = {
      {"t:CONTA", "t:DATA", "t:VALOR", "t:HIST", "t:LOGO"},
      {"t:1.1.01", "d:2024-01-31 00:00:00", "n:1234.5", "t:a;b", "t:(BLOB)"},
      {"t:00123", "d:2024-02-01 10:30:00", "n:0", "t:linha1\nlinha2", "t:(blob)"},
      {"t:31/01/2024", "d:00:00:00", "n:-0.25", kEmpty, "t:(blob)"},
      {"t:x", "d:2024-03-01 00:00:00", "n:1e+20", "t:fim", "t:(blob)"}};
  for (auto answer : {QMessageBox::No, QMessageBox::Yes}) {
    Answers answers;
    answers.click(answer);
    DataSetRef data = open();
    moveBy(2);  // read from the first row whatever the current one
    form.exportar_excel2(data, file);
    EXPECT_EQ(answers.texts, QStringList{"Exportação concluída! \nDeseja visualizar a planilha?"});
    const Workbook w = readWorkbook(file);
    EXPECT_EQ(w.sheets, QStringList{"Relatório"});  // one clean sheet, also the second time
    EXPECT_EQ(w.rows, want);
  }
  EXPECT_EQ(started, QStringList{"soffice"});

  Answers answers;
  answers.click(QMessageBox::No);
  form.exportar_excel_filtro_fields(open(), ",VALOR,X,CONTA,", file);
  const Workbook w = readWorkbook(file);
  ASSERT_EQ(w.rows.size(), 5u);
  EXPECT_EQ(w.rows[0], (QStringList{"t:CONTA", "t:VALOR"}));
  EXPECT_EQ(w.rows[3], (QStringList{"t:31/01/2024", "n:-0.25"}));
  TF_Print_Form5::startProgram = previous;
}

TEST_P(ExportTest, WorkbookCellsByTheirTextReadBack) {
  const QString file = path("texto.xlsx");
  writeFile(file, "earlier");
  {
    Answers answers;
    answers.click(QMessageBox::No);
    form.exportar_excel(open(), file, 3);
    EXPECT_EQ(answers.texts, QStringList{"O Arquivo informado já existe. \n"
                                         "Deseja sobrescrever o arquivo existente?"});
    EXPECT_EQ(readAll(file), "earlier");
  }
  Answers answers;
  answers.click(QMessageBox::Yes).ok();
  form.exportar_excel(open(), file, 3);
  EXPECT_EQ(answers.texts.value(1), "Relatório exportado com sucesso");
  const Workbook w = readWorkbook(file);
  EXPECT_EQ(w.sheets, QStringList{"Relatório"});
  const std::vector<QStringList> want = {{"t:CONTA", "t:DATA", "t:VALOR"},
                                         {"t:1.1.01", "d:2024-01-31 00:00:00", "n:1234.5"},
                                         {"n:123", "d:2024-02-01 10:30:00", kEmpty},
                                         {"d:2024-01-31 00:00:00", kEmpty, "n:-0.25"},
                                         {"t:x", "d:2024-03-01 00:00:00", "n:1e+20"}};
  EXPECT_EQ(w.rows, want);
  // Widths follow the longest text: its length + 5 (the writer adds its
  // own padding of under a character).
  EXPECT_NEAR(w.widths["A"].toDouble(), 15.5, 0.5);
  EXPECT_NEAR(w.widths["B"].toDouble(), 24.5, 0.5);
  EXPECT_THROW(form.exportar_excel(open(), path("x.xlsx"), 9), std::runtime_error);
}

// Runs `f` once the current event is handled, so that an answer does not
// open the next modal window inside the answering code.
void later(std::function<void()> f) {
  QTimer::singleShot(0, std::move(f));
}

// A report window's export button: the dialog with an empty path, the save
// dialog adding "csv", the export and its message, a missing folder's error.
TEST_P(ExportTest, ExportDialogOfAReportWindow) {
  const QString pretty =
      "[\n  { \"campo\": \"CONTA\", \"descricao\": \"Conta\" },\n"
      "  { \"campo\": \"VALOR\", \"descricao\": \"Valor\" } ]";
  TF_Exportar* dialog = nullptr;
  Answers answers;
  answers
      .then([&](QWidget* w) {
        dialog = qobject_cast<TF_Exportar*>(w);
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->windowTitle(), "Exportação");
        EXPECT_TRUE(dialog->caminho->text().isEmpty());
        EXPECT_FALSE(dialog->B_Visualiza->isVisible());
        EXPECT_TRUE(dialog->B_Exportar->isVisible());
        later([dialog] { dialog->B_Exportar->click(); });
      })
      .ok()
      .then([&](QWidget*) { later([dialog] { dialog->b_arquivo->click(); }); })
      .then([&](QWidget* w) {
        auto* save = qobject_cast<QFileDialog*>(w);
        ASSERT_TRUE(save);
        save->setDirectory(dir.path());
        // Typed into the dialog's name field, as the user would.
        auto* name = save->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_TRUE(name);
        name->setText("relatorio");
        QMetaObject::invokeMethod(save, "accept");
      })
      .then([&](QWidget*) {
        EXPECT_EQ(dialog->caminho->text(), path("relatorio.csv"));
        later([dialog] { dialog->B_Exportar->click(); });
      })
      .ok()
      .then([&](QWidget*) {
        dialog->caminho->setText(path("nada/relatorio.csv"));
        later([dialog] { dialog->B_Exportar->click(); });
      })
      .ok()
      .then([&](QWidget*) { later([dialog] { dialog->B_Sair->click(); }); });
  form.ExportarDados(open(), pretty);
  EXPECT_TRUE(answers.done());
  ASSERT_EQ(answers.texts.size(), 3);
  EXPECT_EQ(answers.texts[0],
            "Não foi informado o caminho para salvar o arquivo. Por favor, verifique!");
  EXPECT_EQ(answers.texts[1], "Exportação realizada com sucesso.");
  EXPECT_TRUE(answers.texts[2].startsWith("Erro ao Gerar Arquivo!\n"))
      << answers.texts[2].toStdString();
  EXPECT_EQ(readAll(path("relatorio.csv")),
            "\xEF\xBB\xBF"
            "Conta;Valor;\r\n1.1.01;1234,5;\r\n00123;;\r\n31/01/2024;-0,25;\r\nx;1E20;\r\n");
  EXPECT_THROW(form.ExportarDados(open(), "[{"), std::runtime_error);
}

TEST_P(ExportTest, ExportDialogWithoutAFormatWritesTheSemicolonFile) {
  TF_Exportar dialog;
  dialog.prc_set_query(open());
  dialog.prc_set_JsonFields(R"([{"campo":"HIST","descricao":"H"}])");
  dialog.caminho->setText(path("sem_formato"));  // used as typed
  Answers answers;
  answers.ok();
  dialog.B_ExportarClick(dialog.B_Exportar);
  EXPECT_EQ(answers.texts, QStringList{"Exportação realizada com sucesso."});
  EXPECT_EQ(readAll(path("sem_formato")),
            "\xEF\xBB\xBF"
            "H;\r\nab;\r\nlinha1\nlinha2;\r\n;\r\nfim;\r\n");
}

// The report-or-workbook dialog: "Excel" first; "PDF" always adds ".pdf".
TEST_P(ExportTest, ReportExportDialog) {
  report::Report relatorio;
  relatorio.detail().height = 10;
  relatorio.detail().add<report::Label>("titulo", "Diário Geral").setBounds(0, 0, 60, 6);
  writeFile(path("antigo.pdf"), "earlier");
  {
    Answers answers;
    answers.click(QMessageBox::No);
    form.exportar_pdf(relatorio, path("antigo.pdf"));
    EXPECT_EQ(readAll(path("antigo.pdf")), "earlier");
  }
  TF_RelatorioExportar* dialog = nullptr;
  Answers answers;
  answers
      .then([&](QWidget* w) {
        dialog = qobject_cast<TF_RelatorioExportar*>(w);
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->cxComboFormaExportar->currentText(), "Excel");
        EXPECT_EQ(dialog->B_Localiza->text(), "&Salvar");
        dialog->cxComboFormaExportar->setCurrentText("PDF");
        dialog->caminho->setText(path("saida.pdf"));
        later([dialog] { dialog->B_Localiza->click(); });
      })
      .ok()
      .then([&](QWidget*) {
        dialog->cxComboFormaExportar->setCurrentText("Excel");
        dialog->caminho->setText(path("saida.xlsx"));
        later([dialog] { dialog->B_Localiza->click(); });
      })
      .click(QMessageBox::No)
      .then([&](QWidget*) { later([dialog] { dialog->B_Sair->click(); }); });
  form.exportar_relatorio(open(), &relatorio, 0);
  EXPECT_TRUE(answers.done());
  EXPECT_EQ(answers.texts, (QStringList{"Relatório exportado com sucesso",
                                        "Exportação concluída! \nDeseja visualizar a planilha?"}));
  EXPECT_TRUE(readAll(path("saida.pdf.pdf")).startsWith("%PDF-"));
  EXPECT_FALSE(QFile::exists(path("saida.pdf")));
  EXPECT_EQ(readWorkbook(path("saida.xlsx")).rows.size(), 5u);
}

INSTANTIATE_TEST_SUITE_P(QueryAndCursor, ExportTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Cursor" : "Query"; });

}  // namespace
