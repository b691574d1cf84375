/*
 * Collects bytes in memory and passes them to a descriptor opened on a temporary or, for a special
 * target, on the target itself. The constructor picks the route and commit must come last, since
 * without it the destructor unlinks the temporary. An fd_ of -1 means the handle was given up, so
 * commit goes straight to the rename.
 */
#include "framework/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace {

constexpr std::size_t kBuffer = std::size_t{1} << 20;

mode_t newFileMode() {
  // umask can be read only by setting it, hence the second call. With a mask of 022 the result is
  // 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

ReplacingFile::ReplacingFile(std::string target) : target_(std::move(target)) {
  if (target_.empty()) {
    // fail builds its message from errno, which no system call has set yet.
    errno = ENOENT;
    fail("Não foi possível criar o arquivo");
  }
  struct stat st {};
  // lstat does not follow links, so a symbolic link counts as special.
  const bool exists = ::lstat(target_.c_str(), &st) == 0;
  special_ = exists && !S_ISREG(st.st_mode);
  if (special_) {
    // Without a reader a FIFO would block the open for ever: refuse instead.
    fd_ = ::open(target_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd_ < 0) fail("Não foi possível criar o arquivo");
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    writePath_ = target_;
    return;
  }
  // A file the user may not write is not replaced behind their back.
  if (exists && ::access(target_.c_str(), W_OK) != 0) fail("Não foi possível criar o arquivo");
  const std::size_t slash = target_.rfind('/');
  // rename cannot cross file systems, so the temporary shares the target's directory: /a/b.txt
  // gives /a/.b.txt.XXXXXX.
  const std::string dir = slash == std::string::npos ? std::string() : target_.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
  std::string temp = dir + "." + base + ".XXXXXX";
  fd_ = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd_ < 0) fail("Não foi possível criar o arquivo");
  writePath_ = temp;
  ::fchmod(fd_, exists ? (st.st_mode & 07777) : newFileMode());
  buffer_.reserve(kBuffer);
}

ReplacingFile::~ReplacingFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_ && !special_ && !writePath_.empty()) ::unlink(writePath_.c_str());
}

void ReplacingFile::fail(const std::string& what) const {
  throw std::runtime_error(what + " \"" + target_ + "\": " + std::strerror(errno));
}

void ReplacingFile::write(std::string_view bytes) {
  buffer_.append(bytes);
  if (buffer_.size() >= kBuffer) flush();
}

void ReplacingFile::flush() {
  const char* p = buffer_.data();
  std::size_t left = buffer_.size();
  while (left > 0) {
    // write may accept only part: with 100 bytes left and 60 taken, the loop goes on with 40.
    const ssize_t n = ::write(fd_, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("Não foi possível gravar o arquivo");
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  buffer_.clear();
}

void ReplacingFile::releaseHandle() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void ReplacingFile::commit() {
  if (fd_ >= 0) {
    flush();
    // The bytes are on the disk before the name moves to them.
    if (!special_ && ::fsync(fd_) != 0) fail("Não foi possível gravar o arquivo");
    const int fd = fd_;
    // Cleared before the close, so that the destructor does not close the descriptor again if this
    // one fails.
    fd_ = -1;
    if (::close(fd) != 0) fail("Não foi possível gravar o arquivo");
  }
  if (!special_ && ::rename(writePath_.c_str(), target_.c_str()) != 0)
    fail("Não foi possível gravar o arquivo");
  committed_ = true;
}
