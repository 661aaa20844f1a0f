#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "audio/event_sink.h"
#include "core/result.h"
#include "transcribe/model_fetcher.h"

namespace dravik {

struct ModelDownloadOptions {
  std::string base_url = "https://huggingface.co/ggerganov/whisper.cpp";
  // Model name to expected SHA-256; empty means the digests of the built-in table.
  std::map<std::string, std::string> digests;
  // A transfer that brings no byte for this long ends as interrupted.
  std::chrono::milliseconds stall_timeout = std::chrono::seconds(60);
};

// Downloads speech models into data_dir/models: streamed to a ".part" file while hashed,
// checked for size and digest, then renamed over the model file. Emits "model:progress".
// Safe to share between threads; a second download of a model already downloading is refused.
class ModelDownloader {
 public:
  ModelDownloader(std::shared_ptr<ModelFetcher> fetcher, std::filesystem::path data_dir,
                  EmitEvent emit, ModelDownloadOptions options = {});

  // Blocks the calling thread for the whole transfer. Errors are the user-facing sentences;
  // a cancelled download fails with kDownloadCancelled and leaves no partial file.
  Result<void> download(const std::string& name);
  // Ends the running download of `name` at once; a name not downloading is left alone. Any thread.
  void cancel(const std::string& name);

  // Progress comes after this many new bytes, or after kProgressInterval with any new bytes.
  static constexpr uint64_t kProgressStep = 1000000;
  static constexpr std::chrono::milliseconds kProgressInterval{1000};

 private:
  Result<void> run(const std::string& name, const std::filesystem::path& final_path,
                   const std::string& digest, const std::atomic<bool>& cancelled);

  std::shared_ptr<ModelFetcher> m_fetcher;
  std::filesystem::path m_data_dir;
  EmitEvent m_emit;
  ModelDownloadOptions m_options;
  std::mutex m_mutex;
  std::map<std::string, std::shared_ptr<std::atomic<bool>>> m_running;  // guarded by m_mutex
};

inline constexpr const char* kDownloadCancelled = "Download cancelled.";

// Payload of "model:progress".
std::string model_progress_json(const std::string& name, uint64_t received, uint64_t total);

// Lower-case hexadecimal digits of `bytes`, appended to `out`.
void hex_lower(std::string_view bytes, std::string& out);

}  // namespace dravik
