/*
 * Turns the JSON settings of a digital book into a Settings value, refusing whatever it does not
 * recognise. load reads the file and hands the bytes to parse, which sends each top-level key to
 * its own branch; record objects go through fields, which checks names against the settable table
 * and converts values with text. Content errors all leave through bad, so a caller gets either
 * complete settings or an exception. Afterwards get and has read the plain records, while signers,
 * referential accounts and closing origins are read from their own members.
 */
#include "ecd/settings.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <set>
#include <stdexcept>

#include "framework/ReportCheck.h"

namespace ecd {

namespace {

// The fields each record takes from the settings; the others come from the
// database or are computed.
const std::map<std::string, std::set<std::string>>& settable() {
  // A name missing here makes fields reject the setting, so a newly configurable field has to be
  // added to its record's set. I051 has no entry because its keys are account codes, not field
  // names.
  static const std::map<std::string, std::set<std::string>> m = {
      {"0000",
       {"UF", "COD_MUN", "IM", "IND_SIT_ESP", "IND_SIT_INI_PER", "IND_NIRE", "IND_FIN_ESC",
        "COD_HASH_SUB", "IND_GRANDE_PORTE", "TIP_ECD", "COD_SCP", "IDENT_MF", "IND_ESC_CONS",
        "IND_CENTRALIZADA", "IND_MUDANC_PC", "COD_PLAN_REF",
        // Held by the database; accepted here only to be refused by name.
        "NOME", "CNPJ", "IE"}},
      {"0007", {"COD_ENT_REF", "COD_INSCR"}},
      {"I030",
       {"NAT_LIVR", "NIRE", "DT_ARQ", "DT_ARQ_CONV", "DESC_MUN", "DT_EX_SOCIAL", "NUM_ORD", "NOME",
        "CNPJ"}},
      {"J005", {"ID_DEM", "CAB_DEM"}},
      {"J930",
       {"IDENT_NOM", "IDENT_CPF_CNPJ", "IDENT_QUALIF", "COD_ASSIN", "IND_CRC", "EMAIL", "FONE",
        "UF_CRC", "NUM_SEQ_CRC", "DT_CRC", "IND_RESP_LEGAL"}},
  };
  return m;
}

// noreturn lets callers go on as if the checked condition held, and lets text end without a return
// value.
[[noreturn]] void bad(const QString& file, const QString& what) {
  // Both texts go into one arg call, so a percent sequence inside the file name is not taken for a
  // placeholder.
  throw ReportCheckFailed(QStringLiteral("Arquivo de configuração da ECD %1: %2").arg(file, what));
}

std::string text(const QJsonValue& v, const QString& file, const QString& where) {
  if (v.isString()) return v.toString().toStdString();
  if (v.isDouble()) {
    const double d = v.toDouble();
    // Only whole numbers pass: 3550308 becomes "3550308", without the decimals std::to_string
    // would add to a double, and 1.5 is refused. JSON has no leading zeros in numbers, so a code
    // such as 00 must be written as a text.
    if (d == static_cast<double>(static_cast<long long>(d)))
      return std::to_string(static_cast<long long>(d));
  }
  bad(file, where + QStringLiteral(": o valor deve ser um texto"));
}

Fields fields(const QJsonValue& v, const std::string& record, const QString& file) {
  const QString r = QString::fromStdString(record);
  if (!v.isObject()) bad(file, r + QStringLiteral(": deve ser um objeto"));
  Fields out;
  // at throws std::out_of_range for a record without an entry, so callers pass only codes found in
  // settable.
  const auto& allowed = settable().at(record);
  const QJsonObject o = v.toObject();
  for (auto it = o.begin(); it != o.end(); ++it) {
    const std::string name = it.key().toStdString();
    if (!allowed.count(name))
      bad(file, QStringLiteral("%1.%2: campo que a configuração não informa").arg(r, it.key()));
    out[name] = text(it.value(), file, r + u'.' + it.key());
  }
  return out;
}

}  // namespace

// The fallback stands in for an absent record or field only; a field given as an empty text comes
// back empty, and has reports it as present.
std::string Settings::get(const std::string& record, const std::string& field,
                          const std::string& fallback) const {
  auto r = records.find(record);
  if (r == records.end()) return fallback;
  auto f = r->second.find(field);
  return f == r->second.end() ? fallback : f->second;
}

bool Settings::has(const std::string& record, const std::string& field) const {
  auto r = records.find(record);
  return r != records.end() && r->second.count(field);
}

// A file that cannot be opened gives std::runtime_error, while faulty content gives
// ReportCheckFailed from parse, so callers can tell the two apart.
Settings Settings::load(const QString& fileName) {
  QFile f(fileName);
  if (!f.open(QIODevice::ReadOnly))
    throw std::runtime_error("cannot read " + fileName.toStdString() + ": " +
                             f.errorString().toStdString());
  return parse(f.readAll(), fileName);
}

Settings Settings::parse(const QByteArray& json, const QString& file) {
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
  // Input that does not parse yields a null document; valid JSON of another shape, such as a
  // top-level list, is caught by the next check.
  if (doc.isNull())
    bad(file, QStringLiteral("JSON inválido na posição %1: %2")
                  .arg(error.offset)
                  .arg(error.errorString()));
  if (!doc.isObject()) bad(file, QStringLiteral("deve ser um objeto JSON"));
  Settings s;
  const QJsonObject o = doc.object();
  for (auto it = o.begin(); it != o.end(); ++it) {
    const std::string key = it.key().toStdString();
    if (key == "closing_origins") {
      if (!it.value().isArray()) bad(file, QStringLiteral("closing_origins: deve ser uma lista"));
      for (const QJsonValue& v : it.value().toArray()) {
        // A value that is not a number becomes -1 and fails along with negatives and fractions: 8
        // is kept, 8.5 and "8" are refused.
        const double d = v.toDouble(-1);
        if (!v.isDouble() || d < 0 || d != static_cast<double>(static_cast<long long>(d)))
          bad(file, QStringLiteral("closing_origins: cada origem é um número inteiro"));
        s.closingOrigins.push_back(static_cast<long long>(d));
      }
    } else if (key == "statement_level") {
      const double d = it.value().toDouble(-1);
      // The range is tested before the cast to int, so the cast only sees values from 1 to 20: 3
      // passes, 0, 2.5 and 21 do not.
      if (!it.value().isDouble() || d < 1 || d > 20 || d != static_cast<int>(d))
        bad(file, QStringLiteral("statement_level: deve ser um nível de 1 a 20"));
      s.statementLevel = static_cast<int>(d);
    } else if (key == "J930") {
      // This branch has to come before the settable test, which also knows J930 but would expect
      // one object instead of a list of signers.
      if (!it.value().isArray()) bad(file, QStringLiteral("J930: deve ser uma lista"));
      for (const QJsonValue& v : it.value().toArray()) s.signers.push_back(fields(v, key, file));
    } else if (key == "I051") {
      if (!it.value().isObject()) bad(file, QStringLiteral("I051: deve ser um objeto"));
      const QJsonObject m = it.value().toObject();
      for (auto a = m.begin(); a != m.end(); ++a)
        s.referential[a.key().toStdString()] =
            text(a.value(), file, QStringLiteral("I051.") + a.key());
    } else if (settable().count(key)) {
      s.records[key] = fields(it.value(), key, file);
    } else {
      bad(file, QStringLiteral("%1: registro que a configuração não informa").arg(it.key()));
    }
  }
  // 0 can only mean that the key was absent, since the range check above refuses it as a given
  // value.
  if (s.statementLevel == 0) bad(file, QStringLiteral("falta statement_level"));
  // The key itself is looked up because an empty list is accepted and would leave closingOrigins
  // just as a missing key does.
  if (!o.contains(QStringLiteral("closing_origins")))
    bad(file, QStringLiteral("falta closing_origins"));
  return s;
}

}  // namespace ecd
