// Writes the program's embedded window icon as icon-theme files, so the desktop entry and the
// windows show the same picture: OUT/<n>x<n>/apps/NAME.png for each size n.
// Usage: hicolor_icons OUT NAME SIZE...
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/app_icons.h"
#include "shell/gobject_ptr.h"

namespace {

using dravik::GObjectPtr;

// The embedded PNG as a pixbuf; empty with `failure` set when it does not decode.
GObjectPtr<GdkPixbuf> decode(std::string_view png, std::string& failure) {
  const auto* bytes = reinterpret_cast<const guint8*>(png.data());
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_data(bytes, static_cast<gssize>(png.size()), nullptr));
  g_autoptr(GError) error = nullptr;
  GObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_stream(stream.get(), nullptr, &error));
  if (!pixbuf) failure = std::string("The embedded window icon could not be decoded: ") + (error ? error->message : "no reason given");
  return pixbuf;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s OUT NAME SIZE...\n", argv[0]);
    return 2;
  }
  const std::filesystem::path out = argv[1];
  const std::string name = argv[2];
  std::string failure;
  GObjectPtr<GdkPixbuf> source = decode(dravik::window_icon_png(), failure);
  if (!source) {
    std::fprintf(stderr, "%s\n", failure.c_str());
    return 1;
  }
  for (int i = 3; i < argc; ++i) {
    const int size = std::atoi(argv[i]);
    if (size <= 0) {
      std::fprintf(stderr, "not an icon size: %s\n", argv[i]);
      return 2;
    }
    const std::string edge = std::to_string(size);
    const std::filesystem::path folder = out / (edge + "x" + edge) / "apps";
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    if (made) {
      std::fprintf(stderr, "could not create %s: %s\n", folder.c_str(), made.message().c_str());
      return 1;
    }
    GObjectPtr<GdkPixbuf> scaled(gdk_pixbuf_scale_simple(source.get(), size, size, GDK_INTERP_HYPER));
    const std::filesystem::path file = folder / (name + ".png");
    g_autoptr(GError) error = nullptr;
    if (!scaled || !gdk_pixbuf_save(scaled.get(), file.c_str(), "png", &error, nullptr)) {
      std::fprintf(stderr, "could not write %s: %s\n", file.c_str(), error ? error->message : "out of memory");
      return 1;
    }
  }
  return 0;
}
