#include "shell/gtk_shell.h"

#include <gdk/gdkx.h>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <future>

#include "core/diag_log.h"
#include "shell/gtk_shell_impl.h"
#include "shell/gtk_tray.h"
#include "shell/quit_signals.h"

namespace dravik {
namespace {

// Carries a std::function through GLib's untyped data pointer; free_posted deletes it once GLib is
// done with the source.
struct PostedWork {
  std::function<void()> work;
};

gboolean run_posted(gpointer data) {
  auto* posted = static_cast<PostedWork*>(data);
  // An exception must not unwind through GLib's C frames, so it is logged and ends here.
  try {
    posted->work();
  } catch (const std::exception& error) {
    diag_log(std::string("main-thread task failed: ") + error.what());
  } catch (...) {
    diag_log("main-thread task failed");
  }
  return G_SOURCE_REMOVE;
}

void free_posted(gpointer data) { delete static_cast<PostedWork*>(data); }

Monitor monitor_of(GdkMonitor* monitor) {
  GdkRectangle area;
  gdk_monitor_get_geometry(monitor, &area);
  GdkRectangle work;
  gdk_monitor_get_workarea(monitor, &work);
  const int scale = gdk_monitor_get_scale_factor(monitor);
  return Monitor{area.x * scale,
                 area.y * scale,
                 static_cast<std::uint32_t>(area.width * scale),
                 static_cast<std::uint32_t>(area.height * scale),
                 static_cast<double>(scale),
                 work.x * scale,
                 work.y * scale,
                 static_cast<std::uint32_t>(work.width * scale),
                 static_cast<std::uint32_t>(work.height * scale)};
}

int scale_of(ShellWindow& window) { return gtk_widget_get_scale_factor(window.window); }

constexpr const char* kTrayHostName = "org.kde.StatusNotifierWatcher";

void tell_tray_host(GtkShell::Impl* impl, bool present) {
  if (!impl->hooks.on_tray_host) return;
  try {
    impl->hooks.on_tray_host(*impl->self, present);
  } catch (const std::exception& error) {
    diag_log(std::string("tray host handler failed: ") + error.what());
  }
}

void on_tray_host_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer data) {
  tell_tray_host(static_cast<GtkShell::Impl*>(data), true);
}

void on_tray_host_vanished(GDBusConnection*, const gchar*, gpointer data) {
  tell_tray_host(static_cast<GtkShell::Impl*>(data), false);
}

}  // namespace

Error window_not_found(std::string_view label) { return make_error("Window " + std::string(label) + " not found"); }

// Impl is made before the shell exists, so the back pointer is set here; setup_web_context has run
// by then and cannot rely on it.
GtkShell::GtkShell(std::unique_ptr<Impl> impl) : m(std::move(impl)) { m->self = this; }

GtkShell::~GtkShell() {
  if (m->tray_host_watch) g_bus_unwatch_name(m->tray_host_watch);
  m->shortcuts.reset();
  m->trays.clear();
  for (auto& [label, window] : m->windows) gtk_widget_destroy(window->window);
  m->windows.clear();
  if (m->loop) g_main_loop_unref(m->loop);
}

Result<std::unique_ptr<GtkShell>> GtkShell::create(ShellContext context, ShellHooks hooks) {
  // The backend has to be chosen before GTK opens a display. The gdk_x11 calls further down work
  // only on an X11 one, and GDK might otherwise pick Wayland.
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(nullptr, nullptr)) return make_error("Could not open the X11 display.");
  if (!GDK_IS_X11_DISPLAY(gdk_display_get_default())) return make_error("Dravik needs an X11 display.");
  auto impl = std::make_unique<Impl>();
  impl->context = std::move(context);
  impl->hooks = std::move(hooks);
  // The thread that calls create becomes the main thread, so run belongs on the same one.
  impl->main_thread = std::this_thread::get_id();
  impl->loop = g_main_loop_new(nullptr, FALSE);
  impl->shortcuts = std::make_unique<X11Shortcuts>();
  impl->setup_web_context();
  return std::unique_ptr<GtkShell>(new GtkShell(std::move(impl)));
}

Result<void> GtkShell::start() {
  // Windows are mapped only after the ready handlers had their say, so a restored place is
  // where they first appear rather than a jump from the default one.
  std::vector<std::string> to_show;
  for (WindowConfig config : m->context.windows) {
    if (!config.create) continue;
    if (config.visible) to_show.push_back(config.label);
    config.visible = false;
    TRY(m->build_window(config));
  }
  if (m->hooks.setup) TRY(m->hooks.setup(*this));
  if (m->hooks.on_run_event) m->hooks.on_run_event(*this, RunEventKind::ready);
  m->tray_host_watch =
      g_bus_watch_name(G_BUS_TYPE_SESSION, kTrayHostName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                       on_tray_host_appeared, on_tray_host_vanished, m.get(), nullptr);
  for (const std::string& label : to_show)
    if (ShellWindow* window = m->find(label)) gtk_widget_show(window->window);
  return {};
}

int GtkShell::run() {
  if (auto started = start(); !started) {
    std::fprintf(stderr, "%s\n", started.error().message().c_str());
    std::fflush(stderr);
    // A launch from the menu has no terminal: the sentence is shown as well.
    GtkWidget* dialog =
        message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE,
                           "Dravik could not start", started.error().message());
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    return 1;
  }
  return run_until_quit();
}

int GtkShell::run_until_quit() {
  // The session ending, Ctrl+C and a closed terminal quit as the tray's Quit does; a repeat
  // while quitting changes nothing. A signal that came before is still pending and read now.
  auto signals = QuitSignalWatch::create([this](int signal_number) {
    if (quitting()) return;
    const char* name = sigabbrev_np(signal_number);
    diag_log("quit on signal SIG" + std::string(name ? name : std::to_string(signal_number)));
    exit(0);
  });
  if (!signals) {
    // Left blocked, the signals would do nothing at all: their default actions end the program.
    unblock_quit_signals();
    diag_log(signals.error().message() +
             "; the quit signals now end the program at once, by their default action");
  }
  if (!m->exiting) g_main_loop_run(m->loop);
  finish_quit();
  if (m->hooks.on_run_event) m->hooks.on_run_event(*this, RunEventKind::exit);
  return m->exit_status;
}

bool GtkShell::pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  // The monotonic clock counts microseconds, so 250 ms adds 250000, and a change of the wall clock
  // does not move the deadline.
  const gint64 deadline = g_get_monotonic_time() + timeout.count() * 1000;
  // The condition is tested before the deadline, so one that holds already succeeds even with a
  // timeout of zero.
  while (!done()) {
    if (g_get_monotonic_time() > deadline) return false;
    // A blocking iteration could sleep past the deadline. With nothing to dispatch, a pause of 2
    // ms keeps the loop from spinning.
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(2000);
  }
  return true;
}

// The pointer is borrowed from the window and read without a thread hop, so call this on the main
// thread and do not use it after the window is gone.
void* GtkShell::web_view(std::string_view label) {
  ShellWindow* window = m->find(label);
  return window ? window->view : nullptr;
}

void GtkShell::post(std::function<void()> work) {
  if (is_main_thread()) {
    work();
    return;
  }
  // Always queued: g_main_context_invoke would run the work on this thread whenever it can take
  // the context, as between the iterations of a quit's wait.
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, run_posted, new PostedWork{std::move(work)}, free_posted);
  g_source_attach(source, nullptr);
  g_source_unref(source);
}

bool GtkShell::quitting() const { return m->quit_requested.load(); }

bool GtkShell::is_main_thread() const { return std::this_thread::get_id() == m->main_thread; }

void GtkShell::exit(int status) {
  m->quit_requested.store(true);
  post([this, status] {
    if (m->exiting) return;
    m->exit_status = status;
    m->exiting = true;
    open_dialogs().close_all();
    g_main_loop_quit(m->loop);
  });
}

bool GtkShell::window_exists(std::string_view label) {
  return call_on_main([&] { return m->find(label) != nullptr; });
}

// Answers from the configuration given to create, not from live windows: a window that was not
// created is found too, and one made through create_window alone is not.
std::optional<WindowConfig> GtkShell::window_config(std::string_view label) {
  for (const WindowConfig& config : m->context.windows)
    if (config.label == label) return config;
  return std::nullopt;
}

Result<void> GtkShell::create_window(const WindowConfig& config) {
  return call_on_main([&]() -> Result<void> { return m->build_window(config); });
}

// Runs `op` on the labelled window on the main thread; a missing window fails.
template <typename T, typename F>
static Result<T> on_window(GtkShell& shell, GtkShell::Impl& impl, std::string_view label, F op) {
  // Capturing by reference works because call_on_main hands back the result of op, so the caller's
  // variables outlive the work.
  return shell.call_on_main([&]() -> Result<T> {
    ShellWindow* window = impl.find(label);
    if (!window) return window_not_found(label);
    return op(*window);
  });
}

Result<void> GtkShell::show(std::string_view label) {
  return on_window<void>(*this, *m, label, [](ShellWindow& w) -> Result<void> {
    // Mapped without the focus: a user time of 0 tells the window manager not to give it, and
    // set_focus is the one way to take it. GTK would otherwise put the last input time back.
    gtk_window_set_focus_on_map(GTK_WINDOW(w.window), FALSE);
    if (GdkWindow* gdk = gtk_widget_get_window(w.window)) gdk_x11_window_set_user_time(gdk, 0);
    // Stuck again at every show: the window manager may have let it drop to one workspace.
    if (w.every_workspace) gtk_window_stick(GTK_WINDOW(w.window));
    gtk_widget_show(w.window);
    return {};
  });
}

Result<void> GtkShell::hide(std::string_view label) {
  return on_window<void>(*this, *m, label, [](ShellWindow& w) -> Result<void> {
    gtk_widget_hide(w.window);
    return {};
  });
}

Result<void> GtkShell::set_focus(std::string_view label) {
  return on_window<void>(*this, *m, label, [](ShellWindow& w) -> Result<void> {
    GdkWindow* gdk = gtk_widget_get_window(w.window);
    // Window managers compare times to decide whether a window may take the focus. A fresh server
    // time is newer than the 0 that show sets, so the request is not taken for a stale one.
    guint32 time = gdk ? gdk_x11_get_server_time(gdk) : GDK_CURRENT_TIME;
    gtk_window_present_with_time(GTK_WINDOW(w.window), time);
    return {};
  });
}

Result<void> GtkShell::unminimize(std::string_view label) {
  return on_window<void>(*this, *m, label, [](ShellWindow& w) -> Result<void> {
    gtk_window_deiconify(GTK_WINDOW(w.window));
    // Cleared at once, without waiting for the window manager, so is_minimized answers false right
    // after this call.
    w.minimized = false;
    return {};
  });
}

Result<bool> GtkShell::is_visible(std::string_view label) {
  return on_window<bool>(*this, *m, label, [](ShellWindow& w) -> Result<bool> { return gtk_widget_get_visible(w.window) != FALSE; });
}

Result<bool> GtkShell::is_minimized(std::string_view label) {
  return on_window<bool>(*this, *m, label, [](ShellWindow& w) -> Result<bool> { return w.minimized; });
}

Result<bool> GtkShell::is_on_current_workspace(std::string_view label) {
  return on_window<bool>(*this, *m, label, [](ShellWindow& w) -> Result<bool> {
    GdkWindow* gdk = gtk_widget_get_window(w.window);
    if (!gdk) return true;
    constexpr guint32 kEveryWorkspace = 0xFFFFFFFF;
    const guint32 desktop = gdk_x11_window_get_desktop(gdk);
    return desktop == kEveryWorkspace ||
           desktop == gdk_x11_screen_get_current_desktop(gdk_window_get_screen(gdk));
  });
}

Result<void> GtkShell::set_always_on_top(std::string_view label, bool on) {
  return on_window<void>(*this, *m, label, [on](ShellWindow& w) -> Result<void> {
    gtk_window_set_keep_above(GTK_WINDOW(w.window), on);
    return {};
  });
}

void apply_input_shape(ShellWindow& w) {
  GdkWindow* gdk = gtk_widget_get_window(w.window);
  if (!gdk) return;  // applied on realize
  // An empty input region lets pointer events fall through to whatever lies below; a null region
  // removes the shape, and the whole window takes input again.
  if (w.ignore_cursor) {
    cairo_region_t* empty = cairo_region_create();
    gdk_window_input_shape_combine_region(gdk, empty, 0, 0);
    cairo_region_destroy(empty);
  } else {
    gdk_window_input_shape_combine_region(gdk, nullptr, 0, 0);
  }
}

void apply_content_protection(ShellWindow& w) {
  GdkWindow* gdk = gtk_widget_get_window(w.window);
  if (!gdk) return;  // applied on realize
  // For format 32 GDK reads the data as C longs, 8 bytes each on 64-bit Linux, so the value must
  // be a gulong and not a 32-bit integer.
  const gulong value = w.content_protected ? 1 : 0;
  gdk_property_change(gdk, gdk_atom_intern_static_string("_DRAVIK_CONTENT_PROTECTED"),
                      gdk_atom_intern_static_string("CARDINAL"), 32, GDK_PROP_MODE_REPLACE,
                      reinterpret_cast<const guchar*>(&value), 1);
}

Result<void> GtkShell::set_ignore_cursor_events(std::string_view label, bool on) {
  return on_window<void>(*this, *m, label, [on](ShellWindow& w) -> Result<void> {
    // Stored first because apply_input_shape reads it, and because a window not yet realized needs
    // it later.
    w.ignore_cursor = on;
    apply_input_shape(w);
    return {};
  });
}

Result<void> GtkShell::set_content_protected(std::string_view label, bool on) {
  return on_window<void>(*this, *m, label, [on](ShellWindow& w) -> Result<void> {
    w.content_protected = on;
    apply_content_protection(w);
    return {};
  });
}

Result<Position> GtkShell::outer_position(std::string_view label) {
  return on_window<Position>(*this, *m, label, [](ShellWindow& w) -> Result<Position> {
    const int scale = scale_of(w);
    GdkWindow* gdk = gtk_widget_get_window(w.window);
    // The frame extents include the window manager's decorations and are used for a visible
    // window; for a hidden one GTK's own record of the position has to do.
    if (gdk && gtk_widget_get_visible(w.window)) {
      GdkRectangle frame;
      gdk_window_get_frame_extents(gdk, &frame);
      return Position{frame.x * scale, frame.y * scale};
    }
    int x = 0, y = 0;
    gtk_window_get_position(GTK_WINDOW(w.window), &x, &y);
    return Position{x * scale, y * scale};
  });
}

Result<void> GtkShell::set_outer_position(std::string_view label, Position position) {
  return on_window<void>(*this, *m, label, [position](ShellWindow& w) -> Result<void> {
    const int scale = scale_of(w);
    // Integer division turns device pixels into GTK units: with a scale of 2, x 101 becomes 50,
    // which reads back as 100.
    gtk_window_move(GTK_WINDOW(w.window), position.x / scale, position.y / scale);
    return {};
  });
}

Result<Size> GtkShell::outer_size(std::string_view label) {
  return on_window<Size>(*this, *m, label, [](ShellWindow& w) -> Result<Size> {
    const int scale = scale_of(w);
    GdkWindow* gdk = gtk_widget_get_window(w.window);
    if (gdk && gtk_widget_get_visible(w.window)) {
      GdkRectangle frame;
      gdk_window_get_frame_extents(gdk, &frame);
      return Size{static_cast<std::uint32_t>(frame.width * scale), static_cast<std::uint32_t>(frame.height * scale)};
    }
    // This size leaves out the window manager's frame, so a hidden window gives the same answer as
    // inner_size.
    int width = 0, height = 0;
    gtk_window_get_size(GTK_WINDOW(w.window), &width, &height);
    return Size{static_cast<std::uint32_t>(width * scale), static_cast<std::uint32_t>(height * scale)};
  });
}

Result<Size> GtkShell::inner_size(std::string_view label) {
  return on_window<Size>(*this, *m, label, [](ShellWindow& w) -> Result<Size> {
    const int scale = scale_of(w);
    int width = 0, height = 0;
    gtk_window_get_size(GTK_WINDOW(w.window), &width, &height);
    return Size{static_cast<std::uint32_t>(width * scale), static_cast<std::uint32_t>(height * scale)};
  });
}

Result<void> GtkShell::set_inner_size(std::string_view label, Size size) {
  return on_window<void>(*this, *m, label, [size](ShellWindow& w) -> Result<void> {
    if (size.width == 0 || size.height == 0 || size.width > 32767 || size.height > 32767)
      return make_error("The size " + std::to_string(size.width) + " x " + std::to_string(size.height) +
                        " is not possible for window " + w.label + ".");
    const int scale = scale_of(w);
    // With a scale of 2 a width of 1 divides to 0, which gtk_window_resize does not accept, hence
    // the floor of 1.
    gtk_window_resize(GTK_WINDOW(w.window), std::max<int>(1, size.width / scale), std::max<int>(1, size.height / scale));
    return {};
  });
}

Result<std::optional<Monitor>> GtkShell::current_monitor(std::string_view label) {
  return on_window<std::optional<Monitor>>(*this, *m, label, [](ShellWindow& w) -> Result<std::optional<Monitor>> {
    GdkWindow* gdk = gtk_widget_get_window(w.window);
    GdkDisplay* display = gdk_display_get_default();
    // A window not yet realized has no GdkWindow and gives an empty optional; an error here means
    // an unknown label.
    GdkMonitor* monitor = gdk ? gdk_display_get_monitor_at_window(display, gdk) : nullptr;
    if (!monitor) return std::optional<Monitor>();
    return std::optional<Monitor>(monitor_of(monitor));
  });
}

Result<std::optional<Monitor>> GtkShell::primary_monitor() {
  return call_on_main([]() -> Result<std::optional<Monitor>> {
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    // X11 may have no monitor marked as primary. The first one then stands in, and the answer is
    // empty only when there is no monitor.
    if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
    if (!monitor) return std::optional<Monitor>();
    return std::optional<Monitor>(monitor_of(monitor));
  });
}

Result<std::vector<Monitor>> GtkShell::available_monitors() {
  return call_on_main([]() -> Result<std::vector<Monitor>> {
    GdkDisplay* display = gdk_display_get_default();
    std::vector<Monitor> monitors;
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i)
      monitors.push_back(monitor_of(gdk_display_get_monitor(display, i)));
    return monitors;
  });
}

Result<void> GtkShell::emit(std::string_view event, std::string_view payload_json) {
  // Checked before posting so that the caller gets the fault as a result; the posted work has no
  // way to report one.
  if (auto valid = read_json(payload_json); !valid)
    return make_error("The payload of event " + std::string(event) + " is not JSON: " + valid.error().message());
  // The closure owns copies because the views may be gone by the time another thread's work runs.
  post([this, event = std::string(event), payload = std::string(payload_json)] {
    for (auto& [label, window] : m->windows) m->deliver_event(*window, event, payload);
  });
  return {};
}

Result<void> GtkShell::emit_to(std::string_view label, std::string_view event, std::string_view payload_json) {
  if (auto valid = read_json(payload_json); !valid)
    return make_error("The payload of event " + std::string(event) + " is not JSON: " + valid.error().message());
  post([this, label = std::string(label), event = std::string(event), payload = std::string(payload_json)] {
    // A label without a window drops the event, and emit_to still reports success.
    if (ShellWindow* window = m->find(label)) m->deliver_event(*window, event, payload);
  });
  return {};
}

Result<void> GtkShell::create_tray(const TrayConfig& config, MenuHandler on_menu) {
  return call_on_main([&]() -> Result<void> {
    // Tested before TrayIcon::create, so a duplicate id does not put up a second icon and on_menu
    // is not moved from.
    if (m->trays.contains(config.id)) return make_error("A tray icon with the id " + config.id + " exists already.");
    auto tray = TRY(TrayIcon::create(config, std::move(on_menu)));
    m->trays.emplace(config.id, std::move(tray));
    return {};
  });
}

bool GtkShell::tray_exists(std::string_view id) {
  return call_on_main([&] { return m->trays.find(id) != m->trays.end(); });
}

Result<void> GtkShell::set_tray_visible(std::string_view id, bool visible) {
  return call_on_main([&]() -> Result<void> {
    auto found = m->trays.find(id);
    if (found == m->trays.end()) return make_error("Tray icon " + std::string(id) + " not found");
    found->second->set_visible(visible);
    return {};
  });
}

Result<void> GtkShell::set_tray_title(std::string_view id, std::string_view title) {
  return call_on_main([&]() -> Result<void> {
    auto found = m->trays.find(id);
    if (found == m->trays.end()) return make_error("Tray icon " + std::string(id) + " not found");
    found->second->set_title(title);
    return {};
  });
}

Result<void> GtkShell::set_tray_item_enabled(std::string_view id, std::string_view item_id,
                                             bool enabled) {
  return call_on_main([&]() -> Result<void> {
    auto found = m->trays.find(id);
    if (found == m->trays.end()) return make_error("Tray icon " + std::string(id) + " not found");
    if (!found->second->set_item_enabled(item_id, enabled))
      return make_error("Tray icon " + std::string(id) + " has no item " + std::string(item_id));
    return {};
  });
}

Result<void> GtkShell::set_tray_tooltip(std::string_view id, std::string_view tooltip) {
  return call_on_main([&]() -> Result<void> {
    auto found = m->trays.find(id);
    if (found == m->trays.end()) return make_error("Tray icon " + std::string(id) + " not found");
    found->second->set_tooltip(tooltip);
    return {};
  });
}

void GtkShell::set_shortcut_handler(ShortcutHandler handler) {
  call_on_main([&] { m->shortcuts->set_handler(std::move(handler)); });
}

Result<void> GtkShell::register_shortcut(std::string_view accelerator) {
  return call_on_main([&] { return m->shortcuts->add(accelerator); });
}

Result<void> GtkShell::unregister_shortcut(std::string_view accelerator) {
  return call_on_main([&] { return m->shortcuts->remove(accelerator); });
}

Result<bool> GtkShell::ask(std::string_view title, std::string_view message) {
  if (is_main_thread()) return make_error("A question cannot wait for its answer on the main thread.");
  auto answer = std::make_shared<std::promise<bool>>();
  std::future<bool> answered = answer->get_future();
  post([this, answer, title = std::string(title), message = std::string(message)] {
    ShellWindow* main = m->find("main");
    m->show_ask_dialog(main ? GTK_WINDOW(main->window) : nullptr, title, message,
                       [answer](bool yes) { answer->set_value(yes); });
  });
  return answered.get();
}

namespace {

struct Told {
  GtkShell::Impl* impl;
  std::string title;
  std::string message;
};

gboolean show_told(gpointer data) {
  std::unique_ptr<Told> told(static_cast<Told*>(data));
  ShellWindow* main = told->impl->find("main");
  GtkWidget* dialog =
      message_dialog_new(main ? GTK_WINDOW(main->window) : nullptr, GTK_DIALOG_DESTROY_WITH_PARENT,
                         GTK_MESSAGE_WARNING, GTK_BUTTONS_CLOSE, told->title, told->message);
  g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show(dialog);
  return G_SOURCE_REMOVE;
}

}  // namespace

void GtkShell::tell(std::string_view title, std::string_view message) {
  // Always queued, also on the main thread: at start the windows are shown only afterwards.
  g_idle_add(show_told, new Told{m.get(), std::string(title), std::string(message)});
}

Result<void> GtkShell::clipboard_write_text(std::string_view text) {
  return call_on_main([&]() -> Result<void> {
    // GTK's own text setter keeps the text only up to a NUL; this owner hands out all of it.
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    GtkTargetList* list = gtk_target_list_new(nullptr, 0);
    gtk_target_list_add_text_targets(list, 0);
    gint count = 0;
    GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &count);
    gtk_target_list_unref(list);
    auto* owned = new std::string(text);
    const gboolean set = gtk_clipboard_set_with_data(
        clipboard, targets, static_cast<guint>(count),
        [](GtkClipboard*, GtkSelectionData* selection, guint, gpointer data) {
          const auto* held = static_cast<const std::string*>(data);
          gtk_selection_data_set_text(selection, held->data(), static_cast<gint>(held->size()));
        },
        [](GtkClipboard*, gpointer data) { delete static_cast<std::string*>(data); }, owned);
    gtk_target_table_free(targets, count);
    if (!set) {
      delete owned;
      return make_error("The text could not be put on the clipboard.");
    }
    gtk_clipboard_set_can_store(clipboard, nullptr, 0);
    gtk_clipboard_store(clipboard);
    return {};
  });
}

}  // namespace dravik
