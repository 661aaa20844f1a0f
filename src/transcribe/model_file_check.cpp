/*
 * Walks a whisper.cpp model file from start to end and checks its structure without loading the
 * weights. The steps follow the file's layout: magic number, header, filter bank, vocabulary, then
 * tensor records until the file ends. Reads and skips go through Reader, which refuses to pass the
 * size measured at the start. The first mismatch returns an error, and the header's layer counts
 * decide how many tensors must be found.
 */
#include "transcribe/model_file_check.h"

#include <ggml.h>

#include <cstdio>
#include <memory>
#include <set>

namespace dravik {

namespace {

constexpr uint32_t kMagic = 0x67676d6c;
constexpr int32_t kMaxDimension = 1 << 20;
constexpr uint32_t kMaxTokenLength = 4096;
constexpr int32_t kMaxNameLength = 256;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

class Reader {
 public:
  Reader(std::FILE* file, uint64_t size) : m_file(file), m_size(size) {}
  uint64_t left() const { return m_size - m_at; }
  bool read(void* out, uint64_t bytes) {
    if (bytes > left() || std::fread(out, 1, bytes, m_file) != bytes) return false;
    m_at += bytes;
    return true;
  }
  bool skip(uint64_t bytes) {
    // fseek may succeed beyond the end of a file, so the comparison with left() is what detects
    // data that was cut off.
    if (bytes > left() || std::fseek(m_file, static_cast<long>(m_at + bytes), SEEK_SET) != 0)
      return false;
    m_at += bytes;
    return true;
  }
  template <typename T>
  bool value(T& out) {
    return read(&out, sizeof out);
  }

 private:
  std::FILE* m_file;
  uint64_t m_size;
  uint64_t m_at = 0;
};

bool known_ftype(int32_t ftype) {
  // ggml adds the quantization version times this factor to the type. With a factor of 1000, 2007
  // is reduced to 7.
  switch (ftype % GGML_QNT_VERSION_FACTOR) {
    case GGML_FTYPE_ALL_F32:
    case GGML_FTYPE_MOSTLY_F16:
    case GGML_FTYPE_MOSTLY_Q4_0:
    case GGML_FTYPE_MOSTLY_Q4_1:
    case GGML_FTYPE_MOSTLY_Q5_0:
    case GGML_FTYPE_MOSTLY_Q5_1:
    case GGML_FTYPE_MOSTLY_Q8_0:
    case GGML_FTYPE_MOSTLY_Q2_K:
    case GGML_FTYPE_MOSTLY_Q3_K:
    case GGML_FTYPE_MOSTLY_Q4_K:
    case GGML_FTYPE_MOSTLY_Q5_K:
    case GGML_FTYPE_MOSTLY_Q6_K:
      return true;
    default:
      return false;
  }
}

Error damaged(const std::string& why) { return make_error("the model file is damaged: " + why); }

}  // namespace

Result<void> check_model_file(const std::filesystem::path& path) {
  std::error_code error;
  const uint64_t size = std::filesystem::file_size(path, error);
  if (error) return make_error("the model file cannot be read");
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return make_error("the model file cannot be opened");
  Reader in(file.get(), size);

  uint32_t magic = 0;
  if (!in.value(magic) || magic != kMagic) return damaged("not a whisper.cpp model");
  int32_t h[11];  // n_vocab, audio ctx/state/head/layer, text ctx/state/head/layer, n_mels, ftype
  if (!in.read(h, sizeof h)) return damaged("the header is cut short");
  // The loop leaves out h[10], the weight type, which may be 0. The lower bound of 1 also keeps
  // the head counts from being zero divisors below.
  for (int i = 0; i < 10; ++i) {
    if (h[i] < 1 || h[i] > kMaxDimension) return damaged("a header value is out of range");
  }
  const int32_t audio_state = h[2], audio_head = h[3], audio_layers = h[4];
  const int32_t text_state = h[6], text_head = h[7], text_layers = h[8];
  // A state size of 512 passes with 8 heads, but with 6 heads it leaves 2 over and fails.
  if (audio_state != text_state || audio_state % audio_head != 0 || text_state % text_head != 0) {
    return damaged("the layer sizes do not fit together");
  }
  if (!known_ftype(h[10])) return damaged("unknown weight type");

  int32_t n_mel = 0, n_fft = 0;
  // The sizes are widened before multiplying because two values of 2^20 would overflow 32 bits.
  // For example, 80 by 201 values of four bytes skip 64320 bytes.
  if (!in.value(n_mel) || !in.value(n_fft) || n_mel < 0 || n_fft < 0 || n_mel > kMaxDimension ||
      n_fft > kMaxDimension || !in.skip(uint64_t(n_mel) * uint64_t(n_fft) * 4)) {
    return damaged("the filter bank is cut short");
  }
  int32_t n_tokens = 0;
  if (!in.value(n_tokens) || n_tokens < 0 || n_tokens > h[0])
    return damaged("the vocabulary size is wrong");
  for (int32_t i = 0; i < n_tokens; ++i) {
    uint32_t length = 0;
    if (!in.value(length) || length > kMaxTokenLength || !in.skip(length))
      return damaged("the vocabulary is cut short");
  }

  std::set<std::string> names;
  // With 6 audio and 6 text layers this is 7 + 90 + 4 + 144 = 245.
  const size_t expected = 7 + 15 * size_t(audio_layers) + 4 + 24 * size_t(text_layers);
  // No record count is read from the file, so extra bytes at the end are taken as another record
  // and fail unless they form one.
  while (in.left() > 0) {
    int32_t n_dims = 0, name_length = 0, type = 0;
    if (!in.value(n_dims) || !in.value(name_length) || !in.value(type))
      return damaged("a tensor record is cut short");
    if (n_dims < 1 || n_dims > 4 || name_length < 1 || name_length > kMaxNameLength || type < 0 ||
        type >= GGML_TYPE_COUNT) {
      return damaged("a tensor record is malformed");
    }
    const auto ggml_kind = static_cast<ggml_type>(type);
    const uint64_t type_size = ggml_type_size(ggml_kind);
    const int64_t block = ggml_blck_size(ggml_kind);
    // A block size of zero would also break the remainder and the division below.
    if (type_size == 0 || block <= 0) return damaged("a tensor has an unknown type");
    uint64_t elements = 1;
    for (int32_t d = 0; d < n_dims; ++d) {
      int32_t extent = 0;
      if (!in.value(extent) || extent < 1 || extent > kMaxDimension * 64)
        return damaged("a tensor shape is malformed");
      elements *= uint64_t(extent);
      if (elements > (uint64_t(1) << 40)) return damaged("a tensor is too large");
    }
    std::string name(size_t(name_length), '\0');
    if (!in.read(name.data(), name.size())) return damaged("a tensor name is cut short");
    if (!names.insert(name).second) return damaged("a tensor appears twice");
    if (elements % uint64_t(block) != 0) return damaged("a tensor shape does not fit its type");
    // Quantized types are stored in whole blocks: at 32 elements and 18 bytes per block, 64
    // elements take 36 bytes.
    if (!in.skip(elements / uint64_t(block) * type_size))
      return damaged("the tensor data is cut short");
  }
  // Duplicates were refused above, so the set's size is the number of records, and too many fail
  // here just like too few.
  if (names.size() != expected) return damaged("tensors are missing");
  return {};
}

}  // namespace dravik
