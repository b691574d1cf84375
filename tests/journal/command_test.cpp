// contabil-report journal as a user runs it: its own process, the login
// settings from the environment, exit codes and files.
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "../support/pdf_outline.h"
#include "journal_fixture.h"

namespace {

struct Outcome {
  int code;
  QString err;
};

}  // namespace

class Command : public testing_journal::JournalFixture {
 protected:
  // Company 7 is the one the reports ask for. Company 8 is permitted as well, so that its refusal
  // in a later test comes from its being a branch and not from a missing permission.
  Command() {
    erp_.exec(
        "INSERT INTO ZEFRA__EMPRESAS_PERMITIDAS_USUARIO(USUARIO, CODIGO_EMPRESA) VALUES "
        "('CONTABIL', 7), ('CONTABIL', 8)");
  }
  Outcome run(const QStringList& args, const QString& server = QString()) {
    QProcess p;
    start(p, args, server);
    p.waitForFinished(60000);
    return {p.exitCode(), QString::fromLocal8Bit(p.readAllStandardError())};
  }
  // Starts the command; with `fileSizeLimit` (in KiB) under that limit.
  void start(QProcess& p, const QStringList& args, const QString& server = QString(),
             int fileSizeLimit = 0) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const db::DeploymentSettings s = erp_.settings();
    env.remove(QStringLiteral("CONTABIL_CONFIG"));
    // A null server name means the fixture's own database, whereas a name that is given replaces
    // it, as the cases with a missing or foreign file need.
    env.insert(QStringLiteral("CONTABIL_DB_SERVER"),
               server.isNull() ? QString::fromStdString(s.server) : server);
    env.insert(QStringLiteral("CONTABIL_DB_USER"), QString::fromStdString(s.user));
    env.insert(QStringLiteral("CONTABIL_DB_PASSWORD"), QString::fromStdString(s.password));
    env.insert(QStringLiteral("CONTABIL_ROLE_PASSWORD"), QString::fromStdString(s.rolePassword));
    p.setProcessEnvironment(env);
    if (fileSizeLimit > 0) {
      const rlim_t bytes = static_cast<rlim_t>(fileSizeLimit) * 1024;
      // The modifier runs in the child between fork and exec, so the limit binds the command and
      // leaves the test process alone. Code at that point should do no more than a plain system
      // call. With fileSizeLimit 256 the limit is 262144 bytes.
      p.setChildProcessModifier([bytes] {
        const rlimit limit{bytes, bytes};
        ::setrlimit(RLIMIT_FSIZE, &limit);
      });
    }
    p.start(QStringLiteral(CONTABIL_REPORT), args);
  }
  QString database() const { return QString::fromStdString(erp_.settings().server); }
  QStringList args(const QString& output) const {
    // Other helpers and cases depend on these positions. The company is at index 2, the output
    // option and its file stand side by side at 7 and 8, and the branch list is last. Cutting the
    // list to its first seven entries therefore removes the output together with the branches.
    return {QStringLiteral("journal"),    QStringLiteral("--company"),  QStringLiteral("7"),
            QStringLiteral("--from"),     QStringLiteral("01/01/2025"), QStringLiteral("--to"),
            QStringLiteral("31/12/2025"), QStringLiteral("--pdf"),      output,
            QStringLiteral("--branches"), QStringLiteral("1")};
  }
  static QStringList withBranches(QStringList a, const QString& branches) {
    a.last() = branches;
    return a;
  }
  QTemporaryDir dir_;
};

TEST_F(Command, WritesTheJournalAndTheNumbering) {
  for (int i = 0; i < 150; ++i) entry("2025-02-03", {{1001, 'D', 2}, {2002, 'C', 2}});
  const QString pdf = dir_.filePath(QStringLiteral("diario.pdf"));
  Outcome o = run(args(pdf) << QStringLiteral("--numbering") << QStringLiteral("--save-numbering")
                            << QStringLiteral("--quiet"));
  EXPECT_EQ(0, o.code) << o.err.toStdString();
  EXPECT_TRUE(o.err.isEmpty()) << o.err.toStdString();
  QFile f(pdf);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  EXPECT_TRUE(bytes.startsWith("%PDF-"));
  // Counts page objects in the raw bytes. The character after "Page" is part of the search, so the
  // page tree's "/Type /Pages" is not counted.
  const int pages = static_cast<int>(bytes.count("/Type /Page ")) + bytes.count("/Type /Page>");
  EXPECT_GE(pages, 2);
  // The stored numbering starts at 120, so a journal of three pages must leave 123.
  EXPECT_EQ(std::to_string(120 + pages), stored("ULTIMA_PAGINA"));

  const QString csv = dir_.filePath(QStringLiteral("diario.csv"));
  QStringList a = args(csv);
  a[a.indexOf(QStringLiteral("--pdf"))] = QStringLiteral("--csv");
  o = run(a);
  EXPECT_EQ(0, o.code) << o.err.toStdString();
  QFile lines(csv);
  ASSERT_TRUE(lines.open(QIODevice::ReadOnly));
  // The 150 entries have two items each, which makes 300 lines, and the file holds one line more.
  EXPECT_EQ(301, lines.readAll().count("\r\n"));
}

// Bad options exit 2 with one line and the way to the help, a failed check 3 with its message, a
// database or file error 1; none leaves a file behind.
TEST_F(Command, ExitCodesAndNothingPartial) {
  entry("2025-02-03", {{1001, 'D', 2}, {2002, 'C', 2}});
  const QString pdf = dir_.filePath(QStringLiteral("x.pdf"));
  // Two cases show where the exit codes part. 31/13/2025 is no date and fails while the options
  // are read, with code 2. 31/12/2024 is a valid date but lies before the start on 01/01/2025, so
  // it gets past the options and fails the report's own check with code 3.
  struct Case {
    const char* what;
    QStringList args;
    QString server;
    int code;
    const char* says;
  } cases[] = {
      {"unknown option",
       args(pdf) << QStringLiteral("--bogus"),
       {},
       2,
       "contabil-report: unknown option: --bogus (see contabil-report --help)\n"},
      {"bad ledger option",
       QStringList(args(pdf)).replaceInStrings(QStringLiteral("journal"), QStringLiteral("ledger"))
           << QStringLiteral("--kind") << QStringLiteral("bogus"),
       {},
       2,
       "(see contabil-report --help)"},
      {"no output", args(pdf).mid(0, 7), {}, 2, "--pdf"},
      {"bad date",
       QStringList(args(pdf)).replaceInStrings(QStringLiteral("31/12/2025"),
                                               QStringLiteral("31/13/2025")),
       {},
       2,
       "not a date"},
      {"end before start",
       QStringList(args(pdf)).replaceInStrings(QStringLiteral("31/12/2025"),
                                               QStringLiteral("31/12/2024")),
       {},
       3,
       "Data Inicial não pode ser maior que a Data Final!"},
      {"unknown branch",
       withBranches(args(pdf), QStringLiteral("1,9")),
       {},
       3,
       "Filial (9) não cadastrada para empresa informada!"},
      {"no database", args(pdf), dir_.filePath(QStringLiteral("none.db")), 1, "database"},
      {"unwritable file", args(dir_.filePath(QStringLiteral("no/such/dir/x.pdf"))), {}, 1, "x.pdf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome o = run(c.args, c.server);
    EXPECT_EQ(c.code, o.code) << o.err.toStdString();
    EXPECT_TRUE(o.err.contains(QString::fromUtf8(c.says))) << o.err.toStdString();
    if (c.code == 2) {
      EXPECT_EQ(1, o.err.count(u'\n')) << o.err.toStdString();
    }
    // Checked after each case, so a file left behind is blamed on the case that wrote it.
    EXPECT_EQ(QStringList(), QDir(dir_.path()).entryList(QDir::Files));
  }
  EXPECT_EQ("120", stored("ULTIMA_PAGINA"));
}

// Swaps both the output option and the file that follows it. The list must contain --pdf, which
// args() always puts there.
QStringList withOutput(QStringList a, const QString& option, const QString& file) {
  const int at = static_cast<int>(a.indexOf(QStringLiteral("--pdf")));
  a[at] = option;
  a[at + 1] = file;
  return a;
}

QByteArray bytesOf(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Hidden and system entries are included because a plain listing of files would miss a temporary
// with a leading dot, and also a FIFO.
QStringList everything(const QString& dir) {
  return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

const char* const kFormats[] = {"--pdf", "--csv", "--xlsx"};

// The report never lands on the database it reads, by any name: exit 2 and
// the database as it was.
TEST_F(Command, AnOutputOverItsDatabaseIsRefused) {
  if (erp_.onServer()) GTEST_SKIP() << "the database is a file on SQLite only";
  entry("2025-02-03", {{1001, 'D', 2}, {2002, 'C', 2}});
  const QString db = database();
  const QByteArray before = bytesOf(db);
  const QString link = dir_.filePath(QStringLiteral("link.db"));
  // A symbolic link has a different name for the same file, so comparing path texts would not
  // catch it. The -wal and -journal names are the files SQLite keeps beside its database, and
  // writing a report there is refused in the same way.
  ASSERT_TRUE(QFile::link(db, link));
  for (const char* format : kFormats) {
    for (const QString& target :
         {db, link, db + QStringLiteral("-wal"), db + QStringLiteral("-journal")}) {
      SCOPED_TRACE(std::string(format) + " " + target.toStdString());
      const Outcome o = run(withOutput(args(QString()), QLatin1String(format), target));
      EXPECT_EQ(2, o.code) << o.err.toStdString();
      EXPECT_TRUE(o.err.contains(QStringLiteral("is the database the report reads")))
          << o.err.toStdString();
    }
  }
  // The bytes are compared after all twelve runs, three formats on four targets, so even a partial
  // write would show.
  EXPECT_EQ(before, bytesOf(db));
  EXPECT_EQ(QStringList{QStringLiteral("link.db")}, everything(dir_.path()));
}

// A FIFO gets the complete file when a program reads it and is refused at
// once when none does; a device and a link stay what they are.
TEST_F(Command, SpecialTargets) {
  entry("2025-02-03", {{1001, 'D', 2}, {2002, 'C', 2}});
  const QString fifo = dir_.filePath(QStringLiteral("fifo"));
  const QString real = dir_.filePath(QStringLiteral("real")),
                link = dir_.filePath(QStringLiteral("link"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  // The first bytes that identify each format: the PDF header, the UTF-8 byte order mark of the
  // CSV, and the ZIP signature, since an xlsx file is a ZIP archive.
  const std::map<QString, QByteArray> magic = {{QStringLiteral("--pdf"), "%PDF-"},
                                               {QStringLiteral("--csv"), "\xEF\xBB\xBF"},
                                               {QStringLiteral("--xlsx"), "PK"}};
  for (const char* format : kFormats) {
    SCOPED_TRACE(format);
    const QString option = QLatin1String(format);
    // Opening a FIFO for writing normally blocks until a reader appears. The command must report
    // the missing reader instead, or this run would last until the timeout of run().
    Outcome o = run(withOutput(args(QString()), option, fifo));
    EXPECT_EQ(1, o.code) << o.err.toStdString();
    EXPECT_TRUE(o.err.contains(QStringLiteral("no program reads from it"))) << o.err.toStdString();

    // A reader, and a writer of the test's own so that reading waits for
    // the command instead of ending at once.
    const int in = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
    const int keep = ::open(QFile::encodeName(fifo).constData(), O_WRONLY);
    ASSERT_GE(in, 0);
    ASSERT_GE(keep, 0);
    ::fcntl(in, F_SETFL, 0);
    QByteArray received;
    // The thread empties the pipe while run() waits for the command; without it a report larger
    // than the pipe's buffer would stall the writer.
    std::thread reader([&] {
      char buf[4096];
      for (ssize_t n; (n = ::read(in, buf, sizeof buf)) > 0;) received.append(buf, n);
    });
    o = run(withOutput(args(QString()), option, fifo));
    ::close(keep);
    // Closing the test's own writer just above lets read() return 0, which ends the thread's loop;
    // joining before that would wait forever. The received bytes are examined after the join, when
    // the thread no longer touches them.
    reader.join();
    ::close(in);
    EXPECT_EQ(0, o.code) << o.err.toStdString();
    EXPECT_TRUE(received.startsWith(magic.at(option))) << received.left(8).toStdString();

    EXPECT_EQ(0, run(withOutput(args(QString()), option, QStringLiteral("/dev/null"))).code);

    // The link from the previous format has to go first, because QFile::link does not replace an
    // existing name.
    QFile::remove(link);
    {
      QFile f(real);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      // Old content is put back for each format, so finding the right signature at the start
      // proves that the report replaced it.
      f.write("earlier");
    }
    ASSERT_TRUE(QFile::link(real, link));
    o = run(withOutput(args(QString()), option, link));
    EXPECT_EQ(0, o.code) << o.err.toStdString();
    // The report has to be written through the link into its target. Renaming a finished temporary
    // over the link would turn it into a regular file.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(bytesOf(real).startsWith(magic.at(option)));
  }
  // lstat describes the name itself and does not follow links, so it shows whether the FIFO is
  // still a FIFO after being written to three times.
  struct stat st {};
  ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ((QStringList{QStringLiteral("fifo"), QStringLiteral("link"), QStringLiteral("real")}),
            everything(dir_.path()));
}

// SIGTERM ends a command whose output waits on a pipe that is not read.
TEST_F(Command, TerminatedWhileAPipeIsNotRead) {
  entry("2025-02-03", {{1001, 'D', 2}, {2002, 'C', 2}});
  const QString fifo = dir_.filePath(QStringLiteral("fifo"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  const int in = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
  // As above, the reading end is opened first, because this open would otherwise block. Nothing in
  // this test reads from the pipe, so the command fills it and then waits.
  const int keep = ::open(QFile::encodeName(fifo).constData(), O_WRONLY);
  ASSERT_GE(in, 0);
  ASSERT_GE(keep, 0);
  ::fcntl(in, F_SETPIPE_SZ, 4096);  // smaller than any report
  QProcess p;
  start(p, args(fifo));
  pollfd waiting{in, POLLIN, 0};
  // poll returns 1 once the first bytes have arrived and 0 on timeout. Waiting for them ensures
  // that SIGTERM reaches a command that has started to write and not one still reading its
  // options.
  ASSERT_EQ(1, ::poll(&waiting, 1, 60000));  // the command is writing into the pipe
  ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
  const bool ended = p.waitForFinished(20000);
  // A command that ignored the signal is killed, so that it does not outlive the test; the last
  // wait then collects it.
  if (!ended) p.kill();
  EXPECT_TRUE(ended);
  // Dying from the signal would be reported as a crash. A normal exit with code 1 shows that the
  // command handled SIGTERM and left by its own path.
  EXPECT_EQ(QProcess::NormalExit, p.exitStatus());
  EXPECT_EQ(1, p.exitCode()) << p.readAllStandardError().toStdString();
  ::close(keep);
  ::close(in);
  p.waitForFinished();
}

// A file size limit fails the write like a full disk: exit 1 with the
// reason, no kill by SIGXFSZ, no temporary left behind.
TEST_F(Command, AFileSizeLimitFailsTheWriteAndCleansUp) {
  // These entries make 12000 items, enough for the output of each format to run into the 256 KiB
  // limit.
  for (int i = 0; i < 6000; ++i) entry("2025-02-03", {{1001, 'D', 2}, {2002, 'C', 2}});
  for (const char* format : kFormats) {
    SCOPED_TRACE(format);
    QProcess p;
    start(p, withOutput(args(QString()), QLatin1String(format), dir_.filePath(QStringLiteral("o"))),
          QString(), 256);
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(QProcess::NormalExit, p.exitStatus());
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    EXPECT_EQ(1, p.exitCode()) << err.toStdString();
    // The spreadsheet writer words the failure in its own way.
    if (std::string(format) != "--xlsx") {
      EXPECT_TRUE(err.contains(QStringLiteral("File too large"))) << err.toStdString();
    }
    // Hidden names are listed too, so neither a truncated report nor a temporary under another
    // name can go unnoticed.
    EXPECT_EQ(QStringList(), everything(dir_.path()));
  }
}

static QStringList withCompany(QStringList a, const QString& company) {
  a[2] = company;
  return a;
}

// The command takes exactly the companies the window's list offers the
// user: a code that is no whole number is a bad option; a company that does
// not exist, is a branch or is not permitted gets one message for all.
TEST_F(Command, CompaniesAsTheWindowListOffersThem) {
  entry("2025-02-03", {{1001, 'D', 2}, {2002, 'C', 2}});
  const QString csv = dir_.filePath(QStringLiteral("x.csv"));
  QStringList a = args(csv);
  a[a.indexOf(QStringLiteral("--pdf"))] = QStringLiteral("--csv");
  // Several of these would pass a lenient number parser: nan, inf and 1e308 are valid
  // floating-point texts, and 7x begins with a valid code. Zero and negative codes are refused as
  // well, and the last one, with twenty digits, is too large for a 64-bit integer.
  for (const char* code :
       {"nan", "inf", "-inf", "1e308", "1.5", "7,0", "0", "-7", "", "7x", "99999999999999999999"}) {
    SCOPED_TRACE(code);
    const Outcome o = run(withCompany(a, QString::fromUtf8(code)));
    EXPECT_EQ(2, o.code) << o.err.toStdString();
    EXPECT_TRUE(o.err.contains(QStringLiteral("--company: not a company code")))
        << o.err.toStdString();
  }
  const QString refused =
      QStringLiteral("Empresa %1 não encontrada entre as empresas liberadas para o usuário.\n");
  for (const char* code : {"999", "8"}) {  // none; a branch, though permitted
    SCOPED_TRACE(code);
    const Outcome o = run(withCompany(a, QString::fromUtf8(code)));
    EXPECT_EQ(3, o.code) << o.err.toStdString();
    // The whole error output is compared, so the message has to stand alone, without a prefix, and
    // must not hint at which of the reasons applied.
    EXPECT_EQ(refused.arg(QString::fromUtf8(code)), o.err);
  }
  // A blank before the code is accepted.
  EXPECT_EQ(0, run(withCompany(a, QStringLiteral(" 7"))).code);
  // The successful run wrote this file. It is removed so that the empty directory at the end shows
  // that the refused run wrote nothing.
  EXPECT_TRUE(QFile::remove(csv));
  // Company 7 still exists, yet without the permission row it gets the same answer as a code that
  // does not exist.
  erp_.exec("DELETE FROM ZEFRA__EMPRESAS_PERMITIDAS_USUARIO WHERE CODIGO_EMPRESA = 7");
  const Outcome o = run(a);
  EXPECT_EQ(3, o.code) << o.err.toStdString();
  EXPECT_EQ(refused.arg(7), o.err);
  EXPECT_EQ(QStringList(), QDir(dir_.path()).entryList(QDir::Files));
}

// A file that is some other database, or no database at all, is said to be
// so: the user's name and password are not what is wrong.
TEST_F(Command, AFileThatIsNoErpDatabaseIsSaidToBeSo) {
  const QString other = dir_.filePath(QStringLiteral("other.db"));
  // Builds a valid SQLite file with one unrelated table, so opening it works and it is the content
  // that gives it away. It is closed before the command starts.
  sqlite3* h = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open(QFile::encodeName(other).constData(), &h));
  sqlite3_exec(h, "CREATE TABLE notas(texto TEXT)", nullptr, nullptr, nullptr);
  sqlite3_close(h);
  const QString text = dir_.filePath(QStringLiteral("text.db"));
  QFile f(text);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // Four kilobytes of one letter lack the header that SQLite expects, so this file fails one step
  // earlier than the other and gets a different message.
  f.write(QByteArray(4096, 'x'));
  f.close();
  const QString pdf = dir_.filePath(QStringLiteral("x.pdf"));
  for (const auto& [server, says] : {std::pair{other, QStringLiteral(" is not an ERP database")},
                                     std::pair{text, QStringLiteral(" is not a database")}}) {
    SCOPED_TRACE(server.toStdString());
    const Outcome o = run(args(pdf), server);
    EXPECT_EQ(1, o.code) << o.err.toStdString();
    EXPECT_TRUE(o.err.contains(server + says)) << o.err.toStdString();
    EXPECT_FALSE(o.err.contains(QStringLiteral("Login refused"))) << o.err.toStdString();
    EXPECT_FALSE(QFile::exists(pdf));
  }
}

// Every option of the help names its value beside it; the descriptions start
// in one column.
TEST_F(Command, HelpListsEachOptionWithItsValueAndTextInColumns) {
  QProcess p;
  // Started directly and not through start(), so no login settings are supplied: the help has to
  // work without a database.
  p.start(QStringLiteral(CONTABIL_REPORT), {QStringLiteral("--help")});
  ASSERT_TRUE(p.waitForFinished(60000));
  EXPECT_EQ(0, p.exitCode());
  const QStringList lines = QString::fromLocal8Bit(p.readAllStandardOutput()).split(u'\n');
  // The blank after each value is part of the search and shows that the value ends there. The line
  // for --filter-origin has to end right after its value, which leaves no description on that
  // line.
  for (const char* option : {"--kind KIND ", "--accounts FROM,TO ", "--attribute 1|2|3 ",
                             "--filter-origin DAB|DAC|DAF|AC|AF\n", "--user NAME "})
    EXPECT_TRUE(lines.join(u'\n').contains(QString::fromUtf8(option))) << option;
  // Stays at -1 until the first option line fixes the column; the later ones are measured against
  // it.
  int column = -1;
  for (const QString& line : lines) {
    if (!line.startsWith(QStringLiteral("      "))) continue;
    const QString rest = line.mid(6);
    // the description begins after the option and two blanks
    const int at = rest.startsWith(u'-') ? rest.indexOf(QStringLiteral("  ")) : -1;
    if (at < 0) continue;
    // Walks from the first pair of blanks to the text. In "--user NAME   text" the blanks start at
    // 11 and the description at 14.
    int start = at;
    while (start < rest.size() && rest[start] == u' ') ++start;
    if (column < 0) column = start;
    EXPECT_EQ(column, start) << line.toStdString();
    EXPECT_LE(line.size(), 100) << line.toStdString();
  }
  // If no line had been recognised as an option, the loop would have compared nothing; this makes
  // that case fail.
  EXPECT_GT(column, 0);
}

using pdf_test::pdfPages;
using pdf_test::pdfText;

// A numbered book: the opening term on page 1 and the closing term on the
// last page, both with the real page count; the closing term's check of the
// sums agrees with the items, and lists the day left unbalanced by the
// branch list (its credit is on branch 2, which the book leaves out).
TEST_F(Command, NumberedBookHasItsTermsAndChecksItsSums) {
  long long debito = 0;  // cents
  for (int i = 0; i < 150; ++i) {
    // Entry number i is worth 100 + i cents, so the 150 entries add up to 26175 cents, or 261.75
    // on each side. Counting in whole cents keeps the expected sum free of rounding.
    entry("2025-02-03", {{1001, 'D', 1 + i * 0.01}, {2002, 'C', 1 + i * 0.01}});
    debito += 100 + i;
  }
  const int id = entry("2025-02-05", {{1001, 'D', 50}, {2002, 'C', 50}});
  erp_.exec(
      "UPDATE ZEFRA_FIS__ITEM_LANCAMENTO_CONTABIL SET ID_FILIAL = 2 WHERE TIPO = 'C' AND "
      "ID_LANCAMENTO_CONTABIL = " +
      std::to_string(id));
  // Taken before the 50.00 is added, because the credit of the second day lies outside the book.
  // Debits come to 311.75 and credits to 261.75, and the difference of 50.00 is what the closing
  // term must list.
  const long long credito = debito;
  debito += 5000;
  // Uses the report's own number formatter, so the expected texts have the same separators as the
  // printed ones.
  const auto money = [](long long cents) {
    return QString::fromStdString(report::formatNumber(cents / 100.0, "#,0.00;-#,0.00"));
  };

  const QString settings = dir_.filePath(QStringLiteral("livro.json"));
  QFile s(settings);
  ASSERT_TRUE(s.open(QIODevice::WriteOnly));
  // The date is written as day, month and year without separators: 15031998 has to appear in the
  // opening term as 15/03/1998.
  s.write(R"({"0000": {"UF": "SP"},
              "I030": {"NIRE": "35212345678", "DT_ARQ": "15031998", "DESC_MUN": "SAO PAULO"},
              "J930": [{"IDENT_NOM": "Helena Lima", "IDENT_CPF_CNPJ": "98765432100",
                        "IDENT_QUALIF": "Contador", "COD_ASSIN": "900", "IND_CRC": "SP123456O5"}]})");
  s.close();
  const QString pdf = dir_.filePath(QStringLiteral("diario.pdf"));
  const Outcome o = run(args(pdf) << QStringLiteral("--numbering") << QStringLiteral("--settings")
                                  << settings << QStringLiteral("--save-numbering"));
  ASSERT_EQ(0, o.code) << o.err.toStdString();

  const int pages = pdfPages(pdf);
  ASSERT_GE(pages, 4);
  EXPECT_EQ(std::to_string(120 + pages), stored("ULTIMA_PAGINA"));
  // Numbering continues after the stored page 120, so the book's first page is 121 and its last
  // 120 plus the page count. Both terms must name the same range.
  const QString contem =
      QStringLiteral("contém %1 folhas numeradas de 121 a %2").arg(pages).arg(120 + pages);
  const QString empresa =
      QString::fromStdString(
          erp_.rows("SELECT RAZAO_SOCIAL FROM ZEFRA_FIS__EMPRESA WHERE CODIGO_EMPRESA = 7"))
          .trimmed();
  const QString abertura = pdfText(pdf, 1);
  for (const QString& t : {QStringLiteral("TERMO DE ABERTURA"), QStringLiteral("Diário Geral nº 4"),
                           empresa, contem, QStringLiteral("NIRE 35212345678 em 15/03/1998"),
                           QStringLiteral("SAO PAULO/SP"), QStringLiteral("Helena Lima"),
                           QStringLiteral("CRC SP123456O5"), QStringLiteral("Folha: 121")})
    EXPECT_TRUE(abertura.contains(t)) << t.toStdString() << "\n" << abertura.toStdString();
  // The terms take a page each, so the page after the opening one already belongs to the journal
  // itself.
  EXPECT_FALSE(pdfText(pdf, 2).contains(QStringLiteral("TERMO DE")));

  const QString encerramento = pdfText(pdf, pages);
  for (const QString& t :
       {QStringLiteral("TERMO DE ENCERRAMENTO"), contem,
        QStringLiteral("Itens lançados: 301 — débitos %1, créditos %2")
            .arg(money(debito), money(credito)),
        QStringLiteral("Soma dos totais de 2 dias impressos: débitos %1, créditos %2 — conferem")
            .arg(money(debito), money(credito)),
        QStringLiteral("05/02/2025 diferença (débitos − créditos) 50,00"),
        QStringLiteral("Folha: %1").arg(120 + pages)})
    EXPECT_TRUE(encerramento.contains(t)) << t.toStdString() << "\n" << encerramento.toStdString();
  // The third of February balances, so the list of differences must leave it out.
  EXPECT_FALSE(encerramento.contains(QStringLiteral("03/02/2025")));
  EXPECT_TRUE(o.err.contains(QStringLiteral("ok, 1 unbalanced days"))) << o.err.toStdString();
  EXPECT_TRUE(o.err.contains(QStringLiteral("05/02/2025"))) << o.err.toStdString();
}

// The outline: months holding their days in order, each day pointing at the
// first page that prints it, and every month closed (a negative /Count of
// its days) so the outline opens at the month level. Accented titles survive.
TEST_F(Command, OutlineListsMonthsAndDaysClosedAtTheMonth) {
  entry("2025-01-31", {{1001, 'D', 2}, {2002, 'C', 2}});
  // The 150 entries of this day fill more than one page, which pushes the next day to a later page
  // and makes the page comparison further down meaningful.
  for (int i = 0; i < 150; ++i) entry("2025-02-03", {{1001, 'D', 2}, {2002, 'C', 2}});
  entry("2025-02-05", {{1001, 'D', 3}, {2002, 'C', 3}});
  entry("2025-03-10", {{1001, 'D', 4}, {2002, 'C', 4}});
  const QString pdf = dir_.filePath(QStringLiteral("diario.pdf"));
  const Outcome o = run(args(pdf) << QStringLiteral("--quiet"));
  ASSERT_EQ(0, o.code) << o.err.toStdString();

  QString raiz;
  const std::vector<pdf_test::Marcador> items = pdf_test::outline(pdf, &raiz);
  // Builds a text of level, title and page for each outline item. It serves the failure messages
  // only.
  auto lista = [&] {
    QStringList l;
    for (const auto& m : items)
      l << QStringLiteral("%1|%2|%3").arg(m.nivel).arg(m.titulo).arg(m.pagina);
    return l.join('\n').toStdString();
  };
  // Three months and four days give seven items.
  ASSERT_EQ(7u, items.size()) << lista();
  const QStringList titles = {QStringLiteral("Janeiro de 2025"),   QStringLiteral("31/01/2025"),
                              QStringLiteral("Fevereiro de 2025"), QStringLiteral("03/02/2025"),
                              QStringLiteral("05/02/2025"),        QStringLiteral("Março de 2025"),
                              QStringLiteral("10/03/2025")};
  const int pages = pdfPages(pdf);
  ASSERT_GE(pages, 3);
  int previous = 1;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const pdf_test::Marcador& m = items[i];
    // Month titles such as "Janeiro de 2025" contain a blank and dates do not, so the title itself
    // tells the two levels apart.
    const bool month = titles[int(i)].contains(' ');
    EXPECT_EQ(month ? 1 : 2, m.nivel) << lista();
    EXPECT_EQ(titles[int(i)], m.titulo);
    EXPECT_GE(m.pagina, previous) << lista();
    previous = m.pagina;
    if (month) continue;
    // The day's page is the first that prints its date.
    EXPECT_TRUE(pdfText(pdf, m.pagina).contains(m.titulo)) << m.titulo.toStdString();
    // The earlier pages must not contain the date, which proves that the outline points at the
    // first page printing it and not at a later one.
    for (int q = 1; q < m.pagina; ++q) EXPECT_FALSE(pdfText(pdf, q).contains(m.titulo)) << q;
  }
  EXPECT_GT(items[4].pagina, items[3].pagina);

  // Closed months: /Count -<days>; the outline root counts the three months.
  EXPECT_EQ(QStringLiteral("3"), raiz);
  // In a PDF outline a negative /Count marks a closed item and gives the number of entries it
  // hides: one day in January, two in February, one in March. A day has no children and therefore
  // no /Count, which reads as an empty string.
  EXPECT_EQ(QStringLiteral("-1"), items[0].contagem);
  EXPECT_EQ(QStringLiteral("-2"), items[2].contagem);
  EXPECT_EQ(QStringLiteral("-1"), items[5].contagem);
  EXPECT_EQ(QString(), items[3].contagem);
}

// A settings file that cannot serve the terms stops the book before any page.
TEST_F(Command, BadBookSettingsWriteNothing) {
  entry("2025-02-03", {{1001, 'D', 2}, {2002, 'C', 2}});
  const QString settings = dir_.filePath(QStringLiteral("livro.json"));
  const QString pdf = dir_.filePath(QStringLiteral("diario.pdf"));
  // The first content is cut off in the middle of an object, the second has the form of a date but
  // names 31 February, and the third describes a signer without the required name. The message
  // must point to the field concerned where there is one.
  const struct {
    const char* what;
    QByteArray content;
    const char* says;
  } cases[] = {{"not JSON", "{\"I030\": ", "não é um objeto JSON válido"},
               {"bad date", R"({"I030": {"DT_ARQ": "31021998"}})", "I030.DT_ARQ"},
               {"signer without name", R"({"J930": [{"IDENT_QUALIF": "Contador"}]})", "IDENT_NOM"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QFile s(settings);
    // The same file is rewritten for each case, and truncating it keeps the end of a longer
    // content from following a shorter one.
    ASSERT_TRUE(s.open(QIODevice::WriteOnly | QIODevice::Truncate));
    s.write(c.content);
    s.close();
    const Outcome o = run(args(pdf) << QStringLiteral("--numbering") << QStringLiteral("--settings")
                                    << settings << QStringLiteral("--save-numbering"));
    EXPECT_NE(0, o.code);
    EXPECT_TRUE(o.err.contains(QString::fromUtf8(c.says))) << o.err.toStdString();
    EXPECT_FALSE(QFile::exists(pdf));
  }
  // Each of these runs asked for the numbering to be saved, so the unchanged 120 shows that a
  // failed book stores nothing.
  EXPECT_EQ("120", stored("ULTIMA_PAGINA"));
}
