#pragma once

#include <functional>
#include <string>

#include "core/json.h"

namespace dravik {

class Shell;

// Answers one command call: ok with the result's compact JSON text, or failed with the error
// sentence. Any thread may call it; the first call answers the page and later ones are ignored.
using ReplySink = std::function<void(bool ok, std::string text)>;

// One command call from a page: which window called, the command name and its arguments.
struct Invocation {
  std::string window_label;
  std::string command;
  Json args = Json::object();
  ReplySink reply;
};

// The dispatcher the shell hands every command call to, on the main thread.
using CommandHandler = std::function<void(Shell& shell, Invocation call)>;

}  // namespace dravik
