#pragma once
// Pieces shared by the in-memory result set (Query) and the forward-reading
// Cursor, so that both bind, type and filter alike. Internal to the layer.

#include <string>
#include <string_view>

#include "db/error.h"
#include "db/query.h"
#include "db/result_set.h"
#include "db/value.h"

struct sqlite3;
struct sqlite3_stmt;

namespace db {

// Prepares one translated statement; db::Error with the database's message,
// or when the database would leave part of the text unread.
sqlite3_stmt* prepareStatement(sqlite3* h, const std::string& sql, unsigned flags);

// The connection's last error, with its extended code.
Error lastError(sqlite3* h);

// Binds one value at 1-based position `i`; an empty text binds NULL.
void bindValue(sqlite3_stmt* st, int i, const Value& v);

// The field type a column's declaration gives; `known` is false when it has
// none (an expression), and the first non-null value decides instead.
FieldType declaredType(const char* decl, bool& known);
// Only the exact stored forms "YYYY-MM-DD" and "YYYY-MM-DD HH:MM:SS" become
// dates, so a date's text form reads back as it was stored.
bool canonicalDate(const unsigned char* p, int n, DateTime& out);
// The field type the first non-null value of an undeclared column gives.
FieldType typeOfTag(ResultSet::Tag tag);

// The filter's test on one cell: numbers compare as numbers, dates as dates,
// text exactly; a null (or empty text) wanted value matches a null cell.
// `bytes` is read for text and large objects only, `number` for numbers and
// `date` for dates.
bool cellMatches(ResultSet::Tag tag, double number, const DateTime& date, std::string_view bytes,
                 const Value& want);

}  // namespace db
