/*
 * Creates a uniquely named directory on construction, writes files into it on request and deletes
 * the whole tree on destruction.
 */
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace dravik::testing {

// A fresh directory under the system temp folder, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "dravik-files-XXXXXX").string();
    // mkdtemp fills in the X characters in place, so pattern then holds the real name; failure
    // leaves the path empty.
    m_path = ::mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
  }
  // A copy would delete the same directory twice.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string path() const { return m_path.string(); }
  std::string write(const std::string& name, const std::string& bytes) const {
    std::string file = (m_path / name).string();
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
  }

 private:
  std::filesystem::path m_path;
};

}  // namespace dravik::testing
