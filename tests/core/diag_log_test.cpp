/*
 * Checks DiagLog on real files in a temporary folder. A message goes to stderr unchanged; with
 * logging enabled and a folder set, it is also appended to dravik.log as one dated line. Before a
 * write, a file that has reached kLogRotateBytes becomes dravik.log.1, and a failed write is
 * reported on stderr without keeping the message for later. The tests write dravik.log themselves
 * to reach a chosen size or content, then look at it through tail or directly.
 */
#include "core/diag_log.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "core/file_io.h"
#include "support/temp_dir.h"

namespace dravik {
namespace {

using dravik::testing::TempDir;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

class DiagLogFile : public ::testing::Test {
 protected:
  DiagLogFile() {
    // Only names the folder. A test with logging disabled expects that it does not exist
    // afterwards.
    log.set_dir(logs);
    log.set_enabled(true);
  }
  std::string file_text() { return read_file(logs / "dravik.log").value_or(""); }
  void write_file_of_size(const std::filesystem::path& path, std::size_t size) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << std::string(size, 'x');
  }

  TempDir dir;
  // Must follow dir, since members are initialised in declaration order and this one reads
  // dir.path().
  std::filesystem::path logs = dir.path() / "data" / "logs";
  DiagLog log;
};

TEST_F(DiagLogFile, LineFormatInFileAndOnStandardError) {
  CaptureStderr();
  log.log("a\nb\rc");
  std::string err = GetCapturedStderr();
  EXPECT_EQ(err, "[dravik] a\nb\rc\n");
  std::string text = file_text();
  // The newline becomes a space, so one message stays one line, while the carriage return is kept.
  // The match covers the whole file, so a second line would fail it.
  EXPECT_TRUE(std::regex_match(text, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d a b\rc\n)"))) << text;
}

TEST_F(DiagLogFile, DisabledOrWithoutFolderWritesOnlyStandardError) {
  log.set_enabled(false);
  CaptureStderr();
  log.log("quiet");
  EXPECT_EQ(GetCapturedStderr(), "[dravik] quiet\n");
  EXPECT_FALSE(std::filesystem::exists(logs));

  DiagLog unset;
  unset.set_enabled(true);
  CaptureStderr();
  unset.log("nowhere");
  EXPECT_EQ(GetCapturedStderr(), "[dravik] nowhere\n");
  EXPECT_TRUE(unset.tail(5).empty());
}

TEST_F(DiagLogFile, FolderIsSetOnce) {
  log.set_dir(dir.path() / "other");
  EXPECT_EQ(log.dir(), logs);
}

TEST_F(DiagLogFile, RotatesAtOneMebibyte) {
  // One byte short of the limit, so "below" is still appended and carries the file past it.
  write_file_of_size(logs / "dravik.log", kLogRotateBytes - 1);
  log.log("below");
  EXPECT_FALSE(std::filesystem::exists(logs / "dravik.log.1"));
  EXPECT_GT(std::filesystem::file_size(logs / "dravik.log"), kLogRotateBytes);  // the crossing line stays

  log.log("next");
  EXPECT_TRUE(std::filesystem::exists(logs / "dravik.log.1"));
  EXPECT_EQ(log.tail(10).size(), 1u);
  EXPECT_NE(file_text().find(" next\n"), std::string::npos);

  // A file of exactly the limit rotates too. The earlier dravik.log.1 was larger than the limit,
  // so the equal size below proves it was replaced.
  write_file_of_size(logs / "dravik.log", kLogRotateBytes);
  log.log("exact");
  EXPECT_EQ(std::filesystem::file_size(logs / "dravik.log.1"), kLogRotateBytes);  // replaced
  EXPECT_EQ(log.tail(10).size(), 1u);
}

TEST_F(DiagLogFile, WriteFailuresGoToStandardErrorAndTheNextMessageRetries) {
  write_file_of_size(dir.path() / "data", 1);  // a file where the folder's parent belongs
  CaptureStderr();
  log.log("lost");
  EXPECT_EQ(GetCapturedStderr(),
            "[dravik] lost\n[dravik] could not write diagnostic log: Not a directory (os error 20)\n");

  DiagLog blocked;
  TempDir other;
  blocked.set_dir(other.path());
  blocked.set_enabled(true);
  std::filesystem::create_directory(other.path() / "dravik.log");  // a folder in the file's place
  CaptureStderr();
  blocked.log("x");
  EXPECT_EQ(GetCapturedStderr(), "[dravik] x\n[dravik] could not write diagnostic log: Is a directory (os error 21)\n");
  // With the obstacle gone the same object writes again. The single line in tail shows that "x"
  // was not saved up.
  std::filesystem::remove(other.path() / "dravik.log");
  CaptureStderr();
  blocked.log("y");
  EXPECT_EQ(GetCapturedStderr(), "[dravik] y\n");
  EXPECT_EQ(blocked.tail(5).size(), 1u);
}

TEST_F(DiagLogFile, TailReadsTheNewestLines) {
  struct Case {
    std::string text;
    std::size_t count;
    std::vector<std::string> lines;
  };
  // A final \n adds no empty line, and \r is dropped only right before \n. With a smaller count
  // the last lines come back, still in file order.
  const Case cases[] = {
      {"a\nb\nc\n", 5, {"a", "b", "c"}},
      {"a\nb\nc\n", 2, {"b", "c"}},
      {"a\nb\nc\n", 0, {}},
      {"a\r\nb\r\nlast", 5, {"a", "b", "last"}},
      {"a\rb\n", 5, {"a\rb"}},
      {"\n\n", 5, {"", ""}},
      {"", 5, {}},
      {"ok\n\xFF\n", 5, {}},  // not UTF-8: counts as empty
  };
  for (const auto& c : cases) {
    // Creates the folder if needed and empties the file before the case's text goes in.
    write_file_of_size(logs / "dravik.log", 0);
    std::ofstream(logs / "dravik.log", std::ios::binary) << c.text;
    EXPECT_EQ(log.tail(c.count), c.lines) << c.text;
  }
  std::filesystem::remove(logs / "dravik.log");
  EXPECT_TRUE(log.tail(5).empty());
}

}  // namespace
}  // namespace dravik
