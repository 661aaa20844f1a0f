/*
 * Downloads a model by streaming it through a ModelFetcher into a partial file, hashing each piece
 * as it is written. The final name is taken by a rename after the size and digest checks pass, so
 * a half-written file does not appear under it. download() registers a cancel flag per model name,
 * run() does the transfer, and cancel() sets the flag from another thread. The mutex guards just
 * the table of flags and is free during the transfer.
 */
#include "transcribe/model_download.h"

#include <openssl/evp.h>

#include <cerrno>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "core/os_error.h"
#include "net/http_reason.h"
#include "transcribe/speech_models.h"

namespace dravik {

namespace {

struct DigestDeleter {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
// The result of fclose is dropped here, which is why run() flushes and checks for errors before it
// lets go of the file.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// The error_code overload does not throw on a file system error, and a file that does not exist is
// no error either.
void remove_quietly(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

}  // namespace

std::string model_progress_json(const std::string& name, uint64_t received, uint64_t total) {
  nlohmann::ordered_json payload;
  payload["name"] = name;
  payload["received"] = received;
  payload["total"] = total;
  return payload.dump();
}

// Bytes are read as unsigned char so that values from 0x80 up do not turn into negative indexes.
// 0xAF gives "af", 0x05 gives "05".
void hex_lower(std::string_view bytes, std::string& out) {
  static constexpr char digits[] = "0123456789abcdef";
  for (unsigned char byte : bytes) {
    out.push_back(digits[byte >> 4]);
    out.push_back(digits[byte & 0x0F]);
  }
}

ModelDownloader::ModelDownloader(std::shared_ptr<ModelFetcher> fetcher,
                                 std::filesystem::path data_dir, EmitEvent emit,
                                 ModelDownloadOptions options)
    : m_fetcher(std::move(fetcher)),
      m_data_dir(std::move(data_dir)),
      m_emit(std::move(emit)),
      m_options(std::move(options)) {}

Result<void> ModelDownloader::download(const std::string& name) {
  auto final_path = TRY(model_path(m_data_dir, name));
  // TRY has already returned if model_path failed, so the table lookup is reached with a name it
  // accepted. A digest from the options takes precedence over the table's.
  std::string digest(find_model_spec(name)->sha256);
  if (auto it = m_options.digests.find(name); it != m_options.digests.end()) digest = it->second;
  auto cancelled = std::make_shared<std::atomic<bool>>(false);
  {
    std::lock_guard lock(m_mutex);
    // Two downloads of one model would write the same partial file.
    if (!m_running.emplace(name, cancelled).second)
      return make_error("The speech model " + name + " is already downloading.");
  }
  // Runs without the lock; otherwise cancel() would block until the transfer was over.
  Result<void> result = run(name, final_path, digest, *cancelled);
  std::lock_guard lock(m_mutex);
  m_running.erase(name);
  return result;
}

void ModelDownloader::cancel(const std::string& name) {
  std::lock_guard lock(m_mutex);
  if (auto it = m_running.find(name); it != m_running.end()) it->second->store(true);
}

Result<void> ModelDownloader::run(const std::string& name, const std::filesystem::path& final_path,
                                  const std::string& digest, const std::atomic<bool>& cancelled) {
  std::error_code fs_error;
  std::filesystem::create_directories(final_path.parent_path(), fs_error);
  if (fs_error) return make_error(os_error_text(fs_error.value()));
  std::filesystem::path part_path = final_path;
  part_path.replace_extension(".part");

  std::unique_ptr<EVP_MD_CTX, DigestDeleter> sha(EVP_MD_CTX_new());
  if (!sha || EVP_DigestInit_ex(sha.get(), EVP_sha256(), nullptr) != 1) {
    return make_error("Download failed: SHA-256 is not available");
  }
  std::unique_ptr<std::FILE, FileCloser> file;
  // Callbacks can only answer false, so they leave the reason here. The fetcher then reports
  // stopped, and the reason is returned after the outcome checks.
  std::optional<Error> failure;
  bool got_head = false;
  uint64_t total = 0, received = 0, reported = 0;
  auto reported_at = std::chrono::steady_clock::now();

  // The file is opened after the status check, so an HTTP error leaves an existing partial file
  // untouched. Opening with "wb" empties it: each attempt starts at byte zero, as the fresh hash
  // requires.
  auto on_head = [&](const FetchHead& head) {
    got_head = true;
    if (head.status < 200 || head.status > 299) {
      failure = make_error("Download failed: HTTP " + std::to_string(head.status) + " " +
                           std::string(http_reason_phrase(head.status)));
      return false;
    }
    total = head.content_length.value_or(0);
    reported_at = std::chrono::steady_clock::now();
    file.reset(std::fopen(part_path.c_str(), "wb"));
    if (!file) {
      failure = make_error(os_error_text(errno));
      return false;
    }
    return true;
  };
  auto on_chunk = [&](std::string_view chunk) {
    if (std::fwrite(chunk.data(), 1, chunk.size(), file.get()) != chunk.size()) {
      failure = make_error(os_error_text(errno));
      return false;
    }
    EVP_DigestUpdate(sha.get(), chunk.data(), chunk.size());
    received += chunk.size();
    // A slow server still shows progress each second.
    auto now = std::chrono::steady_clock::now();
    // The step must be exceeded, not just reached. With pieces of 16384 bytes, 61 make 999424 and
    // stay silent, while the 62nd makes 1015808 and is reported, unless a second has passed
    // earlier.
    if (received - reported > kProgressStep || now - reported_at >= kProgressInterval) {
      reported = received;
      reported_at = now;
      if (m_emit) m_emit("model:progress", model_progress_json(name, received, total));
    }
    return true;
  };

  const std::string url = m_options.base_url + "/resolve/main/ggml-" + name + ".bin";
  Result<ModelFetcher::Outcome> outcome =
      m_fetcher->get(url, m_options.stall_timeout, cancelled, on_head, on_chunk);
  // A cancel before the head arrived has no open file, but still removes a partial file left by an
  // earlier attempt.
  if (outcome && outcome.value() == ModelFetcher::Outcome::cancelled) {
    file.reset();
    remove_quietly(part_path);
    return make_error(kDownloadCancelled);
  }
  // got_head tells a connection that failed from one that broke midway. In the first case nothing
  // was written, so there is nothing to clean up.
  if (!outcome) {
    if (!got_head) return make_error("Download failed: " + outcome.error().message());
    file.reset();
    remove_quietly(part_path);
    return make_error("Download interrupted: " + outcome.error().message());
  }
  if (failure) return *failure;  // a write failure leaves the partial file for the next attempt
  if (!file) return make_error("Download failed: the server sent no response");
  // Buffered data may only fail to reach the disk at close.
  if (std::fflush(file.get()) != 0) return make_error(os_error_text(errno));
  file.reset();

  // A total of 0 means the server gave no usable length; the digest alone then decides.
  if (total != 0 && received != total) {
    remove_quietly(part_path);
    return make_error("Download incomplete. Try again.");
  }
  unsigned char bytes[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(sha.get(), bytes, &length);
  std::string actual;
  hex_lower(std::string_view(reinterpret_cast<const char*>(bytes), length), actual);
  // The comparison is case-sensitive and hex_lower writes lower case, so expected digests must be
  // lower case as well.
  if (actual != digest) {
    remove_quietly(part_path);
    return make_error(
        "The downloaded speech model did not match its checksum, so it was deleted. Try again.");
  }
  // Both paths share a directory, so the rename stays within it and replaces an existing model in
  // one step.
  std::filesystem::rename(part_path, final_path, fs_error);
  if (fs_error) return make_error(os_error_text(fs_error.value()));
  // Sends the received count as the total too, so the last event reads as complete even when the
  // length was unknown.
  if (m_emit) m_emit("model:progress", model_progress_json(name, received, received));
  return {};
}

}  // namespace dravik
