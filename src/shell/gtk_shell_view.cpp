// Windows, their web views, the dravik:// scheme and the page bridge.

#include <gdk/gdkx.h>
#include <libsoup/soup.h>

#include <algorithm>
#include <atomic>

#include "core/diag_log.h"
#include "shell/context_menu.h"
#include "shell/gtk_shell_impl.h"
#include "shell/render_policy.h"

namespace dravik {
namespace {

// Builds the windows and their web views, serves the pages under the app's own scheme and carries
// messages between pages and the program. setup_web_context must run before the first
// build_window, since the first view is created in that context. A page's request enters through
// serve_scheme; its bridge message goes through on_script_message to handle_message, which
// delivers an event, runs a built-in or calls the command hook, and the answer leaves through
// send_script_reply. Signal handlers share the ShellWindow record, whose address must stay the
// same while they are connected.
constexpr const char* kScheme = "dravik";

// The context WebKit reads page messages into; replies reuse it rather than start a JavaScript
// engine of their own in this process. Main thread only.
GObjectPtr<JSCContext>& reply_context() {
  static GObjectPtr<JSCContext> context;
  return context;
}

void finish_not_found(WebKitURISchemeRequest* request, const std::string& text) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, text.c_str());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void serve_scheme(WebKitURISchemeRequest* request, gpointer data) {
  auto* impl = static_cast<GtkShell::Impl*>(data);
  try {
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    // The whole URI is checked before the path is looked up, so a request under this scheme for
    // another host gets "Not found" rather than an asset.
    if (!uri || !is_app_uri(uri)) return finish_not_found(request, "Not found");
    const char* path = webkit_uri_scheme_request_get_path(request);
    auto served = serve_asset(*impl->context.assets, path ? path : "/");
    if (!served) return finish_not_found(request, served.error().message());
    // The body moves to a heap string that the GBytes borrows without copying. The free function
    // deletes it once the last reference goes, which is the stream's after the unref below.
    auto* body = new std::string(std::move(served.value().body));
    GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, body);
    GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
    const gint64 length = static_cast<gint64>(g_bytes_get_size(bytes));
    g_bytes_unref(bytes);
    GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), length));
    webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
    webkit_uri_scheme_response_set_content_type(response.get(), served.value().content_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", served.value().content_type.c_str());
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    if (served.value().is_page) {
      // The policy is built per page, because it takes the script hashes of the asset actually
      // served, looked up by its key rather than by the requested path.
      const std::string policy =
          page_policy_text(impl->context.policy, impl->context.assets->script_hashes(served.value().key));
      soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response.get());
  } catch (const std::exception& error) {
    // WebKit calls this handler from C code, which a C++ exception must not unwind through; the
    // request is finished here so that the page does not wait for it.
    finish_not_found(request, std::string("Could not serve the page: ") + error.what());
  }
}

// TRUE tells WebKit the decision has been made here, FALSE leaves it to the default handling. So
// new windows and navigation away from the app's own URIs are ignored, while app navigation and
// response decisions take the default course.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = webkit_uri_request_get_uri(request);
    if (!uri || !is_app_uri(uri)) {
      diag_log(std::string("refused navigation to ") + (uri ? uri : "(none)"));
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  return FALSE;
}

// A default or minimum size larger than the primary monitor's work area would leave part of the
// window out of reach (at GDK_SCALE=2 a 1920x1080 screen is 960x540): both are held within it,
// less room for the window manager's frame, and the page scrolls inside. Logical pixels.
WindowConfig fit_to_work_area(WindowConfig config) {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  // X11 may have no monitor marked as primary; the first one then stands in. With no monitor at
  // all the configured sizes are kept as they are.
  if (!monitor && gdk_display_get_n_monitors(display) > 0)
    monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return config;
  GdkRectangle work;
  gdk_monitor_get_workarea(monitor, &work);
  // Held to at least 1, as a work area smaller than the frame room would otherwise give a zero or
  // negative size.
  const double room_width = std::max(1, work.width - kFrameRoomWidth);
  const double room_height = std::max(1, work.height - kFrameRoomHeight);
  config.width = std::min(config.width, room_width);
  config.height = std::min(config.height, room_height);
  if (config.min_width) config.min_width = std::min(*config.min_width, room_width);
  if (config.min_height) config.min_height = std::min(*config.min_height, room_height);
  return config;
}

// New windows are never opened; returning none refuses them.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// TRUE stops the close and FALSE lets GTK destroy the window, so without a hook a close goes
// ahead.
gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* window = static_cast<ShellWindow*>(data);
  auto& hooks = window->owner->hooks;
  if (!hooks.on_window_event) return FALSE;
  try {
    auto response = hooks.on_window_event(*window->owner->self, window->label, WindowEventKind::close_requested);
    return response == WindowEventResponse::refuse;
  } catch (...) {
    // A hook that throws counts as a refusal: the window stays open, and the exception does not
    // reach GTK's C frames.
    return TRUE;
  }
}

gboolean on_configure(GtkWidget* widget, GdkEvent*, gpointer data) {
  auto* window = static_cast<ShellWindow*>(data);
  GdkWindow* gdk = gtk_widget_get_window(widget);
  if (!gdk) return FALSE;
  GdkRectangle frame;
  gdk_window_get_frame_extents(gdk, &frame);
  const bool had = window->have_frame;
  const GdkRectangle old = window->last_frame;
  // The new frame is stored before the hooks run, so a hook that reads last_frame, or causes
  // another configure event, meets the current values.
  window->last_frame = frame;
  window->have_frame = true;
  auto& hooks = window->owner->hooks;
  if (!hooks.on_window_event) return FALSE;
  try {
    // The first configure event reports both a move and a resize, as there is nothing to compare
    // with. After that only real changes count: going from 10,10 800x600 to 10,10 900x600 gives
    // resized alone, and an event with an unchanged frame gives neither.
    if (!had || old.x != frame.x || old.y != frame.y)
      hooks.on_window_event(*window->owner->self, window->label, WindowEventKind::moved);
    if (!had || old.width != frame.width || old.height != frame.height)
      hooks.on_window_event(*window->owner->self, window->label, WindowEventKind::resized);
  } catch (...) {
  }
  return FALSE;
}

gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  auto* window = static_cast<ShellWindow*>(data);
  // Read from the full new state rather than the changed bits, so an event about something else,
  // such as focus, leaves the value correct.
  window->minimized = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  return FALSE;
}

// The input shape and the content protection belong to the X window, not to the widget, so a newly
// realised window needs them applied again.
void on_realize(GtkWidget*, gpointer data) {
  auto* window = static_cast<ShellWindow*>(data);
  apply_input_shape(*window);
  apply_content_protection(*window);
}

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto* window = static_cast<ShellWindow*>(data);
  try {
    // Remembered for send_script_reply, and replaced only when a message arrives from a different
    // context.
    if (JSCContext* context = jsc_value_get_context(value); context && context != reply_context().get())
      reply_context() = GObjectPtr<JSCContext>::share(context);
    window->owner->handle_message(*window, value, reply);
  } catch (const std::exception& error) {
    // Without this reply the page's promise would stay pending after a failure.
    send_script_reply(reply, bridge_err(std::string("The message could not be handled: ") + error.what()));
  }
  // TRUE means the message is being handled, even if its reply is sent later.
  return TRUE;
}

WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer data) {
  auto* impl = static_cast<GtkShell::Impl*>(data);
  ShellWindow* main = impl->find("main");
  // Automation drives the existing "main" window instead of getting a new view; without such a
  // window it gets none.
  return main ? main->view : nullptr;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* impl = static_cast<GtkShell::Impl*>(data);
  // The session keeps its own reference to the info, so the local one is dropped. The view handler
  // is connected here because the session exists only from this signal on.
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, impl->context.product_name.c_str());
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), impl);
}

}  // namespace

void send_script_reply(WebKitScriptMessageReply* reply, const std::string& text) {
  // The reply is serialised out of the context, so any live context serves.
  GObjectPtr<JSCContext>& context = reply_context();
  if (!context) context = GObjectPtr<JSCContext>(jsc_context_new());
  // From bytes with their length: for ASCII text this is one copy, where the C-string form
  // converts the whole text to UTF-16 first (about 15 times slower for a listing of 650 kB).
  // A reply is JSON and holds no NUL; cutting at one keeps what the C-string form did.
  const std::size_t size = std::min(text.size(), text.find('\0'));
  // These bytes only borrow the memory of `text`, which stays valid because the caller's string
  // outlives this call.
  GBytes* bytes = g_bytes_new_static(text.data(), size);
  GObjectPtr<JSCValue> value(jsc_value_new_string_from_bytes(context.get(), bytes));
  g_bytes_unref(bytes);
  webkit_script_message_reply_return_value(reply, value.get());
}

void GtkShell::Impl::setup_web_context() {
  // An ephemeral context keeps its website data in memory, so cookies and local storage do not
  // survive the process.
  web_context = GObjectPtr<WebKitWebContext>(webkit_web_context_new_ephemeral());
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context.get());
  // Registering the scheme as secure gives its pages the standing of an https origin, which some
  // web APIs require and which avoids mixed-content treatment. The CORS registration lets requests
  // to the scheme take part in cross-origin checks.
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
  // `this` is handed over as bare user data with no destroy function, so the Impl must outlive the
  // requests made in this context.
  webkit_web_context_register_uri_scheme(web_context.get(), kScheme, serve_scheme, this, nullptr);
  webkit_web_context_set_cache_model(web_context.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  if (context.automation) {
    webkit_web_context_set_automation_allowed(web_context.get(), TRUE);
    g_signal_connect(web_context.get(), "automation-started", G_CALLBACK(on_automation_started), this);
  }
}

Result<void> GtkShell::Impl::build_window(const WindowConfig& config) {
  if (find(config.label)) return make_error("A window with the label " + config.label + " exists already.");
  // The record is on the heap because the signal handlers below keep its address. Moving the
  // unique_ptr into the map at the end leaves that address unchanged, which a ShellWindow stored
  // by value on the stack would not allow.
  auto record = std::make_unique<ShellWindow>();
  ShellWindow& w = *record;
  w.label = config.label;
  w.owner = this;

  w.content = GObjectPtr<WebKitUserContentManager>(webkit_user_content_manager_new());
  // Injected at document start, before the page's own scripts run, so they can already rely on
  // what it sets; subframes do not get it.
  WebKitUserScript* script = webkit_user_script_new(label_script(config.label).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(w.content.get(), script);
  webkit_user_script_unref(script);
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(w.content.get(), "dravik", nullptr))
    return make_error("Could not set up the page bridge of window " + config.label + ".");
  // The detail after "::" must equal the handler name registered above, or no message arrives
  // here.
  g_signal_connect(w.content.get(), "script-message-with-reply-received::dravik", G_CALLBACK(on_script_message), &w);

  WebKitSettings* settings = webkit_settings_new_with_settings(
      "enable-developer-extras", context.developer_tools ? TRUE : FALSE,
      "javascript-can-open-windows-automatically", FALSE,
      "enable-back-forward-navigation-gestures", FALSE,
      "allow-file-access-from-file-urls", FALSE,
      "allow-universal-access-from-file-urls", FALSE,
      nullptr);
  apply_render_policy(settings);
  // Later windows share the first window's web process rather than start one of their own
  // (a whole page engine each); every view keeps its own content manager, so its label and
  // bridge handler stay its own.
  WebKitWebView* related = windows.empty() ? nullptr : windows.begin()->second->view;
  auto* view = related ? WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "user-content-manager",
                                                      w.content.get(), "settings", settings, "is-controlled-by-automation",
                                                      context.automation ? TRUE : FALSE, nullptr))
                       : WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context.get(),
                                                      "user-content-manager", w.content.get(), "settings", settings,
                                                      "is-controlled-by-automation", context.automation ? TRUE : FALSE,
                                                      nullptr));
  g_object_unref(settings);
  w.view = view;
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &w);
  g_signal_connect(view, "create", G_CALLBACK(on_create), &w);
  if (!context.developer_tools) limit_context_menu_to_editing(view);
  if (config.background_rgba) {
    const unsigned rgba = *config.background_rgba;
    // The bytes are red, green, blue and alpha from the top down, each scaled to 0..1: 0xFF800040
    // gives red 1.0, green about 0.5, blue 0 and alpha about 0.25.
    GdkRGBA color{((rgba >> 24) & 0xFF) / 255.0, ((rgba >> 16) & 0xFF) / 255.0, ((rgba >> 8) & 0xFF) / 255.0,
                  (rgba & 0xFF) / 255.0};
    webkit_web_view_set_background_color(view, &color);
  }

  w.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(w.window);
  gtk_window_set_title(window, config.title.c_str());
  const WindowConfig fitted = fit_to_work_area(config);
  gtk_window_set_default_size(window, static_cast<int>(fitted.width),
                              static_cast<int>(fitted.height));
  gtk_window_set_resizable(window, config.resizable);
  gtk_window_set_decorated(window, config.decorations);
  gtk_window_set_skip_taskbar_hint(window, config.skip_taskbar);
  gtk_window_set_skip_pager_hint(window, config.skip_taskbar);
  gtk_window_set_keep_above(window, config.always_on_top);
  gtk_window_set_accept_focus(window, TRUE);
  gtk_window_set_focus_on_map(window, config.focus);
  gtk_window_set_role(window, config.label.c_str());
  if (config.min_width || config.min_height || config.max_width || config.max_height) {
    GdkGeometry geometry{};
    int hints = 0;
    if (config.min_width || config.min_height) {
      // One hint flag covers both dimensions, so a missing one needs a harmless value: with only
      // min_width set, the minimum height becomes 1. The fitted values are used, so that the
      // minimum cannot push the window beyond the work area.
      geometry.min_width = static_cast<int>(fitted.min_width.value_or(1));
      geometry.min_height = static_cast<int>(fitted.min_height.value_or(1));
      hints |= GDK_HINT_MIN_SIZE;
    }
    if (config.max_width || config.max_height) {
      // A missing maximum becomes 32767, in effect no limit in that direction.
      geometry.max_width = static_cast<int>(config.max_width.value_or(G_MAXSHORT));
      geometry.max_height = static_cast<int>(config.max_height.value_or(G_MAXSHORT));
      hints |= GDK_HINT_MAX_SIZE;
    }
    gtk_window_set_geometry_hints(window, nullptr, &geometry, static_cast<GdkWindowHints>(hints));
  }
  if (config.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  // A position is applied only when both coordinates are given; x alone is ignored.
  if (config.x && config.y) gtk_window_move(window, static_cast<int>(*config.x), static_cast<int>(*config.y));
  if (!context.window_icon_png.empty()) {
    GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
    const auto* data = reinterpret_cast<const guchar*>(context.window_icon_png.data());
    // The image is complete only once the loader has closed without error, so both calls must
    // succeed before the pixbuf is used. The loader owns that pixbuf and the window takes its own
    // reference.
    if (gdk_pixbuf_loader_write(loader.get(), data, context.window_icon_png.size(), nullptr) &&
        gdk_pixbuf_loader_close(loader.get(), nullptr)) {
      gtk_window_set_icon(window, gdk_pixbuf_loader_get_pixbuf(loader.get()));
    } else {
      gdk_pixbuf_loader_close(loader.get(), nullptr);
      diag_log("window icon could not be loaded; the windows get none");
    }
  }
  // Set before gtk_widget_realize below, because on_realize runs inside that call and reads the
  // record.
  w.content_protected = config.content_protected;
  w.every_workspace = config.every_workspace;
  if (config.every_workspace) gtk_window_stick(window);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(w.window, "delete-event", G_CALLBACK(on_delete), &w);
  g_signal_connect(w.window, "configure-event", G_CALLBACK(on_configure), &w);
  g_signal_connect(w.window, "window-state-event", G_CALLBACK(on_window_state), &w);
  g_signal_connect(w.window, "realize", G_CALLBACK(on_realize), &w);
  gtk_widget_show(GTK_WIDGET(view));
  // Realising creates the X window even when the configuration keeps the window hidden, so the
  // shape and protection are in place before it is first shown.
  gtk_widget_realize(w.window);

  const std::string uri = std::string(kAppOrigin) + "/" + config.url;
  webkit_web_view_load_uri(view, uri.c_str());
  if (config.visible) gtk_widget_show(w.window);
  // Added last, so find() does not return a half-built window, and the early return above leaves
  // no entry behind.
  windows.emplace(config.label, std::move(record));
  return {};
}

void GtkShell::Impl::deliver_event(ShellWindow& window, std::string_view event, std::string_view payload_json) {
  const std::string script = event_script(event, payload_json);
  // Sent without a callback: the script's result and any error in it are not reported back to the
  // caller.
  webkit_web_view_evaluate_javascript(window.view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

void GtkShell::Impl::handle_message(ShellWindow& window, JSCValue* value, WebKitScriptMessageReply* reply) {
  // The view's current URI is checked on every message, since the handler stays registered
  // whatever page the view holds.
  const char* uri = webkit_web_view_get_uri(window.view);
  if (!uri || !is_app_uri(uri)) {
    diag_log("refused a bridge call from " + std::string(uri ? uri : "an unknown page"));
    return send_script_reply(reply, bridge_err("Calls are accepted only from Dravik's own pages."));
  }
  if (!jsc_value_is_string(value)) return send_script_reply(reply, bridge_err("The bridge message is not a JSON text."));
  char* raw = jsc_value_to_string(value);
  std::string text(raw ? raw : "");
  g_free(raw);
  auto parsed = parse_bridge_message(text);
  if (!parsed) return send_script_reply(reply, bridge_err(parsed.error().message()));
  BridgeMessage& message = parsed.value();
  switch (message.kind) {
    case BridgeMessage::Kind::emit: {
      const std::string payload = write_json(message.payload);
      // Without a target the event goes to all windows, the sender's included. A target that
      // matches no label delivers nothing, yet the page still gets a successful reply.
      for (auto& [label, target] : windows)
        if (!message.target || *message.target == label) deliver_event(*target, message.name, payload);
      return send_script_reply(reply, bridge_ok("null"));
    }
    case BridgeMessage::Kind::builtin:
      // The grant is looked up by the label in the window's record, not by anything in the
      // message, so a page cannot name another window to gain its built-ins. run_builtin itself
      // makes no such check.
      if (!context.grants.allows(window.label, message.name))
        return send_script_reply(reply, bridge_err(builtin_refused_text(message.name, window.label)));
      return run_builtin(window, message.name, message.args, keep_reply(reply));
    case BridgeMessage::Kind::invoke: {
      if (!hooks.on_command)
        return send_script_reply(reply, bridge_err("Command " + message.name + " not found"));
      // The command may answer long after this handler has returned, so the sink holds its own
      // reference to the reply.
      ScriptReply kept = keep_reply(reply);
      auto answered = std::make_shared<std::atomic<bool>>(false);
      GtkShell* shell = self;
      ReplySink sink = [shell, kept, answered](bool ok, std::string text) {
        // exchange returns the previous value: the first call sees false and goes on, later ones
        // see true and return. It is atomic because the sink may be called from several threads,
        // and a reply can be sent only once.
        if (answered->exchange(true)) return;
        std::string reply_text = ok ? bridge_ok(text) : bridge_err(text);
        // Replying uses the main-thread-only JavaScript context, so the finished text is posted to
        // the main loop instead of being sent from the calling thread.
        shell->post([kept, reply_text = std::move(reply_text)] { send_script_reply(kept.get(), reply_text); });
      };
      hooks.on_command(*self, Invocation{window.label, message.name, std::move(message.args), std::move(sink)});
      return;
    }
  }
}

}  // namespace dravik
