#include "util/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

namespace util {

namespace {

// Copies `part` into the existing non-regular `target`, following a link.
bool copyInto(const std::string& part, const std::string& target) {
  const int in = ::open(part.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  const int out = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (out < 0) {
    const int e = errno;
    ::close(in);
    errno = e;
    return false;
  }
  char buf[1 << 16];
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(in, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(out, buf + done, static_cast<size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        ok = false;
        break;
      }
      done += w;
    }
    if (!ok) break;
  }
  const int e = errno;
  ::close(in);
  if (::close(out) != 0 && ok) return false;
  errno = e;
  return ok;
}

}  // namespace

std::string partName(const std::string& target) {
  return target + ".part";
}

void removeFile(const std::string& path) {
  ::unlink(path.c_str());
}

void installFile(const std::string& part, const std::string& target) {
  struct stat st;
  const bool replaceable =
      ::lstat(target.c_str(), &st) != 0 ? errno == ENOENT : S_ISREG(st.st_mode);
  const bool ok =
      replaceable ? ::rename(part.c_str(), target.c_str()) == 0 : copyInto(part, target);
  if (ok) {
    if (!replaceable) removeFile(part);
    return;
  }
  const int error = errno;
  removeFile(part);
  throw std::system_error(error, std::generic_category(), "cannot write " + target);
}

}  // namespace util
