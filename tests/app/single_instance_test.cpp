/*
 * Checks that instance_id turns a data folder's path into a string usable both as an application
 * id and as a D-Bus name, and that the string stands for the folder rather than for one spelling
 * of its path. The first test passes bare path values and creates no folders. The second builds a
 * real folder with a symlink to it, because a link can only be resolved on disk.
 */
#include "app/single_instance.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace dravik {
namespace {

using testing::TempDir;

TEST(InstanceId, EveryPathGivesAValidBusName) {
  // Each path would break a bus name if copied into it: spaces, non-ASCII bytes, an element
  // starting with a digit, or 400 characters where D-Bus allows 255.
  const std::filesystem::path paths[] = {
      "/home/user/.local/share/com.dravik.app",
      "/tmp/with space/caf\xC3\xA9-1.0/com.dravik.app",
      std::filesystem::path("/") / std::string(400, 'a') / "com.dravik.app",
      "/",
      "relative/com.dravik.app",
  };
  for (const auto& path : paths) {
    const std::string id = instance_id(path);
    EXPECT_TRUE(g_application_id_is_valid(id.c_str())) << path << " -> " << id;
    EXPECT_TRUE(g_dbus_is_name(id.c_str())) << path << " -> " << id;
    EXPECT_TRUE(id.starts_with("com.dravik.app.data_")) << id;
  }
}

// One folder, however its path is written, is one program; two folders are two.
TEST(InstanceId, OneIdPerFolder) {
  TempDir root;
  const std::filesystem::path data = root.path() / "data";
  std::filesystem::create_directory(data);
  std::filesystem::create_directory_symlink(data, root.path() / "link");
  const std::string id = instance_id(data / "com.dravik.app");
  const std::filesystem::path spellings[] = {
      root.path() / "data" / "." / "com.dravik.app",
      root.path() / "data" / "" / "com.dravik.app",
      root.path() / "data" / "com.dravik.app" / "",
      root.path() / "other" / ".." / "data" / "com.dravik.app",
      root.path() / "link" / "com.dravik.app",
  };
  for (const auto& spelling : spellings) EXPECT_EQ(instance_id(spelling), id) << spelling;
  EXPECT_EQ(instance_id(data / "com.dravik.app"), id);  // stable

  const std::filesystem::path others[] = {
      root.path() / "data2" / "com.dravik.app",
      root.path() / "com.dravik.app",
      data / "com.dravik.app" / "nested",
  };
  for (const auto& other : others) EXPECT_NE(instance_id(other), id) << other;
}

}  // namespace
}  // namespace dravik
