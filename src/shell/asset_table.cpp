/*
 * Finds Brotli-compressed files by key and turns request paths into served bodies. serve_asset
 * cleans and decodes the path, then tries a list of candidate keys through AssetTable::get, which
 * runs brotli_decode on the stored stream at each call and keeps no copy of the plain bytes. A
 * stream that does not decode looks the same as a missing key, so the search moves on to the next
 * candidate. The table is filled in its constructor and only read afterwards.
 */
#include "shell/asset_table.h"

#include <array>
#include <memory>

#include <brotli/decode.h>

namespace dravik {
namespace {

struct BrotliDecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};
using BrotliDecoderPtr = std::unique_ptr<BrotliDecoderState, BrotliDecoderDeleter>;

constexpr std::size_t kChunk = 4096;

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

AssetTable::AssetTable(std::vector<AssetEntry> entries, std::vector<std::string> global_script_hashes,
                       std::map<std::string, std::vector<std::string>, std::less<>> page_script_hashes)
    : m_entries(std::move(entries)),
      m_global_hashes(std::move(global_script_hashes)),
      m_page_hashes(std::move(page_script_hashes)) {
  // The index keys are views of the same text as the entries' keys, and the values are positions
  // in m_entries. emplace keeps the first of two equal keys, so get does not find a later
  // duplicate.
  for (std::size_t i = 0; i < m_entries.size(); ++i) m_index.emplace(m_entries[i].key, i);
}

std::optional<std::string> AssetTable::get(std::string_view key) const {
  auto found = m_index.find(key);
  if (found == m_index.end()) return std::nullopt;
  return brotli_decode(m_entries[found->second].data);
}

std::vector<std::string> AssetTable::script_hashes(std::string_view page_key) const {
  std::vector<std::string> hashes = m_global_hashes;
  if (auto found = m_page_hashes.find(page_key); found != m_page_hashes.end())
    hashes.insert(hashes.end(), found->second.begin(), found->second.end());
  return hashes;
}

std::optional<std::string> brotli_decode(std::string_view stream) {
  BrotliDecoderPtr decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return std::nullopt;
  std::string out;
  out.reserve(stream.size());
  std::array<std::uint8_t, kChunk> buffer;
  std::size_t offset = 0;
  BrotliDecoderResult state = BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT;
  // Each outer round offers up to 4096 input bytes, and the inner loop drains the output they
  // give. A 10000-byte stream goes in as 4096, 4096 and 1808 bytes.
  while (true) {
    std::size_t chunk = std::min(kChunk, stream.size() - offset);
    std::size_t available_in = chunk;
    const auto* next_in = reinterpret_cast<const std::uint8_t*>(stream.data() + offset);
    do {
      std::size_t available_out = buffer.size();
      std::uint8_t* next_out = buffer.data();
      state = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, &next_out,
                                            nullptr);
      out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - available_out);
      if (state == BROTLI_DECODER_RESULT_ERROR) return std::nullopt;
    } while (state == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
    // available_in now holds what the decoder left unread, so offset counts consumed bytes and
    // stops short of the size when data follows the stream.
    offset += chunk - available_in;
    if (state == BROTLI_DECODER_RESULT_SUCCESS) break;
    if (offset >= stream.size()) return std::nullopt;  // truncated stream
  }
  // Bytes after the end of the stream mean the entry is not one stream.
  if (offset != stream.size()) return std::nullopt;
  return out;
}

std::string percent_decode(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    // Both digits must lie inside the text: in "%41" i + 2 is 2, below the size 3, and 4 * 16 + 1
    // gives 65, "A".
    if (path[i] == '%' && i + 2 < path.size()) {
      int high = hex_value(path[i + 1]);
      int low = hex_value(path[i + 2]);
      if (high >= 0 && low >= 0) {
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    out.push_back(path[i]);
  }
  return out;
}

std::string content_type_for(std::string_view key) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".ico", "image/x-icon"},
      {".txt", "text/plain; charset=utf-8"},
      {".wasm", "application/wasm"},
  }};
  // The match is case-sensitive, so "x.PNG" gets the fallback type. The dot keeps ".js" from
  // matching "x.mjs".
  for (const auto& [extension, type] : kTypes)
    if (ends_with(key, extension)) return std::string(type);
  return "application/octet-stream";
}

Result<ServedAsset> serve_asset(const AssetTable& table, std::string_view request_path) {
  std::string_view trimmed = request_path;
  // At most one trailing slash goes, and before decoding: "/docs/" becomes "/docs", while an
  // encoded slash at the end stays.
  if (!trimmed.empty() && trimmed.back() == '/') trimmed.remove_suffix(1);
  std::string path = percent_decode(trimmed);
  if (!path.empty() && path.front() == '/') path.erase(0, 1);
  if (path.empty()) path = "index.html";
  const std::string key = "/" + path;
  // "/docs" tries "/docs", "/docs.html", "/docs/index.html" and "/index.html". Through the last
  // one an unknown path answers with the start page, reported under that page's key.
  for (const std::string& candidate : {key, key + ".html", key + "/index.html", std::string("/index.html")}) {
    if (auto body = table.get(candidate)) {
      ServedAsset served{candidate, content_type_for(candidate), std::move(*body), false};
      served.is_page = ends_with(candidate, ".html");
      return served;
    }
  }
  return make_error("Not found: " + std::string(request_path));
}

}  // namespace dravik
