/*
 * Checks the routines that supply reports with company data, session values, text replacement and
 * IN-list rows, and also the data module's own login and localizer loading. The routines take no
 * connection argument, so the fixture builds a data module whose connection adopts the test
 * database, and they find it from there. Results are read back over that same connection or
 * directly through erp. Tests of pure text or of the localizer file run without the fixture and so
 * without a database.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <stdexcept>

#include "db/query.h"
#include "fixture.h"
#include "session/U_Datamodule_Library.h"
#include "session/routines.h"

namespace {

class RoutinesTest : public ::testing::Test {
 protected:
  RoutinesTest() {
    // What the module leaves to the server: the stand-in's packages, on a
    // connection the module opens by itself.
    data.Database1.setServerInstaller(erpdb::installServer);
    // The session's decimal comma, as DBSync sets it on the host's connection.
    data.Database1.setSessionSetup(&TDataModule_Library::SetNlsParameters);
    // The installer and the session setup are registered before this, so they are already in place
    // when a test closes the connection and has it log in by itself.
    erp.adopt(data.Database1);
  }

  // The IN-list's rows under `chave` as the module reads them, by value.
  static std::string lista(int chave) {
    // The query finds the connection by name, which is why this function can be static and needs
    // no access to the data module.
    db::Query q("Data_Base");
    q.setSql(
        std::string_view("SELECT NUMERO, DATA, CARACTER FROM ZEFRA.CLAUSULA_IN "
                         "WHERE CHAVE = :chave ORDER BY NUMERO, DATA, CARACTER"));
    q.bindFloat("chave", chave);
    q.open();
    // Cells are separated by a bar and rows end with a newline. A null cell is empty, so a row
    // holding just the number 42 reads "42||".
    return testing_backend::rowsOf(q);
  }

  // Declared before the data module and therefore destroyed after it, so the connection goes away
  // while its database still exists.
  testing_erp::ErpDatabase erp;
  TDataModule_Library data{QStringLiteral("/nonexistent")};
};

// The scan runs left to right and does not overlap: in "aaa" the first two letters match "aa" and
// become "b", and the single letter left over gives "ba". An empty search text leaves the input
// unchanged. Both overloads, std::string and QString, must agree on the whole table.
TEST(SubstituiTexto, ReplacesEveryOccurrenceOnce) {
  const struct {
    const char *text, *search, *replacement, *expected;
  } cases[] = {
      {"1,2,3", ",", ";", "1;2;3"},
      {"banana", "a", "aa", "baanaanaa"},  // replacements are not searched again
      {"abc", "", "x", "abc"},
      {"aaa", "aa", "b", "ba"},
      {"", "a", "b", ""},
      {"Filial *BDE*LANGUAGE", "*BDE*", "", "Filial LANGUAGE"},
      {"ação", "ç", "c", "acão"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SubstituiTexto(std::string(c.text), c.search, c.replacement), c.expected) << c.text;
    EXPECT_EQ(SubstituiTexto(QString::fromUtf8(c.text), QString::fromUtf8(c.search),
                             QString::fromUtf8(c.replacement)),
              QString::fromUtf8(c.expected));
  }
}

TEST(NomeEmpresa, AllCompaniesWithoutAnyQuery) {
  // No connection at all: a query would fail.
  for (double code : {0.0, -1.0}) EXPECT_EQ(NomeEmpresa(code), QStringLiteral("<Todas>"));
}

TEST_F(RoutinesTest, NomeEmpresa) {
  EXPECT_EQ(NomeEmpresa(testing_erp::kCompany), QString::fromUtf8(testing_erp::kCompanyNameUpper));
  EXPECT_EQ(NomeEmpresa(987654), QString());
}

TEST_F(RoutinesTest, EmpresaMatriz) {
  // A branch leads to its parent, a head company to itself, and an unknown code gives 0 instead of
  // an error.
  EXPECT_EQ(EmpresaMatriz(testing_erp::kBranchCompany), testing_erp::kCompany);
  EXPECT_EQ(EmpresaMatriz(testing_erp::kCompany), testing_erp::kCompany);
  EXPECT_EQ(EmpresaMatriz(987654), 0);
}

TEST_F(RoutinesTest, ConsultaCampo) {
  // The fourth argument is an extra condition, and an empty one adds nothing. The result is an
  // optional that is empty when no row matches. The last check finds no row because its condition
  // contradicts the company code, which shows that both conditions apply together.
  EXPECT_EQ(ConsultaCampo("ZEFRA_FIS.EMPRESA", "RAZAO_SOCIAL", "CODIGO_EMPRESA", "",
                          testing_erp::kCompany)
                .value_or(QVariant())
                .toString()
                .toUpper(),
            QString::fromUtf8(testing_erp::kCompanyNameUpper));
  EXPECT_FALSE(ConsultaCampo("ZEFRA_FIS.EMPRESA", "RAZAO_SOCIAL", "CODIGO_EMPRESA", "", 987654));
  EXPECT_FALSE(ConsultaCampo("ZEFRA_FIS.EMPRESA", "RAZAO_SOCIAL", "CODIGO_EMPRESA",
                             "CODIGO_EMPRESA < 0", testing_erp::kCompany));
}

TEST_F(RoutinesTest, SessionRoutines) {
  EXPECT_EQ(EmpresaAtual(), testing_erp::kCompany);
  data.SetEmpresa(testing_erp::kBranchCompany);
  EXPECT_EQ(EmpresaAtual(), testing_erp::kBranchCompany);
  EXPECT_EQ(UsuarioBanco(), QString::fromUtf8(testing_erp::kUser));
  const QDateTime now(QDate(2023, 12, 31), QTime(23, 59, 58));
  erp.setServerClock(now);
  EXPECT_EQ(DataServidor(), now);
}

TEST_F(RoutinesTest, ClausulaInStoresEachKindInItsColumn) {
  InsereClausulaIn(1, 42);
  InsereClausulaIn(1, 2.5);
  InsereClausulaIn(1, QDate(2024, 3, 5));
  InsereClausulaIn(1, QStringLiteral("1.01.001"));
  InsereClausulaIn(99, 7);
  // Nulls sort last, so the two numbers come first, then the date row, then the text row. The row
  // stored under key 99 does not appear, and it is the one left after key 1 is deleted.
  EXPECT_EQ(lista(1), "2.5||\n42||\n|2024-03-05|\n||1.01.001\n");
  ExcluiClausulaIn(1);
  EXPECT_EQ(erp.count("ZEFRA__CLAUSULA_IN"), 1);
}

// Numbers of every accepted kind go in as numbers, single precision by its
// own shortest text.
TEST_F(RoutinesTest, ClausulaInWritesNumbersOfEveryKind) {
  InsereClausulaIn(1, QVariant::fromValue<uchar>(5));
  InsereClausulaIn(1, QVariant::fromValue<short>(-3));
  // Widened to double, 0.1f would read 0.10000000149..., so the text has to come from the float
  // itself. The next value must likewise come out as plain digits, without an exponent.
  InsereClausulaIn(1, QVariant::fromValue<float>(0.1f));
  InsereClausulaIn(1, QVariant::fromValue<float>(1234567.0f));
  EXPECT_EQ(lista(1), "-3||\n0.1||\n5||\n1234567||\n");
}

TEST_F(RoutinesTest, ConsultaCampoOfANullLargeObjectIsNull) {
  erp.setLogo(testing_erp::kCompany, std::nullopt);
  const auto logo =
      ConsultaCampo("ZEFRA_FIS.EMPRESA", "LOGOTIPO", "CODIGO_EMPRESA", "", testing_erp::kCompany);
  // There are two levels of absence here: the optional has a value because the company row exists,
  // and the QVariant inside is invalid because the column is null.
  ASSERT_TRUE(logo.has_value());
  EXPECT_FALSE(logo->isValid());
  erp.setLogo(testing_erp::kCompany, std::string("GIF89a"));
  EXPECT_EQ(
      ConsultaCampo("ZEFRA_FIS.EMPRESA", "LOGOTIPO", "CODIGO_EMPRESA", "", testing_erp::kCompany)
          ->toByteArray(),
      QByteArray("GIF89a"));
}

// The role is enabled by a block that Oracle takes as it is: the password
// goes to the database's own set-role procedure as a bound argument.
TEST_F(RoutinesTest, TheRoleIsEnabledThroughTheDatabasesOwnProcedure) {
  const std::string block =
      "BEGIN DBMS_SESSION.SET_ROLE('ZEFRA_USER IDENTIFIED BY \"' || :senha || '\"'); END;";
  auto setRole = [&](const std::string& senha) {
    db::Query q("Data_Base");
    q.setSql(block);
    q.bindText("senha", senha);
    q.execSql();
  };
  // A host on a server holds the role already (it reads nothing without).
  const std::string role = "SELECT VALUE FROM temp.ORA_SESSION WHERE NAME = 'ROLE'";
  // Kept so that the failed attempt can be shown to leave the role as it was, whatever that was at
  // the start.
  const std::string before = erp.rows(role);
  try {
    setRole("errada");
    ADD_FAILURE() << "a wrong password enabled the role";
  } catch (const std::exception& e) {
    // ORA-01979 is Oracle's error for a missing or invalid role password.
    EXPECT_TRUE(std::string(e.what()).find("ORA-01979") != std::string::npos) << e.what();
  }
  EXPECT_EQ(erp.rows(role), before);
  setRole(testing_erp::kRolePassword);
  EXPECT_EQ(erp.rows(role), "ZEFRA_USER\n");

  // The module's own login uses that block; a password that cannot be
  // quoted is refused before anything is sent.
  db::DeploymentSettings settings = erp.settings();
  // The block puts the role password between double quotes, so a quote inside it would end the
  // quoted part early. The connection is closed next because the check belongs to the login that
  // open() performs.
  settings.rolePassword = "papel\"de teste";
  data.Database1.close();
  try {
    data.Database1.open(settings);
    ADD_FAILURE() << "the login went through";
  } catch (const std::exception& e) {
    EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("aspas duplas"))) << e.what();
  }
}

TEST_F(RoutinesTest, ClausulaInRefusesOtherKinds) {
  // Not all numeric types are accepted: qlonglong and uint are refused here, while int, short,
  // uchar, float and double are stored by the tests above. The final count shows that a refused
  // value inserts no row.
  for (const QVariant& v : {QVariant(true), QVariant(qlonglong(1)), QVariant(uint(1)), QVariant(),
                            QVariant(QPoint(1, 2))}) {
    try {
      InsereClausulaIn(1, v);
      ADD_FAILURE() << v.typeName();
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Tipo de dado inválido!");
    }
  }
  EXPECT_EQ(erp.count("ZEFRA__CLAUSULA_IN"), 0);
}

TEST_F(RoutinesTest, LeParametrosSessaoConsumesTheRowsInOrder) {
  erp.exec(
      "INSERT INTO ZEFRA__ZEFRA_SESSION(NAME, C_VALUE, N_VALUE) VALUES "
      "('*BDE*DEFAULT COMPANY', '15', 2), ('*BDE*LANGUAGE', '2', 1), ('OTHER', 'x', 0)");
  // The rows were inserted against their N_VALUE order, so the result proves the sorting. The row
  // named OTHER lacks the prefix and stays in the table, and a second read finds nothing more.
  EXPECT_EQ(LeParametrosSessao(), QStringLiteral("LANGUAGE=2\nDEFAULT COMPANY=15"));
  EXPECT_EQ(erp.count("ZEFRA__ZEFRA_SESSION"), 1);
  EXPECT_EQ(LeParametrosSessao(), QString());
}

TEST_F(RoutinesTest, LogotipoEmpresaGivesNoneOnAnyFailure) {
  erp.setLogo(testing_erp::kCompany, std::nullopt);
  EXPECT_EQ(LogotipoEmpresa(), nullptr);
  erp.setLogo(testing_erp::kCompany, std::string("not an image"));
  EXPECT_EQ(LogotipoEmpresa(), nullptr);

  // A real 8 by 4 picture is encoded in memory, so the size check below proves that the stored
  // bytes were decoded.
  QImage image(8, 4, QImage::Format_RGB32);
  image.fill(Qt::red);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  erp.setLogo(testing_erp::kCompany, png.toStdString());
  auto logo = LogotipoEmpresa();
  ASSERT_NE(logo, nullptr);
  EXPECT_EQ(logo->size(), QSize(8, 4));

  // With the connection closed and the server settings removed the lookup cannot log in, and even
  // then the result is null instead of an exception.
  data.Database1.close();
  ::unsetenv("CONTABIL_DB_SERVER");
  ::unsetenv("CONTABIL_CONFIG");
  EXPECT_EQ(LogotipoEmpresa(), nullptr);
}

TEST_F(RoutinesTest, SubstituiTextoSQLEditsEveryLine) {
  db::Query q("Data_Base");
  q.setSql(std::vector<std::string>{"select 1 X", "from dual where 1 = 1", "and 1 = 1"});
  SubstituiTextoSQL(q, "1 = 1", "2 = 2");
  EXPECT_EQ(q.sql().lines(),
            (std::vector<std::string>{"select 1 X", "from dual where 2 = 2", "and 2 = 2"}));
}

// The connection logs in by itself when no host handed one over.
TEST_F(RoutinesTest, SelfLoginSetsTheDefaultCompany) {
  data.Database1.close();
  // Without a usable DEFAULT COMPANY the login falls back to company 1: an empty list and the text
  // "abc" both end there. The connection is closed before each round because the parameters take
  // effect at login.
  for (const auto& [params, company] : std::vector<std::pair<std::vector<std::string>, int>>{
           {TDataModule_Library::designParams(), 1},
           {{"DEFAULT COMPANY=" + std::to_string(testing_erp::kBranchCompany)},
            testing_erp::kBranchCompany},
           {{}, 1},
           {{"DEFAULT COMPANY=abc"}, 1}}) {
    data.Database1.close();
    data.Database1.setParams(params);
    data.Database1.open(erp.settings());
    EXPECT_EQ(EmpresaAtual(), company);
  }
}

}  // namespace

namespace {

// The controls' own texts come from traducaodevexpress.ini in the program's
// folder, second language of the file.
TEST(DataModuleCreate, ReadsTheLocalizerFileOfTheProgramFolder) {
  QTemporaryDir folder;
  const auto write = [&](const char* text) {
    QFile file(folder.filePath(QStringLiteral("traducaodevexpress.ini")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
  };
  {
    TDataModule_Library data(folder.path());
    EXPECT_FALSE(data.cxLocalizer.isActive());
  }
  write("[English]\nCancel=Cancel\n[Português]\nCancel=Cancelar\n");
  {
    // The inner scope matters: once this data module is destroyed its translations go with it, and
    // the same key then returns its own text.
    TDataModule_Library data(folder.path());
    EXPECT_TRUE(data.cxLocalizer.isActive());
    EXPECT_EQ(ui::localized(QStringLiteral("Cancel")), QStringLiteral("Cancelar"));
  }
  EXPECT_EQ(ui::localized(QStringLiteral("Cancel")), QStringLiteral("Cancel"));
  // A key that stands before the first section heading makes the constructor throw.
  write("Cancel=Cancelar\n");
  EXPECT_THROW(TDataModule_Library data(folder.path()), std::runtime_error);
}

}  // namespace
