// Launches of the real program on a data folder that may already have its program, under the
// test display and session bus.
#include <gio/gio.h>

#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <vector>

#include "app/single_instance.h"
#include "program.h"
#include "tray_menu.h"

namespace dravik::testing {
namespace {

using namespace std::chrono_literals;

constexpr const char* kNotAnswering =
    "Dravik is already running for this data folder but is not answering.\n";

struct Launch : RunningProgram {
  // Every path in the folder with its size, to show that nothing was written.
  static std::map<std::string, std::uintmax_t> folder_state(const std::filesystem::path& folder) {
    std::map<std::string, std::uintmax_t> state;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
      state[entry.path().string()] = entry.is_regular_file() ? entry.file_size() : 0;
    return state;
  }

  // The folder's only program: it shows its window and a launch after it hands over to it.
  void expect_sole_program(Program& next) {
    EXPECT_TRUE(eventually([&] { return !next.main_window().empty(); }, 15s)) << next.log();
    EXPECT_TRUE(next.running()) << next.log();
    EXPECT_TRUE(eventually([&] { return tray_items({&next}) == 1; }));
    Program after(home.path());
    after.start();
    EXPECT_EQ(after.wait_exit(5s), std::optional<int>(0)) << after.log();
    EXPECT_TRUE(next.running());
  }

  // The program's page processes, which answer the quit's request to save.
  std::vector<pid_t> page_processes() const {
    std::vector<pid_t> pids;
    std::istringstream listed(
        run_command("pgrep -P " + std::to_string(program.pid()) + " -f WebKitWebProcess"));
    for (pid_t pid = 0; listed >> pid;) pids.push_back(pid);
    return pids;
  }
};

// A later launch on the folder, by its own path or through a symbolic link, only brings the
// running program's main window back and ends: no second tray, no line in the folder's log.
TEST_F(Launch, ALaterLaunchOnTheSameFolderHandsOverAndEnds) {
  const std::filesystem::path log_file = program.data_dir() / "logs" / "dravik.log";
  TempDir elsewhere;
  const std::filesystem::path link = elsewhere.path() / "data";
  std::filesystem::create_directory_symlink(home.path(), link);
  for (const std::filesystem::path& data_home : {home.path(), link}) {
    SCOPED_TRACE(data_home);
    std::string main;
    ASSERT_TRUE(eventually([&] { return !(main = program.main_window()).empty(); }))
        << program.log();
    close_from_window_manager(main);
    ASSERT_TRUE(eventually([&] { return program.main_window().empty(); }));
    const std::string log_before = file_text(log_file);
    ASSERT_NE(log_before.find("started"), std::string::npos) << log_before;

    Program later(data_home);
    later.start();
    EXPECT_EQ(later.wait_exit(std::chrono::seconds(5)), std::optional<int>(0)) << later.log();
    EXPECT_EQ(tray_items({&program, &later}), 1);
    EXPECT_TRUE(eventually([&] { return !program.main_window().empty(); })) << program.log();
    EXPECT_TRUE(program.running());
    EXPECT_TRUE(menu_of(program));
    EXPECT_EQ(file_text(log_file), log_before);
  }
}

// A launch that finds the folder's program ending (stopped, then killed, before it answers)
// takes the folder over, so the launch after it hands over to the new program.
TEST_F(Launch, ALaunchWhileTheProgramEndsTakesTheFolderOver) {
  ::kill(program.pid(), SIGSTOP);
  Program next(home.path());
  next.start();
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  ::kill(program.pid(), SIGKILL);
  ASSERT_TRUE(eventually([&] { return !next.main_window().empty(); })) << next.log();
  Program third(home.path());
  third.start();
  EXPECT_EQ(third.wait_exit(std::chrono::seconds(5)), std::optional<int>(0)) << third.log();
  EXPECT_EQ(tray_items({&next, &third}), 1);
  EXPECT_TRUE(next.running());
}

// The launch reaches the program after a quit signal that it handles in the same wake-up: the
// quitting program refuses it, and the launch starts once the folder is free.
TEST_F(Launch, ALaunchQueuedBehindAQuitSignalStartsOnceTheProgramHasEnded) {
  ::kill(program.pid(), SIGSTOP);
  Program next(home.path());
  next.start();
  std::this_thread::sleep_for(500ms);
  ::kill(program.pid(), SIGTERM);
  ::kill(program.pid(), SIGCONT);
  EXPECT_EQ(program.wait_exit(), std::optional<int>(0)) << program.log();
  expect_sole_program(next);
}

// A launch during the tray's Quit, while the quit waits its full second for pages that do not
// answer, is refused, and starts once the folder is free.
TEST_F(Launch, ALaunchRightAfterTheTraysQuitStartsOnceTheProgramHasEnded) {
  const std::vector<pid_t> pages = page_processes();
  ASSERT_FALSE(pages.empty());
  for (pid_t page : pages) ::kill(page, SIGSTOP);
  click(program, "Quit Dravik");
  Program next(home.path());
  next.start();
  EXPECT_EQ(program.wait_exit(), std::optional<int>(0)) << program.log();
  for (pid_t page : pages) ::kill(page, SIGCONT);
  expect_sole_program(next);
}

// A program that holds the folder but does not answer keeps it: the launch gives up within the
// wait, says why, and writes nothing there.
TEST_F(Launch, ALaunchOnAProgramThatDoesNotAnswerEndsAndLeavesTheFolderAlone) {
  ::kill(program.pid(), SIGSTOP);
  const std::filesystem::path log_file = program.data_dir() / "logs" / "dravik.log";
  const std::string log_before = file_text(log_file);
  const auto before = folder_state(program.data_dir());
  Program later(home.path());
  later.start();
  EXPECT_EQ(later.wait_exit(12s), std::optional<int>(1)) << later.log();
  EXPECT_EQ(later.log(), kNotAnswering);
  EXPECT_EQ(file_text(log_file), log_before);
  EXPECT_EQ(folder_state(program.data_dir()), before);

  ::kill(program.pid(), SIGCONT);
  EXPECT_TRUE(eventually([&] { return tray_items({&program, &later}) == 1; }));
  EXPECT_TRUE(program.running());
}

// Ctrl+C or a closing terminal ends a launch that is still waiting for the folder's program at
// once, as it would any program that has not started: by the signal, with nothing written.
TEST_F(Launch, AQuitSignalEndsALaunchThatIsStillWaiting) {
  ::kill(program.pid(), SIGSTOP);
  const auto before = folder_state(program.data_dir());
  for (int signal_number : {SIGINT, SIGHUP, SIGTERM}) {
    Program later(home.path());
    later.start();
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(later.running()) << strsignal(signal_number);
    ::kill(later.pid(), signal_number);
    EXPECT_EQ(later.wait_exit(3s), std::optional<int>(128 + signal_number)) << strsignal(signal_number);
  }
  EXPECT_EQ(folder_state(program.data_dir()), before);
  ::kill(program.pid(), SIGCONT);
  EXPECT_TRUE(eventually([&] { return tray_items({&program}) == 1; }));
}

TEST_F(Launch, ProgramsOnOtherDataFoldersRunSideBySide) {
  TempDir other_home;
  Program other(other_home.path());
  other.start();
  ASSERT_TRUE(eventually([&] { return !other.main_window().empty(); })) << other.log();
  EXPECT_TRUE(eventually([&] { return tray_items({&program, &other}) == 2; }));
  EXPECT_TRUE(other.running());
  EXPECT_TRUE(eventually([&] { return !program.main_window().empty(); }));
}

// A stand-in for the folder's program: a connection of its own owns the folder's name and, when
// asked to, answers Launch with false (quitting) until released, as a long quit does. Served
// from this thread's loop by serve_until().
class StandInOwner {
 public:
  enum class Kind { quitting, without_launch };

  StandInOwner(const std::filesystem::path& data_dir, Kind kind) {
    GError* raw = nullptr;
    GCharPtr address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
    if (address)
      m_bus = g_dbus_connection_new_for_address_sync(
          address.get(),
          static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                            G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
          nullptr, nullptr, &raw);
    if (!m_bus) {
      ADD_FAILURE() << (raw ? raw->message : "no session bus");
      g_clear_error(&raw);
      return;
    }
    if (kind == Kind::quitting) {
      static GDBusNodeInfo* const node = g_dbus_node_info_new_for_xml(
          "<node><interface name='com.dravik.app.Instance'><method name='Launch'>"
          "<arg name='took' type='b' direction='out'/></method></interface></node>",
          nullptr);
      static const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {}};
      g_dbus_connection_register_object(m_bus, "/com/dravik/app/Instance", node->interfaces[0],
                                        &vtable, this, nullptr, nullptr);
    }
    GVariant* reply = g_dbus_connection_call_sync(
        m_bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", instance_id(data_dir).c_str(), 4u),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    guint32 answer = 0;
    if (reply) {
      g_variant_get(reply, "(u)", &answer);
      g_variant_unref(reply);
    }
    EXPECT_EQ(answer, 1u) << "the stand-in does not own the folder's name";
  }
  ~StandInOwner() { release(); }

  // Serves the calls until `done` or the time is up.
  void serve_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < end)
      if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(5ms);
  }

  // Ends the connection, and with it the name.
  void release() {
    if (!m_bus) return;
    g_dbus_connection_close_sync(m_bus, nullptr, nullptr);
    g_object_unref(m_bus);
    m_bus = nullptr;
  }

  int refusals() const { return m_refusals; }

 private:
  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                      GVariant*, GDBusMethodInvocation* invocation, gpointer self) {
    ++static_cast<StandInOwner*>(self)->m_refusals;
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
  }

  struct GCharDeleter {
    void operator()(gchar* p) const { g_free(p); }
  };
  using GCharPtr = std::unique_ptr<gchar, GCharDeleter>;

  GDBusConnection* m_bus = nullptr;
  int m_refusals = 0;
};

// An owner that answers "quitting" for longer than a launch waits for an answer (a capture's
// stop plus the pages' save) and then lets the name go: the launch waits it out and becomes the
// folder's one program.
TEST(LaunchOnAStandIn, ALaunchWaitsThroughALongQuitAndBecomesTheProgram) {
  if (!have_services()) GTEST_SKIP() << "desktop services are not running";
  TempDir home;
  Program launch(home.path());
  StandInOwner owner(launch.data_dir(), StandInOwner::Kind::quitting);
  launch.start();
  owner.serve_until([] { return false; }, 10500ms);
  EXPECT_GT(owner.refusals(), 1);
  ASSERT_TRUE(launch.running()) << launch.log();
  owner.release();
  EXPECT_TRUE(eventually([&] { return !launch.main_window().empty(); }, 15s)) << launch.log();
  EXPECT_TRUE(launch.running()) << launch.log();
  EXPECT_TRUE(eventually([&] { return tray_items({&launch}) == 1; }));
}

// An owner with no Launch method (an earlier release on the folder) gets a sentence at once that
// says so and how to go on, and the launch writes nothing.
TEST(LaunchOnAStandIn, AnOwnerWithoutLaunchIsNamedAtOnce) {
  if (!have_services()) GTEST_SKIP() << "desktop services are not running";
  TempDir home;
  Program launch(home.path());
  StandInOwner owner(launch.data_dir(), StandInOwner::Kind::without_launch);
  const auto start = std::chrono::steady_clock::now();
  launch.start();
  std::optional<int> status;
  owner.serve_until([&] { return (status = launch.wait_exit(0ms)).has_value(); }, 12s);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
  EXPECT_EQ(status, std::optional<int>(1));
  EXPECT_EQ(
      launch.log(),
      "Dravik is already running for this data folder, but it is an earlier release that cannot "
      "take over a launch. Use its window or tray icon, or quit it from the tray and start Dravik "
      "again.\n");
  EXPECT_FALSE(std::filesystem::exists(launch.data_dir()));
}

// With no session bus to ask, a launch runs as a program of its own.
TEST_F(Launch, WithoutASessionBusTheProgramStillStarts) {
  TempDir bare;
  Program alone(bare.path());
  alone.set_env("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (bare.path() / "no-bus").string());
  alone.start();
  EXPECT_TRUE(eventually([&] { return !alone.main_window().empty(); })) << alone.log();
  EXPECT_TRUE(alone.running());
}

// A start that cannot go on says why in a dialog as well as on standard error, since a launch
// from the menu has no terminal; closing the dialog ends the program with status 1.
TEST(StartFailure, TheSentenceIsShownInADialogAndOnStandardError) {
  if (!have_services()) GTEST_SKIP() << "desktop services are not running";
  struct Case {
    const char* name;
    std::function<void(Program&, const std::filesystem::path&)> arrange;
    std::function<std::string(const std::filesystem::path&)> sentence;
  };
  const Case cases[] = {
      {"the database path is a folder",
       [](Program&, const std::filesystem::path& home) {
         std::filesystem::create_directories(home / "com.dravik.app" / "dravik.db");
       },
       [](const std::filesystem::path& home) {
         return "Could not open the database " + (home / "com.dravik.app" / "dravik.db").string() +
                ": unable to open database file";
       }},
      {"HOME is not set",
       [](Program& program, const std::filesystem::path&) {
         program.set_env("XDG_DATA_HOME", "");
         program.set_env("HOME", "");
       },
       [](const std::filesystem::path&) {
         return std::string("Could not find the user's data folder: HOME is not set.");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir home;
    Program program(home.path());
    c.arrange(program, home.path());
    program.start();
    std::string dialog;
    ASSERT_TRUE(eventually(
        [&] { return !(dialog = program.window("Dravik could not start")).empty(); }, 15s))
        << program.log();
    const std::string log = program.log();
    EXPECT_NE(log.find(c.sentence(home.path()) + "\n"), std::string::npos) << log;
    RunningProgram::close_from_window_manager(dialog);
    EXPECT_EQ(program.wait_exit(5s), std::optional<int>(1)) << program.log();
  }
}

}  // namespace
}  // namespace dravik::testing
