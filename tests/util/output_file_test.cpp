#include "util/output_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>

namespace util {
namespace {

namespace fs = std::filesystem;

struct TempDir {
  fs::path path;
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "output-file-XXXXXX").string();
    path = mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(path); }
};

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::set<std::string> names(const fs::path& dir) {
  std::set<std::string> r;
  for (const auto& e : fs::directory_iterator(dir)) r.insert(e.path().filename().string());
  return r;
}

mode_t modeOf(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

void writeAndInstall(const fs::path& target, const std::string& bytes, OutputOptions o = {}) {
  OutputFile out(target.string(), o);
  out.write(bytes);
  out.install();
}

TEST(OutputFile, ReplacesByRenameKeepingTheModeOrTheOneAskedFor) {
  TempDir dir;
  const fs::path target = dir.path / "out.pdf";
  writeAndInstall(target, "first");
  EXPECT_EQ(read(target), "first");
  const mode_t mask = ::umask(022);
  writeAndInstall(dir.path / "new.pdf", "x");
  ::umask(mask);
  EXPECT_EQ(modeOf(dir.path / "new.pdf"), 0644u);

  ::chmod(target.c_str(), 0640);
  writeAndInstall(target, "second");
  EXPECT_EQ(read(target), "second");
  EXPECT_EQ(modeOf(target), 0640u);
  writeAndInstall(target, "third", OutputOptions{0600});
  EXPECT_EQ(modeOf(target), 0600u);
  EXPECT_EQ(names(dir.path), (std::set<std::string>{"new.pdf", "out.pdf"}));
}

// A temporary is made new: a name planted where an old version put its
// temporary leads nowhere, and a discarded file leaves the target as it was.
TEST(OutputFile, PlantedNamesAreNotFollowedAndDiscardLeavesTheTarget) {
  TempDir dir;
  const fs::path target = dir.path / "out.pdf", victim = dir.path / "victim.txt";
  std::ofstream(victim) << "data";
  fs::create_symlink(victim, dir.path / "out.pdf.part");
  writeAndInstall(target, "report");
  EXPECT_EQ(read(victim), "data");
  EXPECT_EQ(read(target), "report");
  {
    OutputFile out(target.string());
    out.write("never installed");
  }
  OutputFile discarded(target.string());
  discarded.write("neither");
  discarded.discard();
  EXPECT_EQ(read(target), "report");
  EXPECT_EQ(names(dir.path), (std::set<std::string>{"out.pdf", "out.pdf.part", "victim.txt"}));
}

// A link keeps being a link; the file it leads to is replaced whole, with
// the mode asked for, and only by a complete file.
TEST(OutputFile, ALinkToAFileReplacesThatFile) {
  TempDir dir;
  fs::create_directory(dir.path / "real");
  const fs::path real = dir.path / "real" / "real.db", link = dir.path / "link.db";
  std::ofstream(real) << "old contents, longer than the new";
  ::chmod(real.c_str(), 0644);
  fs::create_symlink(real, link);
  {
    OutputFile out(link.string());
    out.write("cancelled");
  }
  EXPECT_EQ(read(real), "old contents, longer than the new");
  writeAndInstall(link, "new", OutputOptions{0600});
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(read(real), "new");
  EXPECT_EQ(modeOf(real), 0600u);
  EXPECT_EQ(names(dir.path / "real"), std::set<std::string>{"real.db"});
}

// A FIFO gets the complete file once a program reads it, and is refused at
// once when none does; a device gets it copied in.
TEST(OutputFile, PipesAndDevicesGetACopyWhenComplete) {
  TempDir dir;
  const fs::path fifo = dir.path / "pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  try {
    writeAndInstall(fifo, "nobody reads");
    ADD_FAILURE() << "no reader, yet written";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code().value(), ENXIO);
    EXPECT_NE(std::string(e.what()).find("no program reads from it"), std::string::npos);
  }
  OutputFile out(fifo.string());
  EXPECT_TRUE(out.special());
  EXPECT_EQ(out.path().find(dir.path.string()), std::string::npos) << "not beside the FIFO";
  out.write("through the pipe");
  // The read end, open before the writer comes, as a reading program's is.
  const int in = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(in, 0);
  ::fcntl(in, F_SETFL, 0);
  out.install();  // a small file: the pipe's buffer takes it whole
  std::string received;
  char buf[256];
  for (ssize_t n; (n = ::read(in, buf, sizeof buf)) > 0;) received.append(buf, n);
  ::close(in);
  EXPECT_EQ(received, "through the pipe");
  EXPECT_TRUE(fs::is_fifo(fifo));
  writeAndInstall("/dev/null", "gone");
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_EQ(names(dir.path), std::set<std::string>{"pipe"});
}

TEST(OutputFile, RefusalsSayWhy) {
  TempDir dir;
  fs::create_symlink(dir.path / "nowhere", dir.path / "dangling");
  const std::pair<fs::path, int> cases[] = {{"/dev/full", ENOSPC},
                                            {dir.path, EISDIR},
                                            {dir.path / "no" / "folder.pdf", ENOENT},
                                            {dir.path / "dangling", ENOENT},
                                            {"", ENOENT}};
  for (const auto& [target, error] : cases) {
    try {
      writeAndInstall(target, "bytes");
      ADD_FAILURE() << target;
    } catch (const std::system_error& e) {
      EXPECT_EQ(e.code().value(), error) << target;
      EXPECT_EQ(std::string(e.what()),
                "cannot write " + target.string() + ": " + std::generic_category().message(error));
    }
  }
  EXPECT_EQ(names(dir.path), std::set<std::string>{"dangling"});
}

// A file the user may not write is not taken over, even in a folder they
// may write (the superuser may write anything: the case runs as nobody).
TEST(OutputFile, AFileTheUserMayNotWriteIsRefused) {
  TempDir dir;
  const fs::path locked = dir.path / "locked.pdf";
  std::ofstream(locked) << "protected";
  ::chmod(locked.c_str(), 0444);
  ::chmod(dir.path.c_str(), 0777);
  const bool drop = ::geteuid() == 0;
  if (drop) {
    ASSERT_EQ(::seteuid(65534), 0);
  }
  int error = 0;
  try {
    writeAndInstall(locked, "taken over");
  } catch (const std::system_error& e) {
    error = e.code().value();
  }
  if (drop) {
    ASSERT_EQ(::seteuid(0), 0);
  }
  EXPECT_EQ(error, EACCES);
  EXPECT_EQ(read(locked), "protected");
  EXPECT_EQ(modeOf(locked), 0444u);
  EXPECT_EQ(names(dir.path), std::set<std::string>{"locked.pdf"});
}

// What a killed run left is removed by the next run for that target; a
// temporary that a live writer holds, a young one or another target's stays.
TEST(OutputFile, StaleTemporariesOfTheTargetAreRemoved) {
  TempDir dir;
  const fs::path target = dir.path / "o.csv";
  auto make = [&](const std::string& name, bool old) {
    const fs::path p = dir.path / name;
    std::ofstream(p) << "left";
    if (old) {
      const struct timeval t[2] = {{1000000000, 0}, {1000000000, 0}};
      ::utimes(p.c_str(), t);
    }
  };
  make(".o.csv.abc123.part", true);
  make(".o.csv.abc123.part-journal", true);
  make(".o.csv.young1.part", false);
  make(".o.csv.held01.part", true);
  make(".x.csv.abc123.part", true);
  make("o.csv.abc123.part", true);
  const int held = ::open((dir.path / ".o.csv.held01.part").c_str(), O_RDONLY);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  writeAndInstall(target, "new");
  ::close(held);
  EXPECT_EQ(names(dir.path),
            (std::set<std::string>{".o.csv.held01.part", ".o.csv.young1.part", ".x.csv.abc123.part",
                                   "o.csv", "o.csv.abc123.part"}));
}

}  // namespace
}  // namespace util
