#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace dravik {

// The sample formats a device may report, named as in the user-facing texts ("i16", "u8", ...).
// Capture accepts i16, i32 and f32.
enum class SampleFormat { i8, i16, i24, i32, i64, u8, u16, u24, u32, u64, f32, f64 };

std::string_view sample_format_name(SampleFormat format);
bool is_supported_capture_format(SampleFormat format);

// Conversions to float at full scale 1.0: i16 by 2^-15, i32 rounded to float then by 2^-31.
std::vector<float> convert_i16(std::span<const int16_t> samples);
std::vector<float> convert_i32(std::span<const int32_t> samples);

}  // namespace dravik
