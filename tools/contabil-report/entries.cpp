// contabil-report entries: the "Lançamento Contábil" listing of a company and
// period, with the window's filters and choices as options.
#include <cstdio>

#include "command.h"
#include "entries/layout.h"
#include "entries/run.h"

namespace {

using Kind = cli::Flag::Kind;

// The short, one-line form, like main's own option errors; cli::usageError would print the whole
// help. The calls in this file reach this one.
int usageError(const QString& message) {
  std::fprintf(stderr, "contabil-report: %s (see contabil-report --help)\n",
               message.toLocal8Bit().constData());
  return cli::kUsage;
}

// Initialised before main, which puts the report in the registry. The lambda passed as run is
// called later, once the database is open and the company accepted.
const bool registered = [] {
  cli::registerSubcommand(cli::Subcommand{
      QStringLiteral("entries"),
      QStringLiteral("the accounting entries listing (Lançamento Contábil)"),
      {{QStringLiteral("--created-from"),
        QStringLiteral("entries keyed in from this day (with --created-to)"), Kind::Date,
        QStringLiteral("DATE")},
       {QStringLiteral("--created-to"), QStringLiteral("entries keyed in up to this day, included"),
        Kind::Date, QStringLiteral("DATE")},
       {QStringLiteral("--user"), QStringLiteral("entries created by this user"), Kind::Text,
        QStringLiteral("NAME")},
       {QStringLiteral("--origin"), QStringLiteral("entries of this origin number"), Kind::Number,
        QStringLiteral("N")},
       {QStringLiteral("--document"), QStringLiteral("entries of this document"), Kind::Text,
        QStringLiteral("TEXT")},
       {QStringLiteral("--min-value"),
        QStringLiteral("items of at least this value (with --max-value)"), Kind::Number,
        QStringLiteral("N")},
       {QStringLiteral("--max-value"), QStringLiteral("items of at most this value"), Kind::Number,
        QStringLiteral("N")},
       {QStringLiteral("--show"),
        QStringLiteral("creation data shown (Exibir): origin (default), entry or change"),
        Kind::Text, QStringLiteral("WHAT")},
       {QStringLiteral("--by-sequence"),
        QStringLiteral("order by date and sequence (default: date and document)")}},
      [](cli::Context& c) {
        // Each filter has a switch of its own in the request, set only when its option was given.
        // A value left at its default therefore does not filter.
        entries::Request r;
        r.periodo.empresa = c.options.company;
        r.periodo.dataInicial = c.options.from;
        r.periodo.dataFinal = c.options.to;
        // May ask the database for the company's default branches when --branches is absent.
        r.periodo.memoFilial = c.memoFilial(selecao::Janela::Lancamento);

        const auto de = c.date(QStringLiteral("--created-from"));
        const auto ate = c.date(QStringLiteral("--created-to"));
        // Half a range is refused: --created-from alone would leave the end of the period
        // undefined. Both dates were already checked while the options were read.
        if (de.has_value() != ate.has_value())
          return usageError(QStringLiteral("give --created-from and --created-to together"));
        if (de) {
          r.filtraCriacao = true;
          r.criacaoInicial = *de;
          r.criacaoFinal = *ate;
        }
        // Tests that the option was given, not that it has text, so an empty name still turns the
        // filter on.
        if (const auto usuario = c.text(QStringLiteral("--user"))) {
          r.filtraUsuario = true;
          r.usuario = *usuario;
        }
        // Read in the module's notation, where "1.234,56" is 1234.56.
        if (const auto origem = c.number(QStringLiteral("--origin"))) {
          r.filtraOrigem = true;
          r.origem = *origem;
        }
        if (const auto documento = c.text(QStringLiteral("--document"))) {
          r.filtraDocumento = true;
          r.documento = *documento;
        }
        const auto minimo = c.number(QStringLiteral("--min-value"));
        const auto maximo = c.number(QStringLiteral("--max-value"));
        // The same rule as for the creation dates: both limits or neither.
        if (minimo.has_value() != maximo.has_value())
          return usageError(QStringLiteral("give --min-value and --max-value together"));
        // One test is enough here, as the check above ensures that the other limit is present too.
        if (minimo) {
          r.filtraValor = true;
          r.valorInicial = *minimo;
          r.valorFinal = *maximo;
        }
        // The default is filled in first, so it goes through the same comparison as a typed value.
        // Words must match exactly, including case.
        const QString exibir = c.text(QStringLiteral("--show")).value_or(QStringLiteral("origin"));
        if (exibir == QLatin1String("origin"))
          r.exibir = entries::Exibir::CriacaoOrigem;
        else if (exibir == QLatin1String("entry"))
          r.exibir = entries::Exibir::CriacaoLancamento;
        else if (exibir == QLatin1String("change"))
          r.exibir = entries::Exibir::AlteracaoLancamento;
        else
          return usageError(QStringLiteral("--show: origin, entry or change, not ") + exibir);
        r.ordem = c.flag(QStringLiteral("--by-sequence")) ? entries::Ordem::DataSequencia
                                                          : entries::Ordem::DataDocumento;

        entries::Layout layout;
        // The run is built from the finished request, and it and its layout stay alive until
        // runReport returns.
        entries::Run run(c.database, layout, r);
        return c.runReport(run);
      }});
  return true;
}();

}  // namespace
