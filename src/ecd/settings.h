#pragma once
// What the ERP's schema does not hold about a company's digital book, read
// from a JSON file keyed by the layout's own record and field names:
//
//   {"0000": {"UF": "SP", "COD_MUN": "3550308", "IND_NIRE": "1", ...},
//    "0007": {"COD_ENT_REF": "00", "COD_INSCR": ""},
//    "I030": {"NAT_LIVR": "DIARIO GERAL", "NIRE": "35212345678", ...},
//    "I051": {"1.01.01.01.01": "1.01.01.01.01", ...},   // account -> referential account
//    "J005": {"ID_DEM": "1", "CAB_DEM": "..."},
//    "J930": [{"IDENT_NOM": "...", "COD_ASSIN": "900", ...}, ...],
//    "closing_origins": [8], "statement_level": 3}
//
// Values are texts (a number is taken as written). A record or field the
// settings may not give (one the file computes, or an unknown name) is an
// error naming it, so a misspelt key never passes unnoticed.
#include <QString>

#include <map>
#include <string>
#include <vector>

namespace ecd {

using Fields = std::map<std::string, std::string>;

struct Settings {
  std::map<std::string, Fields> records;           // "0000", "0007", "I030", "J005"
  std::map<std::string, std::string> referential;  // I051: account -> referential account
  std::vector<Fields> signers;                     // J930
  std::vector<long long> closingOrigins;
  int statementLevel = 0;

  // The value of a field, or `fallback` when the settings do not give it.
  std::string get(const std::string& record, const std::string& field,
                  const std::string& fallback = std::string()) const;
  bool has(const std::string& record, const std::string& field) const;

  // Throws ReportCheckFailed naming the file and what is wrong with it;
  // std::runtime_error when it cannot be read.
  static Settings load(const QString& fileName);
  static Settings parse(const QByteArray& json, const QString& fileName);
};

}  // namespace ecd
