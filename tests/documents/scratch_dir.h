#pragma once

#include <fstream>
#include <string>

#include "support/temp_dir.h"

namespace dravik::testing {

// The shared temporary folder, with string paths and a one-line file writer for fixtures.
class ScratchDir {
 public:
  std::string path() const { return m_dir.path().string(); }
  std::string write(const std::string& name, const std::string& bytes) const {
    std::string file = path() + "/" + name;
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
  }

 private:
  TempDir m_dir;
};

}  // namespace dravik::testing
