#include "util/output_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>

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

std::string part(const fs::path& target, const std::string& bytes) {
  const std::string name = partName(target.string());
  std::ofstream(name, std::ios::binary) << bytes;
  return name;
}

TEST(InstallFile, RenamesOverAMissingNameOrARegularFile) {
  TempDir dir;
  const fs::path target = dir.path / "out.pdf";
  installFile(part(target, "first"), target.string());
  EXPECT_EQ(read(target), "first");
  installFile(part(target, "second"), target.string());
  EXPECT_EQ(read(target), "second");
  EXPECT_FALSE(fs::exists(partName(target.string())));
}

// A link, a pipe or a device keeps being what it was; the bytes go into it.
TEST(InstallFile, WritesIntoALinkOrAPipe) {
  TempDir dir;
  const fs::path real = dir.path / "real.pdf", link = dir.path / "link.pdf";
  std::ofstream(real) << "old contents, longer than the new";
  fs::create_symlink(real, link);
  installFile(part(link, "new"), link.string());
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(read(real), "new");
  EXPECT_FALSE(fs::exists(partName(link.string())));

  const fs::path fifo = dir.path / "pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string received;
  std::thread reader([&] { received = read(fifo); });
  installFile(part(fifo, "through the pipe"), fifo.string());
  reader.join();
  EXPECT_EQ(received, "through the pipe");
  EXPECT_TRUE(fs::is_fifo(fifo));
}

TEST(InstallFile, FailureSaysWhyAndRemovesThePart) {
  TempDir dir;
  const std::pair<fs::path, int> cases[] = {{"/dev/full", ENOSPC}, {dir.path, EISDIR}};
  for (const auto& [target, error] : cases) {
    const std::string name = (dir.path / "x.part").string();
    std::ofstream(name) << "bytes";
    try {
      installFile(name, target.string());
      ADD_FAILURE() << target;
    } catch (const std::system_error& e) {
      EXPECT_EQ(e.code().value(), error) << target;
      EXPECT_EQ(std::string(e.what()),
                "cannot write " + target.string() + ": " + std::generic_category().message(error));
    }
    EXPECT_FALSE(fs::exists(name)) << target;
  }
}

}  // namespace
}  // namespace util
