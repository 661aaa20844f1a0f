#include "core/file_io.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "core/os_error.h"
#include "support/temp_dir.h"

namespace dravik {
namespace {

// The start's check of the data folder leaves nothing behind and names the cause of a refusal.
TEST(CheckFolderWritable, LeavesNothingAndSaysWhyAFolderRefuses) {
  testing::TempDir dir;
  ASSERT_TRUE(check_folder_writable(dir.path()).ok());
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));

  auto missing = check_folder_writable(dir.path() / "gone", os_error_reason);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message(), os_error_reason(ENOENT));
}

}  // namespace
}  // namespace dravik
