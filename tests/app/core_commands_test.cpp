#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "core/diag_log.h"
#include "core/file_io.h"
#include "support/app_fixture.h"

namespace dravik {
namespace {

using dravik::testing::Answer;
using dravik::testing::AnswerBox;
using dravik::testing::make_call;
using dravik::testing::TempDir;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

// The process log can be given a folder once; every test of this program shares it.
TempDir* g_log_root = nullptr;
// Valid only while the environment below is set up: g_log_root is null before that and deleted
// afterwards.
std::filesystem::path log_file() { return g_log_root->path() / "logs" / "dravik.log"; }

class LogFolder : public ::testing::Environment {
 public:
  void SetUp() override {
    g_log_root = new TempDir();
    set_log_dir(g_log_root->path() / "logs");
  }
  void TearDown() override { delete g_log_root; }
};
// Runs during static initialisation, before the tests start. GoogleTest takes ownership of the
// environment, so nothing here deletes it.
const auto* const g_log_folder = ::testing::AddGlobalTestEnvironment(new LogFolder);

// Lines of standard error that start with "[dravik] setting ".
std::vector<std::string> setting_lines(const std::string& captured) {
  std::vector<std::string> lines;
  std::regex line(R"(\[dravik\] (setting [^\n]*))");
  for (auto it = std::sregex_iterator(captured.begin(), captured.end(), line); it != std::sregex_iterator(); ++it) {
    // Group 1 leaves out the prefix: "[dravik] setting capture privacy: on" becomes "setting
    // capture privacy: on".
    lines.push_back((*it)[1]);
  }
  return lines;
}

class CoreCommands : public testing::AppFixture {
 protected:
  CoreCommands() {
    // An earlier test may have left the process-wide switch off.
    set_log_enabled(true);
    (void)shell.create_tray(TrayConfig{}, nullptr);
    (void)shell.register_shortcut("CmdOrCtrl+Shift+Space");
    (void)shell.register_shortcut("CmdOrCtrl+Shift+K");
    // Drops the calls made by the lines above, so that tests see only what their commands cause.
    shell.clear_calls();
  }

  // These commands answer before invoke returns; the answer is read without waiting.
  Answer call(const std::string& command, Json args) {
    AnswerBox box;
    auto message = make_call(command, std::move(args), box);
    EXPECT_TRUE(dispatcher.invoke(message)) << command;
    EXPECT_EQ(box.get().count, 1) << command;
    return box.get();
  }

  // settings_set with the defaults changed by `changes`.
  Answer set(const Json& changes) {
    // Starts from the complete default record, so a field not named in changes is sent with its
    // default value even if an earlier call stored something else.
    Json record = Json::parse(settings_to_json(default_settings(), JsonLayout::Compact));
    for (const auto& [key, value] : changes.items()) record[key] = value;
    return call("settings_set", Json{{"settings", record}});
  }

  Settings stored() { return state->settings.copy(); }
};

TEST_F(CoreCommands, SettingsGetAnswersTheCompactRecord) {
  auto answer = call("settings_get", Json::object());
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.text, settings_to_json(default_settings(), JsonLayout::Compact));
}

TEST_F(CoreCommands, SettingsSetStoresSavesAndAnswersTheNormalisedRecord) {
  CaptureStderr();
  // Two values are corrected. An interval of 0 is raised to 2, and the menu bar icon stays on
  // because the Dock icon is off as well; in the next test, with show_in_dock on, the icon does go
  // off.
  auto answer = set(Json{{"detect_interval_secs", 0}, {"show_menu_bar_icon", false}, {"theme", "dark"}});
  auto lines = setting_lines(GetCapturedStderr());
  ASSERT_TRUE(answer.ok) << answer.text;
  Settings expected;
  expected.detect_interval_secs = 2;
  expected.theme = "dark";
  EXPECT_EQ(answer.text, settings_to_json(expected, JsonLayout::Compact));
  EXPECT_EQ(stored(), expected);
  EXPECT_EQ(read_file(data.path() / "settings.json").value(), settings_to_json(expected, JsonLayout::Pretty));
  EXPECT_EQ(lines, std::vector<std::string>{"setting call detection interval: 2 s"});
  EXPECT_EQ(call("settings_get", Json::object()).text, answer.text);
}

TEST_F(CoreCommands, SettingsSetAppliesSideEffectsOnlyForWhatChanged) {
  struct Case {
    Json changes;
    std::vector<std::string> lines;
    std::vector<std::string> shell_calls;
  };
  // The first row changes nothing, yet both windows get their capture protection set again.
  // Changing assistant_all_spaces repeats the always-on-top call. The last row mixes in
  // diagnostic_logging and user_name, which produce no line, and the other lines still reach
  // standard error although logging has just been switched off.
  const Case cases[] = {
      {Json::object(), {}, {"set_content_protected main off", "set_content_protected assistant off"}},
      {Json{{"hide_from_capture", true}},
       {"setting capture privacy: on"},
       {"set_content_protected main on", "set_content_protected assistant on"}},
      {Json{{"show_in_dock", true}, {"show_menu_bar_icon", false}},
       {"setting show in Dock: on", "setting menu bar icon: off"},
       {"set_content_protected main off", "set_content_protected assistant off", "set_tray_visible main off"}},
      {Json{{"assistant_all_spaces", false}},
       {"setting assistant on all Spaces: off"},
       {"set_content_protected main off", "set_content_protected assistant off", "set_always_on_top assistant on"}},
      {Json{{"assistant_always_on_top", false},
            {"assistant_focus_on_show", false},
            {"detect_meetings", false},
            {"hide_from_capture", true},
            {"detect_interval_secs", 9},
            {"diagnostic_logging", false},
            {"user_name", "x"}},
       {"setting assistant always on top: off", "setting assistant takes focus: off", "setting call detection: off",
        "setting capture privacy: on", "setting call detection interval: 9 s"},
       {"set_content_protected main on", "set_content_protected assistant on", "set_always_on_top assistant off"}},
  };
  for (const auto& c : cases) {
    // Changes are measured against the stored record, so each row starts from the defaults again.
    state->settings.exchange(default_settings());
    // Removed so that the file found after the call can only come from that call.
    std::filesystem::remove(data.path() / "settings.json");
    shell.clear_calls();
    CaptureStderr();
    auto answer = set(c.changes);
    auto lines = setting_lines(GetCapturedStderr());
    EXPECT_TRUE(answer.ok) << c.changes << ": " << answer.text;
    EXPECT_EQ(lines, c.lines) << c.changes;
    EXPECT_EQ(shell.calls(), c.shell_calls) << c.changes;
    EXPECT_TRUE(std::filesystem::exists(data.path() / "settings.json")) << c.changes;
  }
  // The last row switched logging off for the whole process.
  set_log_enabled(true);
}

TEST_F(CoreCommands, SettingsSetRejectsABadRecordAndChangesNothing) {
  auto answer = call("settings_set", Json{{"settings", Json{{"theme", nullptr}}}});
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.text, "invalid args `settings` for command `settings_set`: invalid type: null, expected a string");
  EXPECT_EQ(call("settings_set", Json::object()).text,
            "invalid args `settings` for command `settings_set`: command settings_set missing required key settings");
  EXPECT_EQ(stored(), default_settings());
  EXPECT_FALSE(std::filesystem::exists(data.path() / "settings.json"));
  EXPECT_TRUE(shell.calls().empty());
}

TEST_F(CoreCommands, SettingsSetWhoseFileCannotBeWrittenLeavesTheSettingsAsTheyWere) {
  std::filesystem::create_directory(data.path() / "settings.json");
  CaptureStderr();
  auto answer = set(Json{{"hide_from_capture", true}, {"shortcut", "Ctrl+Alt+J"}});
  auto lines = setting_lines(GetCapturedStderr());
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.text, "The settings could not be saved to " +
                             (data.path() / "settings.json").string() +
                             ": a folder of that name is in the way. They stay as they were.");
  EXPECT_EQ(stored(), default_settings());
  EXPECT_EQ(call("settings_get", Json::object()).text,
            settings_to_json(default_settings(), JsonLayout::Compact));
  EXPECT_TRUE(lines.empty());
  // No privacy change, no shortcut swap: the new grab taken for the save is let go again.
  EXPECT_EQ(shell.calls(), (std::vector<std::string>{"register_shortcut Ctrl+Alt+J",
                                                     "unregister_shortcut Ctrl+Alt+J"}));
  EXPECT_EQ(shell.registered_shortcuts(), (std::multiset<std::string>{"CmdOrCtrl+Shift+K", "CmdOrCtrl+Shift+Space"}));
}

// A shortcut change is checked and held before anything is stored: a refused one stores nothing
// and the old grabs keep working.
TEST_F(CoreCommands, SettingsSetStoresAShortcutOnlyOnceItIsHeld) {
  shell.refuse_shortcut("Ctrl+Alt+J");
  struct Case {
    Json changes;
    std::string error;  // empty: stored
    std::multiset<std::string> held;
  };
  const std::multiset<std::string> defaults{"CmdOrCtrl+Shift+K", "CmdOrCtrl+Shift+Space"};
  const std::string no_modifier =
      " needs Ctrl, Alt or Super (Shift alone is not enough): without one, typing in other "
      "programs would set it "
      "off. The old shortcut stays.";
  const Case cases[] = {
      {Json{{"shortcut", "Space"}, {"theme", "light"}}, "The shortcut Space" + no_modifier,
       defaults},
      {Json{{"click_through_shortcut", "Shift+K"}}, "The shortcut Shift+K" + no_modifier, defaults},
      {Json{{"shortcut", "CmdOrCtrl+Shift+K"}},
       "The shortcut CmdOrCtrl+Shift+K is already the click-through shortcut; choose another. The "
       "old shortcut stays.",
       defaults},
      {Json{{"click_through_shortcut", "Ctrl+Shift+Space"}},
       "The shortcut Ctrl+Shift+Space is already the shortcut of the floating assistant; choose "
       "another. The old "
       "shortcut stays.",
       defaults},
      {Json{{"shortcut", "Ctrl+Alt+J"}, {"click_through_shortcut", "Ctrl+Alt+L"}},
       "The shortcut Ctrl+Alt+J could not be registered, so the old one stays: the shortcut is "
       "held by another "
       "program",
       defaults},
      {Json{{"shortcut", "Alt+Space"}, {"click_through_shortcut", "Ctrl+Alt+L"}},
       "",
       {"Alt+Space", "Ctrl+Alt+L"}},
      {Json{{"shortcut", "  "}}, "", {"CmdOrCtrl+Shift+K"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.changes.dump());
    state->settings.exchange(default_settings());
    std::filesystem::remove(data.path() / "settings.json");
    shell.clear_registered_shortcuts();
    for (const char* text : {"CmdOrCtrl+Shift+Space", "CmdOrCtrl+Shift+K"})
      (void)shell.register_shortcut(text);
    auto answer = set(c.changes);
    EXPECT_EQ(answer.ok, c.error.empty()) << answer.text;
    if (!c.error.empty()) {
      EXPECT_EQ(answer.text, c.error);
      EXPECT_EQ(stored(), default_settings());
      EXPECT_FALSE(std::filesystem::exists(data.path() / "settings.json"));
    } else {
      EXPECT_EQ(load_settings(data.path() / "settings.json"), stored());
    }
    EXPECT_EQ(shell.registered_shortcuts(), c.held);
  }
}

TEST_F(CoreCommands, LoggingSwitchFollowsTheNewRecordBeforeTheChangeLines) {
  // With the old file gone, its absence after the first call shows that logging went off before
  // the detection line was due. The second call checks the other direction: logging must be on by
  // then, or the line would be lost.
  std::filesystem::remove(log_file());
  (void)set(Json{{"diagnostic_logging", false}, {"detect_meetings", false}});
  EXPECT_FALSE(std::filesystem::exists(log_file()));
  (void)set(Json{{"diagnostic_logging", true}, {"detect_meetings", true}});
  auto text = read_file(log_file()).value_or("");
  EXPECT_NE(text.find(" setting call detection: on\n"), std::string::npos) << text;
}

TEST_F(CoreCommands, ClaimAutoAnswerGrantsEachSegmentOnce) {
  struct Case {
    std::vector<std::int64_t> claims;
    std::vector<std::string> answers;
  };
  // Segment 0 cannot be claimed, while -1 and the largest signed 64-bit number can. In 5, 6, 5 the
  // third claim fails, so more than the last id is remembered.
  const Case cases[] = {
      {{0}, {"false"}},
      {{5, 5}, {"true", "false"}},
      {{5, 6, 5}, {"true", "true", "false"}},
      {{-1, 9223372036854775807}, {"true", "true"}},
  };
  for (const auto& c : cases) {
    // Claims live in the shared state and would carry over from one row to the next.
    reset_auto_answer_claims(*state);
    std::vector<std::string> answers;
    for (auto id : c.claims) answers.push_back(call("claim_auto_answer", Json{{"segmentId", id}}).text);
    EXPECT_EQ(answers, c.answers);
  }
  auto missing = call("claim_auto_answer", Json::object());
  EXPECT_EQ(missing.text,
            "invalid args `segmentId` for command `claim_auto_answer`: command claim_auto_answer missing required key "
            "segmentId");
  EXPECT_EQ(call("claim_auto_answer", Json{{"segmentId", 7}}).text, "true");  // the failed call claimed nothing
}

TEST_F(CoreCommands, DiagRecentReturnsAtMostTwoHundredLines) {
  std::filesystem::create_directories(log_file().parent_path());
  {
    // The inner block closes the stream, which flushes the lines before the command reads the
    // file.
    std::ofstream out(log_file(), std::ios::binary | std::ios::trunc);
    for (int i = 0; i < 250; ++i) out << "line " << i << "\n";
  }
  // The 1000 asked for is capped at 200 and the newest lines win: of 250 written, 50 to 249 come
  // back.
  Json many = Json::parse(call("diag_recent", Json{{"lines", 1000}}).text);
  ASSERT_EQ(many.size(), 200u);
  EXPECT_EQ(many.front(), "line 50");
  EXPECT_EQ(many.back(), "line 249");
  EXPECT_EQ(call("diag_recent", Json{{"lines", 2}}).text, R"(["line 248","line 249"])");
  EXPECT_EQ(call("diag_recent", Json{{"lines", 0}}).text, "[]");
  EXPECT_EQ(call("diag_recent", Json{{"lines", -1}}).text,
            "invalid args `lines` for command `diag_recent`: invalid value: integer `-1`, expected usize");
  EXPECT_EQ(call("diag_recent", Json{{"lines", 2.5}}).text,
            "invalid args `lines` for command `diag_recent`: invalid type: floating point `2.5`, expected usize");
}

TEST_F(CoreCommands, DiagReportWritesOneCleanedLine) {
  struct Case {
    std::string window;
    std::string message;
    std::string line;
  };
  // The limit is 600 characters, not bytes: 599 x and one two-byte é make 600, so the second é and
  // the run of y are cut without splitting a character.
  const std::string long_message = std::string(599, 'x') + "\xC3\xA9\xC3\xA9" + std::string(100, 'y');
  // The window name loses its brackets, spaces and accented letters and is cut to 16 characters,
  // so abcdefghijklmnopqrst ends at p. In the message, carriage return and line feed each become a
  // space, which is why a and b stand two spaces apart.
  const Case cases[] = {
      {"main<script>", "a\r\nb", "ui error (mainscript): a  b"},
      {"abcdefghijklmnopqrst", "m", "ui error (abcdefghijklmnop): m"},
      {"\xC3\xA9t\xC3\xA9 1", "", "ui error (t1): "},
      {"main", long_message, "ui error (main): " + std::string(599, 'x') + "\xC3\xA9"},
  };
  for (const auto& c : cases) {
    CaptureStderr();
    auto answer = call("diag_report", Json{{"window", c.window}, {"message", c.message}});
    EXPECT_EQ(GetCapturedStderr(), "[dravik] " + c.line + "\n");
    EXPECT_EQ(answer.text, "null");
  }
  EXPECT_EQ(call("diag_report", Json{{"message", "m"}}).text,
            "invalid args `window` for command `diag_report`: command diag_report missing required key window");
}

TEST_F(CoreCommands, AppInfoNamesThisBuild) {
  auto answer = call("app_info", Json::object());
  EXPECT_TRUE(answer.ok);
  // The version is spelled out, so this line has to change with the version number; os and arch
  // tie the test to 64-bit x86 Linux.
  EXPECT_EQ(answer.text, R"({"version":"1.0.3","os":"linux","arch":"x86_64"})");
}

}  // namespace
}  // namespace dravik
