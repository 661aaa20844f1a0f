// Dravik as a desktop application: what `cmake --install` puts under a prefix, and the Debian
// package, extracted (never installed) and started from the extracted tree.
#include <sys/stat.h>
#include <sys/wait.h>

#include <array>
#include <fstream>
#include <map>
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
  while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) out.output.append(buffer, got);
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
  std::set<std::string> files{prefix + "bin/dravik", prefix + kEntry};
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
    if (group == "[Desktop Entry]" && equals != std::string::npos) keys[line.substr(0, equals)] = line.substr(equals + 1);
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
    return std::uint32_t(head[at]) << 24 | std::uint32_t(head[at + 1]) << 16 | std::uint32_t(head[at + 2]) << 8 |
           std::uint32_t(head[at + 3]);
  };
  return {big_endian(16), big_endian(20)};
}

// Checks an installed tree: its files, the entry (validated, naming `exec`) and the icon sizes.
void expect_desktop_files(const std::filesystem::path& root, const std::string& prefix, const std::string& exec) {
  EXPECT_EQ(files_below(root), expected_files(prefix));
  const std::filesystem::path entry = root / (prefix + kEntry);
  const Outcome validated = run_with_status("desktop-file-validate " + quoted(entry));
  EXPECT_EQ(validated.status, 0) << validated.output;
  // Office and AudioVideo are both main categories, which the validator only hints at.
  EXPECT_EQ(validated.output.find("error:"), std::string::npos) << validated.output;
  EXPECT_EQ(validated.output.find("warning:"), std::string::npos) << validated.output;
  const auto keys = read_entry(entry);
  const std::map<std::string, std::string> expected{
      {"Type", "Application"}, {"Name", "Dravik"}, {"Exec", exec},
      {"Icon", "com.dravik.app"}, {"Terminal", "false"}, {"Categories", "Office;AudioVideo;"},
      {"StartupWMClass", "Dravik"}};
  for (const auto& [key, value] : expected) {
    auto found = keys.find(key);
    EXPECT_TRUE(found != keys.end() && found->second == value) << key << " should be " << value;
  }
  for (int size : kIconSizes) {
    const std::string edge = std::to_string(size);
    const auto icon = root / (prefix + "share/icons/hicolor/" + edge + "x" + edge + "/apps/com.dravik.app.png");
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
      if (std::regex_search(alternative, name, std::regex("[a-z0-9][a-z0-9.+-]+"))) names.push_back(name[0]);
    }
    if (!names.empty()) groups.push_back(names);
  }
  return groups;
}

TEST(Packaging, PrefixInstallHoldsTheProgramItsEntryAndItsIcons) {
  TempDir prefix;
  const Outcome installed =
      run_with_status("cmake --install " + quoted(DRAVIK_BUILD_DIR) + " --prefix " + quoted(prefix.path()));
  ASSERT_EQ(installed.status, 0) << installed.output;
  expect_desktop_files(prefix.path(), "", (prefix.path() / "bin/dravik").string());
}

TEST(Packaging, DebianPackageDependsOnKnownPackagesAndItsProgramStarts) {
  if (!have_services()) return;
  TempDir work;
  const Outcome packed = run_with_status("cpack -G DEB --config " + quoted(DRAVIK_BUILD_DIR "/CPackConfig.cmake") +
                                         " -B " + quoted(work.path() / "out"));
  ASSERT_EQ(packed.status, 0) << packed.output;
  std::vector<std::filesystem::path> debs;
  for (const auto& item : std::filesystem::directory_iterator(work.path() / "out"))
    if (item.path().extension() == ".deb") debs.push_back(item.path());
  ASSERT_EQ(debs.size(), 1u) << packed.output;

  const std::string depends = run_command("dpkg-deb -f " + quoted(debs[0]) + " Depends");
  const auto groups = depended_packages(depends);
  std::set<std::string> named;
  for (const auto& group : groups) {
    named.insert(group.begin(), group.end());
    bool known = false;
    for (const std::string& name : group) known = known || run_with_status("dpkg -s " + name).status == 0;
    EXPECT_TRUE(known) << "no package of \"" << group[0] << "\" is known to the system";
  }
  // The libraries the program links, as the shared-library check names their packages.
  for (const char* library : {"libc6", "libgtk-3-0", "libwebkit2gtk-4.1-0", "libpulse0", "libsqlite3-0"})
    EXPECT_TRUE(named.contains(library)) << library << " missing from Depends: " << depends;

  const std::filesystem::path root = work.path() / "root";
  const Outcome extracted = run_with_status("dpkg -x " + quoted(debs[0]) + " " + quoted(root));
  ASSERT_EQ(extracted.status, 0) << extracted.output;
  expect_desktop_files(root, "usr/", "/usr/bin/dravik");

  std::filesystem::create_directories(work.path() / "home");
  Program program(work.path() / "home", root / "usr/bin/dravik");
  program.start();
  std::string window;
  const std::string pid = std::to_string(program.pid());
  EXPECT_TRUE(eventually(
      [&] {
        window = run_command("xdotool search --all --onlyvisible --pid " + pid + " --name '^Dravik$'");
        return !window.empty();
      },
      std::chrono::seconds(20)))
      << program.log();
  if (window.empty()) return;
  window = window.substr(0, window.find('\n'));
  // The desktop matches running windows to the entry by the class half of WM_CLASS.
  const std::string wm_class = run_command("xprop -id " + window + " WM_CLASS");
  std::smatch halves;
  ASSERT_TRUE(std::regex_search(wm_class, halves, std::regex("= \"([^\"]*)\", \"([^\"]*)\""))) << wm_class;
  EXPECT_EQ(halves[2].str(), read_entry(root / "usr" / kEntry)["StartupWMClass"]);
  program.stop();
}

}  // namespace
}  // namespace dravik::testing
