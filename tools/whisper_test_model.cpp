/*
 * Writes a complete whisper model file in ggml format, small enough for tests to load quickly. The
 * loader reads the file front to back, so the order is fixed: magic and header, mel filters,
 * vocabulary, then the tensor records. A Writer carries the output file, the random generator and
 * a failure flag through all these steps, and the flag is checked once at the end. The random
 * values come from one seeded sequence, so adding or moving a random tensor changes the values of
 * those after it.
 */
#include "whisper_test_model.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace dravik::tools {

namespace {

constexpr uint32_t kMagic = 0x67676d6c;  // "ggml"
constexpr int32_t kVocab = 51864;        // English-only
// Fewer tokens are written than the header's count of 51864. The token embedding must still have a
// row for each of the 51864 ids.
constexpr int32_t kWrittenTokens = 50256;
constexpr int32_t kAudioCtx = 1500;
constexpr int32_t kTextCtx = 448;
constexpr int32_t kMels = 80;
constexpr int32_t kFft = 201;

uint16_t to_half(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  const uint32_t sign = (bits >> 16) & 0x8000;
  // Moves the exponent from the float bias of 127 to the half bias of 15. For 1.0f the stored 127
  // becomes 15, which gives 0x3C00.
  int32_t exponent = static_cast<int32_t>((bits >> 23) & 0xFF) - 127 + 15;
  uint32_t mantissa = bits & 0x7FFFFF;
  if (exponent <= 0) return static_cast<uint16_t>(sign);  // tiny values flush to zero
  if (exponent >= 31) return static_cast<uint16_t>(sign | 0x7C00);
  // Half precision drops the low 13 bits, so this adds half of the last bit that is kept.
  mantissa += 0x1000;  // round to nearest
  // Rounding can carry out of the mantissa. The largest float below 2.0 has all 23 bits set, so
  // the mantissa becomes 0 and the exponent goes from 15 to 16, giving 0x4000, which is 2.0.
  if (mantissa & 0x800000) {
    mantissa = 0;
    if (++exponent >= 31) return static_cast<uint16_t>(sign | 0x7C00);
  }
  return static_cast<uint16_t>(sign | (exponent << 10) | (mantissa >> 13));
}

// GPT-2's byte order for the first 256 ids: printable bytes first, the rest after them.
std::vector<uint8_t> byte_order() {
  std::vector<uint8_t> order;
  std::vector<bool> used(256, false);
  auto add_range = [&](int from, int to) {
    for (int b = from; b <= to; ++b) order.push_back(static_cast<uint8_t>(b)), used[b] = true;
  };
  // The three ranges hold 94, 12 and 82 bytes, so they take ids 0 to 187. The other 68 bytes
  // follow in rising order from id 188, which puts the space, 0x20, at 188 + 32 = 220.
  add_range('!', '~');
  add_range(0xA1, 0xAC);
  add_range(0xAE, 0xFF);
  for (int b = 0; b < 256; ++b) {
    if (!used[b]) order.push_back(static_cast<uint8_t>(b));
  }
  return order;
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// Numbers are written in the machine's own byte order. The file is borrowed, so it must stay open
// as long as the Writer is used.
class Writer {
 public:
  explicit Writer(std::FILE* file, uint32_t seed) : m_file(file), m_random(seed) {}
  void i32(int32_t v) { raw(&v, 4); }
  void u32(uint32_t v) { raw(&v, 4); }
  void f32(float v) { raw(&v, 4); }
  void raw(const void* data, size_t size) {
    // After the first failure nothing more is written, so callers can ignore errors until the end.
    if (m_ok && std::fwrite(data, 1, size, m_file) != size) m_ok = false;
  }
  bool ok() const { return m_ok; }

  // One tensor record; `dims` in ggml order. Norm weights are ones so activations stay sane.
  void tensor(const std::string& name, std::vector<int32_t> dims, bool half, float fill = 0.0f,
              bool ones = false) {
    i32(static_cast<int32_t>(dims.size()));
    i32(static_cast<int32_t>(name.size()));
    // The type code is 1 for 16-bit and 0 for 32-bit floats, and it must agree with the data that
    // follows.
    i32(half ? 1 : 0);
    size_t count = 1;
    for (int32_t d : dims) i32(d), count *= static_cast<size_t>(d);
    raw(name.data(), name.size());
    std::uniform_real_distribution<float> dist(-0.08f, 0.08f);
    if (half) {
      std::vector<uint16_t> data(count);
      for (auto& x : data) x = to_half(ones ? 1.0f : dist(m_random));
      raw(data.data(), data.size() * 2);
    } else {
      std::vector<float> data(count);
      // `ones` wins over `fill`, and a fill of 0 means random values, not zeros.
      for (auto& x : data) x = ones ? 1.0f : (fill != 0.0f ? fill : dist(m_random));
      raw(data.data(), data.size() * 4);
    }
  }

 private:
  std::FILE* m_file;
  std::mt19937 m_random;
  bool m_ok = true;
};

}  // namespace

std::string write_test_model(const std::filesystem::path& path, const TestModelShape& shape) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) return "cannot create " + path.string();
  Writer w(file.get(), shape.seed);
  const int32_t s = shape.n_state;

  w.u32(kMagic);
  // The order is the format's own. The damaged-model tests patch these fields by byte offset, so a
  // field added or moved here breaks them.
  for (int32_t v : {kVocab, kAudioCtx, s, shape.n_head, shape.n_audio_layer, kTextCtx, s,
                    shape.n_head, shape.n_text_layer, kMels, 1}) {
    w.i32(v);
  }
  w.i32(kMels);
  w.i32(kFft);
  // Row i / 201 has its single 1 in the column of the same number, so each mel band copies one
  // frequency bin. For i = 202, row and column are both 1.
  for (int i = 0; i < kMels * kFft; ++i) w.f32((i % kFft) == (i / kFft) ? 1.0f : 0.0f);

  w.i32(kWrittenTokens);
  const auto bytes = byte_order();
  for (int32_t id = 0; id < kWrittenTokens; ++id) {
    // The first 256 ids are single raw bytes, zero among them, which is why length and data are
    // written separately. The rest get unique filler such as "t256".
    std::string token =
        id < 256 ? std::string(1, static_cast<char>(bytes[id])) : "t" + std::to_string(id);
    w.u32(static_cast<uint32_t>(token.size()));
    w.raw(token.data(), token.size());
  }

  w.tensor("encoder.positional_embedding", {s, kAudioCtx}, false);
  w.tensor("encoder.conv1.weight", {3, kMels, s}, true);
  // The leading 1 lets one bias per channel spread over all time steps.
  w.tensor("encoder.conv1.bias", {1, s}, false);
  w.tensor("encoder.conv2.weight", {3, s, s}, true);
  w.tensor("encoder.conv2.bias", {1, s}, false);
  w.tensor("encoder.ln_post.weight", {s}, false, 0.0f, true);
  w.tensor("encoder.ln_post.bias", {s}, false);
  // Encoder and decoder blocks differ only in the second attention, which lets the decoder look at
  // the encoder's output.
  auto block = [&](const std::string& prefix, bool cross) {
    w.tensor(prefix + "mlp_ln.weight", {s}, false, 0.0f, true);
    w.tensor(prefix + "mlp_ln.bias", {s}, false);
    w.tensor(prefix + "mlp.0.weight", {s, 4 * s}, true);
    w.tensor(prefix + "mlp.0.bias", {4 * s}, false);
    w.tensor(prefix + "mlp.2.weight", {4 * s, s}, true);
    w.tensor(prefix + "mlp.2.bias", {s}, false);
    std::vector<std::string> attentions{"attn"};
    if (cross) attentions.push_back("cross_attn");
    for (const auto& a : attentions) {
      w.tensor(prefix + a + "_ln.weight", {s}, false, 0.0f, true);
      w.tensor(prefix + a + "_ln.bias", {s}, false);
      w.tensor(prefix + a + ".query.weight", {s, s}, true);
      w.tensor(prefix + a + ".query.bias", {s}, false);
      // Whisper's key projection has no bias, so none is written.
      w.tensor(prefix + a + ".key.weight", {s, s}, true);
      w.tensor(prefix + a + ".value.weight", {s, s}, true);
      w.tensor(prefix + a + ".value.bias", {s}, false);
      w.tensor(prefix + a + ".out.weight", {s, s}, true);
      w.tensor(prefix + a + ".out.bias", {s}, false);
    }
  };
  for (int i = 0; i < shape.n_audio_layer; ++i)
    block("encoder.blocks." + std::to_string(i) + ".", false);
  w.tensor("decoder.positional_embedding", {s, kTextCtx}, false);
  w.tensor("decoder.token_embedding.weight", {s, kVocab}, true);
  w.tensor("decoder.ln.weight", {s}, false, 0.0f, true);
  w.tensor("decoder.ln.bias", {s}, false);
  for (int i = 0; i < shape.n_text_layer; ++i)
    block("decoder.blocks." + std::to_string(i) + ".", true);

  // fwrite may only have filled a buffer, so a full disk can first show up in this flush. It has
  // to come before the file closes, because FileCloser drops the result of fclose.
  if (!w.ok() || std::fflush(file.get()) != 0) return "cannot write " + path.string();
  return {};
}

}  // namespace dravik::tools
