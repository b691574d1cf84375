#pragma once
// Writing a file so that a failure never leaves a partial one: the bytes go
// to a temporary file beside the target, which takes the target's name only
// once complete (an earlier file of that name stays intact until then). A
// target that exists and is not a regular file (a symbolic link, a FIFO, a
// device) is never replaced: it is opened and written itself.

#include <cstddef>
#include <string>
#include <string_view>

class ReplacingFile {
 public:
  // Opens the temporary (or the special target). Throws std::runtime_error
  // naming the path and the system's reason when it cannot.
  explicit ReplacingFile(std::string target);
  // Not committed: the temporary is removed; the target is untouched.
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // Buffered; throws std::runtime_error when the system refuses the bytes.
  void write(std::string_view bytes);
  // The path to hand to a writer that opens files by name (the temporary,
  // or the target itself when it is special). Call before any write().
  const std::string& writePath() const { return writePath_; }
  // The target exists and is not a regular file: it is written itself.
  bool special() const { return special_; }
  // Hands the file to a writer that opens it by name: closes the own handle
  // (the writer writes writePath() itself, then commit() is called).
  void releaseHandle();
  // Flushes, syncs, closes and moves the temporary over the target.
  void commit();

 private:
  void flush();
  [[noreturn]] void fail(const std::string& what) const;

  std::string target_;
  std::string writePath_;
  bool special_ = false;
  bool committed_ = false;
  int fd_ = -1;
  std::string buffer_;
};
