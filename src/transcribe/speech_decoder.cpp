/*
 * Brings one audio segment to the minimum length, decodes it and cleans the joined result.
 */
#include "transcribe/speech_decoder.h"

#include "transcribe/transcript_text.h"

namespace dravik {

namespace {
constexpr size_t kMinimumSamples = 17600;  // 1.1 s: whisper.cpp refuses shorter input
}

Result<std::string> transcribe_segment(SpeechDecoder& decoder, std::span<const float> samples) {
  Result<std::vector<std::string>> pieces = [&] {
    if (samples.size() >= kMinimumSamples) return decoder.decode(samples);
    // Silence fills the end: 8000 samples get 9600 zeros. The buffer lives until decode returns.
    std::vector<float> padded(kMinimumSamples, 0.0f);
    std::copy(samples.begin(), samples.end(), padded.begin());
    return decoder.decode(padded);
  }();
  if (!pieces) return pieces.release_error();
  return clean_transcript_text(pieces.value());
}

}  // namespace dravik
