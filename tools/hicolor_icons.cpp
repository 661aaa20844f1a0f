// Writes the program's embedded window icon as icon-theme files, so the desktop entry and the
// windows show the same picture: OUT/<n>x<n>/apps/NAME.png for each size n.
// Usage: hicolor_icons OUT NAME SIZE...
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/app_icons.h"

namespace {

struct PixbufUnref {
  void operator()(GdkPixbuf* pixbuf) const { g_object_unref(pixbuf); }
};
using PixbufPtr = std::unique_ptr<GdkPixbuf, PixbufUnref>;

struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};

// The error's text, or `fallback` when the library gave none.
std::string message_of(GError* raw, const char* fallback) {
  std::unique_ptr<GError, ErrorFree> error(raw);
  return error ? error->message : fallback;
}

PixbufPtr decode(std::string_view png, std::string& failure) {
  const auto* bytes = reinterpret_cast<const guint8*>(png.data());
  GInputStream* stream = g_memory_input_stream_new_from_data(bytes, static_cast<gssize>(png.size()), nullptr);
  GError* error = nullptr;
  PixbufPtr pixbuf(gdk_pixbuf_new_from_stream(stream, nullptr, &error));
  g_object_unref(stream);
  if (!pixbuf) failure = "The embedded window icon could not be decoded: " + message_of(error, "no reason given");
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
  PixbufPtr source = decode(dravik::window_icon_png(), failure);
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
    PixbufPtr scaled(gdk_pixbuf_scale_simple(source.get(), size, size, GDK_INTERP_HYPER));
    const std::filesystem::path file = folder / (name + ".png");
    GError* error = nullptr;
    if (!scaled || !gdk_pixbuf_save(scaled.get(), file.c_str(), "png", &error, nullptr)) {
      std::fprintf(stderr, "could not write %s: %s\n", file.c_str(), message_of(error, "out of memory").c_str());
      return 1;
    }
  }
  return 0;
}
