#pragma once

#include <stdexcept>
#include <string>

namespace db {

// Every failure of the database layer: a statement the database rejects (the
// message is the database's own, followed by nothing else), a parameter the
// statement does not have or left unbound, a construct the dialect translator
// refuses, a failed login. Messages never contain passwords.
class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message, int code = 0)
      : std::runtime_error(message), code_(code) {}

  // SQLite's extended result code when the database raised it, 0 when the
  // layer itself did.
  int code() const noexcept { return code_; }

 private:
  int code_;
};

}  // namespace db
