// The window-free pieces of a ledger request: the classification number, the
// counterpart memo's lines and the header's selection text.
#include <gtest/gtest.h>

#include "ledger/request.h"

namespace ledger_test {
namespace {

using namespace ledger;

TEST(Request, ClassificacaoParaNumero) {
  // The first dot acts as the decimal point and later ones are dropped, so 1.01.02 becomes 1.0102.
  // A letter or a leading dot gives 0.
  const std::pair<const char*, double> cases[] = {
      {"1.01.02", 1.0102}, {"3", 3},         {"", 0},         {"A.1", 0}, {"2,5", 2.5},
      {".5", 0},           {"10.01", 10.01}, {"1.01.", 1.01}, {" 7 ", 7}, {"1.0a", 0}};
  for (const auto& [text, number] : cases)
    EXPECT_DOUBLE_EQ(Classificacao_Para_Numero(QString::fromUtf8(text)), number) << text;
}

TEST(Request, CounterpartMemo) {
  // Blank lines vanish, but a line that is not accepted as a number keeps its place as 0: abc, and
  // also 1003 followed by a space and a carriage return.
  EXPECT_EQ(contasContraPartida("1001\n\n  abc\n  1002\n1003 \r\n"),
            (std::vector<double>{1001, 0, 1002, 0}));
  EXPECT_TRUE(contasContraPartida(" \n\t\n").empty());
}

TEST(Request, SelectionText) {
  Request r;
  r.conta = {100, 200};
  EXPECT_EQ(textoParametros(r), "Conta Contábil : 100 a 200");
  r.filtraObjeto = true;
  r.filtroObjeto = {5, 9};
  EXPECT_EQ(textoParametros(r), "Conta Contábil : 100 a 200 - Objeto Custo : 5 a 9");

  // Origin 1 is printed as DAC here and origin 4 below as AF. A filter's range joins the text
  // after the main selection, and just when its flag is set.
  Request a;
  a.especie = Especie::CodigoAnalitico;
  a.origem = 1;
  a.analitico = {10, 20};
  a.filtraConta = true;
  a.filtroConta = {1234567, 1234568};
  EXPECT_EQ(textoParametros(a),
            "Código Analítico (DAC) : 10 a 20 - Conta Contábil : 1234567 a 1234568");

  Request c;
  c.especie = Especie::Classificacao;
  c.classificacaoDe = "1.01";
  c.classificacaoAte = "1.02";
  c.filtraConta = true;  // not usable for this kind
  c.filtraAnalitico = true;
  c.filtroOrigem = 4;
  c.filtroAnalitico = {1, 2};
  EXPECT_EQ(textoParametros(c), "Classificação :   1.01 a 1.02 - Código Analítico (AF) : 1 a 2");
}

}  // namespace
}  // namespace ledger_test
