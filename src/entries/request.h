// What the "Lançamento Contábil" window's controls decide for one report
// request, as a plain value: the window fills it, the command-line tool
// fills it from its options, and the run needs nothing else.
#pragma once

#include <QDate>
#include <QString>

#include <optional>

#include "framework/SelecaoEmpresaFilial.h"

namespace entries {

// Which creation data the listing shows ("Exibir:"), in the radio group's order.
enum class Exibir { CriacaoOrigem = 0, CriacaoLancamento = 1, AlteracaoLancamento = 2 };

// Order of the entries ("Ordenar Por:"), in the radio group's order.
enum class Ordem { DataDocumento = 0, DataSequencia = 1 };

// Each optional filter is its check box and its value. A ticked filter whose
// value is null (no row in the user or origin list, an empty document)
// restricts nothing, as the query compares the column with itself then.
struct Request {
  selecao::PeriodoFiliais periodo;

  // "Filtrar os lançamentos digitados em": whole days, both ends included.
  // The two dates take part in the order check even with the filter off.
  bool filtraCriacao = false;
  QDate criacaoInicial, criacaoFinal;

  bool filtraUsuario = false;  // "Filtrar o usuário que gerou os lançamentos"
  QString usuario;

  bool filtraOrigem = false;  // "Filtrar a origem dos lançamentos"
  std::optional<double> origem;

  bool filtraDocumento = false;  // "Filtrar o Documento"
  QString documento;

  bool filtraValor = false;  // "Filtrar o Valor entre": item values, both ends included
  double valorInicial = 0, valorFinal = 0;

  Exibir exibir = Exibir::CriacaoOrigem;
  Ordem ordem = Ordem::DataDocumento;
};

// The captions of the "Exibir:" and "Ordenar Por:" choices, in their order.
QString legendaExibir(Exibir exibir);
QString legendaOrdem(Ordem ordem);

}  // namespace entries
