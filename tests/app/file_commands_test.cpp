#include <gtest/gtest.h>

#include <fstream>

#include "documents/file_dialogs.h"
#include "core/file_io.h"
#include "support/app_fixture.h"

namespace dravik {
namespace {

const std::string kWords = "The quick brown fox jumps over the lazy dog";

// Dialogs that answer from a script and record what they were asked.
class ScriptedDialogs final : public FileDialogs {
 public:
  Result<std::optional<std::string>> answer = std::optional<std::string>();
  std::vector<std::string> asked;

  Result<std::optional<std::string>> pick_file(const FileFilter& filter) override {
    asked.push_back("open " + describe(filter));
    return answer;
  }
  Result<std::optional<std::string>> save_file(const FileFilter& filter, const std::string& name) override {
    asked.push_back("save " + describe(filter) + " " + name);
    return answer;
  }

 private:
  static std::string describe(const FileFilter& filter) {
    std::string text = filter.label + ":";
    for (const std::string& extension : filter.extensions) text += " " + extension;
    return text;
  }
};

class FileCommands : public testing::AppFixture {
 protected:
  FileCommands() { shell.manage<FileDialogs>(dialogs); }

  std::string write(const std::string& name, const std::string& bytes) {
    std::ofstream(data.path() / name, std::ios::binary) << bytes;
    return (data.path() / name).string();
  }

  std::shared_ptr<ScriptedDialogs> dialogs = std::make_shared<ScriptedDialogs>();
};

TEST_F(FileCommands, PickAndExtract) {
  auto unknown = call("pick_and_extract", {{"kind", "Document"}});
  EXPECT_FALSE(unknown.ok);
  EXPECT_EQ(unknown.text, "Unknown file kind: Document");
  EXPECT_TRUE(dialogs->asked.empty()) << "no dialog for an unknown kind";

  auto cancelled = call("pick_and_extract", {{"kind", "document"}});
  EXPECT_TRUE(cancelled.ok);
  EXPECT_EQ(cancelled.text, "null");

  dialogs->answer = std::optional<std::string>(write("Notes.TXT", kWords + "\r\n\r\n\r\nEnd  \"quoted\"."));
  auto picked = call("pick_and_extract", {{"kind", "resume"}});
  EXPECT_TRUE(picked.ok);
  EXPECT_EQ(picked.text, "{\"name\":\"Notes.TXT\",\"text\":\"" + kWords + "\\n\\nEnd \\\"quoted\\\".\"}");

  dialogs->answer = std::optional<std::string>(write("scan.png", "\x89PNG"));
  auto unsupported = call("pick_and_extract", {{"kind", "document"}});
  EXPECT_FALSE(unsupported.ok);
  EXPECT_EQ(unsupported.text, "Unsupported file type. Use PDF or DOCX.");

  dialogs->answer = Error("The chosen file is not on this computer, so it cannot be opened.");
  auto remote = call("pick_and_extract", {{"kind", "document"}});
  EXPECT_EQ(remote.text, "The chosen file is not on this computer, so it cannot be opened.");

  EXPECT_EQ(dialogs->asked, (std::vector<std::string>{"open Documents: pdf docx txt md", "open Resume: pdf docx",
                                                       "open Documents: pdf docx txt md",
                                                       "open Documents: pdf docx txt md"}));
  auto missing = call("pick_and_extract", {});
  EXPECT_FALSE(missing.ok);
}

TEST_F(FileCommands, SaveTextFile) {
  const std::string contents = "# Meeting\r\n\nNotes \xE2\x80\x94 kept byte for byte.\n";
  auto cancelled = call("save_text_file", {{"fileName", "Weekly sync.md"}, {"contents", contents}});
  EXPECT_TRUE(cancelled.ok);
  EXPECT_EQ(cancelled.text, "false");
  EXPECT_EQ(dialogs->asked, std::vector<std::string>{"save Markdown: md Weekly sync.md"});

  std::string target = write("export", "an older and much longer file that must disappear completely");
  dialogs->answer = std::optional<std::string>(target);
  auto saved = call("save_text_file", {{"fileName", "notes"}, {"contents", contents}});
  EXPECT_TRUE(saved.ok);
  EXPECT_EQ(saved.text, "true");
  EXPECT_EQ(read_file(target).value_or(std::string()), contents);

  auto empty = call("save_text_file", {{"fileName", "notes"}, {"contents", ""}});
  EXPECT_EQ(empty.text, "true");
  EXPECT_EQ(read_file(target).value_or(std::string()), "");

  dialogs->answer = std::optional<std::string>((data.path() / "gone" / "x.md").string());
  auto failed = call("save_text_file", {{"fileName", "x.md"}, {"contents", "text"}});
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.text, "No such file or directory (os error 2)");
}

TEST_F(FileCommands, ScreenshotFailureStillRestoresThePrivacySetting) {
  const char* display = std::getenv("DISPLAY");
  std::string saved_display = display ? display : "";
  ::setenv("DISPLAY", ":9999", 1);  // no server there
  for (bool hidden : {false, true}) {
    state->settings.with([hidden](Settings& settings) { settings.hide_from_capture = hidden; });
    shell.clear_calls();
    auto shot = call("screenshot_capture", Json::object());
    EXPECT_FALSE(shot.ok);
    EXPECT_TRUE(shot.text.starts_with("Could not list displays: ")) << shot.text;
    std::string after = hidden ? "on" : "off";
    EXPECT_EQ(shell.calls(), (std::vector<std::string>{"set_content_protected main on",
                                                        "set_content_protected assistant on",
                                                        "set_content_protected main " + after,
                                                        "set_content_protected assistant " + after}));
  }
  if (display) {
    ::setenv("DISPLAY", saved_display.c_str(), 1);
  } else {
    ::unsetenv("DISPLAY");
  }
}

}  // namespace
}  // namespace dravik
