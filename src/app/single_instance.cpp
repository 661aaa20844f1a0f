#include "app/single_instance.h"

#include <gio/gio.h>

#include <algorithm>
#include <cstdio>
#include <future>
#include <system_error>
#include <thread>
#include <utility>

#include "app/app_identity.h"
#include "shell/gobject_ptr.h"
#include "shell/quit_signals.h"

namespace dravik {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

constexpr std::size_t kDigestDigits = 32;
constexpr const char* kObjectPath = "/com/dravik/app/Instance";
constexpr const char* kInterface = "com.dravik.app.Instance";
constexpr const char* kInterfaceXml =
    "<node><interface name='com.dravik.app.Instance'>"
    "<method name='Launch'><arg name='took' type='b' direction='out'/></method>"
    "</interface></node>";
constexpr guint32 kNameDoNotQueue = 4;
constexpr guint32 kNamePrimaryOwner = 1;
// Between two tries while the folder's program is quitting or has just ended.
constexpr milliseconds kRetryPause{50};
// How often a launch waiting for an answer looks for a quit signal.
constexpr milliseconds kSignalWatch{20};
constexpr const char* kNotAnswering =
    "Dravik is already running for this data folder but is not answering.";
constexpr const char* kNoLaunchMethod =
    "Dravik is already running for this data folder, but it is an earlier release that cannot take "
    "over a launch. Use its window or tray icon, or quit it from the tray and start Dravik again.";

std::function<bool()>& later_launch_handler() {
  static std::function<bool()> handler;
  return handler;
}

// GDBus runs this on the main context at default priority, so a quit that a signal started in
// the same wake-up is seen first.
void on_launch_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                    GVariant*, GDBusMethodInvocation* invocation, gpointer) {
  bool took = true;
  try {
    if (const auto& handler = later_launch_handler()) took = handler();
  } catch (...) {
    // The program still runs and holds the folder, so the launch is still its own.
  }
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", took));
}

Result<void> export_launch_object(GDBusConnection* bus) {
  // Both live as long as the registration, which is the life of the process.
  static GDBusNodeInfo* const node = g_dbus_node_info_new_for_xml(kInterfaceXml, nullptr);
  static const GDBusInterfaceVTable vtable = {on_launch_call, nullptr, nullptr, {}};
  GError* raw = nullptr;
  const guint id = g_dbus_connection_register_object(bus, kObjectPath, node->interfaces[0], &vtable,
                                                     nullptr, nullptr, &raw);
  GErrorPtr error(raw);
  if (id == 0) return make_error(error->message);
  return {};
}

// Whether this connection now owns the name; never queued behind its owner.
Result<bool> request_name(GDBusConnection* bus, const std::string& name) {
  GError* raw = nullptr;
  GVariantPtr reply(g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", name.c_str(), kNameDoNotQueue), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &raw));
  GErrorPtr error(raw);
  if (!reply) return make_error(error->message);
  guint32 answer = 0;
  g_variant_get(reply.get(), "(u)", &answer);
  return answer == kNamePrimaryOwner;
}

enum class Answer {
  took,
  refused,
  // The owner ended before it answered, or before it was asked: the name may be free.
  gone,
  silent,
  // The owner answers but has no Launch (an earlier release on the same folder).
  no_method,
};

Answer ask_to_launch(GDBusConnection* bus, const std::string& name, milliseconds limit) {
  GError* raw = nullptr;
  GVariantPtr reply(g_dbus_connection_call_sync(
      bus, name.c_str(), kObjectPath, kInterface, "Launch", nullptr, G_VARIANT_TYPE("(b)"),
      G_DBUS_CALL_FLAGS_NO_AUTO_START, static_cast<int>(limit.count()), nullptr, &raw));
  GErrorPtr error(raw);
  if (reply) {
    gboolean took = FALSE;
    g_variant_get(reply.get(), "(b)", &took);
    return took ? Answer::took : Answer::refused;
  }
  if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) return Answer::silent;
  if (g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD) ||
      g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT) ||
      g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_INTERFACE))
    return Answer::no_method;
  return Answer::gone;
}

// The call runs on a thread of its own while this one watches for a quit signal, so Ctrl+C or a
// closing terminal ends a launch that is still waiting (every thread blocks those signals).
Answer ask_unless_quit(GDBusConnection* bus, const std::string& name, milliseconds limit) {
  std::packaged_task<Answer()> task([bus, &name, limit] { return ask_to_launch(bus, name, limit); });
  std::future<Answer> answer = task.get_future();
  std::thread asking;
  try {
    asking = std::thread(std::move(task));
  } catch (const std::system_error&) {
    return ask_to_launch(bus, name, limit);
  }
  while (answer.wait_for(milliseconds::zero()) != std::future_status::ready) end_on_quit_signal(kSignalWatch);
  asking.join();
  return answer.get();
}

InstanceRole run_alone(const char* why) {
  std::fprintf(stderr, "Could not check for a running Dravik on the session bus: %s\n", why);
  return InstanceRole::first;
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

Result<InstanceRole> claim_data_folder(const std::filesystem::path& data_dir) {
  // Until the owner says it is quitting, the launch waits kLaunchWait in all; from then on, until
  // that quit has certainly ended.
  auto deadline = steady_clock::now() + kLaunchWait;
  bool quitting = false;
  GError* raw = nullptr;
  GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
  GErrorPtr no_bus(raw);
  // Without a session bus no other program can hold the folder.
  if (!bus) return InstanceRole::first;
  // Exported before the name is asked for, so whoever sees this process own it can ask. Should
  // that fail the name is still claimed: later launches then refuse rather than run beside it.
  if (Result<void> exported = export_launch_object(bus.get()); !exported)
    std::fprintf(stderr, "Could not take later launches on the session bus: %s\n",
                 exported.error().message().c_str());

  const std::string name = instance_id(data_dir);
  while (true) {
    Result<bool> owned = request_name(bus.get(), name);
    if (!owned) return run_alone(owned.error().message().c_str());
    if (owned.value()) {
      // The connection, and with it the name, is kept until the process ends: never released,
      // so no exit handler gives the name up on a bus that may already be gone.
      static const auto* held = new GObjectPtr<GDBusConnection>(std::move(bus));
      (void)held;
      return InstanceRole::first;
    }
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - steady_clock::now());
    if (left <= milliseconds::zero()) return make_error(kNotAnswering);
    switch (ask_unless_quit(bus.get(), name, std::min<milliseconds>(left, kLaunchWait))) {
      case Answer::took:
        return InstanceRole::handed_over;
      case Answer::silent:
        return make_error(kNotAnswering);
      case Answer::no_method:
        return make_error(kNoLaunchMethod);
      case Answer::refused:
        if (!quitting) deadline = steady_clock::now() + kQuittingWait;
        quitting = true;
        break;
      case Answer::gone:
        break;
    }
    end_on_quit_signal(kRetryPause);
  }
}

void on_later_launch(std::function<bool()> take) { later_launch_handler() = std::move(take); }

}  // namespace dravik
