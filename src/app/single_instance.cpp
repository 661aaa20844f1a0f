#include "app/single_instance.h"

#include <gio/gio.h>

#include <cstdio>
#include <system_error>
#include <utility>

#include "app/app_identity.h"
#include "shell/gobject_ptr.h"

namespace dravik {
namespace {

// A claim fails when the program holding the folder ends during the hand-over; by the next try
// its name is free.
constexpr int kClaimAttempts = 3;
constexpr std::size_t kDigestDigits = 32;

std::function<void()>& later_launch_handler() {
  static std::function<void()> handler;
  return handler;
}

void on_activate(GApplication*, gpointer) {
  if (const auto& handler = later_launch_handler()) handler();
}

}  // namespace

std::string instance_id(const std::filesystem::path& data_dir) {
  std::error_code failed;
  std::filesystem::path resolved = std::filesystem::weakly_canonical(data_dir, failed);
  if (failed) resolved = data_dir;
  resolved = resolved.lexically_normal();
  if (!resolved.has_filename() && resolved.has_relative_path()) resolved = resolved.parent_path();
  const std::string& path = resolved.native();
  GCharPtr digest(g_compute_checksum_for_data(
      G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(path.data()), path.size()));
  return std::string(kAppIdentifier) + ".data_" + std::string(digest.get(), kDigestDigits);
}

InstanceRole claim_data_folder(const std::filesystem::path& data_dir) {
  const std::string id = instance_id(data_dir);
  for (int attempt = 1;; ++attempt) {
    GObjectPtr<GApplication> app(g_application_new(id.c_str(), G_APPLICATION_DEFAULT_FLAGS));
    g_signal_connect(app.get(), "activate", G_CALLBACK(on_activate), nullptr);
    GError* raw = nullptr;
    // Without a session bus this succeeds too, and the program runs on its own.
    const bool registered = g_application_register(app.get(), nullptr, &raw);
    GErrorPtr error(raw);
    if (registered) {
      if (!g_application_get_is_remote(app.get())) {
        // The first program keeps the object, and with it the name, until the process ends: never
        // released, so no exit handler unregisters it from a bus that may already be gone.
        static const auto* held = new GObjectPtr<GApplication>(std::move(app));
        (void)held;
        return InstanceRole::first;
      }
      g_application_activate(app.get());
      if (GDBusConnection* bus = g_application_get_dbus_connection(app.get()))
        g_dbus_connection_flush_sync(bus, nullptr, nullptr);
      return InstanceRole::handed_over;
    }
    if (attempt == kClaimAttempts) {
      std::fprintf(stderr, "Could not check for a running Dravik on the session bus: %s\n",
                   error->message);
      return InstanceRole::first;
    }
  }
}

void on_later_launch(std::function<void()> show) { later_launch_handler() = std::move(show); }

}  // namespace dravik
