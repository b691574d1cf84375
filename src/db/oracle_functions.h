#pragma once

#include <string>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace db {

// What the layer's functions need of their connection: the user of a
// self-login (ORA_USER()'s fallback) and the session values of
// temp.ORA_SESSION, held in memory. Triggers on that table mark the copy
// stale whenever anything writes the table (the ERP's own procedures do),
// so a value is read from the table once per change, not once per row.
struct ConnectionState {
  explicit ConnectionState(sqlite3* h) : handle(h) {}
  ~ConnectionState();
  ConnectionState(const ConnectionState&) = delete;
  ConnectionState& operator=(const ConnectionState&) = delete;

  // The session value NAME as text, or false when absent or null.
  bool session(const char* name, std::string& out);
  // The session's decimal and group characters (NLS_NUMERIC_CHARACTERS).
  char decimal() {
    refresh();
    return decimal_;
  }
  char group() {
    refresh();
    return group_;
  }
  void markStale() { stale_ = true; }

  sqlite3* handle;
  std::string loginUser;

 private:
  void refresh() {
    if (stale_) reload();
  }
  void reload();

  sqlite3_stmt* readStmt_ = nullptr;
  bool stale_ = true;
  std::vector<std::pair<std::string, std::string>> values_;
  char decimal_ = '.';
  char group_ = ',';
};

using FunctionList = std::vector<std::pair<std::string, int>>;  // name, argument count

// Registers the functions with Oracle's semantics on a connection. With
// keepExisting, a function the connection already has from application
// code (another copy of this layer, the host's own) is left in place.
// Returns what was registered, for unregisterOracleFunctions. `state` must
// outlive the registration.
FunctionList registerOracleFunctions(sqlite3* h, ConnectionState* state, bool keepExisting);
void unregisterOracleFunctions(sqlite3* h, const FunctionList& functions);

// Creates temp.ORA_SESSION with the triggers that keep `state` in step and,
// when the connection has none, a one-row DUAL.
void prepareSession(sqlite3* h);

}  // namespace db
