#include "app/single_instance.h"

#include <gio/gio.h>

#include <cstdio>
#include <system_error>

#include "app/app_identity.h"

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
  gchar* digest = g_compute_checksum_for_data(
      G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(path.data()), path.size());
  std::string id = std::string(kAppIdentifier) + ".data_" + std::string(digest, kDigestDigits);
  g_free(digest);
  return id;
}

InstanceRole claim_data_folder(const std::filesystem::path& data_dir) {
  const std::string id = instance_id(data_dir);
  for (int attempt = 1;; ++attempt) {
    GApplication* app = g_application_new(id.c_str(), G_APPLICATION_DEFAULT_FLAGS);
    g_signal_connect(app, "activate", G_CALLBACK(on_activate), nullptr);
    GError* error = nullptr;
    // Without a session bus this succeeds too, and the program runs on its own.
    if (g_application_register(app, nullptr, &error)) {
      // The first program keeps the object, and with it the name, for the life of the process.
      if (!g_application_get_is_remote(app)) return InstanceRole::first;
      g_application_activate(app);
      if (GDBusConnection* bus = g_application_get_dbus_connection(app))
        g_dbus_connection_flush_sync(bus, nullptr, nullptr);
      return InstanceRole::handed_over;
    }
    g_object_unref(app);
    if (attempt == kClaimAttempts) {
      std::fprintf(stderr, "Could not check for a running Dravik on the session bus: %s\n",
                   error->message);
      g_error_free(error);
      return InstanceRole::first;
    }
    g_error_free(error);
  }
}

void on_later_launch(std::function<void()> show) { later_launch_handler() = std::move(show); }

}  // namespace dravik
