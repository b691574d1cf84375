#pragma once

#include <sqlite3.h>

#include <optional>
#include <string>
#include <string_view>

namespace erpdb {

// Registers on the connection every stored function, procedure and table
// function of the ERP database (under the team's names, e.g.
// ZEFRA_FIS__PKG_RAZAO_CONTABIL__SALDO_ANTERIOR), the login and role checks
// ORA_LOGIN and ORA_SET_ROLE, and creates the connection's session table
// temp.ORA_SESSION(NAME, VALUE) when it does not exist. Call once per
// connection; throws Error on failure.
void installServer(sqlite3* db);

// Session values of the connection (rows of temp.ORA_SESSION). Names used:
// 'EMPRESA' current company, 'USER' logged-in user, 'ROLE' enabled role,
// 'NLS_NUMERIC_CHARACTERS' decimal and group characters, 'SALDO_ATUAL'
// running-balance state, 'SYSDATE' clock override.
std::optional<std::string> sessionValue(sqlite3* db, std::string_view name);
void setSessionValue(sqlite3* db, std::string_view name, std::optional<std::string_view> value);

// Stores a user's or role's password as a salted hash (never in the clear).
void setUserPassword(sqlite3* db, std::string_view user, std::string_view password);
void setRolePassword(sqlite3* db, std::string_view role, std::string_view password);

// Text forms used at the database boundary: 'dd/mm/yyyy' or ISO dates to
// ISO 'YYYY-MM-DD' (time kept when given); numbers written with a decimal
// comma or point. Both return nullopt for text they cannot read.
std::optional<std::string> isoDate(std::string_view text);
std::optional<double> readNumber(std::string_view text);

// The number the ledger statements compare for a dotted classification:
// its first character, a decimal point, the rest without points
// (1.01.02 gives 1.0102); 0 when that does not read as a number.
double classificationNumber(std::string_view classification);

}  // namespace erpdb
