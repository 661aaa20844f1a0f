#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "shell/accelerator.h"
#include "shell/shell.h"

namespace dravik {

// System-wide shortcuts as key grabs on the X root window. Registrations are counted per
// parsed accelerator: the grab is made by the first and released by the last. Main thread.
class X11Shortcuts {
 public:
  X11Shortcuts();
  ~X11Shortcuts();
  X11Shortcuts(const X11Shortcuts&) = delete;
  X11Shortcuts& operator=(const X11Shortcuts&) = delete;

  void set_handler(ShortcutHandler handler) { m_handler = std::move(handler); }
  // Fails with the parser's sentence, "... is not a key on this keyboard" or "... is already
  // taken by another program".
  Result<void> add(std::string_view accelerator);
  // Fails when the text does not parse or is not registered.
  Result<void> remove(std::string_view accelerator);
  // Called by the root window's event filter for key presses and releases.
  bool handle_key(bool press, unsigned keycode, unsigned state);

 private:
  struct Grab {
    Accelerator accelerator;
    unsigned keycode = 0;
    unsigned modifiers = 0;  // X modifier mask
    int count = 0;
    bool pressed = false;
  };
  std::vector<Grab> m_grabs;
  ShortcutHandler m_handler;
};

}  // namespace dravik
