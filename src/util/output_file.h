#pragma once
// Every file the programs write is made aside and put in place only when
// complete, so a failed or cancelled write leaves whatever stood at the
// target as it was.
//
//   util::OutputFile out(target);   // the temporary exists, the target is untouched
//   out.write(bytes);               // or hand out.fd() / out.path() to a writer
//   out.install();                  // now the target holds the file
//   // or out.discard() (the destructor does it too): the target stays as it was
//
// The temporary is created new (never through a name someone planted),
// named ".<target's name>.XXXXXX.part", and locked while its writer lives; a
// later OutputFile for the same target removes such temporaries that no
// process holds any more (left by a killed run).
//
// What install() does depends on what the target is:
// - missing, or a regular file: the temporary, beside it, is renamed over
//   it. An existing file keeps its mode, and one the user may not write is
//   refused when the OutputFile is made;
// - a symbolic link to a regular file: the same, for the file the link
//   leads to (the link stays);
// - a FIFO, a device, or a link to one: the temporary goes to the system's
//   temporary folder and is copied in when complete. A FIFO that no program
//   reads from is refused at once rather than waited for.
// A directory, or a link that leads nowhere, is refused.
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace util {

// What OutputFile throws: the errno of the failure; what() reads "cannot
// write <target>: <reason>", and reason() is the part after the colon.
class OutputError : public std::system_error {
 public:
  OutputError(int error, const std::string& target, std::string reason)
      : std::system_error(error, std::generic_category()),
        reason_(std::move(reason)),
        what_("cannot write " + target + ": " + reason_) {}
  const char* what() const noexcept override { return what_.c_str(); }
  const std::string& reason() const { return reason_; }

 private:
  std::string reason_;
  std::string what_;
};

struct OutputOptions {
  // The mode of the file put in place; by default an existing file's own,
  // or 0666 less the umask for a new one. Not applied to special targets.
  std::optional<mode_t> mode;
};

class OutputFile {
 public:
  // Creates the temporary. Throws OutputError.
  explicit OutputFile(std::string target, OutputOptions options = {});
  // Not installed: the temporary is removed.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  const std::string& target() const { return target_; }
  // The temporary, for a writer that opens files by name (SQLite, the
  // spreadsheet writer); it exists, empty, until that writer opens it.
  const std::string& path() const { return temp_; }
  // The temporary, open for writing.
  int fd() const { return fd_; }
  // The target is a FIFO or a device: the bytes will be copied into it.
  bool special() const { return special_; }

  // Buffered. Throws OutputError.
  void write(std::string_view bytes);
  // Flushes and syncs the temporary and puts it in place. Refused with
  // ECANCELED once interrupted() is true. On failure the temporary is
  // removed and the target is as it was (a special target may hold part of
  // the bytes when the copy into it fails).
  void install();
  // Removes the temporary; the target is untouched.
  void discard();

 private:
  [[noreturn]] void fail(int error) const;
  void flush();
  void copyIntoTarget();

  std::string target_;  // as given
  std::string dest_;    // what is renamed over (the target, or where its link leads)
  std::string temp_;
  std::optional<mode_t> mode_;
  bool special_ = false;
  bool done_ = false;
  int fd_ = -1;
  std::string buffer_;
};

// For the command-line programs: SIGINT and SIGTERM set interrupted() and
// interrupt a blocked system call (a write into a pipe that is not read);
// SIGXFSZ and SIGPIPE are ignored, so a file size limit or a reader that
// went away become write errors that clean up after themselves.
void handleInterrupts();
// Whether SIGINT or SIGTERM came since handleInterrupts().
bool interrupted();

}  // namespace util
