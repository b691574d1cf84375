#include "util/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <system_error>

namespace util {

namespace {

constexpr std::size_t kBuffer = std::size_t{1} << 20;
constexpr char kSuffix[] = ".part";
constexpr std::size_t kRandom = 6;  // the X's of mkostemps
// A temporary this young may belong to a run that has made it and not yet
// locked it.
constexpr std::time_t kStaleAfterSeconds = 60;

volatile std::sig_atomic_t interruptFlag = 0;

void onInterrupt(int) {
  interruptFlag = 1;
}

mode_t newFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::string();
  return path.substr(0, slash + 1);
}

std::string nameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string temporaryFolder() {
  const char* env = std::getenv("TMPDIR");
  std::string dir = env && *env ? env : "/tmp";
  if (dir.back() != '/') dir += '/';
  return dir;
}

bool isRandomPart(std::string_view s) {
  for (char c : s)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

// Removes the temporaries ".<name>.XXXXXX.part" in `folder` (with the
// companions a database writer leaves) that no process holds locked: what
// a killed run left behind.
void removeStaleTemporaries(const std::string& folder, const std::string& name) {
  DIR* d = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!d) return;
  const std::string prefix = "." + name + ".";
  const std::size_t length = prefix.size() + kRandom + sizeof kSuffix - 1;
  const std::time_t now = std::time(nullptr);
  while (const dirent* e = ::readdir(d)) {
    const std::string_view entry(e->d_name);
    if (entry.size() != length || entry.substr(0, prefix.size()) != prefix ||
        entry.substr(prefix.size() + kRandom) != kSuffix ||
        !isRandomPart(entry.substr(prefix.size(), kRandom)))
      continue;
    const std::string path = folder + std::string(entry);
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat held {
    }, named{};
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid() &&
        now - held.st_mtime >= kStaleAfterSeconds && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::lstat(path.c_str(), &named) == 0 && named.st_ino == held.st_ino &&
        named.st_dev == held.st_dev) {
      ::unlink(path.c_str());
      for (const char* companion : {"-journal", "-wal", "-shm"})
        ::unlink((path + companion).c_str());
    }
    ::close(fd);
  }
  ::closedir(d);
}

}  // namespace

OutputFile::OutputFile(std::string target, OutputOptions options)
    : target_(std::move(target)), mode_(options.mode) {
  if (target_.empty()) fail(ENOENT);
  struct stat st {};
  bool exists = ::lstat(target_.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) fail(errno);
  dest_ = target_;
  if (exists && S_ISLNK(st.st_mode)) {
    // The link stays; what it leads to is what gets written.
    if (::stat(target_.c_str(), &st) != 0) fail(errno);
    if (S_ISREG(st.st_mode)) {
      char* real = ::realpath(target_.c_str(), nullptr);
      if (!real) fail(errno);
      dest_ = real;
      std::free(real);
    }
  }
  if (exists && S_ISDIR(st.st_mode)) fail(EISDIR);
  special_ = exists && !S_ISREG(st.st_mode);
  if (exists && !special_) {
    // A file the user may not write is not replaced behind their back.
    if (::faccessat(AT_FDCWD, dest_.c_str(), W_OK, AT_EACCESS) != 0) fail(errno);
    if (!mode_) mode_ = st.st_mode & 0777;
  }
  if (!mode_) mode_ = newFileMode();
  // A pipe or a device gets a copy; the temporary need not sit beside it.
  const std::string folder = special_ ? temporaryFolder() : folderOf(dest_);
  const std::string name = nameOf(dest_);
  removeStaleTemporaries(folder, name);
  std::string temp = folder + "." + name + "." + std::string(kRandom, 'X') + kSuffix;
  fd_ = ::mkostemps(temp.data(), sizeof kSuffix - 1, O_CLOEXEC);
  if (fd_ < 0) fail(errno);
  temp_ = std::move(temp);
  // Held until the temporary is gone: tells a later run that it is in use.
  ::flock(fd_, LOCK_EX | LOCK_NB);
  if (!special_ && ::fchmod(fd_, *mode_) != 0) {
    const int error = errno;
    discard();
    fail(error);
  }
  buffer_.reserve(kBuffer);
}

OutputFile::~OutputFile() {
  if (!done_) discard();
}

void OutputFile::fail(int error) const {
  throw OutputError(error, target_, std::generic_category().message(error));
}

void OutputFile::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
  buffer_.clear();
  done_ = true;
}

void OutputFile::write(std::string_view bytes) {
  if (done_) fail(EBADF);
  buffer_.append(bytes);
  if (buffer_.size() >= kBuffer) flush();
}

void OutputFile::flush() {
  const char* p = buffer_.data();
  std::size_t left = buffer_.size();
  while (left > 0) {
    const ssize_t n = ::write(fd_, p, left);
    if (n < 0) {
      if (errno == EINTR && !interrupted()) continue;
      const int error = errno == EINTR ? ECANCELED : errno;
      discard();
      fail(error);
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  buffer_.clear();
}

void OutputFile::copyIntoTarget() {
  // Never wait for a reader that may not come; a device opens at once.
  const int out = ::open(target_.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (out < 0) {
    const int error = errno;
    if (error == ENXIO) throw OutputError(error, target_, "no program reads from it");
    fail(error);
  }
  ::fcntl(out, F_SETFL, ::fcntl(out, F_GETFL) & ~O_NONBLOCK);
  char buf[1 << 16];
  off_t at = 0;
  int error = 0;
  while (error == 0) {
    const ssize_t n = ::pread(fd_, buf, sizeof buf, at);
    if (n == 0) break;
    if (n < 0) {
      if (errno != EINTR) error = errno;
      continue;
    }
    at += n;
    for (ssize_t done = 0; done < n && error == 0;) {
      if (interrupted()) {
        error = ECANCELED;
        break;
      }
      const ssize_t w = ::write(out, buf + done, static_cast<std::size_t>(n - done));
      if (w < 0) {
        if (errno != EINTR) error = errno;
        continue;
      }
      done += w;
    }
  }
  if (::close(out) != 0 && error == 0 && errno != EINTR) error = errno;
  if (error != 0) fail(error);
}

void OutputFile::install() {
  if (done_) fail(EBADF);
  try {
    flush();
    if (interrupted()) fail(ECANCELED);
    if (special_) {
      copyIntoTarget();
    } else {
      // The bytes are on the disk before the name moves to them.
      if (::fsync(fd_) != 0) fail(errno);
      if (::rename(temp_.c_str(), dest_.c_str()) != 0) fail(errno);
      temp_.clear();
    }
  } catch (...) {
    discard();
    throw;
  }
  discard();  // closes; the temporary is gone or was copied
}

void handleInterrupts() {
  struct sigaction sa {};
  sa.sa_handler = onInterrupt;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no restart: a blocked write returns and sees the flag
  ::sigaction(SIGINT, &sa, nullptr);
  ::sigaction(SIGTERM, &sa, nullptr);
  std::signal(SIGXFSZ, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
}

bool interrupted() {
  return interruptFlag != 0;
}

}  // namespace util
