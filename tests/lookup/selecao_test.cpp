#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "fixture.h"
#include "framework/SelecaoEmpresaFilial.h"

namespace {

using selecao::Janela;

const Janela kJanelas[] = {Janela::Diario, Janela::Lancamento, Janela::Razao};

const char* nome(Janela janela) {
  switch (janela) {
    case Janela::Diario:
      return "journal";
    case Janela::Lancamento:
      return "entries";
    case Janela::Razao:
      return "ledger";
  }
  return "";
}

class SelecaoTest : public ::testing::Test {
 protected:
  std::string inList() {
    return erp.rows("SELECT NUMERO FROM ZEFRA.CLAUSULA_IN WHERE CHAVE = 1 ORDER BY NUMERO");
  }
  testing_lookup::ErpFixture erp;
};

selecao::PeriodoFiliais periodo(double empresa, const QString& memo,
                                QDate inicial = QDate(2025, 1, 1),
                                QDate final_ = QDate(2025, 1, 31)) {
  return {empresa, inicial, final_, memo};
}

// What the check gives: the caption, or the message and the control to focus.
std::string outcome(db::Database& database, Janela janela, const selecao::PeriodoFiliais& p) {
  try {
    return selecao::ValidaPeriodoFiliais(database, janela, p).toStdString();
  } catch (const ReportCheckFailed& failed) {
    return "! " + failed.message().toStdString() +
           (failed.control().isEmpty() ? "" : " @" + failed.control().toStdString());
  }
}

TEST_F(SelecaoTest, BranchListsGiveCaptionsAndInListRows) {
  struct Case {
    const char* memo;
    double empresa;
    const char* diario;  // null: as entries
    const char* lancamento;
    const char* razao;  // null: as entries
    const char* ids;
  } cases[] = {
      // every active branch
      {"1\n2\n3\n5", 1, nullptr, "1 / 2 / 3 / 5", nullptr, "1\n2\n3\n5\n"},
      {"1\n2", 1, nullptr, "1 / 2", nullptr, "1\n2\n"},
      // blanks around a number reach the database as typed; the caption trims
      {" 1 \n\n 3", 1, nullptr, "1 / 3", nullptr, "1\n3\n"},
      {"2", 1, nullptr, "2-Zefra Comércio e Indústria de Alimentos Ltda - Filial Santos", nullptr,
       "2\n"},
      // duplicates are allowed and each counts
      {"1\n1", 1, nullptr, "1 / 1", nullptr, "1\n1\n"},
      {"\n  \n", 1, nullptr, "", nullptr, ""},
      // an affiliated company is checked against its group's head company
      {"5", 10, nullptr, "5-Zefra Distribuidora de Bebidas S.A.", nullptr, "5\n"},
      // an empty memo stops before the list is cleared
      {"", 1, nullptr, "! É necessário informar a filial! @MemoFilial", nullptr, "5\n"},
      // an inactive branch is unknown; the ids before it stay in the list
      {"1\n4", 1, nullptr, "! Filial (4) não cadastrada para empresa informada! @MemoFilial",
       nullptr, "1\n"},
      {" 9", 1, nullptr, "! Filial ( 9) não cadastrada para empresa informada! @MemoFilial",
       nullptr, ""},
  };
  for (const Case& c : cases)
    for (Janela janela : kJanelas) {
      const char* expected = janela == Janela::Diario && c.diario ? c.diario
                             : janela == Janela::Razao && c.razao ? c.razao
                                                                  : c.lancamento;
      EXPECT_EQ(outcome(erp.database, janela, periodo(c.empresa, QString::fromUtf8(c.memo))),
                expected)
          << nome(janela) << " memo " << c.memo;
      EXPECT_EQ(inList(), c.ids) << nome(janela) << " memo " << c.memo;
    }
}

// The head office is branch number 0, typed as text and compared with a
// number (`:codigo_filial = 0`) as Oracle compares them; a line that is no
// number is the database's error, not a missing branch.
TEST_F(SelecaoTest, HeadOfficeLinesAndLinesThatAreNoNumber) {
  for (Janela janela : kJanelas) {
    EXPECT_EQ(outcome(erp.database, janela, periodo(20, QStringLiteral("0"))), "< Matriz >")
        << nome(janela);
    EXPECT_EQ(inList(), "0\n");
    EXPECT_EQ(outcome(erp.database, janela, periodo(1, QStringLiteral("0\n1\n2\n3\n5"))),
              janela == Janela::Razao ? "< Todas >" : "<Todas>")
        << nome(janela);
    EXPECT_EQ(inList(), "0\n1\n2\n3\n5\n");
    EXPECT_THROW(outcome(erp.database, janela, periodo(1, QStringLiteral("1\nabc"))), db::Error)
        << nome(janela);
  }
}

TEST_F(SelecaoTest, PeriodChecksFollowEachWindow) {
  const QDate jan1(2025, 1, 1), jan31(2025, 1, 31);
  const std::string invalida = "! Data Inicial ou Data Final Inválida!";
  const std::string ordem = "! Data Inicial não pode ser maior que a Data Final!";
  struct Case {
    QDate inicial, final_;
    std::string diario, outras;
  } cases[] = {
      {jan1, jan1, "1", "1"},           {jan31, jan1, ordem, ordem},
      {QDate(), jan31, invalida, "1"},  // a blank start counts as the earliest date
      {jan1, QDate(), invalida, ordem}, {QDate(), QDate(), invalida, "1"},
  };
  for (const Case& c : cases)
    for (Janela janela : kJanelas) {
      // A single branch captions as its name; keep the check about the dates.
      std::string got =
          outcome(erp.database, janela, periodo(1, QStringLiteral("1"), c.inicial, c.final_));
      if (got.rfind("1-", 0) == 0) got = "1";
      EXPECT_EQ(got, janela == Janela::Diario ? c.diario : c.outras)
          << nome(janela) << " " << c.inicial.toString().toStdString() << " - "
          << c.final_.toString().toStdString();
    }
}

TEST_F(SelecaoTest, DefaultBranchesOfACompany) {
  bool coligada = true;
  EXPECT_EQ(selecao::FiliaisPadrao(erp.database, 1, &coligada), QStringList({"0", "1", "2", "3"}));
  EXPECT_FALSE(coligada);
  // an affiliated company: only its own number inside the group, locked
  EXPECT_EQ(selecao::FiliaisPadrao(erp.database, 10, &coligada), QStringList({"5"}));
  EXPECT_TRUE(coligada);
  EXPECT_EQ(selecao::FiliaisPadrao(erp.database, 20, &coligada), QStringList({"0"}));
  EXPECT_FALSE(coligada);
}

TEST_F(SelecaoTest, InitialCompanyIsTheCurrentOneOrItsHead) {
  struct Case {
    int atual;
    double diario, outras;
  } cases[] = {{3, 3, 1}, {1, 1, 1}, {10, 10, 10}, {99, 99, 0}};
  for (const Case& c : cases) {
    erp.setCurrentCompany(c.atual);
    for (Janela janela : kJanelas)
      EXPECT_EQ(selecao::EmpresaInicial(erp.database, janela),
                janela == Janela::Diario ? c.diario : c.outras)
          << nome(janela) << " current " << c.atual;
  }
}

TEST_F(SelecaoTest, BookNumberingOfTheFiscalYear) {
  struct Case {
    Janela janela;
    double empresa;
    QDate data;
    double numero, pagina, maxima;
  } cases[] = {
      {Janela::Diario, 1, QDate(2025, 6, 30), 3, 120, 300},
      {Janela::Razao, 1, QDate(2025, 6, 30), 2, 45, 500},
      {Janela::Diario, 1, QDate(2024, 12, 31), 2, 298, 300},
      {Janela::Razao, 1, QDate(2026, 1, 1), 2, 0, 500},
      {Janela::Diario, 20, QDate(2025, 3, 1), 1, 0, 0},  // no page limit stored
      {Janela::Diario, 1, QDate(2030, 1, 1), 0, 0, 0},
      {Janela::Razao, 1, QDate(), 0, 0, 0},
      {Janela::Lancamento, 1, QDate(2025, 6, 30), 0, 0, 0},
  };
  for (const Case& c : cases) {
    const selecao::NumeracaoLivro livro =
        selecao::Pesquisa_Numero_Livro(erp.database, c.janela, c.empresa, c.data);
    EXPECT_EQ(livro.numero_livro, c.numero) << nome(c.janela) << " " << c.empresa;
    EXPECT_EQ(livro.pagina_livro, c.pagina) << nome(c.janela) << " " << c.empresa;
    EXPECT_EQ(livro.pagina_maxima, c.maxima) << nome(c.janela) << " " << c.empresa;
  }
}

TEST_F(SelecaoTest, CompanyListLeavesOutPlainBranches) {
  auto lista = [&](Janela janela) {
    db::Query q(erp.database);
    q.setSql(selecao::SqlEmpresa(janela));
    q.open();
    std::string out;
    for (q.first(); !q.eof(); q.next())
      out += q.fieldByName("EMPRESA").asString() + "|" + q.fieldByName("CGC").asString() + "\n";
    return out;
  };
  const std::string diario = lista(Janela::Diario);
  EXPECT_EQ(diario.substr(0, diario.find('|')), "20 - Agropecuária Vale do Sol Ltda");
  EXPECT_NE(diario.find("\n1 - Zefra Comércio"), std::string::npos);
  EXPECT_NE(diario.find("\n10 - Zefra Distribuidora"), std::string::npos);
  EXPECT_EQ(diario.find("Filial"), std::string::npos);
  const std::string razao = lista(Janela::Razao);
  EXPECT_EQ(razao.substr(0, razao.find('|')), "20-Agropecuária Vale do Sol Ltda");
  // a tax number stored already formatted is kept by the journal, cut again by the ledger
  const std::string cgc10 = erp.rows("SELECT CGC FROM ZEFRA_FIS.EMPRESA WHERE CODIGO_EMPRESA = 10");
  EXPECT_NE(diario.find("|" + cgc10), std::string::npos);
  EXPECT_EQ(razao.find("|" + cgc10), std::string::npos);
}

}  // namespace
