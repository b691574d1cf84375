// The general ledger request: everything the "Razão Contábil" window's
// controls decide, as a plain value. The window fills it from its controls;
// the command-line tool fills it from options; the run reads nothing else.
#pragma once

#include <QString>
#include <array>
#include <optional>
#include <vector>

#include "framework/SelecaoEmpresaFilial.h"

namespace ledger {

// The kind of ledger ("Espécie"), the items of AdrockRadioGroup1 in their
// order (the statements take the number as :ESPECIE).
enum class Especie { ContaContabil = 0, ObjetoCusto = 1, CodigoAnalitico = 2, Classificacao = 3 };

// The order of a classification ledger (ARdGOrdenacao), in the radio group's
// order; Nenhuma when no item is chosen (the statements take the number as
// :ORDEM).
enum class Ordem { Nenhuma = -1, Classificacao = 0, Alfabetica = 1 };

// The origin lists (ComboBox1, ComboBox2): item captions and the origin codes
// the statements compare. Index out of range gives an empty code.
constexpr int kOrigens = 5;
QString origemItem(int index);
QString origemCodigo(int index);

// A number range of two numeric edits (an empty edit reads as 0).
struct Faixa {
  double de = 0;
  double ate = 0;
};

struct Request {
  // Company, period and branch memo (the shared block).
  selecao::PeriodoFiliais periodo;

  Especie especie = Especie::ContaContabil;
  Faixa conta;                        // kind 0: NumEdit1 .. NumEdit7
  Faixa objeto;                       // kind 1: NumEdit2 .. NumEdit10
  bool incluirFilhosEspecie = false;  // ChkBxIncluirObjetosFilhosEspecie (kind 1)
  int origem = 0;                     // kind 2: ComboBox1 item
  Faixa analitico;                    // kind 2: NumEdit5 .. NumEdit11
  QString classificacaoDe;            // kind 3: Edit1, as typed
  QString classificacaoAte;           // kind 3: Edit2
  Ordem ordem = Ordem::Nenhuma;       // ARdGOrdenacao

  bool agruparTodos = false;      // CheckBox7: the summary report
  bool ocultarSaldoZero = false;  // CheckBox8 (only with agruparTodos)

  // MemoDescContraPartida: counterpart accounts to disregard, one a line.
  QString contraPartida;

  bool totalizarDia = false;           // CheckBox9
  bool detalhesContraPartida = false;  // CheckBox1

  bool filtraConta = false;          // CheckBox2
  Faixa filtroConta;                 // NumEdit4 .. NumEdit12
  bool filtraObjeto = false;         // CheckBox4
  Faixa filtroObjeto;                // NumEdit3 .. NumEdit8
  bool incluirFilhosOpcoes = false;  // ChkBxIncluirObjetosFilhosOpcoesImpressao
  bool filtraAnalitico = false;      // CheckBox3
  int filtroOrigem = 0;              // ComboBox2 item
  Faixa filtroAnalitico;             // NumEdit6 .. NumEdit9

  bool numeracaoAutomatica = false;  // CheckBox5
  bool gravaNumeracao = false;       // CheckBox6
  // The book settings file (NIRE, city, signers) for the terms of a numbered
  // book; empty for none (the terms then hold what the database has).
  QString arquivoDadosLivro;

  // The attribute panel (PnlAtributoObjCusto) shown, the attribute chosen in
  // cxRGAtributo (0..2, -1 none), each row's code (0 = every value) and its
  // "Quebra" box.
  bool painelAtributo = false;
  int atributo = -1;
  std::array<double, 3> codigoAtributo{0, 0, 0};
  std::array<bool, 3> quebraAtributo{false, false, false};
  // The attribute names (cxRGAtributo's items) and each row's description
  // label, echoed in the report header.
  std::array<QString, 3> nomeAtributo{"Atributo 1", "Atributo 2", "Atributo 3"};
  std::array<QString, 3> descricaoAtributo{"<Todos>", "<Todos>", "<Todos>"};
  // The company combo's text, printed in the header.
  QString empresaTexto;

  // The filter boxes as the kind leaves them usable (the window disables the
  // box of the kind's own dimension, and the account box for kind 3).
  bool filtraContaAtivo() const {
    return filtraConta && (especie == Especie::ObjetoCusto || especie == Especie::CodigoAnalitico);
  }
  bool filtraObjetoAtivo() const { return filtraObjeto && especie != Especie::ObjetoCusto; }
  bool filtraAnaliticoAtivo() const {
    return filtraAnalitico && especie != Especie::CodigoAnalitico;
  }
  // Either "Incluir Objetos Filhos" box is ticked.
  bool incluirFilhos() const { return incluirFilhosEspecie || incluirFilhosOpcoes; }
  // The attribute that rule A switches on (0..2), or -1.
  int atributoAtivo() const {
    return painelAtributo && atributo >= 0 && atributo < 3 ? atributo : -1;
  }
  // The report a run produces.
  bool resumo() const { return agruparTodos; }
  bool classificacao() const { return !agruparTodos && especie == Especie::Classificacao; }
};

// The classification number the statements compare, from a classification
// as typed: the part before the first point, a decimal comma, the rest
// without points, read as a number (1.01.02 gives 1.0102); text that does
// not read as a number gives 0.
double Classificacao_Para_Numero(const QString& text);

// The counterpart memo's lines as IN-list key 99 takes them: each non-blank
// line read as a decimal integer (leading blanks accepted; anything else,
// trailing blanks included, gives 0). Empty when no line is non-blank.
std::vector<double> contasContraPartida(const QString& memo);

// The selection text of the report header (ppLbParametros).
QString textoParametros(const Request& request);

// The group caption of the main and summary reports (ppLabel12, ppLabel24).
QString legendaQuebra(const Request& request);

}  // namespace ledger
