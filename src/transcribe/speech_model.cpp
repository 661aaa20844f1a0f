/*
 * Loads a whisper.cpp model for the CPU and decodes audio with it. load() checks the file before
 * the library opens it, then creates the context and a separate state, and both are reused by each
 * decode() call. Library warnings and errors are routed to the diagnostic log, while callers get
 * short error sentences.
 */
#include "transcribe/speech_model.h"

#include <sys/stat.h>
#include <whisper.h>

#include <algorithm>
#include <mutex>
#include <thread>

#include "core/diag_log.h"
#include "transcribe/model_file_check.h"

namespace dravik {

namespace {

constexpr const char* kContextFailed = "Failed to create a new whisper context.";

// The continuation level carries no severity, so a piece inherits the decision made for the one
// before it. A warning "a" followed by a continuation "b\n" is logged as "whisper: ab". Both
// variables are per thread, so lines from different threads do not mix. Exceptions stop here
// because the caller is library code that does not expect them.
void on_whisper_log(ggml_log_level level, const char* text, void*) {
  // Lines come in pieces (LEVEL_CONT); keep the warnings and errors, one log line each.
  thread_local std::string line;
  thread_local bool keep = false;
  try {
    if (level != GGML_LOG_LEVEL_CONT) keep = level >= GGML_LOG_LEVEL_WARN;
    if (!keep || !text) return;
    line += text;
    if (!line.empty() && line.back() == '\n') {
      line.pop_back();
      diag_log("whisper: " + line);
      line.clear();
    }
  } catch (...) {
    line.clear();
  }
}

}  // namespace

void WhisperContextDeleter::operator()(whisper_context* context) const { whisper_free(context); }
void WhisperStateDeleter::operator()(whisper_state* state) const { whisper_free_state(state); }

void route_whisper_log() {
  static std::once_flag once;
  std::call_once(once, [] { whisper_log_set(on_whisper_log, nullptr); });
}

// Zero is how hardware_concurrency says it does not know, and 4 is used then. Otherwise the count
// is capped at 8: 2 stays 2, 16 becomes 8.
int speech_thread_count(unsigned processors) {
  if (processors == 0) return 4;
  return static_cast<int>(std::min(processors, 8u));
}

SpeechModel::~SpeechModel() = default;

Result<std::unique_ptr<SpeechModel>> SpeechModel::load(const std::filesystem::path& path,
                                                       const std::string& language, int n_threads) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) {
    return make_error("Speech model not downloaded yet. Download one in Settings > Transcription.");
  }
  // Linux paths are bytes and whisper.cpp takes them as they are, so no UTF-8 check applies here.
  route_whisper_log();
  // The detailed reason goes to the log; the user sees the same sentence as for a context that
  // whisper.cpp could not create.
  if (auto checked = check_model_file(path); !checked) {
    diag_log("speech model " + path.string() + ": " + checked.error().message());
    return make_error(std::string("Could not load speech model: ") + kContextFailed);
  }
  whisper_context_params params = whisper_context_default_params();
  params.use_gpu = false;
  params.flash_attn = false;
  params.gpu_device = 0;
  params.dtw_token_timestamps = false;
  params.dtw_aheads_preset = WHISPER_AHEADS_NONE;
  params.dtw_n_top = -1;
  params.dtw_aheads = {0, nullptr};
  params.dtw_mem_size = 134217728;

  std::unique_ptr<SpeechModel> model(new SpeechModel());
  // The no_state variant leaves the decoding state to the explicit call below, so its failure gets
  // its own message. On an early return the unique_ptr frees what was created so far.
  model->m_context.reset(whisper_init_from_file_with_params_no_state(path.c_str(), params));
  if (!model->m_context)
    return make_error(std::string("Could not load speech model: ") + kContextFailed);
  model->m_state.reset(whisper_init_state(model->m_context.get()));
  if (!model->m_state)
    return make_error(std::string("Could not start speech model: ") + kContextFailed);
  model->m_n_threads =
      n_threads > 0 ? n_threads : speech_thread_count(std::thread::hardware_concurrency());
  // An empty setting or "auto" leaves m_language unset. decode() then passes a null language,
  // which makes whisper.cpp detect it from the audio.
  if (!language.empty() && language != "auto") model->m_language = language;
  return model;
}

Result<std::vector<std::string>> SpeechModel::decode(std::span<const float> samples) {
  whisper_full_params params = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
  params.greedy.best_of = 1;
  params.language = m_language ? m_language->c_str() : nullptr;
  params.n_threads = m_n_threads;
  params.print_special = false;
  params.print_progress = false;
  params.print_realtime = false;
  params.print_timestamps = false;
  // The state is reused between calls; without this, text from an earlier segment would serve as
  // the prompt for the next one.
  params.no_context = true;
  params.suppress_blank = true;

  const int code = whisper_full_with_state(m_context.get(), m_state.get(), params, samples.data(),
                                           static_cast<int>(samples.size()));
  if (code != 0) {
    switch (code) {
      case -1:
        return make_error(
            "Transcription failed: Failed to calculate the spectrogram for some reason.");
      case 7:
        return make_error("Transcription failed: Failed to run the encoder.");
      case 8:
        return make_error("Transcription failed: Failed to run the decoder.");
      default:
        return make_error(
            "Transcription failed: Generic whisper error. Varies depending on the function. Error "
            "code: " +
            std::to_string(code));
    }
  }
  // The texts belong to the state and are replaced by the next decode, so they are copied into
  // strings. No segments gives an empty list, not an error.
  std::vector<std::string> pieces;
  const int count = whisper_full_n_segments_from_state(m_state.get());
  for (int i = 0; i < count; ++i) {
    if (const char* text = whisper_full_get_segment_text_from_state(m_state.get(), i))
      pieces.emplace_back(text);
  }
  return pieces;
}

}  // namespace dravik
