/*
 * Runs the contabil-report command from argument list to exit code. Static initialisers in the
 * report files fill one registry of subcommands, and main looks the first argument up there, reads
 * the options, and then connects to the database, checks the company and calls the subcommand. The
 * subcommand gets a Context, which gives it the options already checked and, for paged reports,
 * runs the output with progress and cancellation. Option mistakes are found before any connection
 * is made, and each kind of failure ends in its own exit code.
 */
#include "command.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <memory>

#include "db/database.h"
#include "db/error.h"
#include "erpdb/server.h"
#include "framework/SelecaoEmpresaFilial.h"
#include "session/U_Datamodule_Library.h"
#include "session/routines.h"
#include "util/output_file.h"

namespace cli {

namespace {

// A static inside the function is built on the first call, so a registration from another file's
// static initialiser finds the vector ready whatever order the files are initialised in.
std::vector<Subcommand>& subcommands() {
  static std::vector<Subcommand> all;
  return all;
}

// Codes travel as doubles, as in the windows: beyond 2^53 two codes could
// read as one.
constexpr qlonglong kMaiorCodigoEmpresa = 9007199254740992LL;

// The text goes out through fputs and not as a format, so a % in a file name or message is printed
// as it stands. The temporary byte array lives until the call ends.
void print(std::FILE* to, const QString& text) {
  std::fputs(text.toLocal8Bit().constData(), to);
}

// Builds the help when asked, because the list of reports is known only after the static
// initialisers have run.
QString usage() {
  QString u = QStringLiteral(
      "Usage: contabil-report REPORT --company N --from dd/mm/yyyy --to dd/mm/yyyy\n"
      "         [--branches 0,1,2] [--database FILE] [REPORT OPTIONS]\n"
      "         (--pdf FILE | --csv FILE | --xlsx FILE) [--quiet]\n"
      "       contabil-report ecd --company N --from dd/mm/yyyy --to dd/mm/yyyy\n"
      "         --settings FILE --out FILE.txt [--database FILE] [--quiet]\n"
      "       contabil-report --help\n\n"
      "Writes a report of the accounting module without a display, through the same run as\n"
      "its window. The login settings are the module's: CONTABIL_DB_SERVER, CONTABIL_DB_USER,\n"
      "CONTABIL_DB_PASSWORD and CONTABIL_ROLE_PASSWORD from the environment or from the file\n"
      "named by CONTABIL_CONFIG. CONTABIL_PRINT_TIME (yyyy-mm-dd hh:mm:ss) fixes the print\n"
      "time the reports show, so that two runs give the same file.\n\n"
      "Options:\n"
      "  --database FILE   the ERP database file, or a postgresql:// URI (instead of\n"
      "                    CONTABIL_DB_SERVER)\n"
      "  --company N       the company\n"
      "  --from DATE       first day of the period (dd/mm/yyyy)\n"
      "  --to DATE         last day of the period (dd/mm/yyyy)\n"
      "  --branches LIST   branch numbers separated by commas (0 the head office); without it\n"
      "                    the company's default branches, as the window fills them\n"
      "  --pdf FILE        the report as PDF\n"
      "  --csv FILE        the report's columns as the semicolon-separated export file\n"
      "  --xlsx FILE       the report's columns as a spreadsheet\n"
      "  --quiet           no progress on standard error\n"
      "  --help            this text\n\n"
      "Reports:\n");
  // An option too long for its column puts its text on the next line, under
  // the others' texts.
  constexpr int kColumn = 24;
  for (const Subcommand& s : subcommands()) {
    // A negative width pads on the right: "ledger" gets two spaces to fill 8 columns. A longer
    // name is not cut, it only pushes its summary along.
    u += QStringLiteral("  %1  %2\n").arg(s.name, -8).arg(s.summary);
    for (const Flag& f : s.flags) {
      const QString option = f.argument.isEmpty() ? f.name : f.name + u' ' + f.argument;
      // For example "--created-from DATE" has 19 characters and is padded to 24, while
      // "--filter-cost-objects FROM,TO" has 29 and sends its help to the next line.
      if (option.size() > kColumn)
        u += QStringLiteral("      %1\n      %2  %3\n").arg(option, QString(kColumn, u' '), f.help);
      else
        u += QStringLiteral("      %1  %2\n").arg(option, -kColumn).arg(f.help);
    }
  }
  u += QStringLiteral(
      "\nExit status: 0 written; 1 database or file error, or the book's numbering moved by\n"
      "another run meanwhile (nothing written); 2 bad options; 3 a check of the request\n"
      "failed (its message is printed).\n");
  return u;
}

// Thrown while the options are read and caught at the end of main's first try block. The second
// block has no handler for it, so code that throws it belongs in the first.
struct UsageError {
  QString message;
};

// Impossible days such as 31/02/2024 come back from Qt as invalid dates and are refused here, with
// the option's name in the message.
QDate parseDate(const QString& option, const QString& text) {
  const QDate d = QDate::fromString(text, QStringLiteral("dd/MM/yyyy"));
  if (!d.isValid()) throw UsageError{option + QStringLiteral(": not a date dd/mm/yyyy: ") + text};
  return d;
}

// Serves both the check made while options are read and Context::number later, so a value that
// passed the check reads the same again. Blank text gives no number, whatever the conversion
// reports.
std::optional<double> parseNumber(const QString& text) {
  bool ok = false;
  const double v = numeroDoModulo(text.trimmed().toStdString(), &ok);
  if (!ok || text.trimmed().isEmpty()) return std::nullopt;
  return v;
}

// The canonical name `path` has or would have: its folder's links resolved.
QString canonicalName(const QString& path) {
  // A file that exists has its whole path resolved. For one still to be created only the folder
  // can be: if /data/link points to /srv/x, then /data/link/out.pdf becomes /srv/x/out.pdf. When
  // the folder is missing too, the plain absolute path is the answer.
  const QFileInfo info(path);
  if (info.exists()) return info.canonicalFilePath();
  const QString folder = info.absoluteDir().canonicalPath();
  return folder.isEmpty() ? info.absoluteFilePath() : folder + QLatin1Char('/') + info.fileName();
}

// Whether writing `output` would overwrite the database file `database` or
// one of the files SQLite keeps beside it, by any name (a link, a hard link).
bool writesOverDatabase(const QString& output, const QString& database) {
  // An empty name or a server URI is not a regular file, so there is nothing on disk to protect
  // and the answer is no.
  if (database.isEmpty() || !QFileInfo(database).isFile()) return false;
  const QByteArray out = QFile::encodeName(output);
  struct stat target {};
  // stat follows symbolic links, so a link to the database yields the database's own device and
  // inode. An output that does not exist yet can only be compared by name.
  const bool exists = ::stat(out.constData(), &target) == 0;
  const QString name = canonicalName(output);
  const QString base = canonicalName(database);
  // The empty suffix tests the database itself, the others the files beside it. With erp.db as the
  // database, erp.db-wal is refused as output even while no such file exists, by the name
  // comparison.
  for (const char* companion : {"", "-wal", "-journal", "-shm"}) {
    const QString file = base + QLatin1String(companion);
    struct stat st {};
    // An inode number is unique only within one device, so both must match. This catches hard
    // links, whose names differ.
    if (exists && ::stat(QFile::encodeName(file).constData(), &st) == 0 &&
        st.st_dev == target.st_dev && st.st_ino == target.st_ino)
      return true;
    if (name == file) return true;
  }
  return false;
}

}  // namespace

// For subcommands that find a bad option themselves. It prints the full help, unlike main's
// one-line message, and returns the code so that a caller can return the call directly.
int usageError(const QString& message) {
  print(stderr, QStringLiteral("contabil-report: ") + message + QStringLiteral("\n\n") + usage());
  return kUsage;
}

// Must run before main looks up a report: main keeps a pointer into this vector, and growing it
// could move the elements.
void registerSubcommand(Subcommand s) {
  subcommands().push_back(std::move(s));
}

// No value means the option was not given; an option given with empty text still yields a value.
std::optional<QString> Context::text(const QString& name) const {
  auto it = values_.find(name);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

// For an option of kind Number, no value can only mean it was not given, as main refuses
// unreadable numbers. For other kinds it can also mean the text is not a number.
std::optional<double> Context::number(const QString& name) const {
  const std::optional<QString> t = text(name);
  return t ? parseNumber(*t) : std::nullopt;
}

// Uses the same pattern as parseDate, which has already accepted the text of any option of kind
// Date. For another kind the result may hold an invalid date.
std::optional<QDate> Context::date(const QString& name) const {
  const std::optional<QString> t = text(name);
  if (!t) return std::nullopt;
  return QDate::fromString(*t, QStringLiteral("dd/MM/yyyy"));
}

// The memo has one branch per line, so --branches 0,1,2 becomes three lines. The window passed in
// does not change the result.
QString Context::memoFilial(selecao::Janela janela) {
  (void)janela;
  if (options.branchesGiven) return options.branches.join(QLatin1Char('\n'));
  return selecao::FiliaisPadrao(database, options.company).join(QLatin1Char('\n'));
}

// Unbalanced days do not make the check fail: it then says "ok" with their count. A failed check
// says FAILED without that count, and the check's own text follows in either case.
void printCheck(const reportrun::ConferenciaSomas& c) {
  print(stderr, QStringLiteral("contabil-report: check of the printed sums: %1\n%2\n")
                    .arg(!c.confere() ? QStringLiteral("FAILED")
                         : c.diasDesiguais.empty()
                             ? QStringLiteral("ok")
                             : QStringLiteral("ok, %1 unbalanced days").arg(c.diasDesiguais.size()),
                         c.texto()));
}

// Exceptions from the run pass through to main, which turns them into messages and codes. The
// callbacks below refer to locals of this method, so they are valid only until it returns.
int Context::runReport(reportrun::ReportRun& run) {
  // The progress line is rewritten in place with a carriage return, which suits a terminal but
  // would pile up in a redirected log.
  const bool showProgress = !options.quiet && ::isatty(STDERR_FILENO);
  reportrun::Output out;
  out.target = options.target;
  out.fileName = options.file;
  out.printTime = options.printTime;
  bool shown = false;
  out.notice = [&](const QString& text) { print(stderr, text + QStringLiteral("\n")); };
  out.progress = [&](const reportrun::Progress& p) {
    if (showProgress) {
      // Progress without pages comes from an output that counts rows only, so the page wording is
      // left out.
      if (p.pages > 0)
        std::fprintf(stderr, "\r%s page %d, %lld rows ", p.countingPass ? "counting" : "writing",
                     p.pages, p.rows);
      else
        std::fprintf(stderr, "\rwriting %lld rows ", p.rows);
      shown = true;
    }
    // Returning false asks the run to stop. This is checked on every progress call, shown or not,
    // so --quiet does not prevent cancelling.
    return !util::interrupted();
  };
  reportrun::Result result;
  try {
    result = run.run(out);
  } catch (...) {
    // Ends the progress line, so that the error main prints starts on a line of its own.
    if (shown) std::fputc('\n', stderr);
    throw;
  }
  if (shown) std::fputc('\n', stderr);
  if (result.outcome != reportrun::Outcome::Completed) {
    print(stderr, QStringLiteral("contabil-report: cancelled; nothing written\n"));
    return kError;
  }
  // Said even with --quiet: the file does not hold the whole report.
  if (result.cutAtPageLimit)
    print(stderr, QStringLiteral("contabil-report: the report stops at its limit of %1 pages; "
                                 "the rows after page %1 are not in %2\n")
                      .arg(result.pages)
                      .arg(options.file));
  if (!options.quiet) {
    // A result without pages gets a message without a page count.
    if (result.pages > 0)
      print(stderr, QStringLiteral("contabil-report: %1 pages written to %2\n")
                        .arg(result.pages)
                        .arg(options.file));
    else
      print(stderr, QStringLiteral("contabil-report: written to %1\n").arg(options.file));
  }
  return kOk;
}

// Works in two stages, each with its own try block: first the options, which need neither Qt's
// application object nor the database, then the connection and the report.
int main(int argc, char** argv) {
  // The toolkit's own notes (runtime folders, fonts) are no business of the
  // command's user; its errors still show.
  qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg) print(stderr, message + QLatin1Char('\n'));
  });
  // No display is needed: the offscreen platform unless the caller chose one.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QStringList args;
  // The program name is left out, so args[0] is the report and its options start at index 1.
  for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);

  CommonOptions o;
  QStringList flags;
  std::map<QString, QString> values;
  const Subcommand* sub = nullptr;
  try {
    // Looked for anywhere and before anything else, so help is printed even beside wrong options.
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
      print(stdout, usage());
      return kOk;
    }
    if (args.isEmpty()) throw UsageError{QStringLiteral("no report named")};
    for (const Subcommand& s : subcommands())
      if (s.name == args.front()) sub = &s;
    if (!sub) throw UsageError{QStringLiteral("unknown report: ") + args.front()};
    bool company = false, output = false;
    for (int i = 1; i < args.size(); ++i) {
      const QString& a = args[i];
      // Takes the next argument and moves the loop past it, so it is not read as an option too. It
      // is taken whatever it looks like: "--pdf --quiet" names a file "--quiet".
      auto value = [&]() -> QString {
        if (i + 1 >= args.size()) throw UsageError{a + QStringLiteral(" needs a value")};
        return args[++i];
      };
      // Shared by the three paged outputs. A second one is refused, even the same one repeated.
      // The name in a stays that of the option after value() has moved i.
      auto setOutput = [&](reportrun::Target t) {
        if (!sub->pagedReport) throw UsageError{QStringLiteral("unknown option: ") + a};
        if (output) throw UsageError{QStringLiteral("give one of --pdf, --csv, --xlsx")};
        output = true;
        o.target = t;
        o.file = value();
        if (o.file.isEmpty()) throw UsageError{a + QStringLiteral(" needs a file name")};
      };
      if (a == QLatin1String("--database")) {
        o.database = value();
      } else if (a == QLatin1String("--company")) {
        // A code is a whole number, as the window's list holds them.
        bool ok = false;
        // Whole digits only, so "12,5" fails. The upper limit keeps the conversion to double below
        // exact.
        const qlonglong code = value().trimmed().toLongLong(&ok);
        if (!ok || code <= 0 || code > kMaiorCodigoEmpresa)
          throw UsageError{QStringLiteral("--company: not a company code")};
        o.company = static_cast<double>(code);
        company = true;
      } else if (a == QLatin1String("--from")) {
        o.from = parseDate(a, value());
      } else if (a == QLatin1String("--to")) {
        o.to = parseDate(a, value());
      } else if (a == QLatin1String("--branches")) {
        if (!sub->pagedReport)
          throw UsageError{a + QStringLiteral(": the ") + sub->name +
                           QStringLiteral(" holds every branch of the company")};
        o.branchesGiven = true;
        // An empty piece is not a number, so "1,,2" is refused. The branches stay as text, since
        // the memo joins them as text.
        for (const QString& b : value().split(QLatin1Char(','))) {
          bool ok = false;
          b.trimmed().toInt(&ok);
          if (!ok) throw UsageError{QStringLiteral("--branches: not a branch number: ") + b};
          o.branches << b.trimmed();
        }
      } else if (a == QLatin1String("--out") && !sub->pagedReport) {
        // A file of the report's own kind.
        if (output) throw UsageError{QStringLiteral("give --out once")};
        output = true;
        o.file = value();
        if (o.file.isEmpty()) throw UsageError{a + QStringLiteral(" needs a file name")};
      } else if (a == QLatin1String("--pdf")) {
        setOutput(reportrun::Target::Pdf);
      } else if (a == QLatin1String("--csv")) {
        setOutput(reportrun::Target::Csv);
      } else if (a == QLatin1String("--xlsx")) {
        setOutput(reportrun::Target::Xlsx);
      } else if (a == QLatin1String("--quiet")) {
        o.quiet = true;
      } else {
        // The report's own options are looked up last, so one named like a common option, such as
        // --quiet, would never be reached.
        const Flag* known = nullptr;
        for (const Flag& f : sub->flags)
          if (f.name == a) known = &f;
        if (!known) throw UsageError{QStringLiteral("unknown option: ") + a};
        if (known->kind == Flag::Kind::Switch) {
          flags << a;
          continue;
        }
        const QString v = value();
        // Called only for its exception. The value is stored as text and Context::date converts it
        // again when the subcommand asks.
        if (known->kind == Flag::Kind::Date) parseDate(a, v);
        if (known->kind == Flag::Kind::Number && !parseNumber(v))
          throw UsageError{a + QStringLiteral(": not a number: ") + v};
        values[a] = v;
      }
    }
    // Required options are checked after the loop because they may come in any order.
    if (!company) throw UsageError{QStringLiteral("--company is required")};
    // A QDate that was never set is invalid, which is how a missing option shows.
    if (!o.from.isValid() || !o.to.isValid())
      throw UsageError{QStringLiteral("--from and --to are required")};
    if (!output)
      throw UsageError{sub->pagedReport ? QStringLiteral("give one of --pdf, --csv, --xlsx")
                                        : QStringLiteral("--out is required")};
    if (const QByteArray t = qgetenv("CONTABIL_PRINT_TIME"); !t.isEmpty()) {
      o.printTime = report::DateTime::parseIso(t.toStdString());
      if (!o.printTime)
        throw UsageError{QStringLiteral("CONTABIL_PRINT_TIME: not a date and time "
                                        "(yyyy-mm-dd hh:mm:ss): ") +
                         QString::fromLocal8Bit(t)};
    }
  } catch (const UsageError& e) {
    // One line that says what is wrong; the options are one --help away.
    print(stderr, QStringLiteral("contabil-report: ") + e.message +
                      QStringLiteral(" (see contabil-report --help)\n"));
    return kUsage;
  }

  // Ctrl+C and SIGTERM cancel the run (and a write blocked on a pipe); a file
  // size limit or a reader that went away fail the write, which cleans up.
  util::handleInterrupts();
  // Qt is given the program name only, so it does not try to read the report's options.
  // QApplication keeps a reference to this count, so the variable must outlive it.
  int argcQt = 1;
  QApplication app(argcQt, argv);
  try {
    // The module's own connection and login, as the windows use it.
    TDataModule_Library data;
    db::DeploymentSettings settings = db::DeploymentSettings::load();
    if (!o.database.isEmpty()) {
      // A URI is passed on as it is. Anything else must be an existing file, and a missing one is
      // reported by name before a connection is tried.
      if (!o.database.startsWith(QLatin1String("postgresql://")) &&
          !o.database.startsWith(QLatin1String("postgres://")) && !QFileInfo::exists(o.database))
        throw db::Error("Cannot open the database: no file " + o.database.toStdString());
      settings.server = o.database.toStdString();
    }
    // Placed after the server is settled, so that a database named by the environment is covered
    // as well as --database, and before anything is opened or written.
    if (writesOverDatabase(o.file, QString::fromStdString(settings.server))) {
      print(stderr, QStringLiteral("contabil-report: %1 is the database the report reads (or "
                                   "one of its journal files): give another output file\n")
                        .arg(o.file));
      return kUsage;
    }
    // The module leaves the server's stored packages to the server; on the
    // SQLite stand-in they are installed on the connection at login.
    data.Database1.setServerInstaller(erpdb::installServer);
    // The installer has to be set by now, because it does its work at login.
    data.Database1.open(settings);
    // The companies the window's list offers this user, and no other; one
    // message whether the company is missing or hidden from the user.
    const selecao::Janela janela = sub->name == QLatin1String("journal") ? selecao::Janela::Diario
                                   : sub->name == QLatin1String("ledger")
                                       ? selecao::Janela::Razao
                                       : selecao::Janela::Lancamento;
    if (!selecao::EmpresaOferecida(data.Database1, janela, o.company))
      throw ReportCheckFailed(
          QStringLiteral("Empresa %1 não encontrada entre as empresas liberadas para o usuário.")
              .arg(static_cast<qlonglong>(o.company)));
    data.SetEmpresa(o.company);
    // Context keeps a reference to the database, so it must not outlive data; both end with this
    // block.
    Context context(data.Database1, o, flags, values);
    return sub->run(context);
  } catch (const ReportCheckFailed& e) {
    // A failed check is printed as it stands, without the command's name in front, and has its own
    // exit code.
    print(stderr, e.message() + QStringLiteral("\n"));
    return kCheckFailed;
  } catch (const std::exception& e) {
    print(stderr, QStringLiteral("contabil-report: ") + QString::fromLocal8Bit(e.what()) +
                      QStringLiteral("\n"));
    return kError;
  }
}

}  // namespace cli
