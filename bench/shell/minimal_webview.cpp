// The reference for start-up: the least a GTK + WebKitGTK program needs to show the embedded
// page from the same scheme, with nothing of Dravik's own around it.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/asset_table.h"
#include "shell/embedded_assets.h"

namespace {

// Shows one page in a plain GTK window, answering its "dravik" scheme requests from the embedded
// asset table. main registers the scheme on a private web context, creates the view on that
// context and loads the page; WebKit then calls serve for each request, which finishes it with a
// stream or a not-found error.
void serve(WebKitURISchemeRequest* request, gpointer) {
  auto served = dravik::serve_asset(*dravik::embedded_assets(), webkit_uri_scheme_request_get_path(request));
  if (!served) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // On the heap because WebKit reads the stream after this function returns; the GBytes owns the
  // string and deletes it with its last reference.
  auto* body = new std::string(std::move(served.value().body));
  GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(g_bytes_get_size(bytes)),
                                   served.value().content_type.c_str());
  // Drops just the local references; the request keeps the stream, and the stream keeps the bytes.
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace

int main(int argc, char** argv) {
  gdk_set_allowed_backends("x11");
  gtk_init(&argc, &argv);
  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "dravik");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "dravik");
  // Registered before the load below, which already needs the handler.
  webkit_web_context_register_uri_scheme(context, "dravik", serve, nullptr, nullptr);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Dravik");
  gtk_window_set_default_size(GTK_WINDOW(window), 1180, 780);
  // The context can be set only at construction, hence g_object_new with the property.
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "dravik://localhost/index.html");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
