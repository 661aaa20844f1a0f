#include "audio/sample_format.h"

namespace dravik {

std::string_view sample_format_name(SampleFormat format) {
  switch (format) {
    case SampleFormat::i8:
      return "i8";
    case SampleFormat::i16:
      return "i16";
    case SampleFormat::i24:
      return "i24";
    case SampleFormat::i32:
      return "i32";
    case SampleFormat::i64:
      return "i64";
    case SampleFormat::u8:
      return "u8";
    case SampleFormat::u16:
      return "u16";
    case SampleFormat::u24:
      return "u24";
    case SampleFormat::u32:
      return "u32";
    case SampleFormat::u64:
      return "u64";
    case SampleFormat::f32:
      return "f32";
    case SampleFormat::f64:
      return "f64";
  }
  return "unknown";
}

bool is_supported_capture_format(SampleFormat format) {
  return format == SampleFormat::i16 || format == SampleFormat::i32 || format == SampleFormat::f32;
}

std::vector<float> convert_i16(std::span<const int16_t> samples) {
  std::vector<float> out(samples.size());
  for (size_t i = 0; i < samples.size(); ++i)
    out[i] = static_cast<float>(samples[i]) * 0.000030517578125f;
  return out;
}

std::vector<float> convert_i32(std::span<const int32_t> samples) {
  constexpr float scale = 1.0f / 2147483648.0f;
  std::vector<float> out(samples.size());
  for (size_t i = 0; i < samples.size(); ++i) out[i] = static_cast<float>(samples[i]) * scale;
  return out;
}

}  // namespace dravik
