#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/result.h"
#include "transcribe/speech_decoder.h"

struct whisper_context;
struct whisper_state;

namespace dravik {

struct WhisperContextDeleter {
  void operator()(whisper_context* context) const;
};
struct WhisperStateDeleter {
  void operator()(whisper_state* state) const;
};

// A loaded whisper.cpp model with the one decoding state reused for every segment of a session.
class SpeechModel final : public SpeechDecoder {
 public:
  // Opens the model file. Errors: "Speech model not downloaded yet. ...", "Could not load speech
  // model: ...", "Could not start speech model: ...". `language` empty or "auto" means detection.
  // `n_threads` 0 picks the processor count, at most 8.
  static Result<std::unique_ptr<SpeechModel>> load(const std::filesystem::path& path,
                                                   const std::string& language, int n_threads = 0);

  Result<std::vector<std::string>> decode(std::span<const float> samples) override;

  const std::optional<std::string>& language() const { return m_language; }
  int n_threads() const { return m_n_threads; }
  whisper_context* context() const { return m_context.get(); }
  whisper_state* state() const { return m_state.get(); }

  ~SpeechModel() override;

 private:
  SpeechModel() = default;
  std::optional<std::string> m_language;
  // Declared before the state so that the state is freed first.
  std::unique_ptr<whisper_context, WhisperContextDeleter> m_context;
  std::unique_ptr<whisper_state, WhisperStateDeleter> m_state;
  int m_n_threads = 1;
};

// The decode thread count for a processor count: 4 when unknown (0), else at most 8.
int speech_thread_count(unsigned processors);

// Sends whisper.cpp's and ggml's warnings and errors to the diagnostic log (once per process).
void route_whisper_log();

}  // namespace dravik
