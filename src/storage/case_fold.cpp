#include "storage/case_fold.h"

#include <glib.h>

#include "core/text.h"
#include "storage/sqlite_error.h"

namespace dravik {
namespace {

void fold_into(std::string& out, std::string_view text) {
  out.clear();
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80) {
      out += static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte);
      ++at;
      continue;
    }
    std::size_t length = 0;
    if (auto c = decode_utf8_at(text, at, length)) {
      append_utf8(out, static_cast<char32_t>(g_unichar_tolower(static_cast<gunichar>(*c))));
      at += length;
    } else {
      out += text[at++];
    }
  }
}

std::string_view text_of(sqlite3_value* value) {
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(value));
  return bytes ? std::string_view(bytes, static_cast<std::size_t>(sqlite3_value_bytes(value)))
               : std::string_view();
}

void delete_string(void* p) { delete static_cast<std::string*>(p); }

// The needle is the same for every row of one statement run, so its folded form is kept as the
// argument's auxiliary data; each row's text is folded into one buffer per thread.
void folded_contains(sqlite3_context* context, int, sqlite3_value** args) {
  if (sqlite3_value_type(args[0]) == SQLITE_NULL || sqlite3_value_type(args[1]) == SQLITE_NULL) {
    sqlite3_result_int(context, 0);
    return;
  }
  auto* needle = static_cast<std::string*>(sqlite3_get_auxdata(context, 1));
  if (!needle) {
    needle = new std::string(fold_case(text_of(args[1])));
    sqlite3_set_auxdata(context, 1, needle, delete_string);
    needle = static_cast<std::string*>(sqlite3_get_auxdata(context, 1));
    if (!needle) {
      sqlite3_result_error_nomem(context);
      return;
    }
  }
  thread_local std::string folded;
  fold_into(folded, text_of(args[0]));
  sqlite3_result_int(context, folded.find(*needle) != std::string::npos ? 1 : 0);
}

}  // namespace

std::string fold_case(std::string_view text) {
  std::string out;
  fold_into(out, text);
  return out;
}

Result<void> add_case_fold_functions(sqlite3* db) {
  const int code =
      sqlite3_create_function_v2(db, "folded_contains", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                 nullptr, folded_contains, nullptr, nullptr, nullptr);
  if (code != SQLITE_OK) return sqlite_error(db, code);
  return {};
}

}  // namespace dravik
