#pragma once

#include <string>
#include <utility>
#include <vector>

struct sqlite3;

namespace db {

// What the layer's functions need to know of their connection beyond the
// session table: the user of a self-login (ORA_USER()'s fallback).
struct ConnectionState {
  std::string loginUser;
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
