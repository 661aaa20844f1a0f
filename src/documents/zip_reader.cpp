/*
 * Reads entries from a ZIP archive through positioned reads on a byte source, either memory or a
 * file. Opening finds the end record near the end of the data, follows it to the central directory
 * and turns that into a list of entries. Reading an entry then locates its data through the local
 * header, streams it in chunks through the decoder for its method, and checks the checksum and
 * size. Sizes and offsets from the archive are checked against the source's size before they are
 * used to locate data.
 */
#include "documents/zip_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/os_error.h"

namespace dravik {
namespace {

// Signatures are written as the little-endian numbers u32 returns: 0x04034b50 is stored as the
// bytes 50 4B 03 04.
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kLocalSignature = 0x04034b50;
// These are the fixed parts of the records; names, extra fields and comments follow them with
// lengths of their own.
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kCentralSize = 46;
constexpr std::size_t kLocalSize = 30;
// A directory this large is not a document package.
constexpr std::uint64_t kMaxDirectoryBytes = 64ull << 20;
// Serves both as the size of one compressed read and as the decoders' output buffer.
constexpr std::size_t kChunk = 64 * 1024;
// Said by a decoder whose output would pass the entry's declared size.
constexpr const char* kOverflow = "File is larger than its declared uncompressed size";

constexpr std::uint16_t kMethodStored = 0;
constexpr std::uint16_t kMethodDeflate = 8;
constexpr std::uint16_t kMethodZstd = 93;

// Going through unsigned char keeps bytes above 0x7F from turning negative. The bytes 50 4B give
// 0x50 | 0x4B << 8 = 0x4B50. The caller must make sure the bytes exist.
std::uint16_t u16(const char* p) {
  auto b = reinterpret_cast<const unsigned char*>(p);
  return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}
std::uint32_t u32(const char* p) {
  auto b = reinterpret_cast<const unsigned char*>(p);
  return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}
std::uint64_t u64(const char* p) { return u32(p) | (static_cast<std::uint64_t>(u32(p + 4)) << 32); }

Error invalid(const std::string& detail) { return Error("invalid Zip archive: " + detail); }
Error unsupported(const std::string& detail) { return Error("unsupported Zip archive: " + detail); }

// Allocates the full length before reading, so callers bound it first: fixed record sizes, the
// capped tail, or the capped directory size.
Result<std::string> read_bytes(const ByteSource& source, std::uint64_t offset, std::size_t length) {
  std::string out(length, '\0');
  TRY(source.read_at(offset, length, out.data()));
  return out;
}

struct Directory {
  std::uint64_t count = 0;
  std::uint64_t size = 0;
  std::uint64_t offset = 0;
};

// The 20-byte locator sits directly before the ordinary end record and holds the offset of the
// ZIP64 end record, which has 64-bit versions of the count, size and offset.
Result<Directory> read_zip64_end(const ByteSource& source, std::uint64_t end_offset) {
  if (end_offset < 20) return invalid("ZIP64 locator is missing");
  std::string locator = TRY(read_bytes(source, end_offset - 20, 20));
  if (u32(locator.data()) != kZip64LocatorSignature) return invalid("ZIP64 locator is missing");
  std::uint64_t record_offset = u64(locator.data() + 8);
  // Subtracting only after the first test avoids the wrap-around that adding 56 to a huge offset
  // could cause.
  if (record_offset > source.size() || source.size() - record_offset < 56) {
    return invalid("ZIP64 end record lies outside the file");
  }
  std::string record = TRY(read_bytes(source, record_offset, 56));
  if (u32(record.data()) != kZip64EndSignature) return invalid("ZIP64 end record is missing");
  if (u32(record.data() + 16) != 0 || u32(record.data() + 20) != 0) {
    return unsupported("archives spanning several disks are not supported");
  }
  return Directory{u64(record.data() + 32), u64(record.data() + 40), u64(record.data() + 48)};
}

Result<Directory> find_directory(const ByteSource& source) {
  std::uint64_t size = source.size();
  if (size < kEndSize) return invalid("could not find central directory end");
  // The end record is followed by a comment of at most 65535 bytes, so it must start within the
  // last 22 + 65535 = 65557 bytes.
  std::size_t tail_length = static_cast<std::size_t>(std::min<std::uint64_t>(size, kEndSize + 0xFFFF));
  std::uint64_t tail_start = size - tail_length;
  std::string tail = TRY(read_bytes(source, tail_start, tail_length));
  // Searches backwards so that the record closest to the end wins. The condition tests and then
  // decrements: with a 100-byte tail, pos starts at 79 and the body first sees 78, the last place
  // where 22 bytes fit.
  for (std::size_t pos = tail_length - kEndSize + 1; pos-- > 0;) {
    const char* p = tail.data() + pos;
    if (u32(p) != kEndSignature) continue;
    if (pos + kEndSize + u16(p + 20) > tail_length) continue;  // comment runs past the end
    if (u16(p + 4) != 0 || u16(p + 6) != 0) {
      return unsupported("archives spanning several disks are not supported");
    }
    Directory dir{u16(p + 10), u32(p + 12), u32(p + 16)};
    std::uint64_t end_offset = tail_start + pos;
    // A field at its maximum value means the real one is in the ZIP64 record. That record then
    // replaces all three values.
    if (dir.count == 0xFFFF || dir.size == 0xFFFFFFFF || dir.offset == 0xFFFFFFFF) {
      dir = TRY(read_zip64_end(source, end_offset));
    }
    // Runs after the ZIP64 step so that both sources of the values are checked, again without an
    // addition that could overflow.
    if (dir.offset > size || dir.size > size - dir.offset) {
      return invalid("central directory lies outside the file");
    }
    if (dir.size > kMaxDirectoryBytes) return unsupported("central directory is too large");
    return dir;
  }
  return invalid("could not find central directory end");
}

// Fills sizes and offset marked 0xFFFFFFFF from the ZIP64 extra field.
Result<void> apply_zip64_extra(ZipEntry& entry, std::string_view extra) {
  // The three markers are recorded first, because filling in the fields overwrites them.
  bool need_size = entry.uncompressed_size == 0xFFFFFFFF;
  bool need_compressed = entry.compressed_size == 0xFFFFFFFF;
  bool need_offset = entry.local_header_offset == 0xFFFFFFFF;
  if (!need_size && !need_compressed && !need_offset) return {};
  while (extra.size() >= 4) {
    std::uint16_t id = u16(extra.data());
    std::uint16_t length = u16(extra.data() + 2);
    // A block that claims more than is left ends the search, which is then reported as a missing
    // field.
    if (length > extra.size() - 4) break;
    std::string_view body = extra.substr(4, length);
    if (id == 0x0001) {
      // Takes the next 8 bytes. The block holds values only for the marked fields, in the order
      // size, compressed size, offset. If only size and offset are marked, the first 8 bytes are
      // the size and the next 8 the offset.
      auto take = [&](std::uint64_t& field) -> bool {
        if (body.size() < 8) return false;
        field = u64(body.data());
        body.remove_prefix(8);
        return true;
      };
      if ((need_size && !take(entry.uncompressed_size)) ||
          (need_compressed && !take(entry.compressed_size)) ||
          (need_offset && !take(entry.local_header_offset))) {
        return invalid("ZIP64 extra field is too short");
      }
      return {};
    }
    extra.remove_prefix(4 + length);
  }
  return invalid("ZIP64 extra field is missing");
}

// Streams the compressed bytes of an entry through a decoder, appending what it yields to out.
class EntryDecoder {
 public:
  virtual ~EntryDecoder() = default;
  // Feeds one chunk; `last` is the final chunk. Returns true once the stream has ended.
  virtual Result<bool> feed(std::string_view input, bool last, std::string& out, std::size_t limit) = 0;
};

class StoredDecoder final : public EntryDecoder {
 public:
  Result<bool> feed(std::string_view input, bool last, std::string& out, std::size_t limit) override {
    // The decoders never let out grow past limit, so this subtraction cannot wrap. The same holds
    // for the checks in the other two.
    if (input.size() > limit - out.size()) return Error(kOverflow);
    out.append(input);
    return last;
  }
};

class InflateDecoder final : public EntryDecoder {
 public:
  InflateDecoder() {
    // Zeroed allocator fields make zlib use its default memory functions.
    std::memset(&m_stream, 0, sizeof m_stream);
    // Negative window bits select raw deflate, since ZIP entries carry no zlib header or trailer.
    m_ready = inflateInit2(&m_stream, -MAX_WBITS) == Z_OK;
  }
  ~InflateDecoder() override {
    if (m_ready) inflateEnd(&m_stream);
  }
  // zlib's internal state refers back to its z_stream, so a plain copy would not be usable.
  InflateDecoder(const InflateDecoder&) = delete;
  InflateDecoder& operator=(const InflateDecoder&) = delete;

  Result<bool> feed(std::string_view input, bool last, std::string& out, std::size_t limit) override {
    if (!m_ready) return Error("Could not start the deflate decoder");
    // The cast only satisfies zlib's non-const pointer type; inflate does not write to its input.
    m_stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    m_stream.avail_in = static_cast<uInt>(input.size());
    char buffer[kChunk];
    for (;;) {
      m_stream.next_out = reinterpret_cast<Bytef*>(buffer);
      m_stream.avail_out = sizeof buffer;
      int status = inflate(&m_stream, Z_NO_FLUSH);
      std::size_t produced = sizeof buffer - m_stream.avail_out;
      // Checked before appending, so at most one buffer of excess output is ever produced.
      if (produced > limit - out.size()) return Error(kOverflow);
      out.append(buffer, produced);
      if (status == Z_STREAM_END) return true;
      if (status == Z_DATA_ERROR || status == Z_NEED_DICT) {
        return Error(std::string("Invalid deflate stream: ") +
                     (m_stream.msg ? m_stream.msg : "corrupt data"));
      }
      if (status == Z_MEM_ERROR) return Error("Out of memory while inflating the entry");
      // A completely filled buffer may mean more output is waiting, so the loop runs again. If
      // nothing was left, inflate reports Z_BUF_ERROR with no output, which is not fatal and ends
      // the loop here.
      if (m_stream.avail_out != 0) break;  // input used up
    }
    // Reaching this point means the end marker has not been seen, which is an error only when no
    // more input will follow.
    if (last) return Error("Invalid deflate stream: unexpected end of data");
    return false;
  }

 private:
  z_stream m_stream;
  bool m_ready = false;
};

struct ZstdDeleter {
  void operator()(ZSTD_DStream* stream) const { ZSTD_freeDStream(stream); }
};

class ZstdDecoder final : public EntryDecoder {
 public:
  ZstdDecoder() : m_stream(ZSTD_createDStream()) {
    // Frames asking for windows above 128 MiB would reserve that much before any output.
    if (m_stream) ZSTD_DCtx_setParameter(m_stream.get(), ZSTD_d_windowLogMax, 27);
  }

  Result<bool> feed(std::string_view input, bool last, std::string& out, std::size_t limit) override {
    if (!m_stream) return Error("Could not start the Zstandard decoder");
    // The position inside this buffer moves forward as the decoder consumes input, so it is set up
    // once per chunk and not per loop pass.
    ZSTD_inBuffer in{input.data(), input.size(), 0};
    char buffer[kChunk];
    for (;;) {
      ZSTD_outBuffer output{buffer, sizeof buffer, 0};
      std::size_t status = ZSTD_decompressStream(m_stream.get(), &output, &in);
      if (ZSTD_isError(status)) {
        return Error(std::string("Invalid Zstandard stream: ") + ZSTD_getErrorName(status));
      }
      if (output.pos > limit - out.size()) return Error(kOverflow);
      out.append(buffer, output.pos);
      if (status == 0) return true;  // frame complete
      // Both conditions are needed: with the input used up but the output buffer full, the decoder
      // may still hold decoded data.
      if (in.pos == in.size && output.pos < output.size) break;
    }
    if (last) return Error("Invalid Zstandard stream: unexpected end of data");
    return false;
  }

 private:
  std::unique_ptr<ZSTD_DStream, ZstdDeleter> m_stream;
};

}  // namespace

Result<void> MemorySource::read_at(std::uint64_t offset, std::size_t length, char* out) const {
  // The offset is tested first so that the subtraction cannot wrap.
  if (offset > m_bytes.size() || length > m_bytes.size() - offset) {
    return Error("i/o error: failed to fill whole buffer");
  }
  std::memcpy(out, m_bytes.data() + offset, length);
  return {};
}

Result<std::unique_ptr<FileSource>> FileSource::open(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Error(os_error_text(errno));
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    // Saved before close, which may overwrite errno.
    int error = errno;
    ::close(fd);
    return Error(os_error_text(error));
  }
  if (S_ISDIR(info.st_mode)) {
    ::close(fd);
    return Error(os_error_text(EISDIR));
  }
  // From here the object owns the descriptor and closes it in its destructor. The size is the one
  // seen at opening and is not refreshed.
  return std::unique_ptr<FileSource>(new FileSource(fd, static_cast<std::uint64_t>(info.st_size)));
}

FileSource::~FileSource() { ::close(m_fd); }

Result<void> FileSource::read_at(std::uint64_t offset, std::size_t length, char* out) const {
  std::size_t done = 0;
  while (done < length) {
    // pread takes an explicit offset and leaves the file position alone, so reads do not depend on
    // each other's order. It may return less than asked, hence the loop.
    ssize_t got = ::pread(m_fd, out + done, length - done, static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      return Error("i/o error: " + os_error_text(errno));
    }
    // The file ended before the range was filled, for example because it shrank after it was
    // opened.
    if (got == 0) return Error("i/o error: failed to fill whole buffer");
    done += static_cast<std::size_t>(got);
  }
  return {};
}

Result<ZipArchive> ZipArchive::open(const ByteSource& source) {
  Directory dir = TRY(find_directory(source));
  std::string bytes = TRY(read_bytes(source, dir.offset, static_cast<std::size_t>(dir.size)));
  // The announced count is checked before it sizes the vector. Each entry takes at least 46 bytes,
  // so a 460-byte directory can hold at most 10.
  if (dir.count > bytes.size() / kCentralSize) {
    return invalid("central directory holds fewer entries than announced");
  }
  std::vector<ZipEntry> entries;
  entries.reserve(static_cast<std::size_t>(dir.count));
  std::size_t pos = 0;
  for (std::uint64_t i = 0; i < dir.count; ++i) {
    if (bytes.size() - pos < kCentralSize || u32(bytes.data() + pos) != kCentralSignature) {
      return invalid("invalid central directory header");
    }
    const char* p = bytes.data() + pos;
    std::size_t name_length = u16(p + 28), extra_length = u16(p + 30), comment_length = u16(p + 32);
    std::size_t variable = name_length + extra_length + comment_length;
    // Once this holds, the name and extra field can be read without further checks.
    if (bytes.size() - pos - kCentralSize < variable) return invalid("central directory entry is truncated");
    ZipEntry entry;
    entry.flags = u16(p + 8);
    entry.method = u16(p + 10);
    entry.crc32 = u32(p + 16);
    entry.compressed_size = u32(p + 20);
    entry.uncompressed_size = u32(p + 24);
    entry.local_header_offset = u32(p + 42);
    entry.name.assign(p + kCentralSize, name_length);
    // Must come after the 32-bit fields are set, because it looks for markers in them and replaces
    // those it finds.
    TRY(apply_zip64_extra(entry, std::string_view(p + kCentralSize + name_length, extra_length)));
    entries.push_back(std::move(entry));
    pos += kCentralSize + variable;
  }
  return ZipArchive(source, std::move(entries));
}

// Compares names byte for byte, including case and folders. With duplicate names the first entry
// wins. The pointer refers into the archive's own list.
const ZipEntry* ZipArchive::find(std::string_view name) const {
  for (const ZipEntry& entry : m_entries) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

Result<std::uint64_t> ZipArchive::data_offset(const ZipEntry& entry) const {
  std::uint64_t size = m_source->size();
  if (entry.local_header_offset > size || size - entry.local_header_offset < kLocalSize) {
    return invalid("local file header lies outside the file");
  }
  std::string header = TRY(read_bytes(*m_source, entry.local_header_offset, kLocalSize));
  if (u32(header.data()) != kLocalSignature) return invalid("invalid local file header");
  // The local header's own name and extra lengths are used, as they may differ from the central
  // directory's. With a 17-byte name and no extra field, the data starts 30 + 17 = 47 bytes after
  // the header.
  std::uint64_t start = entry.local_header_offset + kLocalSize + u16(header.data() + 26) +
                        u16(header.data() + 28);
  if (start > size || entry.compressed_size > size - start) {
    return invalid("entry data lies outside the file");
  }
  return start;
}

Result<void> ZipArchive::check_readable(const ZipEntry& entry) const {
  // Bit 0 marks an encrypted entry and bit 6 strong encryption.
  if (entry.flags & 0x0041) return unsupported("encrypted entries are not supported");
  if (entry.method != kMethodStored && entry.method != kMethodDeflate && entry.method != kMethodZstd) {
    return unsupported("compression method " + std::to_string(entry.method) + " is not supported");
  }
  // Called only for its checks; the offset is dropped and computed again by read.
  TRY(data_offset(entry));
  return {};
}

Result<std::string> ZipArchive::read(const ZipEntry& entry, std::uint64_t max_bytes,
                                     const std::string& too_large_text) const {
  TRY(check_readable(entry));
  // Refuses by declared size before any data is read or decoded.
  if (entry.uncompressed_size > max_bytes) return Error(too_large_text);
  std::uint64_t offset = TRY(data_offset(entry));
  std::unique_ptr<EntryDecoder> decoder;
  if (entry.method == kMethodStored) {
    decoder = std::make_unique<StoredDecoder>();
  } else if (entry.method == kMethodDeflate) {
    decoder = std::make_unique<InflateDecoder>();
  } else {
    decoder = std::make_unique<ZstdDecoder>();
  }
  // Never more output than the header declares, which is itself within max_bytes.
  auto limit = static_cast<std::size_t>(entry.uncompressed_size);
  std::string out;
  // The reservation stops at 16 MiB, so a large declared size alone does not claim that much
  // memory; the string grows if real output needs it.
  out.reserve(std::min<std::size_t>(limit, 16u << 20));
  std::string chunk;
  std::uint64_t remaining = entry.compressed_size;
  bool ended = false;
  // The body runs at least once, so an empty stored entry still reaches its decoder with a final
  // empty chunk. An entry of 150000 compressed bytes is read as 65536, 65536 and 18928.
  do {
    auto length = static_cast<std::size_t>(std::min<std::uint64_t>(remaining, kChunk));
    chunk.resize(length);
    TRY(m_source->read_at(offset, length, chunk.data()));
    offset += length;
    remaining -= length;
    // remaining has already been reduced, so zero means this chunk is the last one.
    auto fed = decoder->feed(chunk, remaining == 0, out, limit);
    if (!fed) return fed.release_error();
    ended = fed.value();
  } while (!ended && remaining > 0);

  // The checksum covers the decompressed bytes.
  auto crc = crc32_z(0, reinterpret_cast<const Bytef*>(out.data()), out.size());
  if (crc != entry.crc32) return Error("Invalid checksum");
  // The decoders refuse output above the declared size, so a difference here can only mean too
  // little.
  if (out.size() != entry.uncompressed_size) {
    return invalid("entry is shorter than its declared uncompressed size");
  }
  return out;
}

}  // namespace dravik
