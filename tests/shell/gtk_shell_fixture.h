/*
 * Supplies what tests of a live GtkShell share: a small site held in memory, a check for a
 * display, and helpers that run JavaScript in a window and wait for the answer. TestSite's script
 * sets a ready mark on the document, and wait_ready polls for that mark through run_js. The
 * helpers turn the main loop themselves through pump_until, so they belong on the thread that runs
 * the shell.
 */
#pragma once

#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <deque>
#include <memory>
#include <string>

#include "shell/gtk_shell.h"

namespace dravik::testing {

inline std::string brotli(std::string_view plain) {
  std::string out(BrotliEncoderMaxCompressedSize(plain.size()) + 16, '\0');
  // Holds the buffer's capacity going in and the stream's length coming out; the resize below
  // relies on the second.
  std::size_t size = out.size();
  BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, plain.size(),
                        reinterpret_cast<const std::uint8_t*>(plain.data()), &size,
                        reinterpret_cast<std::uint8_t*>(out.data()));
  out.resize(size);
  return out;
}

// The pages the shell under test serves: a page with the bridge helper, and one whose inline
// script and outside image the policy must block.
struct TestSite {
  // Owns the keys and streams behind the table's entries. A deque is used because adding to it
  // does not move the strings already stored.
  std::deque<std::string> storage;
  std::shared_ptr<AssetTable> table;

  // The address goes into the src attribute without escaping, so it must not contain a double
  // quote.
  explicit TestSite(const std::string& outside_image) {
    // The ready mark is set in the last statement, so a page that shows it also has window.call,
    // the event recorder and the violation listener in place.
    const std::string script = R"(
      window.__EVENTS__ = [];
      window.__BLOCKED__ = [];
      window.__DRAVIK_EVENT__ = (name, payload) => window.__EVENTS__.push([name, payload]);
      document.addEventListener('securitypolicyviolation', (e) => window.__BLOCKED__.push(e.violatedDirective));
      window.call = async (m) => JSON.parse(await window.webkit.messageHandlers.dravik.postMessage(JSON.stringify(m)));
      document.documentElement.dataset.ready = 'yes';
    )";
    const std::string page = "<!doctype html><html><head><script type=\"module\" src=\"/app.js\"></script></head><body>page</body></html>";
    const std::string inline_page =
        "<!doctype html><html><head><script type=\"module\" src=\"/app.js\"></script>"
        "<script>document.title = 'inline ran';</script></head>"
        "<body><img id=\"outside\" src=\"" + outside_image + "\"><img id=\"inline\" "
        "src=\"data:image/gif;base64,R0lGODlhAQABAIAAAP///wAAACwAAAAAAQABAAACAkQBADs=\"></body></html>";
    std::vector<AssetEntry> entries;
    for (auto [key, plain] : {std::pair<std::string, std::string>{"/index.html", page},
                              {"/app.js", script},
                              {"/inline.html", inline_page}}) {
      const std::string& k = storage.emplace_back(key);
      const std::string& d = storage.emplace_back(brotli(plain));
      entries.push_back({k, d});
    }
    // No hashes are registered, so nothing in the policy permits the inline script of
    // "/inline.html".
    table = std::make_shared<AssetTable>(entries, std::vector<std::string>{},
                                         std::map<std::string, std::vector<std::string>, std::less<>>{});
  }
};

// True when a display is there; fails the test instead of skipping when services are required.
inline bool have_display() {
  // An empty DISPLAY counts as none. With DRAVIK_REQUIRE_SERVICES=1 the missing display is
  // recorded as a failure, yet false is still returned so that the caller can stop.
  const char* display = std::getenv("DISPLAY");
  const bool present = display && *display;
  if (!present && std::getenv("DRAVIK_REQUIRE_SERVICES") && std::string(std::getenv("DRAVIK_REQUIRE_SERVICES")) == "1")
    ADD_FAILURE() << "DISPLAY is not set but DRAVIK_REQUIRE_SERVICES=1";
  return present;
}

// Runs an async function body in a window's page and gives its result as JSON text.
inline std::string run_js(GtkShell& shell, std::string_view label, const std::string& body) {
  // Filled in by the callback, which reaches it through the user data pointer: a lambda with
  // captures could not be passed as a C function pointer. Failures come back as "<no view>",
  // "<error: ...>" or "<timeout>", none of which is valid JSON, so they cannot be mistaken for a
  // result.
  struct Outcome {
    bool done = false;
    std::string json;
  } outcome;
  auto* view = static_cast<WebKitWebView*>(shell.web_view(label));
  if (!view) return "<no view>";
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* out = static_cast<Outcome*>(data);
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (error) {
          out->json = std::string("<error: ") + error->message + ">";
          g_error_free(error);
        } else {
          // The text and the value both belong to the caller and are released here. A value with
          // no JSON form gives null, reported as "undefined".
          char* json = jsc_value_to_json(value, 0);
          out->json = json ? json : "undefined";
          g_free(json);
          g_object_unref(value);
        }
        out->done = true;
      },
      &outcome);
  if (!shell.pump_until([&] { return outcome.done; }, std::chrono::seconds(10))) return "<timeout>";
  return outcome.json;
}

inline bool wait_ready(GtkShell& shell, std::string_view label) {
  // The limit is checked between polls, and one run_js may itself take up to 10 seconds, so the
  // wait can last longer than 15.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (std::chrono::steady_clock::now() < deadline) {
    if (run_js(shell, label, "return document.documentElement.dataset.ready === 'yes';") == "true") return true;
    // A condition that stays false turns pump_until into a 50 ms pause during which the loop keeps
    // working; a plain sleep would stop the page's messages from being handled.
    shell.pump_until([] { return false; }, std::chrono::milliseconds(50));
  }
  return false;
}

}  // namespace dravik::testing
