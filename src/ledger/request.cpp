/*
 * Turns what was typed or chosen in the request into the numbers the statements bind and the texts
 * the report header prints. Nothing here reads the database or changes the request. Text that does
 * not read as a number becomes 0 instead of an error, so callers get no sign of a bad entry.
 */
#include "ledger/request.h"

#include <QRegularExpression>

namespace ledger {

namespace {

struct Origem {
  const char* item;
  const char* codigo;
};
// Request::origem and filtroOrigem index this table, so the order of the rows decides which code a
// stored index yields.
const Origem kOrigemTabela[kOrigens] = {
    {"D.A.B. - Diário Banco", "DAB"},
    {"D.A.C. - Diário Cliente", "DAC"},
    {"D.A.F. - Diário Fornecedor", "DAF"},
    {"A.C. - Diário Adiantamento Cliente", "AC"},
    {"A.F. - Diário Adiantamento Fornecedor", "AF"},
};

// Reads a number written with the decimal comma; nullopt when it is not one.
std::optional<double> numeroVirgula(const QString& text) {
  QString t = text.trimmed();
  // A point is refused before the comma is replaced; otherwise 1.5 would pass as one and a half.
  if (t.isEmpty() || t.contains(QLatin1Char('.'))) return std::nullopt;
  t.replace(QLatin1Char(','), QLatin1Char('.'));
  bool ok = false;
  double v = t.toDouble(&ok);
  if (!ok) return std::nullopt;
  return v;
}

QString numero(double v) {
  // Fifteen significant digits keep long codes whole: the default six would print 1234567 as
  // 1.23457e+06.
  return QString::number(v, 'g', 15);
}

QString faixa(const Faixa& f) {
  return numero(f.de) + QStringLiteral(" a ") + numero(f.ate);
}

}  // namespace

QString origemItem(int index) {
  return index >= 0 && index < kOrigens ? QString::fromUtf8(kOrigemTabela[index].item) : QString();
}

QString origemCodigo(int index) {
  return index >= 0 && index < kOrigens ? QString::fromLatin1(kOrigemTabela[index].codigo)
                                        : QString();
}

double Classificacao_Para_Numero(const QString& text) {
  const qsizetype ponto = text.indexOf(QLatin1Char('.'));
  // Without a point the text is read as it stands, so 1,5 gives 1.5; a leading point is refused by
  // numeroVirgula and gives 0.
  if (ponto <= 0) return numeroVirgula(text).value_or(0);
  QString resto = text.mid(ponto);
  resto.remove(QLatin1Char('.'));
  // For 2.1.03 the left part is 2 and the rest 103, read as 2,103.
  return numeroVirgula(text.left(ponto) + QLatin1Char(',') + resto).value_or(0);
}

std::vector<double> contasContraPartida(const QString& memo) {
  std::vector<double> contas;
  for (const QString& linha : memo.split(QLatin1Char('\n'))) {
    QString l = linha;
    if (l.endsWith(QLatin1Char('\r'))) l.chop(1);
    if (l.trimmed().isEmpty()) continue;
    // Delphi's StrToIntDef: leading blanks pass, anything after the digits fails.
    qsizetype i = 0;
    while (i < l.size() && l[i].isSpace()) ++i;
    const QString numero = l.mid(i);
    static const QRegularExpression inteiro(QStringLiteral("^[+-]?[0-9]+$"));
    bool ok = inteiro.match(numero).hasMatch();
    // toLongLong clears ok on overflow, so a number too long for 64 bits also ends as 0.
    const qlonglong v = ok ? numero.toLongLong(&ok, 10) : 0;
    // An unreadable line still adds its 0: the list is then not empty, which openRows receives as
    // desconsidera.
    contas.push_back(ok ? static_cast<double>(v) : 0);
  }
  return contas;
}

QString textoParametros(const Request& r) {
  QString t;
  switch (r.especie) {
    case Especie::ContaContabil:
      t = QStringLiteral("Conta Contábil : ") + faixa(r.conta);
      break;
    case Especie::ObjetoCusto:
      t = QStringLiteral("Objeto Custo : ") + faixa(r.objeto);
      break;
    case Especie::CodigoAnalitico:
      t = QStringLiteral("Código Analítico (") + origemCodigo(r.origem) + QStringLiteral(") : ") +
          faixa(r.analitico);
      break;
    default:
      t = QStringLiteral("Classificação :   ") + r.classificacaoDe + QStringLiteral(" a ") +
          r.classificacaoAte;
      break;
  }
  // The Ativo tests drop a ticked filter that the kind does not use.
  if (r.filtraContaAtivo()) t += QStringLiteral(" - Conta Contábil : ") + faixa(r.filtroConta);
  if (r.filtraObjetoAtivo()) t += QStringLiteral(" - Objeto Custo : ") + faixa(r.filtroObjeto);
  if (r.filtraAnaliticoAtivo())
    t += QStringLiteral(" - Código Analítico (") + origemCodigo(r.filtroOrigem) +
         QStringLiteral(") : ") + faixa(r.filtroAnalitico);
  return t;
}

QString legendaQuebra(const Request& r) {
  switch (r.especie) {
    case Especie::ContaContabil:
      return QStringLiteral("Conta: ");
    case Especie::ObjetoCusto:
      return QStringLiteral("Objeto Custo: ");
    case Especie::CodigoAnalitico:
      return QStringLiteral("Analítico: ");
    default:
      return QStringLiteral("Classificação:  ");
  }
}

}  // namespace ledger
