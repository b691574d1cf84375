#pragma once
// Pieces shared by the in-memory result set (Query) and the forward-reading
// Cursor, so that both bind, type and filter alike. Internal to the layer.

#include <string>
#include <string_view>

#include "db/error.h"
#include "db/query.h"
#include "db/result_set.h"
#include "db/value.h"

#include <sqlite3.h>

namespace db {

// The connection's own (recursive) mutex for a scope; nothing on a connection
// without one. A cursor's read-ahead thread steps on the caller's connection:
// every step, and the reading of its error message, happens under it, so an
// error reported is the error of that statement.
class ConnectionLock {
 public:
  explicit ConnectionLock(sqlite3* h) : m_(sqlite3_db_mutex(h)) { sqlite3_mutex_enter(m_); }
  ~ConnectionLock() { sqlite3_mutex_leave(m_); }
  ConnectionLock(const ConnectionLock&) = delete;
  ConnectionLock& operator=(const ConnectionLock&) = delete;

 private:
  sqlite3_mutex* m_;
};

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
