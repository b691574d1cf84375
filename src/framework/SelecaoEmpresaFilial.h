// The company, period, branch and book-number block that the journal, entries
// and ledger windows share. The window-free half (declared here) serves both
// the windows and the command-line report tool; the widget half embeds it.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

#include "framework/ReportCheck.h"

namespace db {
class Database;
}

namespace selecao {

// Which report window's copy of the block: the copies differ in small
// settings (captions, presets, blank-date text, book-number columns).
enum class Janela { Diario, Lancamento, Razao };

// What the block's controls hold when a report is asked for. A null date is
// a blank date field.
struct PeriodoFiliais {
  double empresa = 0;  // current row of Q_Empresa
  QDate dataInicial;
  QDate dataFinal;
  QString memoFilial;  // the branch memo's whole text, one branch number a line
};

// The period and branch checks; on success IN-list key 1 holds the listed
// branches' ids and the branch caption is returned. A failed check throws
// ReportCheckFailed with the message the user must see.
QString ValidaPeriodoFiliais(db::Database& database, Janela janela, const PeriodoFiliais& periodo);

// Book numbering of the fiscal year holding `dataFinal` (all 0 without one).
// Replaces the numbers under one key of the IN-list table (deleted by key,
// then inserted) in one transaction, many rows per statement. The table is
// the connection's own: no other user's list can change it.
void GravaListaIn(db::Database& database, int chave, const std::vector<double>& numeros);

struct NumeracaoLivro {
  double numero_livro = 0;
  double pagina_livro = 0;   // last page already used in that book
  double pagina_maxima = 0;  // pages a book may hold (0: no limit)
};
NumeracaoLivro Pesquisa_Numero_Livro(db::Database& database, Janela janela, double empresa,
                                     const QDate& dataFinal);

// The company a window presets when it is shown (the user's current company
// for the journal, its head company for the other two; 0 when none).
double EmpresaInicial(db::Database& database, Janela janela);

// The default branch lines the memo gets for a company, as the combo's
// close-up loads them; `coligada` tells whether the memo is then locked.
QStringList FiliaisPadrao(db::Database& database, double empresa, bool* coligada = nullptr);

// The company list of a window's combo (Q_Empresa): CODIGO_EMPRESA,
// RAZAO_SOCIAL, EMPRESA (the text shown), CGC, INSCRICAO_ESTADUAL.
std::vector<std::string> SqlEmpresa(Janela janela);

// A company's row as the window's report header prints it (all empty when
// no company has the code).
struct EmpresaCabecalho {
  QString empresa;  // code and name, joined as the window's list joins them
  QString cgc;
  QString inscricaoEstadual;
};
EmpresaCabecalho LeEmpresa(db::Database& database, Janela janela, double empresa);

// Whether that list offers company `empresa` to the connected user: what a
// caller without the combo (the report command) may ask for.
bool EmpresaOferecida(db::Database& database, Janela janela, double empresa);

// The branch lookup's statement for a company of the combo's list: its active
// plain branches and the head office 0, titled "Código" and "Razão Social".
std::string SqlPesquisaFilial(Janela janela, double empresa);

}  // namespace selecao
