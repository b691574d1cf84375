// The module-wide database routines. Each runs its statement on a temporary
// query over the connection "Data_Base" and keeps no state between calls;
// database errors reach the caller unchanged unless a routine says
// otherwise. Values typed by users reach the database only as bound
// parameters.
#pragma once

#include <QDateTime>
#include <QImage>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>
#include <string>

namespace db {
class Database;
class Query;
}  // namespace db

// The company's name in upper case; "<Todas>" for a code <= 0 (without a
// query); empty when no company has the code.
QString NomeEmpresa(double empresa);

// The current company's logo, or null on no row, no logo or any error at
// all.
std::unique_ptr<QImage> LogotipoEmpresa();

// The database user of the session.
QString UsuarioBanco();

// The first column of the first row of
//   SELECT <coluna> FROM <tabela> WHERE <chave> = :1 [AND (<condicao>)]
// with the key value bound as text; nullopt when no row matches. Table,
// column, key and condition are the caller's SQL text, never user input.
std::optional<QVariant> ConsultaCampo(const QString& tabela, const QString& coluna,
                                      const QString& chave, const QString& condicao,
                                      const QVariant& valor);

// The session's current company.
int EmpresaAtual();

// The head company of a branch, the code itself for a company of its own,
// 0 when the code is neither.
int EmpresaMatriz(double empresa);
// The same on a connection of the caller's.
int EmpresaMatriz(db::Database& database, double empresa);

// The database server's current date and time.
QDateTime DataServidor();

// The user message for a database error message.
QString MensagemErro(const QString& mensagem);

// Deletes the rows of one IN list.
void ExcluiClausulaIn(int chave);

// Adds one value to an IN list: numbers (16/32-bit integers, single, double,
// unsigned byte) go to NUMERO, dates to DATA, text to CARACTER, each bound
// as text in the module's formats (decimal comma, "dd/mm/yyyy"). Any other
// kind (Boolean, 64-bit or unsigned integers, signed byte, null, ...) raises
// "Tipo de dado inválido!" and writes nothing.
void InsereClausulaIn(int chave, const QVariant& valor);

// Replaces every occurrence of `procura` from left to right; text brought in
// by a replacement is not searched again. An empty `procura` finds nothing.
std::string SubstituiTexto(const std::string& texto, const std::string& procura,
                           const std::string& troca);
QString SubstituiTexto(const QString& texto, const QString& procura, const QString& troca);

// SubstituiTexto on every line of a query's SQL text (closing the query).
void SubstituiTextoSQL(db::Query& query, const std::string& procura, const std::string& troca);

// Reads the "*BDE*" parameter rows the host left for this session, in
// n_value order, as "NAME=value" lines separated by line breaks, and deletes
// them (also when there are none).
QString LeParametrosSessao();

// A number written in the module's format (decimal comma, optional
// thousands points); `ok` tells whether the whole text was one.
double numeroDoModulo(const std::string& texto, bool* ok);
