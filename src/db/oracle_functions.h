#pragma once

#include <string>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace db {

// What the layer's functions need of their connection beyond the session
// table: the user of a self-login (ORA_USER()'s fallback) and the prepared
// look-up of temp.ORA_SESSION.
struct ConnectionState {
  explicit ConnectionState(sqlite3* h) : handle(h) {}
  ~ConnectionState();
  ConnectionState(const ConnectionState&) = delete;
  ConnectionState& operator=(const ConnectionState&) = delete;

  // The session value NAME as text, or false when absent or null.
  bool session(const char* name, std::string& out);

  sqlite3* handle;
  std::string loginUser;
  sqlite3_stmt* sessionStmt = nullptr;
};

using FunctionList = std::vector<std::pair<std::string, int>>;  // name, argument count

// Registers the functions with Oracle's semantics on a connection. With
// keepExisting, a function the connection already has from application
// code (another copy of this layer, the host's own) is left in place.
// Returns what was registered, for unregisterOracleFunctions. `state` must
// outlive the registration.
FunctionList registerOracleFunctions(sqlite3* h, ConnectionState* state, bool keepExisting);
void unregisterOracleFunctions(sqlite3* h, const FunctionList& functions);

// Creates temp.ORA_SESSION and, when the connection has none, a one-row DUAL.
void prepareSession(sqlite3* h);

}  // namespace db
