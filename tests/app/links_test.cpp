/*
 * Checks which addresses, settings panes and folders may be handed to a desktop program, and what
 * exactly that program receives. The fixture replaces PATH with a directory of small scripts that
 * append their arguments to a record file, and the tests compare that file with what they asked
 * for. Launches run apart from the test, so results are polled for through lines(). The record
 * grows for the length of a test, which is why the expected counts add up from one call to the
 * next.
 */
#include "app/links.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <thread>

#include "app/dispatcher.h"
#include "core/diag_log.h"
#include "support/invoke_fixture.h"
#include "support/recording_shell.h"
#include "support/temp_dir.h"

namespace dravik {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;

// Stand-ins for xdg-open and the sound settings, first (and only) on PATH: each call appends its
// arguments, tab-separated, as one line of the record file, in a single write so that launches
// running at the same time cannot interleave their lines.
class Launchers : public ::testing::Test {
 protected:
  // PATH is replaced, not extended, so a real xdg-open on the machine cannot be found and removing
  // a script really means "not installed". The scripts therefore get by with shell builtins and an
  // absolute path to sh. They learn the record file from the environment they inherit.
  Launchers() {
    record = bin.path() / "record";
    saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", bin.path().c_str(), 1);
    ::setenv("DRAVIK_TEST_RECORD", record.c_str(), 1);
    install("xdg-open");
  }
  ~Launchers() override { ::setenv("PATH", saved_path.c_str(), 1); }

  void install(const std::string& name) {
    auto path = bin.path() / name;
    // The stream is a temporary, closed at the end of this statement. The script is thus fully
    // written before it becomes executable and can be started.
    std::ofstream(path) << "#!/bin/sh\nline=\"" << name
                        << "\"\nfor a in \"$@\"; do line=\"$line$(printf '\\t')$a\"; done\n"
                           "printf '%s\\n' \"$line\" >> \"$DRAVIK_TEST_RECORD\"\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  }

  // The lines recorded so far, waiting until there are `count`.
  std::vector<std::string> lines(std::size_t count) {
    std::vector<std::string> out;
    // At most 200 rounds of 10 ms, so about two seconds. The file is read from the start in each
    // round, and on a timeout the shorter list is returned, so callers have to check the size.
    for (int i = 0; i < 200; ++i) {
      out.clear();
      std::ifstream in(record);
      for (std::string line; std::getline(in, line);) out.push_back(line);
      if (out.size() >= count) break;
      std::this_thread::sleep_for(10ms);
    }
    return out;
  }

  TempDir bin;
  std::filesystem::path record;
  std::string saved_path;
};

TEST_F(Launchers, OpenLinkOpensOnlyTheSupportMailAndTheSite) {
  // The address with a space shows that it travels as one argument: split in two, it would be
  // recorded with a tab in that place.
  const char* accepted[] = {"mailto:support@dravik.app", "https://dravik.app/",
                            "https://dravik.app/download?v=2 x"};
  const char* refused[] = {"",
                           "mailto:support@dravik.app?subject=hi",
                           "mailto:other@dravik.app",
                           "https://dravik.app",
                           "http://dravik.app/",
                           "https://Dravik.app/",
                           "https://dravik.app.evil.example/",
                           " https://dravik.app/",
                           "file:///etc/passwd",
                           "--help"};
  std::size_t expected = 0;
  for (const char* url : accepted) {
    auto opened = open_link(url);
    ASSERT_TRUE(opened.ok()) << url << ": " << opened.error().message();
    auto got = lines(++expected);
    ASSERT_EQ(got.size(), expected) << url;
    EXPECT_EQ(got.back(), std::string("xdg-open\t") + url);
  }
  for (const char* url : refused) {
    auto opened = open_link(url);
    ASSERT_FALSE(opened.ok()) << url;
    EXPECT_EQ(opened.error().message(), "Refusing to open an unexpected address.") << url;
  }
  // lines(expected) returns at once because that many lines are already there. The pause gives a
  // wrongly started program time to write its extra line.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(lines(expected).size(), expected) << "nothing started for a refused address";
}

TEST_F(Launchers, BrowserAcceptsHttpsAndTheLoopbackHostOnly) {
  struct Case {
    const char* address;
    bool opens;
  };
  const Case cases[] = {
      {"https://example.com/a", true},           {"http://127.0.0.1", true},
      {"http://127.0.0.1:8080/cb", true},        {"http://127.0.0.1/x", true},
      {"http://127.0.0.1.evil.example/", false}, {"http://127.0.0.10/", false},
      {"http://localhost:8080/", false},         {"http://example.com/", false},
      {"HTTPS://example.com/", false},           {"javascript:alert(1)", false},
  };
  std::size_t expected = 0;
  for (const auto& c : cases) {
    auto opened = open_in_browser(c.address);
    EXPECT_EQ(opened.ok(), c.opens) << c.address;
    if (c.opens) {
      auto got = lines(++expected);
      ASSERT_EQ(got.size(), expected);
      EXPECT_EQ(got.back(), std::string("xdg-open\t") + c.address);
    } else {
      EXPECT_EQ(opened.error().message(), "Refusing to open an unexpected address.");
    }
  }

  // With the script gone the lookup fails. open_in_browser puts its own words before the reason,
  // while open_link passes the bare reason on.
  std::filesystem::remove(bin.path() / "xdg-open");
  auto missing = open_in_browser("https://dravik.app/");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message(), "Could not open the browser: program not found");
  auto mail = open_link("mailto:support@dravik.app");
  ASSERT_FALSE(mail.ok());
  EXPECT_EQ(mail.error().message(), "program not found");
}

TEST_F(Launchers, PrivacySettingsOpenTheSoundSettings) {
  // Pane names are matched exactly: neither upper case nor a leading space is forgiven.
  for (const char* pane : {"Microphone", "camera", " microphone", ""}) {
    auto opened = open_privacy_settings(pane);
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error().message(), "Unknown settings pane");
  }
  auto none = open_privacy_settings("microphone");
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(
      none.error().message(),
      "No sound settings program was found. Choose the microphone in your desktop's sound settings "
      "(for example, install pavucontrol).");

  install("pavucontrol");
  ASSERT_TRUE(open_privacy_settings("screen").ok());
  ASSERT_EQ(lines(1).size(), 1u);  // the launches run on their own; keep their order known
  // With both programs present the second launch goes to gnome-control-center, which shows that it
  // is preferred over pavucontrol.
  install("gnome-control-center");
  ASSERT_TRUE(open_privacy_settings("microphone").ok());
  EXPECT_EQ(lines(2),
            (std::vector<std::string>{"pavucontrol\t--tab=4", "gnome-control-center\tsound"}));
}

TEST_F(Launchers, LogsFolderIsMadeAgainAndPassedAsOneArgument) {
  // The process log folder is set once; before that there is nothing to open.
  auto early = open_logs_folder();
  ASSERT_FALSE(early.ok());
  EXPECT_EQ(early.error().message(), "Log folder not set up");

  TempDir data;
  // The name holds spaces, a semicolon and a command substitution. It arrives unchanged as one
  // argument only if no shell interprets it on the way.
  auto logs = data.path() / "my logs; $(rm -rf x)";
  set_log_dir(logs);
  // Setting the log folder does not create it; open_logs_folder makes the directory before
  // launching.
  ASSERT_FALSE(std::filesystem::exists(logs));
  ASSERT_TRUE(open_logs_folder().ok());
  EXPECT_TRUE(std::filesystem::is_directory(logs));
  EXPECT_EQ(lines(1), (std::vector<std::string>{"xdg-open\t" + logs.string()}));

  std::filesystem::remove(bin.path() / "xdg-open");
  auto missing = open_logs_folder();
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message(), "program not found");
}

TEST_F(Launchers, CommandsReadTheirArguments) {
  testing::RecordingShell shell;
  // The state provider returns null, so these commands have to answer without an AppState.
  Dispatcher dispatcher(shell, build_command_table(), [] { return nullptr; });
  struct Case {
    const char* command;
    Json args;
    bool ok;
    std::string text;
  };
  // A key that is present but null is a type error, while an absent key is reported as missing.
  // Accepted calls answer the text "null".
  const Case cases[] = {
      {"open_link", Json{{"url", nullptr}}, false,
       "invalid args `url` for command `open_link`: invalid type: null, expected a string"},
      {"open_link", Json{{"url", "https://dravik.app/help"}}, true, "null"},
      {"open_link", Json{{"url", "https://evil.example/"}}, false,
       "Refusing to open an unexpected address."},
      {"open_privacy_settings", Json::object(), false,
       "invalid args `pane` for command `open_privacy_settings`: command open_privacy_settings "
       "missing required key pane"},
      {"open_privacy_settings", Json{{"pane", "camera"}}, false, "Unknown settings pane"},
  };
  for (const auto& c : cases) {
    testing::AnswerBox box;
    auto message = testing::make_call(c.command, c.args, box);
    ASSERT_TRUE(dispatcher.invoke(message)) << c.command;
    // Read without waiting: the answer has to be there, once, when invoke returns.
    auto answer = box.get();
    EXPECT_EQ(answer.count, 1);
    EXPECT_EQ(answer.ok, c.ok) << c.text;
    EXPECT_EQ(answer.text, c.text);
  }
}

}  // namespace
}  // namespace dravik
