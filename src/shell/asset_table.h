#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace dravik {

// One embedded file: its key ("/assets/x.js") and one complete Brotli stream of its bytes.
// The views point into static storage of the executable (or storage the caller keeps alive).
struct AssetEntry {
  std::string_view key;
  std::string_view data;
};

// The interface files compiled into the program. Immutable; safe from any thread.
class AssetTable {
 public:
  AssetTable(std::vector<AssetEntry> entries, std::vector<std::string> global_script_hashes,
             std::map<std::string, std::vector<std::string>, std::less<>> page_script_hashes);

  // The plain bytes of the file; none when the key is absent or its stream does not decode.
  std::optional<std::string> get(std::string_view key) const;
  const std::vector<AssetEntry>& entries() const { return m_entries; }
  // The hashes for every page followed by that page's own ("'sha256-…'" sources).
  std::vector<std::string> script_hashes(std::string_view page_key) const;

 private:
  std::vector<AssetEntry> m_entries;
  std::map<std::string_view, std::size_t, std::less<>> m_index;
  std::vector<std::string> m_global_hashes;
  std::map<std::string, std::vector<std::string>, std::less<>> m_page_hashes;
};

// Decodes one whole Brotli stream, reading and writing 4096-byte chunks; none when the stream
// is damaged, truncated or followed by other bytes.
std::optional<std::string> brotli_decode(std::string_view stream);

// Percent-decodes a URL path; a "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view path);

// The answer to a request for a path under the program's origin.
struct ServedAsset {
  std::string key;
  std::string content_type;
  std::string body;
  bool is_page = false;  // an HTML page: it carries the content security policy
};

// Maps a request path to a file: exact key, then ".html", then "/index.html" under it, then
// the page "/index.html". Fails with "Not found: <path>" only when none of them decodes.
Result<ServedAsset> serve_asset(const AssetTable& table, std::string_view request_path);

// The content type for a key by its extension.
std::string content_type_for(std::string_view key);

}  // namespace dravik
