/*
 * Covers the text side of the bridge between page and host without opening a window. Incoming JSON
 * is parsed into a BridgeMessage, the page's address and the window's grants decide what is let
 * through, and outgoing answers and events are built as script or JSON text. The last test checks
 * how script hashes are merged into the content policy text. Expected strings are compared whole,
 * so a change of spacing or quoting in the output fails here.
 */
#include "shell/bridge.h"

#include <gtest/gtest.h>

#include "shell/content_policy.h"

namespace dravik {
namespace {

TEST(ShellBridgeMessage, ReadsTheThreeKinds) {
  auto invoke = parse_bridge_message(R"({"kind":"invoke","cmd":"doc_get","args":{"id":"a"}})");
  ASSERT_TRUE(invoke.ok());
  EXPECT_EQ(invoke.value().kind, BridgeMessage::Kind::invoke);
  EXPECT_EQ(invoke.value().name, "doc_get");
  EXPECT_EQ(invoke.value().args, Json({{"id", "a"}}));

  // A call without "args" gets an empty object rather than null, so command code can treat args as
  // an object in both cases.
  auto bare = parse_bridge_message(R"({"kind":"invoke","cmd":"app_info"})");
  ASSERT_TRUE(bare.ok());
  EXPECT_EQ(bare.value().args, Json::object());

  auto emit = parse_bridge_message(R"({"kind":"emit","event":"settings:changed","payload":{"a":[1]},"target":"assistant"})");
  ASSERT_TRUE(emit.ok());
  EXPECT_EQ(emit.value().kind, BridgeMessage::Kind::emit);
  EXPECT_EQ(emit.value().payload, Json({{"a", {1}}}));
  EXPECT_EQ(emit.value().target, "assistant");

  // A null target means every window and becomes nullopt. The missing payload is read as JSON null
  // and is not an error.
  auto everyone = parse_bridge_message(R"({"kind":"emit","event":"profile:changed","target":null})");
  ASSERT_TRUE(everyone.ok());
  EXPECT_EQ(everyone.value().target, std::nullopt);
  EXPECT_TRUE(everyone.value().payload.is_null());

  auto builtin = parse_bridge_message(R"({"kind":"builtin","name":"window.set_size","args":{"width":620,"height":130}})");
  ASSERT_TRUE(builtin.ok());
  EXPECT_EQ(builtin.value().kind, BridgeMessage::Kind::builtin);
  EXPECT_EQ(builtin.value().name, "window.set_size");
}

TEST(ShellBridgeMessage, RefusesMalformedAndHostileTexts) {
  // Beyond broken JSON, the list holds well-formed texts with the wrong shape: a missing or
  // non-string name, args that are not an object, an empty event name, a repeated key, and text
  // after the closing brace.
  const char* refused[] = {
      "",
      "not json",
      "[]",
      "\"invoke\"",
      R"({"cmd":"x"})",
      R"({"kind":"invoke"})",
      R"({"kind":"invoke","cmd":7})",
      R"({"kind":"invoke","cmd":"x","args":[1]})",
      R"({"kind":"invoke","cmd":"x","args":"{}"})",
      R"({"kind":"invoke","cmd":"x","cmd":"y"})",
      R"({"kind":"emit","event":""})",
      R"({"kind":"emit","event":"e","target":5})",
      R"({"kind":"eval","cmd":"x"})",
      R"({"kind":"invoke","cmd":"x"} trailing)",
  };
  for (const char* text : refused) EXPECT_FALSE(parse_bridge_message(text).ok()) << text;
  // The brackets balance, so the depth is what is being tried: a parser that recursed 100000
  // levels without a limit would run out of stack instead of returning an error.
  EXPECT_FALSE(parse_bridge_message(std::string(100000, '[') + std::string(100000, ']')).ok());
  auto unknown = parse_bridge_message(R"({"kind":"eval"})");
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error().message(), "The bridge message kind \"eval\" is unknown.");
}

TEST(ShellBridgeMessage, LoneSurrogatesBecomeReplacementCharacters) {
  auto parsed = parse_bridge_message(R"({"kind":"invoke","cmd":"diag_report","args":{"message":"a\ud800b"}})");
  ASSERT_TRUE(parsed.ok());
  // The literal is split because "b" is a hex digit and would otherwise be read as part of the
  // \xbd escape.
  EXPECT_EQ(parsed.value().args["message"], "a\xef\xbf\xbd" "b");
}

TEST(ShellBridgeOrigin, AcceptsOnlyTheProgramsOwnOrigin) {
  for (const char* uri : {"dravik://localhost/", "dravik://localhost/index.html#assistant", "dravik://localhost",
                          "dravik://localhost?x=1"})
    EXPECT_TRUE(is_app_uri(uri)) << uri;
  for (const char* uri : {"dravik://localhost.evil.example/", "dravik://localhost:8080/", "dravik://localhost@evil/",
                          "dravik://other/", "https://localhost/", "http://127.0.0.1/", "about:blank", "data:text/html,x",
                          "file:///etc/passwd", "DRAVIK://localhost/", ""})
    EXPECT_FALSE(is_app_uri(uri)) << uri;
}

TEST(ShellBridgeGrants, AllowOnlyListedPairs) {
  // Grants are looked up by window label and built-in name together, so a right held by
  // "assistant" gives "main" nothing, and a label without an entry has no rights.
  BuiltinGrants grants({{"main", {"dialog.ask"}}, {"assistant", {"dialog.ask", "window.set_size"}}});
  EXPECT_TRUE(grants.allows("assistant", "window.set_size"));
  EXPECT_TRUE(grants.allows("main", "dialog.ask"));
  EXPECT_FALSE(grants.allows("main", "window.set_size"));
  EXPECT_FALSE(grants.allows("other", "dialog.ask"));
  EXPECT_FALSE(grants.allows("main", "window.set_always_on_top"));
  EXPECT_EQ(builtin_refused_text("window.set_size", "main"), "The window main may not use window.set_size.");
}

TEST(ShellBridgeScripts, QuoteNamesAndKeepPayloadsLiteral) {
  // The name is quoted as a string, while the payload is pasted in as it stands and so must
  // already be JSON. The leading test of window.__DRAVIK_EVENT__ makes the script do nothing in a
  // page that has no handler.
  EXPECT_EQ(event_script("nav", R"({"view":"settings"})"),
            R"(window.__DRAVIK_EVENT__ && window.__DRAVIK_EVENT__("nav", {"view":"settings"});)");
  // A hostile name stays inside its string literal.
  EXPECT_EQ(event_script("x\");alert(1);(\"", "null"),
            R"(window.__DRAVIK_EVENT__ && window.__DRAVIK_EVENT__("x\");alert(1);(\"", null);)");
  // U+2028 is legal inside JSON, but older JavaScript engines end the line there inside a string
  // literal, so the raw bytes are turned into an escape.
  EXPECT_EQ(event_script("e", "\"a\xe2\x80\xa8" "b\""), R"(window.__DRAVIK_EVENT__ && window.__DRAVIK_EVENT__("e", "a\u2028b");)");
  EXPECT_EQ(label_script("assistant"), R"(window.__DRAVIK_LABEL__ = "assistant";)");
  // bridge_ok takes ready JSON and inserts it unchanged, whereas bridge_err takes plain text and
  // does the quoting itself.
  EXPECT_EQ(bridge_ok("[1,2]"), R"({"ok":[1,2]})");
  EXPECT_EQ(bridge_err("Say \"no\"\n"), R"({"err":"Say \"no\"\n"})");
}

TEST(ShellContentPolicy, ExtendsScriptSourcesKeepingSelf) {
  const ContentPolicy policy = {{"default-src", {"'self'"}}, {"img-src", {"'self'", "data:"}}};
  // A script-src directive replaces default-src for scripts, so 'self' has to be repeated in it or
  // the page's own script files would be blocked.
  EXPECT_EQ(page_policy_text(policy, {"'sha256-A'"}),
            "default-src 'self'; script-src 'self' 'sha256-A'; img-src 'self' data:");
  const ContentPolicy with_script = {{"script-src", {"'sha256-A'"}}};
  // A hash that the policy already lists is not added a second time: A appears once and B is
  // appended.
  EXPECT_EQ(page_policy_text(with_script, {"'sha256-A'", "'sha256-B'"}), "script-src 'self' 'sha256-A' 'sha256-B'");
  EXPECT_EQ(page_policy_text({}, {}), "script-src 'self'");
}

}  // namespace
}  // namespace dravik
