// contabil-report journal as a user runs it: its own process, the login
// settings from the environment, exit codes and files.
#include <sqlite3.h>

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
  Command() {
    erp_.exec(
        "INSERT INTO ZEFRA__EMPRESAS_PERMITIDAS_USUARIO(USUARIO, CODIGO_EMPRESA) VALUES "
        "('CONTABIL', 7), ('CONTABIL', 8)");
  }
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
  QFile lines(csv);
  ASSERT_TRUE(lines.open(QIODevice::ReadOnly));
  EXPECT_EQ(301, lines.readAll().count("\r\n"));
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
    EXPECT_EQ(refused.arg(QString::fromUtf8(code)), o.err);
  }
  EXPECT_EQ(0, run(withCompany(a, QStringLiteral(" 7"))).code);
  EXPECT_TRUE(QFile::remove(csv));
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
  sqlite3* h = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open(QFile::encodeName(other).constData(), &h));
  sqlite3_exec(h, "CREATE TABLE notas(texto TEXT)", nullptr, nullptr, nullptr);
  sqlite3_close(h);
  const QString text = dir_.filePath(QStringLiteral("text.db"));
  QFile f(text);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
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
