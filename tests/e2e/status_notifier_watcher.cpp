// A small tray host for the tests: owns org.kde.StatusNotifierWatcher on the session bus, takes
// every item that registers and says that a host is there, as a desktop's panel does. Prints
// "watching" once it owns the name and keeps it until its standard input closes.
#include <gio/gio.h>
#include <glib-unix.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Runs one GLib main loop in which the D-Bus callbacks and a watch on standard input take turns,
// so the shared item list and loop pointer need no lock. A registered name goes from the method
// handler into the list, out as a signal, and back to callers through the property getter. The
// loop ends when input closes, the name is lost or the object cannot be registered; the exit
// status is 0 in each case.
constexpr const char* kIntrospection = R"(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>)";

GMainLoop* g_loop = nullptr;
// Kept in order of registration; entries are only appended, so an item that registers twice is
// listed twice.
std::vector<std::string> g_items;

void on_call(GDBusConnection* connection, const gchar* sender, const gchar* path,
             const gchar* interface, const gchar* method, GVariant* parameters,
             GDBusMethodInvocation* invocation, gpointer) {
  if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
    const gchar* item = nullptr;
    // The & borrows the string from parameters, so it is not freed here and is copied into full.
    g_variant_get(parameters, "(&s)", &item);
    // An item names its object path or its bus name; either way the sender is its owner.
    const std::string full = item[0] == '/' ? std::string(sender) + item : std::string(item);
    // From sender :1.42, the path /Item is stored as :1.42/Item, while the name org.x.Item is
    // stored unchanged.
    g_items.push_back(full);
    g_dbus_connection_emit_signal(connection, nullptr, path, interface,
                                  "StatusNotifierItemRegistered",
                                  g_variant_new("(s)", full.c_str()), nullptr);
  }
  // Answers host registration too, which changes no state because a host is reported from the
  // start.
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* on_get(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property,
                 GError**, gpointer) {
  if (g_strcmp0(property, "IsStatusNotifierHostRegistered") == 0)
    return g_variant_new_boolean(TRUE);
  if (g_strcmp0(property, "ProtocolVersion") == 0) return g_variant_new_int32(0);
  // Reached for the item list, the one other property the XML declares; with no items it still
  // gives a typed empty array.
  GVariantBuilder items;
  g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
  for (const std::string& item : g_items) g_variant_builder_add(&items, "s", item.c_str());
  return g_variant_builder_end(&items);
}

const GDBusInterfaceVTable kVTable = {on_call, on_get, nullptr, {}};

// Runs before the name is requested, so the object is already in place when clients see the name.
void on_bus(GDBusConnection* connection, const gchar*, gpointer data) {
  auto* node = static_cast<GDBusNodeInfo*>(data);
  GError* error = nullptr;
  g_dbus_connection_register_object(connection, "/StatusNotifierWatcher", node->interfaces[0],
                                    &kVTable, nullptr, nullptr, &error);
  if (error) {
    std::fprintf(stderr, "status_notifier_watcher: %s\n", error->message);
    g_error_free(error);
    g_main_loop_quit(g_loop);
  }
}

void on_acquired(GDBusConnection*, const gchar*, gpointer) {
  std::printf("watching\n");
  // Output to a pipe is buffered, so without the flush a parent waiting for this word would keep
  // waiting.
  std::fflush(stdout);
}

void on_lost(GDBusConnection*, const gchar*, gpointer) {
  std::fprintf(stderr, "status_notifier_watcher: the name is taken or there is no session bus\n");
  g_main_loop_quit(g_loop);
}

gboolean on_input(gint fd, GIOCondition, gpointer) {
  char buffer[256];
  // Input is discarded; end of file (0) or an error (-1) ends the loop.
  if (read(fd, buffer, sizeof buffer) > 0) return G_SOURCE_CONTINUE;
  g_main_loop_quit(g_loop);
  return G_SOURCE_REMOVE;
}

}  // namespace

int main() {
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  g_loop = g_main_loop_new(nullptr, FALSE);
  const guint owner =
      g_bus_own_name(G_BUS_TYPE_SESSION, "org.kde.StatusNotifierWatcher",
                     G_BUS_NAME_OWNER_FLAGS_NONE, on_bus, on_acquired, on_lost, node, nullptr);
  g_unix_fd_add(STDIN_FILENO, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP), on_input, nullptr);
  g_main_loop_run(g_loop);
  g_bus_unown_name(owner);
  g_dbus_node_info_unref(node);
  g_main_loop_unref(g_loop);
  return 0;
}
