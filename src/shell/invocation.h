#pragma once

#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace dravik {

class Shell;

// The one answer of a command call from a page. Copyable; the first resolve() or reject()
// answers the page, later ones are ignored. A Responder dropped unanswered rejects with
// "Command <name> was not answered". Any thread may answer; delivery happens on the main thread.
class Responder {
 public:
  using Sink = std::function<void(std::string reply_json)>;
  Responder(std::string command, Sink sink);

  // value_json is one compact JSON text: the command's result.
  void resolve(std::string value_json) const;
  // error_text is the sentence shown to the user, unchanged.
  void reject(std::string error_text) const;
  bool answered() const;

 private:
  struct State;
  std::shared_ptr<State> m_state;
};

// One command call: which window called, the command name and its arguments object.
struct Invocation {
  std::string window_label;
  std::string command;
  nlohmann::json args = nlohmann::json::object();
};

// The dispatcher the shell hands every command call to, on the main thread.
using CommandHandler = std::function<void(Shell& shell, Invocation call, Responder reply)>;

}  // namespace dravik
