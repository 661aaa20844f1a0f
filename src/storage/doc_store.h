#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/result.h"
#include "storage/statement.h"
#include "storage/store.h"

namespace dravik {

// One record of the interface, stored under (collection, id) as canonical compact JSON.
struct Doc {
  std::string id;
  std::string collection;
  // The data in canonical compact JSON (write_json's form); "null" when the stored text is not
  // JSON. Kept as text because the replies only ever copy it.
  std::string data_json;
  std::int64_t created_at = 0;
  std::int64_t updated_at = 0;
};

// Writes `data` under the pair (keeping the first created_at of an existing pair) and returns
// the row as read back. Takes the lock twice; fails with SQLite's text, or with "document
// vanished after write" when the row was removed between the two holds.
Result<Doc> put_doc(Store& store, std::string_view collection, std::string_view id,
                    const Json& data);

// Gives the pair's data to `change` (nothing when the pair is absent, null when its text is not
// JSON) and writes what it returns, in one transaction under one hold of the lock, so no other
// write lands between the read and the write. Returns the row as written. When `change` or a
// statement fails, the row stays as it was and that failure's text is returned.
using DocChange = std::function<Result<Json>(std::optional<Json> data)>;
Result<Doc> update_doc(Store& store, std::string_view collection, std::string_view id,
                       const DocChange& change);

// Nothing when the pair is absent.
Result<std::optional<Doc>> get_doc(Store& store, std::string_view collection, std::string_view id);

// Every document of the collection, newest updated_at first.
Result<std::vector<Doc>> list_docs(Store& store, std::string_view collection);

// The documents whose stored JSON text contains `query` anywhere (keys and punctuation too);
// ASCII letters match regardless of case, everything else exactly. Newest updated_at first.
Result<std::vector<Doc>> search_docs(Store& store, std::string_view collection,
                                     std::string_view query);

// Deleting an absent pair succeeds.
Result<void> delete_doc(Store& store, std::string_view collection, std::string_view id);

// "%" + text with '%', '_' and '\' each escaped by '\' + "%": matches the text anywhere, with the
// wildcard characters taken literally.
std::string like_pattern(std::string_view text);

// Reads collection, id, data, created_at, updated_at (columns 0 to 4) of the current row.
Result<Doc> doc_from_row(const Statement& row);

}  // namespace dravik
