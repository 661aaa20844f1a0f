/*
 * Serves the page's speech-model commands over the state's data folder. Listing, deleting and
 * cancelling answer at once, while a download is a task that waits for a pool job. Download and
 * cancel meet in one shared ModelDownloader, built by whichever needs it first, so a cancel from
 * the main thread reaches a transfer running on a pool thread.
 */
#include <memory>
#include <mutex>

#include "app/app_state.h"
#include "app/command_args.h"
#include "app/command_groups.h"
#include "app/command_table.h"
#include "app/invoke.h"
#include "shell/shell.h"
#include "transcribe/model_download.h"
#include "transcribe/speech_models.h"

namespace dravik {

namespace {

// One downloader per shell and state, kept in the shell's state registry, so that a second
// download of one model is refused.
struct ModelDownloaderHolder {
  // Only compared, never followed: it tells whether the holder was made for the state now in use.
  const AppState* state;
  std::unique_ptr<ModelDownloader> downloader;
};

// Called from pool threads by downloads and from the main thread by cancels, so the lock spans
// lookup and creation; without it two first calls could each build a downloader. The reference is
// used after the lock is released and relies on the registry keeping the holder alive.
ModelDownloader& model_downloader(Shell& shell, AppState& state) {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  auto holder = shell.state<ModelDownloaderHolder>();
  if (!holder || holder->state != &state) {
    // Holds the shell by reference, so the shell must outlive the downloader. A failed emit is
    // ignored and does not reach the download.
    auto emit = [&shell](std::string_view name, const std::string& payload) {
      (void)shell.emit(name, payload);
    };
    holder = std::make_shared<ModelDownloaderHolder>(ModelDownloaderHolder{
        &state, std::make_unique<ModelDownloader>(make_http_model_fetcher(state.web_client),
                                                  state.data_dir, emit)});
    shell.manage(holder);
  }
  return *holder->downloader;
}

void model_list(Shell&, AppState& state, InvokeMessage& message) {
  reply_value(message, model_list_json(list_models(state.data_dir)));
}

void model_delete(Shell&, AppState& state, InvokeMessage& message) {
  auto name = read_text_arg(message, "name");
  if (!name.ok()) return reply_error(message, name.error().message());
  auto deleted = delete_model(state.data_dir, name.value());
  if (!deleted.ok()) return reply_error(message, deleted.error().message());
  reply_value(message, "null");
}

Task model_download(Shell& shell, AppState& state, InvokeMessage message) {
  auto name = read_text_arg(message, "name");
  if (!name.ok()) {
    reply_error(message, name.error().message());
    co_return;
  }
  // An unknown name is refused before anything touches the disk or the network.
  if (auto path = model_path(state.data_dir, name.value()); !path.ok()) {
    reply_error(message, path.error().message());
    co_return;
  }
  if (!state.web_client) {
    reply_error(message, "Download failed: the network client is not available");
    co_return;
  }
  // Shell and state are captured by reference, which holds because both must outlive the
  // dispatcher's tasks. The name is moved out, so it must not be read below.
  auto work = [&shell, &state, wanted = name.release_value()] {
    return model_downloader(shell, state).download(wanted);
  };
  // Suspended for the whole download, which leaves the main thread free to take a cancel.
  auto done = co_await blocking(work);
  if (!done.ok()) {
    reply_error(message, done.error().message());
    co_return;
  }
  reply_value(message, "null");
}

// Ends a running download of the model at once; its model_download answers kDownloadCancelled.
void model_download_cancel(Shell& shell, AppState& state, InvokeMessage& message) {
  auto name = read_text_arg(message, "name");
  if (!name.ok()) return reply_error(message, name.error().message());
  // The page gets null whether or not such a download was running.
  model_downloader(shell, state).cancel(name.value());
  reply_value(message, "null");
}

}  // namespace

// Only the download is asynchronous; the others borrow the message by reference and so must answer
// before they return.
void register_model_commands(CommandTable& table) {
  table.add_immediate("model_list", model_list);
  table.add_immediate("model_download_cancel", model_download_cancel);
  table.add_immediate("model_delete", model_delete);
  table.add_async("model_download", model_download);
}

}  // namespace dravik
