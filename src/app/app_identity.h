#pragma once

#include <string_view>

namespace dravik {

// The program's version and reverse-domain identifier; the built-in configuration declares the
// same values, and app_info and the update check report them.
inline constexpr std::string_view kAppVersion = "1.0.3";
inline constexpr std::string_view kAppIdentifier = "com.dravik.app";
inline constexpr std::string_view kAppOs = "linux";
#if defined(__x86_64__)
inline constexpr std::string_view kAppArch = "x86_64";
#elif defined(__aarch64__)
inline constexpr std::string_view kAppArch = "aarch64";
#elif defined(__i386__)
inline constexpr std::string_view kAppArch = "x86";
#elif defined(__arm__)
inline constexpr std::string_view kAppArch = "arm";
#elif defined(__riscv) && __riscv_xlen == 64
inline constexpr std::string_view kAppArch = "riscv64";
#else
#error "unknown architecture"
#endif

}  // namespace dravik
