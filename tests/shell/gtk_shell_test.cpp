// The real shell in this process under the test display: pages, bridge, security, window
// hints as the X server sees them, and key grabs.
#include "gtk_shell_fixture.h"
#include "net/loopback_server.h"
#include "support/command_output.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

// X11 headers last: they define macros (None, Status) that clash with the test framework.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>
#include <gdk/gdkx.h>

namespace dravik::testing {
namespace {

// The page brings its own window.call, which posts straight to the dravik message handler. A
// refused call is therefore the host's answer and not the sign of a missing function.
constexpr const char* kForeignPage =
    "<!doctype html><script>window.call = async (m) => JSON.parse(await "
    "window.webkit.messageHandlers.dravik.postMessage(JSON.stringify(m))); "
    "document.documentElement.dataset.ready = 'yes';</script>";

// Another origin on loopback that answers every request with the foreign page.
struct ForeignSite : LoopbackServer {
  ForeignSite() { set_fallback(respond(200, {"Content-Type: text/html"}, kForeignPage)); }
  std::string origin() const { return base_url(); }
};

// Member order matters: outside is declared before site because site is built from its origin.
// Tests that use the assistant window create it themselves; SetUp waits for main alone.
struct ShellGtk : ::testing::Test {
  ForeignSite outside;
  TestSite site{outside.origin() + "/x.png"};
  std::unique_ptr<GtkShell> shell;
  // Filled by the on_command hook in order of arrival, before the reply is sent. A call refused
  // ahead of the hook leaves no entry, and tests rely on that by expecting an empty list.
  std::vector<std::string> commands;  // "label command args"
  // Key name and state without the modifiers, so Ctrl+Shift+K is recorded as "K" pressed and then
  // "K" released.
  std::vector<std::pair<std::string, ShortcutState>> presses;

  // A skip or a failed ASSERT here also keeps the test body from running, so the tests may use
  // shell without checking it for null.
  void SetUp() override {
    if (!have_display()) GTEST_SKIP() << "no display";
    ShellContext context;
    context.product_name = "Dravik";
    // The assistant is configured but not created at start. Tests fetch its entry with
    // window_config and pass it to create_window.
    context.windows = {WindowConfig{.label = "main", .url = "index.html", .title = "Shell Test Main", .width = 640, .height = 480},
                       WindowConfig{.label = "assistant", .url = "index.html#assistant", .title = "Shell Test Assistant",
                                    .width = 400, .height = 300, .create = false, .visible = false, .skip_taskbar = true}};
    // With no script-src, scripts fall under default-src 'self', which refuses inline ones. Images
    // may come from the site itself or from data: URLs, so one from the outside origin is blocked.
    context.policy = {{"default-src", {"'self'"}}, {"img-src", {"'self'", "data:"}}, {"object-src", {"'none'"}}};
    context.assets = site.table;
    // The two lists differ on purpose: window.set_size is granted to the assistant and not to
    // main, so the same built-in can be tried from both sides.
    context.grants = BuiltinGrants({{"main", {"window.is_visible", "clipboard.write_text"}},
                                    {"assistant", {"window.is_visible", "window.set_size"}}});
    ShellHooks hooks;
    hooks.on_command = [this](Shell& target, Invocation call) {
      commands.push_back(call.window_label + " " + call.command + " " + call.args.dump());
      if (call.command == "echo") return call.reply(true, call.args.dump());
      // The reply is copied into the thread because the invocation belongs to this hook call and
      // is gone once the hook returns. The sleep lets that happen first, so the answer really
      // comes late.
      if (call.command == "later") {
        // Answered from another thread, twice: only the first answer counts.
        std::thread([reply = call.reply] {
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
          reply(true, "\"late\"");
          reply(false, "second");
        }).detach();
        return;
      }
      call.reply(false, "Command " + call.command + " not found");
    };
    auto built = GtkShell::create(std::move(context), std::move(hooks));
    ASSERT_TRUE(built.ok()) << built.error().message();
    shell = built.release_value();
    // Set before start(), so the handler is in place before any event is served.
    shell->set_shortcut_handler([this](const Accelerator& a, ShortcutState s) { presses.emplace_back(a.key, s); });
    ASSERT_TRUE(shell->start().ok());
    ASSERT_TRUE(wait_ready(*shell, "main"));
  }

  // The message is JavaScript source, pasted into the script as it stands. The page stringifies
  // the answer and run_js encodes that string once more, so {"ok":true} comes back as
  // "{\"ok\":true}" with the quotes escaped. Expected values are written in that doubled form.
  std::string call(std::string_view label, const std::string& message) {
    return run_js(*shell, label, "return JSON.stringify(await window.call(" + message + "));");
  }

  // The condition is never true, so the loop is served for the full time. This suits checks that
  // something did not happen, or effects that offer no condition to wait for.
  void settle(int ms = 300) { shell->pump_until([] { return false; }, std::chrono::milliseconds(ms)); }

  // The view sits inside the window, so its toplevel is looked up first. That toplevel must
  // already be realized, or GTK has no X window to give.
  Window xid(std::string_view label) {
    auto* view = static_cast<GtkWidget*>(shell->web_view(label));
    return GDK_WINDOW_XID(gtk_widget_get_window(gtk_widget_get_toplevel(view)));
  }

  std::vector<std::string> net_wm_state(std::string_view label) {
    Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    Atom type;
    int format;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<std::string> names;
    // The length is counted in 32-bit units, so up to 64 atoms are read. A window without the
    // property leaves data null and gives an empty list.
    if (XGetWindowProperty(display, xid(label), XInternAtom(display, "_NET_WM_STATE", False), 0, 64, False, XA_ATOM,
                           &type, &format, &count, &after, &data) == Success && data) {
      // Xlib hands format-32 data back as an array of longs, even where a long has 64 bits. Atom
      // is of that size, so the items can be indexed directly.
      auto* atoms = reinterpret_cast<Atom*>(data);
      for (unsigned long i = 0; i < count; ++i) {
        char* name = XGetAtomName(display, atoms[i]);
        names.emplace_back(name);
        XFree(name);
      }
      XFree(data);
    }
    return names;
  }

  static bool has(const std::vector<std::string>& names, const char* name) {
    return std::find(names.begin(), names.end(), name) != names.end();
  }
};

TEST_F(ShellGtk, CommandsAreAnsweredOnceAndUnknownOnesSayNotFound) {
  EXPECT_EQ(call("main", R"({kind: 'invoke', cmd: 'echo', args: {a: [1, "x"]}})"), R"("{\"ok\":{\"a\":[1,\"x\"]}}")");
  // The text given to a successful reply is JSON and goes in as a value: "\"late\"" becomes
  // {"ok":"late"}. An error text, as in the next call, is plain and becomes a JSON string.
  EXPECT_EQ(call("main", R"({kind: 'invoke', cmd: 'later'})"), R"("{\"ok\":\"late\"}")");
  EXPECT_EQ(call("main", R"({kind: 'invoke', cmd: 'nope'})"), R"("{\"err\":\"Command nope not found\"}")");
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(commands.front(), R"(main echo {"a":[1,"x"]})");
  // Malformed messages get an error answer, not silence.
  EXPECT_EQ(run_js(*shell, "main", "return await window.webkit.messageHandlers.dravik.postMessage('{\"kind\":1}');"),
            R"("{\"err\":\"The bridge message's \\\"kind\\\" is not a string.\"}")");
  EXPECT_NE(run_js(*shell, "main", "return await window.webkit.messageHandlers.dravik.postMessage(42);").find("err"),
            std::string::npos);
}

// Replies are handed to the page from their bytes; ASCII and other text, small and large, must
// arrive as the very string the host wrote.
TEST_F(ShellGtk, RepliesReachThePageUnchangedWhateverTheirSizeAndText) {
  // These are JavaScript expressions, evaluated in the page. The last two are large: 1,048,576
  // ASCII characters, and 200,000 repeats of a two-byte and a four-byte character, 1,200,000 bytes
  // in UTF-8.
  const char* texts[] = {"''", "'plain'", "'caf\\u00e9 \\u{1F600} \\u2028\\u2029 \\u0001 \\u007f'",
                         "'x'.repeat(1 << 20)", "'\\u00e9\\u{1F600}'.repeat(200000)"};
  for (const char* text : texts) {
    // The comparison is made in the page, so the large text does not have to come back through
    // run_js as well. It is exact: the host must write the same JSON as JSON.stringify, escapes
    // included.
    const std::string script = std::string("const t = ") + text + ";" +
                               "const reply = await window.webkit.messageHandlers.dravik.postMessage("
                               "JSON.stringify({kind: 'invoke', cmd: 'echo', args: {t}}));"
                               "return reply === JSON.stringify({ok: {t}});";
    EXPECT_EQ(run_js(*shell, "main", script), "true") << text;
  }
}

TEST_F(ShellGtk, EventsReachEveryWindowOrTheTargetOnly) {
  ASSERT_TRUE(shell->create_window(*shell->window_config("assistant")).ok());
  ASSERT_TRUE(wait_ready(*shell, "assistant"));
  EXPECT_EQ(run_js(*shell, "assistant", "return window.__DRAVIK_LABEL__;"), "\"assistant\"");
  // A null target means every window, the sender included: main finds its own event in its list
  // below.
  EXPECT_EQ(call("main", R"({kind: 'emit', event: 'settings:changed', payload: {x: 1}, target: null})"), R"("{\"ok\":null}")");
  ASSERT_TRUE(shell->emit_to("assistant", "nav", R"({"view":"settings"})").ok());
  ASSERT_TRUE(shell->emit("capture:state", "[true,\"\\u2028\"]").ok());
  // The payload must be valid JSON. This one is refused, and neither list below contains "bad".
  EXPECT_FALSE(shell->emit("bad", "{not json").ok());
  // Events bring no answer that could be waited for, so the pages are given time to receive them
  // before their lists are read.
  settle();
  EXPECT_EQ(run_js(*shell, "main", "return window.__EVENTS__;"),
            "[[\"settings:changed\",{\"x\":1}],[\"capture:state\",[true,\"\xe2\x80\xa8\"]]]");
  EXPECT_EQ(run_js(*shell, "assistant", "return window.__EVENTS__;"),
            "[[\"settings:changed\",{\"x\":1}],[\"nav\",{\"view\":\"settings\"}],[\"capture:state\",[true,\"\xe2\x80\xa8\"]]]");
}

// Web processes started by this process, by their command name.
int web_processes() {
  int count = 0;
  std::error_code error;
  // Linux lists children under the thread that started them, so every thread of this process is
  // walked. If the directory cannot be opened, the loop does not run and the count is 0.
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    std::ifstream children(task.path() / "children");
    for (pid_t child; children >> child;) {
      std::ifstream comm("/proc/" + std::to_string(child) + "/comm");
      std::string name;
      // The kernel cuts command names to 15 characters, hence the missing last letter. A child
      // that has gone by now fails getline and is not counted.
      if (std::getline(comm, name) && name.rfind("WebKitWebProces", 0) == 0) ++count;
    }
  }
  return count;
}

// The quitting host's question: each page answers once its writes are done, and the loop keeps
// serving their commands meanwhile; a page that never answers holds the quit only up to the limit.
TEST_F(ShellGtk, QuitWaitsForEachPageToFinishItsWritesUpToTheLimit) {
  ASSERT_TRUE(shell->create_window(*shell->window_config("assistant")).ok());
  ASSERT_TRUE(wait_ready(*shell, "assistant"));
  // The assistant stays hidden and has no listener for the question: it answers at once.
  run_js(*shell, "assistant", "window.__DRAVIK_EVENT__ = undefined; return null;");
  // The listener returns a promise that settles after 200 ms and one command to the host. That
  // command needs the loop to serve it, so a quit that blocked the main thread while waiting would
  // run into the limit.
  run_js(*shell, "main", R"(
    window.__DRAVIK_EVENT__ = (name) => name === 'app:quit' && new Promise((done) => setTimeout(async () => {
      await window.call({kind: 'invoke', cmd: 'echo', args: {saved: 'note'}});
      done();
    }, 200));
    return null;)");
  // Empties the list so that the comparison below sees just what came in during the wait.
  commands.clear();
  EXPECT_TRUE(shell->ask_pages_to_save(std::chrono::seconds(10)));
  EXPECT_EQ(commands, (std::vector<std::string>{R"(main echo {"saved":"note"})"}));

  // This promise never settles, so the wait can end only at its 300 ms limit and must report
  // false.
  run_js(*shell, "main", "window.__DRAVIK_EVENT__ = () => new Promise(() => {}); return null;");
  EXPECT_FALSE(shell->ask_pages_to_save(std::chrono::milliseconds(300)));
  // The answer given up on changes nothing later.
  settle();
  EXPECT_EQ(run_js(*shell, "main", "return 1 + 1;"), "2");
}

TEST_F(ShellGtk, ASecondWindowSharesTheWebProcessButKeepsItsOwnBridge) {
  ASSERT_TRUE(shell->create_window(*shell->window_config("assistant")).ok());
  ASSERT_TRUE(wait_ready(*shell, "assistant"));
  EXPECT_EQ(web_processes(), 1);
  EXPECT_EQ(run_js(*shell, "main", "return window.__DRAVIK_LABEL__;"), "\"main\"");
  EXPECT_EQ(run_js(*shell, "assistant", "return window.__DRAVIK_LABEL__;"), "\"assistant\"");
  // The messages sent below are identical and name no window. The labels recorded therefore come
  // from the shell, which tells the two bridges apart though both pages run in one process.
  commands.clear();
  EXPECT_EQ(call("assistant", R"({kind: 'invoke', cmd: 'echo', args: {}})"), R"("{\"ok\":{}}")");
  EXPECT_EQ(call("main", R"({kind: 'invoke', cmd: 'echo', args: {}})"), R"("{\"ok\":{}}")");
  EXPECT_EQ(commands, (std::vector<std::string>{"assistant echo {}", "main echo {}"}));
}

TEST_F(ShellGtk, EachWindowMayUseOnlyItsBuiltIns) {
  EXPECT_EQ(call("main", R"({kind: 'builtin', name: 'window.is_visible'})"), R"("{\"ok\":true}")");
  // The arguments are valid, so the refusal is due to the missing grant alone.
  EXPECT_EQ(call("main", R"({kind: 'builtin', name: 'window.set_size', args: {width: 500, height: 300}})"),
            R"("{\"err\":\"The window main may not use window.set_size.\"}")");
  EXPECT_EQ(call("main", R"({kind: 'builtin', name: 'window.set_always_on_top', args: {on: true}})"),
            R"("{\"err\":\"The window main may not use window.set_always_on_top.\"}")");
  // This built-in is granted to main, so the call gets past the grant and fails on its missing
  // text argument instead.
  EXPECT_EQ(call("main", R"({kind: 'builtin', name: 'clipboard.write_text', args: {}})"),
            R"("{\"err\":\"invalid args `text` for built-in `clipboard.write_text`: expected a string\"}")");

  ASSERT_TRUE(shell->create_window(*shell->window_config("assistant")).ok());
  ASSERT_TRUE(shell->show("assistant").ok());
  ASSERT_TRUE(wait_ready(*shell, "assistant"));
  EXPECT_EQ(call("assistant", R"({kind: 'builtin', name: 'window.set_size', args: {width: 620, height: 130}})"),
            R"("{\"ok\":null}")");
  // The built-in's answer does not mean that the window already has its new size. The X server and
  // window manager apply it later, so the size is polled.
  EXPECT_TRUE(shell->pump_until([&] { return shell->inner_size("assistant").value() == Size{620, 130}; },
                                std::chrono::seconds(3)));
  EXPECT_EQ(call("assistant", R"({kind: 'builtin', name: 'window.set_size', args: {width: -1, height: 130}})"),
            R"("{\"err\":\"invalid args `width` for built-in `window.set_size`: out of range\"}")");
}

// What the page copies reaches the clipboard whole, NUL characters and all.
TEST_F(ShellGtk, CopiedTextKeepsWhatFollowsANul) {
  // The doubled backslashes leave the escapes for the page to decode, so the NUL comes into being
  // in JavaScript and not in the script's source.
  const std::string cases[] = {"before\\u0000after", "\\u0000", "Gr\\u00fc\\u00dfe \\u2014 done"};
  // The lengths are explicit because a string built from a bare literal ends at its first NUL. The
  // first one counts 6 + 1 + 5 = 12 bytes.
  const std::string expected[] = {std::string("before\0after", 12), std::string("\0", 1),
                                  "Grüße — done"};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(call("main", "{kind: 'builtin', name: 'clipboard.write_text', args: {text: '" +
                               cases[i] + "'}}"),
              R"("{\"ok\":null}")");
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    // The raw selection is read together with its length; GTK's text call returns a C string,
    // which would hide whatever follows a NUL. The result belongs to the caller and is freed
    // below.
    GtkSelectionData* data =
        gtk_clipboard_wait_for_contents(clipboard, gdk_atom_intern_static_string("UTF8_STRING"));
    ASSERT_TRUE(data) << i;
    gint length = 0;
    const guchar* bytes = gtk_selection_data_get_data_with_length(data, &length);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length)),
              expected[i])
        << i;
    gtk_selection_data_free(data);
  }
}

TEST_F(ShellGtk, NavigationElsewhereAndNewWindowsAreRefused) {
  // Counted before the attempts, so a popup shows up as a larger number afterwards. The list
  // belongs to the caller, the windows in it do not.
  GList* before = gtk_window_list_toplevels();
  const guint toplevels = g_list_length(before);
  g_list_free(before);
  run_js(*shell, "main", "location.href = '" + outside.origin() + "/'; return 0;");
  // This address is one of the shell's own pages, so what is refused here is the new window and
  // not the destination.
  run_js(*shell, "main", "window.open('dravik://localhost/index.html'); return 0;");
  run_js(*shell, "main", "const a = document.createElement('a'); a.href = '/'; a.target = '_blank'; a.click(); return 0;");
  settle(500);
  auto* view = static_cast<WebKitWebView*>(shell->web_view("main"));
  EXPECT_STREQ(webkit_web_view_get_uri(view), "dravik://localhost/index.html");
  GList* after = gtk_window_list_toplevels();
  EXPECT_EQ(g_list_length(after), toplevels);
  g_list_free(after);
  // The other origin saw no request at all, so the navigation was stopped before loading and not
  // undone afterwards.
  EXPECT_TRUE(outside.requests().empty());
  EXPECT_TRUE(wait_ready(*shell, "main"));
}

TEST_F(ShellGtk, ThePolicyBlocksInlineScriptsAndOutsideImages) {
  run_js(*shell, "main", "location.href = '/inline.html'; return 0;");
  // Setting location.href starts the navigation and returns. The pause lets the new page take
  // over, so that wait_ready does not look at the old one.
  settle(200);
  ASSERT_TRUE(wait_ready(*shell, "main"));
  settle(500);
  EXPECT_EQ(run_js(*shell, "main", "return document.title;"), "\"\"");
  // naturalWidth is 0 for an image that did not load, while the one checked next has its real
  // width of one pixel.
  EXPECT_EQ(run_js(*shell, "main", "return document.getElementById('outside').naturalWidth;"), "0");
  EXPECT_EQ(run_js(*shell, "main", "return document.getElementById('inline').naturalWidth;"), "1");
  EXPECT_TRUE(outside.requests().empty());  // the image was never even asked for
}

TEST_F(ShellGtk, PagesFromAnyOtherOriginCannotCall) {
  // A foreign page can only arrive past the navigation policy, so lift it for this view.
  auto* view = static_cast<WebKitWebView*>(shell->web_view("main"));
  const guint decide_policy = g_signal_lookup("decide-policy", WEBKIT_TYPE_WEB_VIEW);
  // The search returns 0 once no handler for this signal is left, which ends the loop. Each
  // handler found is disconnected, so the next search finds another.
  while (gulong handler = g_signal_handler_find(view, G_SIGNAL_MATCH_ID, decide_policy, 0, nullptr, nullptr, nullptr))
    g_signal_handler_disconnect(view, handler);
  webkit_web_view_load_uri(view, (outside.origin() + "/").c_str());
  // The load is asynchronous, so the page is asked for its origin until the foreign one answers.
  // Without this the call below could still come from the shell's own page.
  ASSERT_TRUE(shell->pump_until(
      [&] { return run_js(*shell, "main", "return location.origin;") == "\"" + outside.origin() + "\""; },
      std::chrono::seconds(5)));
  ASSERT_TRUE(wait_ready(*shell, "main"));
  EXPECT_EQ(call("main", R"({kind: 'invoke', cmd: 'echo', args: {}})"),
            R"("{\"err\":\"Calls are accepted only from Dravik's own pages.\"}")");
  // The refusal came before the command hook: nothing was recorded.
  EXPECT_TRUE(commands.empty());
}

TEST_F(ShellGtk, TheReleaseContextMenuOffersOnlyEditing) {
  using Action = WebKitContextMenuAction;
  // Stands for a separator in the lists below, both when the menu is built and when it is read
  // back.
  constexpr Action kSeparator = WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION;
  struct Case {
    const char* what;
    std::vector<Action> offered;
    std::vector<Action> shown;  // empty: no menu at all
  };
  // Besides the removed actions, the cases fix what happens to separators: none may be left at the
  // start, at the end or doubled. Copy | Reload | Select All becomes Copy | Select All, and a page
  // menu that keeps nothing but its separator ends up empty.
  const Case cases[] = {
      {"page",
       {WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD,
        WEBKIT_CONTEXT_MENU_ACTION_STOP, WEBKIT_CONTEXT_MENU_ACTION_RELOAD, kSeparator,
        WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT},
       {}},
      {"selected text",
       {WEBKIT_CONTEXT_MENU_ACTION_COPY, kSeparator, WEBKIT_CONTEXT_MENU_ACTION_RELOAD, kSeparator,
        WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL},
       {WEBKIT_CONTEXT_MENU_ACTION_COPY, kSeparator, WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL}},
      {"misspelled word in a text field",
       {WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS, WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS,
        kSeparator, WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING,
        WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING, kSeparator, WEBKIT_CONTEXT_MENU_ACTION_CUT,
        WEBKIT_CONTEXT_MENU_ACTION_COPY, WEBKIT_CONTEXT_MENU_ACTION_PASTE,
        WEBKIT_CONTEXT_MENU_ACTION_DELETE, kSeparator, WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL,
        kSeparator, WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS, WEBKIT_CONTEXT_MENU_ACTION_UNICODE},
       {WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS, WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS,
        kSeparator, WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING,
        WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING, kSeparator, WEBKIT_CONTEXT_MENU_ACTION_CUT,
        WEBKIT_CONTEXT_MENU_ACTION_COPY, WEBKIT_CONTEXT_MENU_ACTION_PASTE, kSeparator,
        WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL}},
      {"link",
       {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK, WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW,
        WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD, kSeparator,
        WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND},
       {WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND}},
  };
  auto* view = static_cast<WebKitWebView*>(shell->web_view("main"));
  for (const Case& c : cases) {
    WebKitContextMenu* menu = webkit_context_menu_new();
    for (Action action : c.offered) {
      webkit_context_menu_append(
          menu, action == kSeparator ? webkit_context_menu_item_new_separator()
                                     : webkit_context_menu_item_new_from_stock_action(action));
    }
    GObject* hit = G_OBJECT(g_object_new(WEBKIT_TYPE_HIT_TEST_RESULT, nullptr));
    gboolean handled = FALSE;
    // Emitting the signal by hand runs the shell's handler without a mouse click. The handler
    // edits the menu in place, and its return value lands in handled, where TRUE tells WebKit to
    // show no menu.
    g_signal_emit_by_name(view, "context-menu", menu, nullptr, hit, &handled);
    std::vector<Action> shown;
    // The list and its items belong to the menu, so neither is freed here.
    for (GList* link = webkit_context_menu_get_items(menu); link; link = link->next) {
      auto* item = static_cast<WebKitContextMenuItem*>(link->data);
      shown.push_back(webkit_context_menu_item_is_separator(item)
                          ? kSeparator
                          : webkit_context_menu_item_get_stock_action(item));
    }
    EXPECT_EQ(shown, c.shown) << c.what;
    EXPECT_EQ(handled != FALSE, c.shown.empty()) << c.what << ": an empty menu must not be shown";
    g_object_unref(hit);
    g_object_unref(menu);
  }
}

TEST_F(ShellGtk, DeveloperToolsFollowTheContext) {
  auto* view = static_cast<WebKitWebView*>(shell->web_view("main"));
  EXPECT_FALSE(webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(view)));
}

TEST_F(ShellGtk, WindowHintsReachTheXServer) {
  ASSERT_TRUE(shell->create_window(*shell->window_config("assistant")).ok());
  ASSERT_TRUE(shell->show("assistant").ok());
  ASSERT_TRUE(shell->set_always_on_top("assistant", true).ok());
  ASSERT_TRUE(shell->set_ignore_cursor_events("assistant", true).ok());
  ASSERT_TRUE(shell->set_content_protected("assistant", true).ok());
  // The window manager maintains the state property in its own time, so it gets a moment before
  // the property is read.
  settle(500);
  const auto state = net_wm_state("assistant");
  EXPECT_TRUE(has(state, "_NET_WM_STATE_ABOVE"));
  EXPECT_TRUE(has(state, "_NET_WM_STATE_SKIP_TASKBAR"));

  Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  int count = -1, ordering = 0;
  // An empty input shape lets clicks pass through the window. Starting count at -1 keeps a call
  // that filled in nothing from looking like that empty shape.
  XRectangle* rects = XShapeGetRectangles(display, xid("assistant"), ShapeInput, &count, &ordering);
  EXPECT_EQ(count, 0);
  if (rects) XFree(rects);
  ASSERT_TRUE(shell->set_ignore_cursor_events("assistant", false).ok());
  settle(100);
  rects = XShapeGetRectangles(display, xid("assistant"), ShapeInput, &count, &ordering);
  EXPECT_GT(count, 0);
  if (rects) XFree(rects);

  Atom type;
  int format;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  ASSERT_EQ(XGetWindowProperty(display, xid("assistant"), XInternAtom(display, "_DRAVIK_CONTENT_PROTECTED", False), 0, 1,
                               False, XA_CARDINAL, &type, &format, &items, &after, &data),
            Success);
  ASSERT_EQ(items, 1u);
  // The property is a single 32-bit value, but Xlib delivers it in an unsigned long, so it is read
  // as one.
  EXPECT_EQ(*reinterpret_cast<unsigned long*>(data), 1u);
  XFree(data);

  // The main window was configured without skip_taskbar, which shows that the hint follows each
  // window's own configuration.
  EXPECT_FALSE(has(net_wm_state("main"), "_NET_WM_STATE_SKIP_TASKBAR"));
  EXPECT_EQ(shell->is_visible("assistant").value(), true);
  ASSERT_TRUE(shell->hide("assistant").ok());
  EXPECT_EQ(shell->is_visible("assistant").value(), false);
  EXPECT_EQ(shell->show("nowhere").error().message(), "Window nowhere not found");
  // The label is still taken while its window is hidden, so a second window cannot be created
  // under it.
  EXPECT_FALSE(shell->create_window(*shell->window_config("assistant")).ok());
}

// Against the real window manager: mapping a window leaves the keyboard where it is.
TEST_F(ShellGtk, ShowLeavesTheFocusAloneAndSetFocusTakesIt) {
  // xdotool prints the window id in decimal. Without any output the result is 0, which matches no
  // window.
  auto focused = [] {
    return std::strtoul(run_command("xdotool getwindowfocus").c_str(), nullptr, 10);
  };
  auto focus_is = [&](std::string_view label) {
    return shell->pump_until([&] { return focused() == xid(label); }, std::chrono::seconds(3));
  };
  // A window with a taskbar entry, which this window manager focuses when it maps.
  WindowConfig other;
  other.label = "other";
  other.title = "Shell Test Other";
  other.width = 300;
  other.height = 200;
  // Created hidden, so that it is not mapped, and perhaps focused, before main has been given the
  // focus.
  other.visible = false;
  ASSERT_TRUE(shell->create_window(other).ok());
  ASSERT_TRUE(shell->set_focus("main").ok());
  ASSERT_TRUE(focus_is("main")) << focused();
  // The second round maps the window again after a hide, which must leave the focus alone just as
  // the first showing does.
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(shell->show("other").ok());
    settle(800);  // time for the window manager to map it and decide
    EXPECT_TRUE(shell->is_visible("other").value());
    EXPECT_EQ(focused(), xid("main")) << "round " << round;
    ASSERT_TRUE(shell->hide("other").ok());
    settle(200);
  }
  ASSERT_TRUE(shell->show("other").ok());
  ASSERT_TRUE(shell->set_focus("other").ok());
  EXPECT_TRUE(focus_is("other")) << focused();
}

TEST_F(ShellGtk, PositionsAndSizesRoundTripInPhysicalPixels) {
  ASSERT_TRUE(shell->set_inner_size("main", Size{700, 500}).ok());
  ASSERT_TRUE(shell->set_outer_position("main", Position{120, 90}).ok());
  EXPECT_TRUE(shell->pump_until(
      [&] {
        // Size and position may be applied at different moments, so one condition asks for both at
        // once.
        return shell->inner_size("main").value() == Size{700, 500} &&
               shell->outer_position("main").value() == Position{120, 90};
      },
      std::chrono::seconds(3)))
      << shell->outer_position("main").value().x << "," << shell->outer_position("main").value().y;
  auto monitors = shell->available_monitors();
  ASSERT_TRUE(monitors.ok());
  // The test display is expected to be a single monitor, 1920 pixels wide.
  ASSERT_EQ(monitors.value().size(), 1u);
  EXPECT_EQ(monitors.value()[0].width, 1920u);
  auto current = shell->current_monitor("main");
  ASSERT_TRUE(current.ok() && current.value().has_value());
  // The outer size includes any frame the window manager adds, so it may exceed the inner 700 but
  // not fall below it.
  EXPECT_EQ(shell->outer_size("main").value().width >= 700, true);
}

// Queries from other threads wait for the main thread's answer.
TEST_F(ShellGtk, QueriesFromOtherThreadsAreCarriedOutOnTheMainThread) {
  // -1 means no answer yet, which keeps a false result, stored as 0, apart from a missing one.
  std::atomic<int> answer{-1};
  std::thread worker([&] { answer = shell->window_exists("main") ? 1 : 0; });
  // The loop has to be served before the join. The worker waits for the main thread, so joining
  // first would leave both waiting for each other.
  EXPECT_TRUE(shell->pump_until([&] { return answer.load() != -1; }, std::chrono::seconds(3)));
  worker.join();
  EXPECT_EQ(answer.load(), 1);
}

TEST_F(ShellGtk, ShortcutGrabsAreCountedAndReportPressAndRelease) {
  // What GTK's own connection selects on the root window stays selected beside the keys.
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  // your_event_mask holds what this connection alone has selected. Selecting input replaces that
  // whole mask, so the shell must add its key events to the existing bits; otherwise GTK would
  // stop getting its own root window events.
  auto root_mask = [display] {
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, DefaultRootWindow(display), &attributes);
    return attributes.your_event_mask;
  };
  const long gtk_mask = root_mask();
  // Without any GTK bits in the mask, the comparison after registering would prove nothing.
  ASSERT_NE(gtk_mask & (PropertyChangeMask | StructureNotifyMask), 0)
      << "GTK selects nothing on the root window";
  ASSERT_TRUE(shell->register_shortcut("Ctrl+Shift+K").ok());
  EXPECT_EQ(root_mask(), gtk_mask | KeyPressMask | KeyReleaseMask);
  // CmdOrCtrl means Ctrl here, so this is a second registration of the same keys. It raises the
  // count to two, and a key press is still reported once.
  ASSERT_TRUE(shell->register_shortcut("CmdOrCtrl+Shift+K").ok());
  EXPECT_EQ(shell->register_shortcut("Ctrl+Hyper").error().message(), "The shortcut \"Ctrl+Hyper\" has an unknown key \"Hyper\".");
  // xdotool runs on its own thread because this one must serve the loop to receive the keys. The
  // wait ends at two events; with no grab left it lasts the full three seconds.
  auto press = [&] {
    presses.clear();
    std::thread([] { (void)std::system("xdotool key ctrl+shift+k"); }).detach();
    shell->pump_until([&] { return presses.size() >= 2; }, std::chrono::seconds(3));
  };
  press();
  ASSERT_EQ(presses.size(), 2u);
  EXPECT_EQ(presses[0], (std::pair<std::string, ShortcutState>{"K", ShortcutState::pressed}));
  EXPECT_EQ(presses[1], (std::pair<std::string, ShortcutState>{"K", ShortcutState::released}));
  ASSERT_TRUE(shell->unregister_shortcut("Ctrl+Shift+K").ok());
  press();
  EXPECT_EQ(presses.size(), 2u);  // one registration left
  // The second release brings the count to zero and frees the keys, so the next press reports
  // nothing and a third release fails.
  ASSERT_TRUE(shell->unregister_shortcut("Ctrl+Shift+K").ok());
  press();
  EXPECT_TRUE(presses.empty());
  EXPECT_FALSE(shell->unregister_shortcut("Ctrl+Shift+K").ok());
}

}  // namespace
}  // namespace dravik::testing
