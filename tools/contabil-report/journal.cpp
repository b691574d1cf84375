// contabil-report journal: the "Diário Geral" of a company and period.
#include "command.h"
#include "journal/layout.h"
#include "journal/run.h"

namespace {

const bool registered = [] {
  cli::registerSubcommand(cli::Subcommand{
      QStringLiteral("journal"),
      QStringLiteral("the general journal (Diário Geral), numbered as book pages"),
      {{QStringLiteral("--numbering"),
        QStringLiteral("continue the book's numbering (Utilizar numeração automática)")},
       {QStringLiteral("--save-numbering"),
        QStringLiteral("write the last page back after the output (Gravar numeração)")},
       {QStringLiteral("--no-cost-object"),
        QStringLiteral("leave out the cost-object column (Imprime Objeto de Custo off)")},
       {QStringLiteral("--no-analytic"),
        QStringLiteral("leave out the analytic column (Imprime Código Analítico off)")}},
      [](cli::Context& c) {
        journal::Request r;
        r.empresa = c.options.company;
        r.dataInicial = c.options.from;
        r.dataFinal = c.options.to;
        r.memoFilial = c.memoFilial(selecao::Janela::Diario);
        r.numeracaoAutomatica = c.flag(QStringLiteral("--numbering"));
        r.gravaNumeracao = c.flag(QStringLiteral("--save-numbering"));
        r.imprimeObjetoCusto = !c.flag(QStringLiteral("--no-cost-object"));
        r.imprimeAnalitico = !c.flag(QStringLiteral("--no-analytic"));
        journal::Layout layout;
        journal::Run run(c.database, layout, r);
        return c.runReport(run);
      }});
  return true;
}();

}  // namespace
