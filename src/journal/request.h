#pragma once
// What a "Diário Geral" request asks for: everything the window's controls
// decide, as a plain value that the window and the command-line tool fill
// alike.
#include <QString>

#include "framework/SelecaoEmpresaFilial.h"

namespace journal {

struct Request {
  // Company, period and branch memo (the shared block); a null date is a
  // blank field.
  selecao::PeriodoFiliais periodo;
  QString empresaTexto;              // the combo's text, printed in the header
  bool numeracaoAutomatica = false;  // CheckBox5 "Utilizar numeração automática"
  bool gravaNumeracao = false;       // CheckBox6 "Gravar numeração " (counts when hidden too)
  bool imprimeObjetoCusto = true;    // CheckBox1 "Imprime Objeto de Custo"
  bool imprimeAnalitico = true;      // CheckBox2 "Imprime Código Analítico"
  // The book settings file (NIRE, city, signers) for the terms of a numbered
  // book; empty for none (the terms then hold what the database has).
  QString arquivoDadosLivro;
};

}  // namespace journal
