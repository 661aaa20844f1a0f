#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace dravik {

// Random-access bytes under a ZIP archive. Errors are the reader's "i/o error: ..." detail.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::uint64_t size() const = 0;
  // Reads exactly `length` bytes at `offset` into `out`, or fails.
  virtual Result<void> read_at(std::uint64_t offset, std::size_t length, char* out) const = 0;
};

// Bytes held in memory (tests, fuzzing). The view must outlive the source.
class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::string_view bytes) : m_bytes(bytes) {}
  std::uint64_t size() const override { return m_bytes.size(); }
  Result<void> read_at(std::uint64_t offset, std::size_t length, char* out) const override;

 private:
  std::string_view m_bytes;
};

// An open file, read with pread. Owns the descriptor.
class FileSource final : public ByteSource {
 public:
  // Error: the operating system's text alone.
  static Result<std::unique_ptr<FileSource>> open(const std::string& path);
  ~FileSource() override;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;
  std::uint64_t size() const override { return m_size; }
  Result<void> read_at(std::uint64_t offset, std::size_t length, char* out) const override;

 private:
  FileSource(int fd, std::uint64_t size) : m_fd(fd), m_size(size) {}
  int m_fd;
  std::uint64_t m_size;
};

struct ZipEntry {
  std::string name;
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint32_t crc32 = 0;
  std::uint64_t compressed_size = 0;
  std::uint64_t uncompressed_size = 0;
  std::uint64_t local_header_offset = 0;
};

// A ZIP archive's central directory with readers for Stored, Deflate and Zstandard entries.
// Keeps no state beyond the directory; the source must outlive the archive. Any thread.
class ZipArchive {
 public:
  // Reads the central directory. Errors: "i/o error: ...", "invalid Zip archive: ..." or
  // "unsupported Zip archive: ...".
  static Result<ZipArchive> open(const ByteSource& source);

  const std::vector<ZipEntry>& entries() const { return m_entries; }
  // The entry with exactly this name, or null.
  const ZipEntry* find(std::string_view name) const;

  // Checks that the entry can be read without a password by a supported method and that its
  // data lies inside the archive. The error names what is wrong.
  Result<void> check_readable(const ZipEntry& entry) const;

  // Decompresses the whole entry, checking its declared size and CRC-32. More than
  // `max_bytes` of output fails with `too_large_text` before that much memory is used.
  // Errors: "File is larger than its declared uncompressed size", "Invalid checksum", a
  // decompressor's text or an i/o error.
  Result<std::string> read(const ZipEntry& entry, std::uint64_t max_bytes,
                           const std::string& too_large_text) const;

 private:
  ZipArchive(const ByteSource& source, std::vector<ZipEntry> entries)
      : m_source(&source), m_entries(std::move(entries)) {}
  Result<std::uint64_t> data_offset(const ZipEntry& entry) const;

  const ByteSource* m_source;
  std::vector<ZipEntry> m_entries;
};

}  // namespace dravik
