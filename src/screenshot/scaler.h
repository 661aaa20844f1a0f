#pragma once

#include <cstdint>
#include <utility>

#include "screenshot/image.h"

namespace dravik {

inline constexpr std::uint32_t kScreenshotMaxSide = 1568;

// The size a W x H picture is sent at: the longer side brought down to 1568 with the
// proportion kept, rounded half away from zero, never 0.
std::pair<std::uint32_t, std::uint32_t> screenshot_target_size(std::uint32_t width, std::uint32_t height);

// Resamples with the separable triangle filter, widened by the reduction ratio so every source
// pixel contributes and each output's weights sum to 1; alpha is dropped. The source must hold
// width x height x 4 bytes and the target must be at least 1 x 1.
RgbImage scale_triangle_to_rgb(const RgbaImage& source, std::uint32_t width, std::uint32_t height);

// The first width x height pixels without their alpha byte.
RgbImage drop_alpha(const RgbaImage& source);

}  // namespace dravik
