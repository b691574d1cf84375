// contabil-report journal as a user runs it: its own process, the login
// settings from the environment, exit codes and files.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "journal_fixture.h"

namespace {

struct Outcome {
  int code;
  QString err;
};

}  // namespace

class Command : public testing_journal::JournalFixture {
 protected:
  Outcome run(const QStringList& args, const QString& server = QString()) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const db::DeploymentSettings s = erp_.settings();
    env.remove(QStringLiteral("CONTABIL_CONFIG"));
    env.insert(QStringLiteral("CONTABIL_DB_SERVER"),
               server.isNull() ? QString::fromStdString(s.server) : server);
    env.insert(QStringLiteral("CONTABIL_DB_USER"), QString::fromStdString(s.user));
    env.insert(QStringLiteral("CONTABIL_DB_PASSWORD"), QString::fromStdString(s.password));
    env.insert(QStringLiteral("CONTABIL_ROLE_PASSWORD"), QString::fromStdString(s.rolePassword));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(CONTABIL_REPORT), args);
    p.waitForFinished(60000);
    return {p.exitCode(), QString::fromLocal8Bit(p.readAllStandardError())};
  }
  QStringList args(const QString& output) const {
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
  const int pages = static_cast<int>(bytes.count("/Type /Page ")) + bytes.count("/Type /Page>");
  EXPECT_GE(pages, 2);
  EXPECT_EQ(std::to_string(120 + pages), stored("ULTIMA_PAGINA"));

  const QString csv = dir_.filePath(QStringLiteral("diario.csv"));
  QStringList a = args(csv);
  a[a.indexOf(QStringLiteral("--pdf"))] = QStringLiteral("--csv");
  o = run(a);
  EXPECT_EQ(0, o.code) << o.err.toStdString();
  EXPECT_TRUE(o.err.contains(QStringLiteral("300 rows"))) << o.err.toStdString();
}

// Bad options exit 2 with the usage, a failed check 3 with its message, a
// database or file error 1; none leaves a file behind.
TEST_F(Command, ExitCodesAndNothingPartial) {
  entry("2025-02-03", {{1001, 'D', 2}, {2002, 'C', 2}});
  const QString pdf = dir_.filePath(QStringLiteral("x.pdf"));
  struct Case {
    const char* what;
    QStringList args;
    QString server;
    int code;
    const char* says;
  } cases[] = {
      {"unknown option", args(pdf) << QStringLiteral("--bogus"), {}, 2, "Usage:"},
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
    EXPECT_EQ(QStringList(), QDir(dir_.path()).entryList(QDir::Files));
  }
  EXPECT_EQ("120", stored("ULTIMA_PAGINA"));
}
