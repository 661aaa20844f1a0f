// Another X client that holds a global key grab, so that the program's own grab of the same key
// fails as it does when another desktop program owns the shortcut. Usage:
//   hold_key_grab KEYSYM [control|shift|alt|super]...
// Prints "grabbed" once the grab is in place and holds it until its standard input closes.
#include <X11/Xlib.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

namespace {

bool g_failed = false;

int note_error(Display*, XErrorEvent*) {
  g_failed = true;
  return 0;
}

unsigned modifier_mask(const char* name) {
  if (std::strcmp(name, "control") == 0) return ControlMask;
  if (std::strcmp(name, "shift") == 0) return ShiftMask;
  if (std::strcmp(name, "alt") == 0) return Mod1Mask;
  if (std::strcmp(name, "super") == 0) return Mod4Mask;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: hold_key_grab KEYSYM [control|shift|alt|super]...\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "hold_key_grab: cannot open the display\n");
    return 1;
  }
  const KeySym sym = XStringToKeysym(argv[1]);
  const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(display, sym);
  if (code == 0) {
    std::fprintf(stderr, "hold_key_grab: no key for %s\n", argv[1]);
    return 1;
  }
  unsigned modifiers = 0;
  for (int i = 2; i < argc; ++i) modifiers |= modifier_mask(argv[i]);
  XSetErrorHandler(note_error);
  XGrabKey(display, code, modifiers, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync);
  XSync(display, False);
  if (g_failed) {
    std::fprintf(stderr, "hold_key_grab: the key is already grabbed\n");
    return 1;
  }
  std::cout << "grabbed" << std::endl;
  std::string ignored;
  while (std::getline(std::cin, ignored)) {
  }
  XCloseDisplay(display);
  return 0;
}
