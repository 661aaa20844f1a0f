#pragma once

#include <span>
#include <string>
#include <vector>

#include "core/result.h"

namespace dravik {

// One full decode of 16 kHz mono audio into the texts of the decoder's own segments. Used by one
// thread at a time (the transcription worker owns it).
class SpeechDecoder {
 public:
  virtual ~SpeechDecoder() = default;
  virtual Result<std::vector<std::string>> decode(std::span<const float> samples) = 0;
};

// Pads short audio to 1.1 s, decodes it and cleans the text (may be empty). Errors are
// "Transcription failed: ..." texts.
Result<std::string> transcribe_segment(SpeechDecoder& decoder, std::span<const float> samples);

}  // namespace dravik
