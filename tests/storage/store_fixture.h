/*
 * Gives each storage test a store in its own temporary folder, a clock the test controls, and the
 * means to reach the same database file from outside the store. StorageTest opens the store in
 * SetUp, and RawDb opens an independent connection on db_path() to inspect or disturb what the
 * store wrote.
 */
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "storage/store.h"
#include "support/temp_dir.h"

namespace dravik::test {

using dravik::testing::TempDir;

inline std::string read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces any earlier content; the temporary stream is flushed and closed at the end of the
// statement.
inline void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A second connection of our own to the same file, as another program would hold it.
class RawDb {
 public:
  explicit RawDb(const std::filesystem::path& path) {
    // SQLite normally hands back a handle even when opening fails, so the message can be read from
    // it and the destructor still has to close it.
    if (sqlite3_open(path.c_str(), &m_db) != SQLITE_OK) ADD_FAILURE() << sqlite3_errmsg(m_db);
  }
  ~RawDb() { sqlite3_close_v2(m_db); }
  RawDb(const RawDb&) = delete;
  RawDb& operator=(const RawDb&) = delete;

  void exec(const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
      ADD_FAILURE() << sql << ": " << (message ? message : "?");
    }
    sqlite3_free(message);
  }
  // The first column of the first row as text ("" when there is none).
  std::string query(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    std::string value;
    if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << sql << ": " << sqlite3_errmsg(m_db);
    } else if (sqlite3_step(statement) == SQLITE_ROW &&
               sqlite3_column_text(statement, 0) != nullptr) {
      // The text is copied before finalize frees it, and the copy ends at the first NUL.
      value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    }
    sqlite3_finalize(statement);
    return value;
  }
  sqlite3* get() { return m_db; }

 private:
  sqlite3* m_db = nullptr;
};

// A store on "dravik.db" in a fresh folder, with a clock the test sets.
class StorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = open_store(db_path(), [this] { return m_now.load(); });
    ASSERT_TRUE(opened.ok()) << opened.error().message();
    m_store = opened.release_value();
  }

  std::filesystem::path db_path() const { return m_dir.path() / "dravik.db"; }
  Store& store() { return *m_store; }
  void set_now(std::int64_t ms) { m_now = ms; }
  std::int64_t now() const { return m_now; }

  // Members are destroyed in reverse order: the store goes first, while the clock it calls and the
  // folder holding its file still exist.
  TempDir m_dir;
  std::atomic<std::int64_t> m_now{1'700'000'000'000};
  std::unique_ptr<Store> m_store;
};

}  // namespace dravik::test
