// contabil-report journal: the "Diário Geral" of a company and period.
#include "command.h"
#include "journal/layout.h"
#include "journal/run.h"

namespace {

// Adds the report to the registry before main runs. No pagedReport is given, so the default holds
// and the report takes --branches and one of the paged outputs.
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
        QStringLiteral("leave out the analytic column (Imprime Código Analítico off)")},
       {QStringLiteral("--settings"),
        QStringLiteral("book data (JSON: I030, J930) for a numbered book's terms"),
        cli::Flag::Kind::Text, QStringLiteral("FILE")}},
      [](cli::Context& c) {
        journal::Request r;
        // Filled by position: company, first day, last day, branch memo. Reordering the fields of
        // that type would mix them up here.
        r.periodo = {c.options.company, c.options.from, c.options.to,
                     c.memoFilial(selecao::Janela::Diario)};
        r.numeracaoAutomatica = c.flag(QStringLiteral("--numbering"));
        r.gravaNumeracao = c.flag(QStringLiteral("--save-numbering"));
        // The columns are printed unless switched off, so the option is turned round into the
        // request's positive field.
        r.imprimeObjetoCusto = !c.flag(QStringLiteral("--no-cost-object"));
        r.imprimeAnalitico = !c.flag(QStringLiteral("--no-analytic"));
        // Null when the option was not given.
        r.arquivoDadosLivro = c.value(QStringLiteral("--settings"));
        journal::Layout layout;
        journal::Run run(c.database, layout, r);
        // The sums are checked after the output, and only for a completed PDF with automatic
        // numbering.
        const int status = c.runReport(run);
        // Unbalanced days are said even with --quiet: the book shows them.
        if (status == cli::kOk && r.numeracaoAutomatica &&
            c.options.target == reportrun::Target::Pdf &&
            (!c.options.quiet || !run.conferencia().diasDesiguais.empty()))
          cli::printCheck(run.conferencia());
        // The check only informs; the exit code remains that of the run.
        return status;
      }});
  return true;
}();

}  // namespace
