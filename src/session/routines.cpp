/*
 * Answers questions about the current session from the database (company, user, server clock,
 * error wording), keeps value lists in a work table, and converts text and numbers for those jobs.
 * A lookup sets the SQL on a local query, binds its parameters, opens it and turns the field it
 * reads into a Qt or plain value. qs(), ss() and toQDateTime() carry values between the standard
 * and Qt types, and textForm() writes the keys and list values that are bound as text.
 */
#include "session/routines.h"

#include <QLocale>

#include <charconv>
#include <stdexcept>

#include "db/query.h"
#include "ui/application.h"

namespace {

QString qs(const std::string& s) {
  return QString::fromStdString(s);
}
std::string ss(const QString& s) {
  return s.toStdString();
}

QDateTime toQDateTime(const db::DateTime& d) {
  // An invalid database date becomes a null QDateTime, which callers can test with isNull().
  // Otherwise the fields are taken over as local time, without any zone conversion.
  if (!d.valid()) return {};
  return QDateTime(QDate(d.year, d.month, d.day), QTime(d.hour, d.minute, d.second));
}

// A value as text in the module's formats: numbers with the decimal comma
// and no thousands separator, dates "dd/mm/yyyy" (the database reads both).
std::string textForm(const QVariant& v) {
  auto decimalComma = [](std::string n) {
    for (char& c : n)
      if (c == '.') c = ',';
    return n;
  };
  switch (v.typeId()) {
    case QMetaType::Double:
      return decimalComma(db::Value(v.toDouble()).toString());
    case QMetaType::Float: {
      // The shortest text that reads back as the same single-precision
      // value: 0.1f is "0,1", not the digits of its double widening.
      char buffer[64];
      const auto end =
          std::to_chars(buffer, buffer + sizeof buffer, v.toFloat(), std::chars_format::fixed).ptr;
      return decimalComma(std::string(buffer, end));
    }
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::Int:
      return std::to_string(v.toLongLong());
    case QMetaType::QDate:
      return ss(ui::formatShortDate(v.toDate()));
    case QMetaType::QDateTime:
      // The time of day is dropped here, so a key or list value of this type is bound as its
      // calendar day only.
      return ss(ui::formatShortDate(v.toDateTime().date()));
    default:
      return ss(v.toString());
  }
}

}  // namespace

QString NomeEmpresa(double empresa) {
  // Codes up to zero stand for all companies and return before a query is created.
  if (empresa <= 0) return QStringLiteral("<Todas>");
  db::Query q("Data_Base");
  q.setSql(std::string_view(
      "select RAZAO_SOCIAL NOME from ZEFRA_FIS.EMPRESA WHERE Codigo_Empresa=:empresa"));
  q.bindFloat("empresa", empresa);
  q.open();
  if (q.isEmpty()) return {};
  return qs(q.fieldByName("NOME").asString()).toUpper();
}

std::unique_ptr<QImage> LogotipoEmpresa() {
  try {
    db::Query q("Data_Base");
    q.setSql(std::vector<std::string>{"SELECT LOGOTIPO FROM ZEFRA_FIS.EMPRESA",
                                      " WHERE CODIGO_EMPRESA = ZEFRA.PKG_ZEFRA.GET_EMPRESA"});
    q.open();
    if (q.isEmpty() || q.field(0).isNull()) return nullptr;
    const db::Blob blob = q.field(0).asBlob();
    auto image = std::make_unique<QImage>();
    // No format is named, so QImage detects it from the bytes. Data it cannot decode gives null,
    // the same answer as a missing logo.
    if (!image->loadFromData(reinterpret_cast<const uchar*>(blob.bytes.data()),
                             static_cast<int>(blob.bytes.size())))
      return nullptr;
    return image;
  } catch (...) {
    return nullptr;  // a report without a logo is better than no report
  }
}

QString UsuarioBanco() {
  db::Query q("Data_Base");
  // USER is a reserved word in the database, so the alias has to be quoted before the field can
  // carry that name.
  q.setSql(std::string_view("select user \"USER\" from dual"));
  q.open();
  return qs(q.fieldByName("USER").asString());
}

// Callers can tell three outcomes apart: nullopt for no row, an empty QVariant for a row whose
// column is null, and a filled QVariant otherwise. The column's database type picks the content:
// double, QDateTime, QByteArray or, for strings, QString.
std::optional<QVariant> ConsultaCampo(const QString& tabela, const QString& coluna,
                                      const QString& chave, const QString& condicao,
                                      const QVariant& valor) {
  db::Query q("Data_Base");
  q.sql().append(ss("SELECT " + coluna + " FROM " + tabela + " WHERE " + chave + " = :1"));
  // The parentheses keep an OR inside the condition from escaping the key test: with "A = 1 OR B =
  // 2", rows of other keys would match without them.
  if (!condicao.isEmpty()) q.sql().append(ss("AND (" + condicao + ")"));
  q.bindText("1", textForm(valor));
  q.open();
  if (q.isEmpty()) return std::nullopt;
  const db::Field f = q.field(0);
  switch (f.type()) {
    case db::FieldType::Float:
      return f.isNull() ? QVariant() : QVariant(f.asFloat());
    case db::FieldType::DateTime:
      return f.isNull() ? QVariant() : QVariant(toQDateTime(f.asDateTime()));
    case db::FieldType::Blob:
      return f.isNull() ? QVariant() : QVariant(QByteArray::fromStdString(f.asBlob().bytes));
    case db::FieldType::String:
      break;
  }
  return f.isNull() ? QVariant() : QVariant(qs(f.asString()));
}

int EmpresaAtual() {
  db::Query q("Data_Base");
  q.setSql(std::string_view("select ZEFRA.PKG_ZEFRA.Get_Empresa EMPRESA from dual"));
  q.open();
  return static_cast<int>(q.fieldByName("EMPRESA").asInteger());
}

namespace {

// Shared by both EmpresaMatriz() overloads, which differ only in the connection. The first half of
// the union maps a branch to its company, the second finds a company under its own code: if branch
// 12 belongs to company 3, both 12 and 3 give 3. A code found in both halves yields several rows,
// and rownum = 1 keeps one.
int empresaMatriz(db::Query& q, double empresa) {
  q.setSql(std::vector<std::string>{
      "select codigo_empresa from (", "select codigo_empresa", "from zefra_fis.filial",
      "where codigo_empresa_filial = :codigo_empresa", "union all", "select codigo_empresa",
      "from zefra_fis.empresa", "where codigo_empresa = :codigo_empresa", ") where rownum = 1"});
  q.bindFloat("codigo_empresa", empresa);
  q.open();
  return static_cast<int>(q.fieldByName("codigo_empresa").asInteger());
}

}  // namespace

int EmpresaMatriz(double empresa) {
  db::Query q("Data_Base");
  return empresaMatriz(q, empresa);
}

int EmpresaMatriz(db::Database& database, double empresa) {
  db::Query q(database);
  return empresaMatriz(q, empresa);
}

QDateTime DataServidor() {
  db::Query q("Data_Base");
  q.setSql(std::string_view("SELECT SYSDATE \"Data\" FROM DUAL"));
  q.open();
  return toQDateTime(q.fieldByName("Data").asDateTime());
}

QString MensagemErro(const QString& mensagem) {
  db::Query q("Data_Base");
  q.setSql(std::string_view("select zefra.pkg_erro.mensagem_erro(:1) mensagem from dual"));
  q.bindText("1", ss(mensagem));
  q.open();
  return qs(q.fieldByName("mensagem").asString());
}

void ExcluiClausulaIn(int chave) {
  db::Query q("Data_Base");
  q.setSql(std::string_view("DELETE ZEFRA.CLAUSULA_IN WHERE CHAVE = :Chave"));
  q.bindInteger("Chave", chave);
  q.execSql();
}

void InsereClausulaIn(int chave, const QVariant& valor) {
  std::string coluna;
  // The column is settled before the query exists, so an unsupported type throws without touching
  // the database. Only these fixed column names enter the SQL text; the value itself is bound.
  switch (valor.typeId()) {
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::Float:
    case QMetaType::Double:
    case QMetaType::UChar:
      coluna = "NUMERO ) ";
      break;
    case QMetaType::QDate:
    case QMetaType::QDateTime:
      coluna = "DATA )";
      break;
    case QMetaType::QString:
    case QMetaType::QByteArray:
      coluna = "CARACTER ) ";
      break;
    default:
      throw std::runtime_error("Tipo de dado inválido!");
  }
  db::Query q("Data_Base");
  q.setSql(std::vector<std::string>{"INSERT INTO ZEFRA.CLAUSULA_IN ( CHAVE , ", coluna,
                                    "VALUES ( :CHAVE , :DADOS )"});
  q.bindInteger("CHAVE", chave);
  q.bindText("DADOS", textForm(valor));
  q.execSql();
}

std::string SubstituiTexto(const std::string& texto, const std::string& procura,
                           const std::string& troca) {
  // find() matches an empty string at every position and `from` would never advance, so the loop
  // below would not end.
  if (procura.empty()) return texto;
  std::string result;
  std::size_t from = 0;
  for (std::size_t at; (at = texto.find(procura, from)) != std::string::npos;
       from = at + procura.size())
    result.append(texto, from, at - from).append(troca);
  // Appends what follows the last match. Replacing "aa" by "b" in "aaa" matches at 0, moves `from`
  // to 2 and adds the remaining "a", giving "ba".
  return result.append(texto, from, std::string::npos);
}

QString SubstituiTexto(const QString& texto, const QString& procura, const QString& troca) {
  return qs(SubstituiTexto(ss(texto), ss(procura), ss(troca)));
}

// Works line by line, so a `procura` that spans two lines of the SQL is not found.
void SubstituiTextoSQL(db::Query& query, const std::string& procura, const std::string& troca) {
  for (std::size_t i = 0; i < query.sql().count(); ++i)
    query.sql().replace(i, SubstituiTexto(query.sql()[i], procura, troca));
}

QString LeParametrosSessao() {
  db::Query q("Data_Base");
  q.setSql(std::string_view(
      "select * from zefra.zefra_session where name like '*BDE*%' order by n_value"));
  q.open();
  QStringList lines;
  // The marker is cut from the name: "*BDE*LANG" with value "PT" becomes the line "LANG=PT".
  for (q.first(); !q.eof(); q.next())
    lines.append(qs(SubstituiTexto(q.fieldByName("name").asString(), "*BDE*", "")) + u'=' +
                 qs(q.fieldByName("c_value").asString()));
  q.close();
  // Must come after the loop, since the rows are gone afterwards. The pattern is the one used for
  // reading; in LIKE the asterisks are plain characters and only % is a wildcard.
  q.setSql(std::string_view("delete zefra.zefra_session where name like '*BDE*%'"));
  q.execSql();
  return lines.join(u'\n');
}

double numeroDoModulo(const std::string& texto, bool* ok) {
  const QString t = qs(texto).trimmed();
  bool good = false;
  // The Brazilian reading goes first and decides ambiguous texts: "1.234" is 1234. "12.5" fails
  // here because its point does not separate three digits, and the plain C reading below then
  // gives 12.5. If both fail the result is 0, so a caller that must tell this from a real zero has
  // to pass `ok`.
  double v = QLocale(QLocale::Portuguese, QLocale::Brazil).toDouble(t, &good);
  if (!good) v = QLocale::c().toDouble(t, &good);
  if (ok) *ok = good;
  return good ? v : 0;
}
