#include "storage/store.h"

#include <chrono>
#include <string>

#include "storage/sqlite_error.h"
#include "storage/statement.h"
#include "storage/store_schema.h"

namespace dravik {
namespace {

bool is_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    auto byte = static_cast<unsigned char>(text[i]);
    std::size_t length = byte < 0x80 ? 1 : (byte >> 5) == 0x6 ? 2 : (byte >> 4) == 0xE ? 3 : (byte >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + length > text.size()) return false;
    std::uint32_t code = length == 1 ? byte : byte & (0xFF >> (length + 1));
    for (std::size_t k = 1; k < length; ++k) {
      auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    static constexpr std::uint32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kShortest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

}  // namespace

std::int64_t unix_time_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

Result<SqliteDb> create_schema(SqliteDb db) {
  // On failure `db` goes out of scope here, which closes the connection.
  TRY(run_batch(db.get(), kSchemaSql));
  return db;
}

Result<std::unique_ptr<Store>> open_store(const std::filesystem::path& path, StoreClock clock) {
  const std::string& native = path.native();
  if (native.find('\0') != std::string::npos) return Error("The database path contains a NUL character.");
  if (!is_utf8(native)) return Error("The database path is not valid UTF-8.");

  sqlite3* raw = nullptr;
  int code = sqlite3_open_v2(native.c_str(), &raw, kStoreOpenFlags, nullptr);
  SqliteDb db(raw);
  if (code != SQLITE_OK) return sqlite_error(db.get(), code);
  code = sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);
  if (code != SQLITE_OK) return sqlite_error(db.get(), code);

  db = TRY(create_schema(std::move(db)));
  return std::unique_ptr<Store>(new Store(std::move(db), std::move(clock)));
}

}  // namespace dravik
