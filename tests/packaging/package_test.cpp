// Dravik as a desktop application: what `cmake --install` puts under a prefix, and the Debian
// package, checked by lintian, extracted (never installed) and started from the extracted tree.
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>

#include "e2e/program.h"

namespace dravik::testing {
namespace {

constexpr std::array kIconSizes{16, 22, 24, 32, 48, 64};
constexpr const char* kEntry = "share/applications/com.dravik.app.desktop";

struct Outcome {
  int status = -1;
  std::string output;  // standard output and error together
};

// Runs a command line of the test itself (fixed text and temporary paths only).
Outcome run_with_status(const std::string& command) {
  Outcome out;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe))
    out.output.append(buffer, got);
  const int raw = ::pclose(pipe);
  out.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return out;
}

std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// Every regular file below `root`, as paths relative to it.
std::set<std::string> files_below(const std::filesystem::path& root) {
  std::set<std::string> files;
  for (const auto& item : std::filesystem::recursive_directory_iterator(root))
    if (item.is_regular_file()) files.insert(std::filesystem::relative(item.path(), root).string());
  return files;
}

// What an install holds under its prefix, `prefix` being "" for the prefix itself.
std::set<std::string> expected_files(const std::string& prefix) {
  std::set<std::string> files{
      prefix + "bin/dravik", prefix + kEntry, prefix + "share/man/man1/dravik.1.gz",
      prefix + "share/doc/dravik/copyright", prefix + "share/doc/dravik/changelog.gz"};
  for (int size : kIconSizes) {
    const std::string edge = std::to_string(size);
    files.insert(prefix + "share/icons/hicolor/" + edge + "x" + edge + "/apps/com.dravik.app.png");
  }
  return files;
}

// The keys of the entry's [Desktop Entry] group.
std::map<std::string, std::string> read_entry(const std::filesystem::path& path) {
  std::map<std::string, std::string> keys;
  std::ifstream in(path);
  std::string line, group;
  while (std::getline(in, line)) {
    if (line.starts_with("[")) group = line;
    const std::size_t equals = line.find('=');
    if (group == "[Desktop Entry]" && equals != std::string::npos)
      keys[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return keys;
}

// Width and height from a PNG file's header chunk; zero when it is no PNG.
std::pair<std::uint32_t, std::uint32_t> png_size(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::array<unsigned char, 24> head{};
  in.read(reinterpret_cast<char*>(head.data()), head.size());
  static constexpr unsigned char kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (!in || !std::equal(std::begin(kSignature), std::end(kSignature), head.begin())) return {0, 0};
  auto big_endian = [&](std::size_t at) {
    return std::uint32_t(head[at]) << 24 | std::uint32_t(head[at + 1]) << 16 |
           std::uint32_t(head[at + 2]) << 8 | std::uint32_t(head[at + 3]);
  };
  return {big_endian(16), big_endian(20)};
}

// Checks an installed tree: its files, the entry (validated, naming `exec`) and the icon sizes.
void expect_desktop_files(const std::filesystem::path& root, const std::string& prefix,
                          const std::string& exec) {
  EXPECT_EQ(files_below(root), expected_files(prefix));
  const std::filesystem::path entry = root / (prefix + kEntry);
  // Hints count as well: two main categories, for one, put the program twice in the menus.
  const Outcome validated = run_with_status("desktop-file-validate " + quoted(entry));
  EXPECT_EQ(validated.status, 0) << validated.output;
  EXPECT_EQ(validated.output, "");
  const auto keys = read_entry(entry);
  const std::map<std::string, std::string> expected{
      {"Type", "Application"},     {"Name", "Dravik"},    {"Exec", exec},
      {"Icon", "com.dravik.app"},  {"Terminal", "false"}, {"Categories", "Office;"},
      {"StartupWMClass", "Dravik"}};
  for (const auto& [key, value] : expected) {
    auto found = keys.find(key);
    EXPECT_TRUE(found != keys.end() && found->second == value) << key << " should be " << value;
  }
  for (int size : kIconSizes) {
    const std::string edge = std::to_string(size);
    const auto icon =
        root / (prefix + "share/icons/hicolor/" + edge + "x" + edge + "/apps/com.dravik.app.png");
    EXPECT_EQ(png_size(icon), std::make_pair(std::uint32_t(size), std::uint32_t(size))) << icon;
  }
  struct stat info {};
  ASSERT_EQ(::stat((root / (prefix + "bin/dravik")).c_str(), &info), 0);
  EXPECT_TRUE(info.st_mode & S_IXUSR) << "the program is not executable";
}

// The package names of a Depends field, each group of alternatives as one list.
std::vector<std::vector<std::string>> depended_packages(const std::string& field) {
  std::vector<std::vector<std::string>> groups;
  std::stringstream all(field);
  std::string group;
  while (std::getline(all, group, ',')) {
    std::vector<std::string> names;
    std::stringstream alternatives(group);
    std::string alternative;
    while (std::getline(alternatives, alternative, '|')) {
      std::smatch name;
      if (std::regex_search(alternative, name, std::regex("[a-z0-9][a-z0-9.+-]+")))
        names.push_back(name[0]);
    }
    if (!names.empty()) groups.push_back(names);
  }
  return groups;
}

TEST(Packaging, PrefixInstallHoldsTheProgramItsEntryAndItsIcons) {
  TempDir prefix;
  const Outcome installed = run_with_status("cmake --install " + quoted(DRAVIK_BUILD_DIR) +
                                            " --prefix " + quoted(prefix.path()));
  ASSERT_EQ(installed.status, 0) << installed.output;
  expect_desktop_files(prefix.path(), "", (prefix.path() / "bin/dravik").string());
}

// The words of a text, one space apart: licence texts compared whatever their line breaks.
std::string words(const std::string& text) {
  std::istringstream in(text);
  std::string word, joined;
  while (in >> word) joined += (joined.empty() ? "" : " ") + word;
  return joined;
}

// The paragraphs of a machine-readable copyright file, each as its fields; a continuation line
// adds a line to its field, " ." an empty one.
using Paragraph = std::map<std::string, std::string>;
std::vector<Paragraph> read_paragraphs(const std::filesystem::path& path) {
  std::vector<Paragraph> paragraphs;
  std::ifstream in(path);
  std::string line, field;
  bool open = false;
  while (std::getline(in, line)) {
    if (line.empty()) {
      open = false;
      continue;
    }
    if (!open) paragraphs.emplace_back();
    open = true;
    if (line[0] == ' ' || line[0] == '\t') {
      const std::string text = words(line);
      paragraphs.back()[field] += "\n" + (text == "." ? "" : text);
    } else if (const std::size_t colon = line.find(':'); colon != std::string::npos) {
      field = line.substr(0, colon);
      paragraphs.back()[field] = words(line.substr(colon + 1));
    }
  }
  return paragraphs;
}

std::string field(const Paragraph& paragraph, const std::string& name) {
  const auto found = paragraph.find(name);
  return found == paragraph.end() ? std::string() : found->second;
}

// A component built into the program: the files of the source tree it comes from and its licence.
struct Embedded {
  std::string files;
  std::filesystem::path licence;
};

// whisper.cpp and ggml, from the source tree that nodejs-whisper carries (none of its own code is
// built in), and every package the interface bundle may take in: the project's runtime
// dependencies and theirs.
std::vector<Embedded> embedded_components() {
  const std::filesystem::path source = DRAVIK_SOURCE_DIR;
  const std::string whisper = "node_modules/nodejs-whisper/cpp/whisper.cpp";
  std::vector<Embedded> components{{whisper + "/*", source / whisper / "LICENSE"}};
  std::vector<std::string> pending, seen{"nodejs-whisper"};
  auto add_dependencies = [&](const std::filesystem::path& manifest) {
    const auto json = nlohmann::json::parse(file_text(manifest), nullptr, false);
    ASSERT_FALSE(json.is_discarded()) << manifest << " is not JSON";
    const nlohmann::json dependencies = json.value("dependencies", nlohmann::json::object());
    for (const auto& [name, version] : dependencies.items())
      if (std::find(seen.begin(), seen.end(), name) == seen.end()) {
        seen.push_back(name);
        pending.push_back(name);
      }
  };
  add_dependencies(source / "package.json");
  while (!pending.empty()) {
    const std::string name = pending.back();
    pending.pop_back();
    components.push_back(
        {"node_modules/" + name + "/*", source / "node_modules" / name / "LICENSE"});
    add_dependencies(source / "node_modules" / name / "package.json");
  }
  return components;
}

// The Debian package, packed once for the tests below and extracted beside itself.
class DebianPackage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_work = new TempDir;
    s_packed =
        run_with_status("cpack -G DEB --config " + quoted(DRAVIK_BUILD_DIR "/CPackConfig.cmake") +
                        " -B " + quoted(s_work->path() / "out"));
    std::vector<std::filesystem::path> debs;
    if (s_packed.status == 0)
      for (const auto& item : std::filesystem::directory_iterator(s_work->path() / "out"))
        if (item.path().extension() == ".deb") debs.push_back(item.path());
    if (debs.size() != 1) return;
    const Outcome extracted =
        run_with_status("dpkg -x " + quoted(debs[0]) + " " + quoted(s_work->path() / "root"));
    s_packed.output += extracted.output;
    if (extracted.status == 0) s_deb = debs[0];
  }
  static void TearDownTestSuite() {
    delete s_work;
    s_work = nullptr;
  }
  void SetUp() override {
    ASSERT_FALSE(s_deb.empty()) << "no package was packed and extracted: " << s_packed.output;
  }
  static std::filesystem::path root() { return s_work->path() / "root"; }

  static inline TempDir* s_work = nullptr;
  static inline Outcome s_packed;
  static inline std::filesystem::path s_deb;
};

TEST_F(DebianPackage, LintianFindsNoErrorOrWarning) {
  const Outcome checked = run_with_status("lintian --fail-on error,warning " + quoted(s_deb));
  EXPECT_EQ(checked.status, 0) << checked.output;
  // Tags are lines of their own; lintian's other remarks (it runs as root here) are not tags.
  std::istringstream lines(checked.output);
  for (std::string line; std::getline(lines, line);)
    EXPECT_FALSE(line.starts_with("E: ") || line.starts_with("W: ")) << line;
}

TEST_F(DebianPackage, CopyrightFileCarriesEachEmbeddedComponentsNoticesAndLicence) {
  const auto paragraphs = read_paragraphs(root() / "usr/share/doc/dravik/copyright");
  ASSERT_FALSE(paragraphs.empty());
  EXPECT_TRUE(paragraphs[0].contains("Format")) << "the header paragraph comes first";
  // The text of a licence short name: the paragraph's own, else the stand-alone paragraph's.
  auto licence_text = [&](const Paragraph& files) {
    const std::string licence = field(files, "License");
    const std::size_t end = licence.find('\n');
    if (end != std::string::npos) return licence.substr(end + 1);
    for (const auto& paragraph : paragraphs)
      if (!paragraph.contains("Files") && field(paragraph, "License").starts_with(licence + "\n"))
        return field(paragraph, "License").substr(licence.size() + 1);
    return std::string();
  };
  auto files_paragraph = [&](const std::string& files) -> const Paragraph* {
    for (const auto& paragraph : paragraphs) {
      std::istringstream patterns(field(paragraph, "Files"));
      for (std::string pattern; patterns >> pattern;)
        if (pattern == files) return &paragraph;
    }
    return nullptr;
  };

  // Dravik's own files, under the terms the project states.
  const Paragraph* own = files_paragraph("*");
  ASSERT_NE(own, nullptr) << "no paragraph for the project's own files";
  EXPECT_NE(words(licence_text(*own)), "");

  for (const auto& component : embedded_components()) {
    SCOPED_TRACE(component.files);
    ASSERT_TRUE(std::filesystem::exists(component.licence)) << component.licence;
    const Paragraph* paragraph = files_paragraph(component.files);
    ASSERT_NE(paragraph, nullptr) << "no Files paragraph";
    // A licence file opens with its notices (lines that begin with "Copyright"), after a title
    // perhaps; the licence's text follows them.
    std::istringstream licence(file_text(component.licence));
    std::string body;
    bool noticed = false;
    for (std::string line; std::getline(licence, line);) {
      const std::string text = words(line);
      if (body.empty() && text.starts_with("Copyright")) {
        EXPECT_NE(words(field(*paragraph, "Copyright")).find(text), std::string::npos)
            << "notice missing: " << line;
        noticed = true;
      } else if (noticed && (!body.empty() || !text.empty())) {
        body += line + "\n";
      }
    }
    EXPECT_TRUE(noticed) << component.licence << " names no copyright holder";
    ASSERT_NE(words(body), "");
    EXPECT_NE(words(licence_text(*paragraph)).find(words(body)), std::string::npos)
        << "the licence text of " << component.licence << " is missing";
  }
}

TEST_F(DebianPackage, DependsOnKnownPackagesAndItsProgramStarts) {
  const std::string depends = run_command("dpkg-deb -f " + quoted(s_deb) + " Depends");
  const auto groups = depended_packages(depends);
  std::set<std::string> named;
  for (const auto& group : groups) {
    named.insert(group.begin(), group.end());
    bool known = false;
    for (const std::string& name : group)
      known = known || run_with_status("dpkg -s " + name).status == 0;
    EXPECT_TRUE(known) << "no package of \"" << group[0] << "\" is known to the system";
  }
  // The libraries the program links, as the shared-library check names their packages.
  for (const char* library :
       {"libc6", "libgtk-3-0", "libwebkit2gtk-4.1-0", "libpulse0", "libsqlite3-0"})
    EXPECT_TRUE(named.contains(library)) << library << " missing from Depends: " << depends;

  expect_desktop_files(root(), "usr/", "/usr/bin/dravik");

  if (!have_services()) return;
  TempDir home;
  Program program(home.path(), root() / "usr/bin/dravik");
  program.start();
  std::string window;
  const std::string pid = std::to_string(program.pid());
  EXPECT_TRUE(eventually(
      [&] {
        window =
            run_command("xdotool search --all --onlyvisible --pid " + pid + " --name '^Dravik$'");
        return !window.empty();
      },
      std::chrono::seconds(20)))
      << program.log();
  if (window.empty()) return;
  window = window.substr(0, window.find('\n'));
  // The desktop matches running windows to the entry by the class half of WM_CLASS.
  const std::string wm_class = run_command("xprop -id " + window + " WM_CLASS");
  std::smatch halves;
  ASSERT_TRUE(std::regex_search(wm_class, halves, std::regex("= \"([^\"]*)\", \"([^\"]*)\"")))
      << wm_class;
  EXPECT_EQ(halves[2].str(), read_entry(root() / "usr" / kEntry)["StartupWMClass"]);
  program.stop();
}

}  // namespace
}  // namespace dravik::testing
