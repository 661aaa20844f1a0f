/*
 * Builds a ZIP archive in memory. Each entry is compressed and appended behind its local header,
 * while a matching central record collects in a second string that follows the last entry, before
 * the end record. Header values come from the real data unless an entry overrides them, so an
 * archive can be consistent in everything but the field under test.
 */
#pragma once

#include <zlib.h>
#include <zstd.h>

#include <cstdint>
#include <string>
#include <vector>

namespace dravik::testing {

// Writes ZIP archives byte by byte so each test can break exactly one field.
struct FixtureEntry {
  std::string name;
  std::string data;
  std::uint16_t method = 8;  // 0 stored, 8 deflate, 93 zstd
  std::uint16_t flags = 0;
  // Overrides of what the headers declare, for lying archives.
  std::int64_t declared_size = -1;
  // Added to the true checksum, so 0 keeps it correct and 1 makes it mismatch.
  std::int64_t crc_delta = 0;
};

inline void put16(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
// Low half first gives little-endian order: 0x04034b50 is written as the bytes 50 4b 03 04.
inline void put32(std::string& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

inline std::string compress_entry(const FixtureEntry& entry) {
  if (entry.method == 0) return entry.data;
  if (entry.method == 93) {
    // The buffer starts at the worst-case size so one call suffices, then shrinks to the length
    // actually produced.
    std::string out(ZSTD_compressBound(entry.data.size()), '\0');
    out.resize(ZSTD_compress(out.data(), out.size(), entry.data.data(), entry.data.size(), 3));
    return out;
  }
  z_stream stream{};
  // Negative window bits give raw deflate data without the zlib wrapper, as ZIP requires. Inputs
  // above 1 MiB use level 1, trading size for speed.
  deflateInit2(&stream, entry.data.size() > (1u << 20) ? 1 : 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&stream, entry.data.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(entry.data.data()));
  stream.avail_in = static_cast<uInt>(entry.data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

inline std::string make_zip(const std::vector<FixtureEntry>& entries) {
  std::string out, directory;
  for (const FixtureEntry& entry : entries) {
    std::string packed = compress_entry(entry);
    auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(entry.data.data()), static_cast<uInt>(entry.data.size())) +
        entry.crc_delta);
    // Negative means the real size, so a declared size of 0 is still a usable override.
    auto size = static_cast<std::uint32_t>(entry.declared_size >= 0 ? entry.declared_size : entry.data.size());
    // Taken before the local header is appended, since the central record must point at that
    // header. After a stored first entry named "a" with 5 bytes, the second offset is 30 + 1 + 5 =
    // 36.
    auto offset = static_cast<std::uint32_t>(out.size());
    // One writer serves both headers, so an override shows up identically in each; the central
    // form adds a version field and the trailing fields ending in the offset.
    auto header = [&](std::string& to, bool central) {
      put32(to, central ? 0x02014b50 : 0x04034b50);
      if (central) put16(to, 20);
      put16(to, 20);
      put16(to, entry.flags);
      put16(to, entry.method);
      put32(to, 0);  // time, date
      put32(to, crc);
      put32(to, static_cast<std::uint32_t>(packed.size()));
      put32(to, size);
      put16(to, static_cast<std::uint32_t>(entry.name.size()));
      put16(to, 0);
      if (central) {
        put16(to, 0);
        put16(to, 0);
        put16(to, 0);
        put32(to, 0);
        put32(to, offset);
      }
      to += entry.name;
    };
    header(out, false);
    out += packed;
    header(directory, true);
  }
  // Must be read before the directory is appended, while the length of out still marks where it
  // starts.
  auto directory_offset = static_cast<std::uint32_t>(out.size());
  out += directory;
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  // The count is written twice: entries on this disk, then entries in total.
  put16(out, static_cast<std::uint32_t>(entries.size()));
  put16(out, static_cast<std::uint32_t>(entries.size()));
  put32(out, static_cast<std::uint32_t>(directory.size()));
  put32(out, directory_offset);
  put16(out, 0);
  return out;
}

// A document part holding the given paragraphs.
inline std::string document_xml(const std::vector<std::string>& paragraphs) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                    "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>";
  // Text is inserted verbatim, so characters such as an ampersand must arrive already escaped.
  for (const std::string& p : paragraphs) xml += "<w:p><w:r><w:t>" + p + "</w:t></w:r></w:p>";
  return xml + "</w:body></w:document>";
}

}  // namespace dravik::testing
