// The cleaned text is valid UTF-8 without brackets, with single spaces and no space at its ends.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "transcribe/transcript_text.h"

namespace {

bool valid_utf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<uint8_t>(s[i]);
    // The high bits of the lead byte give the length: 0xE2 >> 4 is 14, so three bytes. A stray
    // continuation byte such as 0x80 matches no pattern, gives 0 and is refused.
    size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k) {
      if ((static_cast<uint8_t>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += n;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One empty piece exists from the start, so back() is valid for the first byte. Each zero byte
  // opens another piece: "a", 0, "b" gives two, and a trailing zero leaves an empty last one.
  std::vector<std::string> pieces(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      pieces.emplace_back();
    } else {
      pieces.back().push_back(static_cast<char>(data[i]));
    }
  }
  const std::string text = dravik::clean_transcript_text(pieces);
  if (!valid_utf8(text)) std::abort();
  if (!text.empty() && (text.front() == ' ' || text.back() == ' ')) std::abort();
  if (text.find("  ") != std::string::npos) std::abort();
  if (text.find_first_of("()[]\t\n") != std::string::npos) std::abort();
  return 0;
}
