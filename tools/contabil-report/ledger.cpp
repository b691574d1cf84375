// contabil-report ledger: the "Razão Contábil" of a company and period, with
// one option per control of the ledger window.
#include <QStringList>

#include "command.h"
#include "ledger/layout.h"
#include "ledger/run.h"

namespace {

// Carries an option error from the helpers below to the report's lambda. It must be caught there,
// since main's handlers for the run do not know this type.
struct OpcaoInvalida {
  QString message;
};

// "FROM,TO" as two numbers.
ledger::Faixa faixa(const cli::Context& c, const QString& nome, ledger::Faixa padrao) {
  // A null text means the option was not given, and the caller's default is returned unchecked.
  const QString v = c.value(nome);
  if (v.isNull()) return padrao;
  // "100,200" gives the range 100 to 200; "100" or "1,2,3" falls through to the error.
  const QStringList partes = v.split(QLatin1Char(','));
  bool ok1 = false, ok2 = false;
  if (partes.size() == 2) {
    // The comma separates the two limits, so decimals take a point here: "10.5,20" is 10.5 to 20.
    // This differs from options of kind Number, which follow the module's notation.
    const double de = partes[0].trimmed().toDouble(&ok1);
    const double ate = partes[1].trimmed().toDouble(&ok2);
    if (ok1 && ok2) return {de, ate};
  }
  throw OpcaoInvalida{nome + QStringLiteral(": give FROM,TO")};
}

// Returns the position of the chosen word in itens. Callers cast it to an enum or use it as an
// index, so the order of each list is part of its meaning.
int escolha(const cli::Context& c, const QString& nome, const QStringList& itens, int padrao) {
  const QString v = c.value(nome);
  if (v.isNull()) return padrao;
  const int i = static_cast<int>(itens.indexOf(v.trimmed()));
  // The message lists the choices, as in "--attribute: one of 1|2|3".
  if (i < 0) throw OpcaoInvalida{nome + QStringLiteral(": one of ") + itens.join(QLatin1Char('|'))};
  return i;
}

// The request stores the position, so DAF is 2. Both --origin and --filter-origin use this list,
// and reordering it would change what they select.
const QStringList kOrigens = {"DAB", "DAC", "DAF", "AC", "AF"};

// Turns the options into one request and throws OpcaoInvalida at the first bad one. Options that
// depend on another are switched off here when that other is absent.
ledger::Request pedido(cli::Context& c) {
  ledger::Request r;
  r.periodo.empresa = c.options.company;
  r.periodo.dataInicial = c.options.from;
  r.periodo.dataFinal = c.options.to;
  r.periodo.memoFilial = c.memoFilial(selecao::Janela::Razao);
  // The words must stand in the order of the values of ledger::Especie, as the position is cast to
  // it: "analytic" gives 2.
  r.especie = static_cast<ledger::Especie>(escolha(
      c, QStringLiteral("--kind"), {"account", "cost-object", "analytic", "classification"}, 0));
  // Without a range option a kind takes every code (the window's empty
  // range would take none).
  const ledger::Faixa todos{0, 999999999999};
  r.conta = faixa(c, QStringLiteral("--accounts"), todos);
  r.objeto = faixa(c, QStringLiteral("--cost-objects"), todos);
  r.incluirFilhosEspecie = c.flag(QStringLiteral("--include-children"));
  r.origem = escolha(c, QStringLiteral("--origin"), kOrigens, 0);
  r.analitico = faixa(c, QStringLiteral("--analytic"), todos);
  const QString cls = c.value(QStringLiteral("--classifications"));
  // Classifications remain text and do not pass through faixa, which would refuse a code such as
  // 1.1.01 as not a number.
  const QStringList partes = cls.isNull() ? QStringList{"0", "9"} : cls.split(QLatin1Char(','));
  if (partes.size() != 2) throw OpcaoInvalida{QStringLiteral("--classifications: give FROM,TO")};
  r.classificacaoDe = partes[0].trimmed();
  r.classificacaoAte = partes[1].trimmed();
  // Depends on especie, set above. Without --order a classification ledger gets the first order,
  // and the other kinds get -1, which is neither of the two.
  r.ordem = static_cast<ledger::Ordem>(
      escolha(c, QStringLiteral("--order"), {"classification", "alphabetical"},
              r.especie == ledger::Especie::Classificacao ? 0 : -1));
  r.agruparTodos = c.flag(QStringLiteral("--summary"));
  // Counts only together with --summary; alone, --hide-zero has no effect.
  r.ocultarSaldoZero = r.agruparTodos && c.flag(QStringLiteral("--hide-zero"));
  // The request wants one account per line: "11,12" becomes two lines. Without the option the text
  // is empty.
  r.contraPartida = c.value(QStringLiteral("--disregard")).split(QLatin1Char(',')).join('\n');
  r.totalizarDia = c.flag(QStringLiteral("--daily-totals"));
  r.detalhesContraPartida = c.flag(QStringLiteral("--counterpart-details"));
  // Records whether the filter was given at all, since the range that faixa returns for an absent
  // option does not say so. The cost-object and analytic filters follow the same pattern.
  r.filtraConta = !c.value(QStringLiteral("--filter-accounts")).isNull();
  r.filtroConta = faixa(c, QStringLiteral("--filter-accounts"), {});
  r.filtraObjeto = !c.value(QStringLiteral("--filter-cost-objects")).isNull();
  r.filtroObjeto = faixa(c, QStringLiteral("--filter-cost-objects"), {});
  // Descendants matter only when there is a cost-object filter to extend.
  r.incluirFilhosOpcoes = r.filtraObjeto && c.flag(QStringLiteral("--filter-children"));
  r.filtraAnalitico = !c.value(QStringLiteral("--filter-analytic")).isNull();
  r.filtroAnalitico = faixa(c, QStringLiteral("--filter-analytic"), {});
  r.filtroOrigem = escolha(c, QStringLiteral("--filter-origin"), kOrigens, 0);
  r.numeracaoAutomatica = c.flag(QStringLiteral("--numbering"));
  r.gravaNumeracao = c.flag(QStringLiteral("--save-numbering"));
  r.arquivoDadosLivro = c.value(QStringLiteral("--settings"));
  // The position, not the number typed: --attribute 2 gives 1, and -1 means no attribute. The
  // arrays below are indexed with it, hence the test that follows.
  r.atributo = escolha(c, QStringLiteral("--attribute"), {"1", "2", "3"}, -1);
  r.painelAtributo = r.atributo >= 0;
  if (r.painelAtributo) {
    // Starts true because an absent code skips the conversion and stands for 0, every value.
    bool ok = true;
    const QString codigo = c.value(QStringLiteral("--attribute-code"));
    const double v = codigo.isNull() ? 0 : codigo.toDouble(&ok);
    if (!ok) throw OpcaoInvalida{QStringLiteral("--attribute-code: not a number")};
    // Only the chosen attribute's slot is filled; the others keep their defaults.
    r.codigoAtributo[r.atributo] = v;
    r.quebraAtributo[r.atributo] = c.flag(QStringLiteral("--attribute-break"));
  }
  return r;
}

const bool registered = [] {
  // These options are all of kind Text, so main stores them unchecked. Their ranges and choices
  // are checked in pedido, which knows the accepted forms.
  const auto valor = [](const char* nome, const char* argumento, const char* ajuda) {
    return cli::Flag{QString::fromUtf8(nome), QString::fromUtf8(ajuda), cli::Flag::Kind::Text,
                     QString::fromUtf8(argumento)};
  };
  const auto opcao = [](const char* nome, const char* ajuda) {
    return cli::Flag{
        QString::fromUtf8(nome), QString::fromUtf8(ajuda), cli::Flag::Kind::Switch, {}};
  };
  cli::registerSubcommand(cli::Subcommand{
      QStringLiteral("ledger"),
      QStringLiteral("the general ledger (Razão Contábil): analytic, by classification or summary"),
      {valor("--kind", "KIND", "account (default), cost-object, analytic, classification"),
       valor("--accounts", "FROM,TO", "account numbers of an account ledger (default all)"),
       valor("--cost-objects", "FROM,TO", "cost objects of a cost-object ledger (default all)"),
       opcao("--include-children", "with the cost objects' descendants"),
       valor("--origin", "DAB|DAC|DAF|AC|AF", "origin of an analytic ledger (default DAB)"),
       valor("--analytic", "FROM,TO", "analytic codes of an analytic ledger (default all)"),
       valor("--classifications", "FROM,TO", "classifications of a classification ledger"),
       valor("--order", "ORDER", "classification (default) or alphabetical, classification ledger"),
       opcao("--summary", "one block per group with grand totals (Agrupar todos)"),
       opcao("--hide-zero", "summary without the groups whose balance is zero"),
       valor("--disregard", "LIST", "counterpart accounts to disregard, separated by commas"),
       opcao("--daily-totals", "a subtotal per day (Totalizar lançamentos por dia)"),
       opcao("--counterpart-details", "the other items under DIVERSOS counterparts"),
       valor("--filter-accounts", "FROM,TO", "account filter (cost-object and analytic ledgers)"),
       valor("--filter-cost-objects", "FROM,TO", "cost-object filter"),
       opcao("--filter-children", "the filter's cost objects with their descendants"),
       valor("--filter-origin", "DAB|DAC|DAF|AC|AF", "origin of the analytic filter"),
       valor("--filter-analytic", "FROM,TO", "analytic-code filter"),
       opcao("--numbering", "continue the book's numbering (Utilizar numeração automática)"),
       opcao("--save-numbering", "write the last page back after the output (Gravar numeração)"),
       valor("--settings", "FILE", "book data (JSON: I030, J930) for a numbered book's terms"),
       valor("--attribute", "1|2|3", "total by a cost-object attribute"),
       valor("--attribute-code", "N", "the attribute value (default 0, every value)"),
       opcao("--attribute-break", "a block per attribute value (Quebra)")},
      [](cli::Context& c) {
        // Declared outside the try so that it is still there to build the run. Only option errors
        // are caught here; whatever the run throws goes on to main.
        ledger::Request r;
        try {
          r = pedido(c);
        } catch (const OpcaoInvalida& e) {
          std::fprintf(stderr, "contabil-report: %s (see contabil-report --help)\n",
                       e.message.toLocal8Bit().constData());
          // Cast so that this return and that of runReport have the same type, which the lambda
          // needs.
          return static_cast<int>(cli::kUsage);
        }
        ledger::Layout layout;
        ledger::Run run(c.database, layout, r);
        return c.runReport(run);
      }});
  return true;
}();

}  // namespace
