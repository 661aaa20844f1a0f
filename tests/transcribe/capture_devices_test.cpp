#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "capture_world.h"
#include "support/command_output.h"

namespace dravik {
namespace {

using namespace std::chrono_literals;

int run(const std::string& command) { return std::system(command.c_str()); }

// A PulseAudio daemon of one test, set up as the test services set up theirs (null sinks
// dravik_mic, whose monitor is the default source, and dravik_speakers, the default sink), on a
// socket of its own: the test may take its devices away, kill it and start it again, always with
// the same socket and configuration, without touching any other test. PULSE_SERVER points at it
// while it lives, for this process and the tools it starts.
class SoundServer {
 public:
  explicit SoundServer(const std::filesystem::path& dir) : m_dir(dir / "pulse") {
    std::filesystem::create_directories(m_dir / "home");
    std::filesystem::create_directories(m_dir / "runtime");
    std::ofstream(m_dir / "pulse.pa")
        << "load-module module-native-protocol-unix auth-anonymous=1 socket=" << socket() << "\n"
        << "load-module module-null-sink sink_name=dravik_mic\n"
        << "load-module module-null-sink sink_name=dravik_speakers\n"
        << "set-default-sink dravik_speakers\n"
        << "set-default-source dravik_mic.monitor\n";
    const char* saved = std::getenv("PULSE_SERVER");
    m_saved = saved ? saved : "";
    ::setenv("PULSE_SERVER", ("unix:" + socket()).c_str(), 1);
  }
  ~SoundServer() {
    kill();
    ::setenv("PULSE_SERVER", m_saved.c_str(), 1);
  }
  SoundServer(const SoundServer&) = delete;
  SoundServer& operator=(const SoundServer&) = delete;

  // Starts the daemon and waits until it answers.
  bool start() {
    // Everything the child needs is made before the fork: other threads of this process may
    // hold locks that the child would never see released.
    const std::string program = testing::run_command("command -v pulseaudio");
    const std::string config = (m_dir / "pulse.pa").string();
    std::vector<std::string> arguments{program, "-n", "--daemonize=no", "--exit-idle-time=-1"};
    for (const char* flag : {"--disallow-exit", "--disable-shm=true", "--use-pid-file=false",
                             "--log-level=error", "-F"})
      arguments.emplace_back(flag);
    arguments.push_back(config);
    std::vector<std::string> environment{"HOME=" + (m_dir / "home").string(),
                                         "XDG_RUNTIME_DIR=" + (m_dir / "runtime").string()};
    if (const char* path = std::getenv("PATH")) environment.push_back(std::string("PATH=") + path);
    std::vector<char*> argv, envp;
    for (auto& a : arguments) argv.push_back(a.data());
    for (auto& e : environment) envp.push_back(e.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    m_pid = ::fork();
    if (m_pid == 0) {
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < end) {
      if (run("pactl info >/dev/null 2>&1") == 0) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

  // Ends the daemon at once, as a crash would.
  void kill() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
    m_pid = -1;
  }

  std::string socket() const { return (m_dir / "pulse.sock").string(); }

 private:
  std::filesystem::path m_dir;
  std::string m_saved;
  pid_t m_pid = -1;
};

// The sources this process records from, by name, sorted.
std::vector<std::string> recorded_sources() {
  std::map<std::string, std::string> names;  // index -> name
  std::istringstream sources(testing::run_command("pactl list short sources"));
  for (std::string line; std::getline(sources, line);) {
    std::istringstream fields(line);
    std::string index, name;
    if (fields >> index >> name) names[index] = name;
  }
  std::vector<std::string> out;
  std::istringstream outputs(testing::run_command("pactl list source-outputs"));
  const std::string mine = "application.process.id = \"" + std::to_string(::getpid()) + "\"";
  std::string source;
  for (std::string line; std::getline(outputs, line);) {
    const auto at = line.find("Source: ");
    if (at != std::string::npos) source = line.substr(at + 8);
    if (line.find(mine) != std::string::npos) out.push_back(names[source]);
  }
  std::sort(out.begin(), out.end());
  return out;
}

struct Speech {
  const char* sink;
  const char* speaker;  // the only speaker it may be heard as
};

// One change of the devices and what must hold after it.
struct Step {
  std::function<void(SoundServer&)> change;
  size_t errors;  // "capture:error" events it causes
  bool mic_recording;
  bool system_recording;
  std::vector<std::string> records;  // the sources recorded then
  std::vector<Speech> speech;        // then played, one after the other
};

struct Case {
  const char* name;
  bool mic;
  bool system;
  std::vector<Step> steps;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

auto pactl(const std::string& arguments) {
  return [arguments](SoundServer&) { ASSERT_EQ(run("pactl " + arguments + " >/dev/null"), 0); };
}
auto unload(const std::string& sink) {
  return [sink](SoundServer&) {
    const std::string module = testing::run_command(
        "pactl list short modules | awk '/sink_name=" + sink + "([[:space:]]|$)/ {print $1}'");
    ASSERT_FALSE(module.empty()) << sink;
    ASSERT_EQ(run("pactl unload-module " + module), 0);
  };
}

const char* kWords = "Good morning everyone, this is what was said after the change.";

// clang-format off
const std::vector<Case> kCases{
    {"switch the default source", true, false,
     {{pactl("load-module module-null-sink sink_name=dravik_headset"), 0, true, false,
       {"dravik_mic.monitor"}, {}},
      {pactl("set-default-source dravik_headset.monitor"), 0, true, false,
       {"dravik_headset.monitor"}, {{"dravik_headset", "You"}}}}},
    {"switch the default sink", true, true,
     {{pactl("load-module module-null-sink sink_name=dravik_headset"), 0, true, true,
       {"dravik_mic.monitor", "dravik_speakers.monitor"}, {}},
      {pactl("set-default-sink dravik_headset"), 0, true, true,
       {"dravik_headset.monitor", "dravik_mic.monitor"}, {{"dravik_headset", "Others"}}}}},
    // The default source falls back to the speakers' monitor, which is no microphone; the same
    // sink again brings the configured default back.
    {"unload the sink whose monitor is the microphone", true, true,
     {{unload("dravik_mic"), 1, false, true,
       {"dravik_speakers.monitor"}, {{"dravik_speakers", "Others"}}},
      {pactl("load-module module-null-sink sink_name=dravik_mic"), 0, true, true,
       {"dravik_mic.monitor", "dravik_speakers.monitor"}, {{"dravik_mic", "You"}}}}},
    // The server makes the remaining sink the default one; system audio follows it.
    {"unload the sink being recorded", false, true,
     {{unload("dravik_speakers"), 1, false, true,
       {"dravik_mic.monitor"}, {{"dravik_mic", "Others"}}}}},
    {"kill and restart the sound server", true, true,
     {{[](SoundServer& server) { server.kill(); }, 2, false, false, {}, {}},
      {[](SoundServer& server) { ASSERT_TRUE(server.start()); }, 0, true, true,
       {"dravik_mic.monitor", "dravik_speakers.monitor"},
       {{"dravik_mic", "You"}, {"dravik_speakers", "Others"}}}}},
};
// clang-format on

// Waits until `done` holds; the server's lists and the capture state have no event to wait on.
bool settles(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + 10s;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

// Stops the capture at the end of a scope, so its threads never outlive the sound server's
// environment variable.
struct StopAtEnd {
  CaptureController& capture;
  ~StopAtEnd() { (void)capture.stop(); }
};

class CaptureFollowsTheDevices : public CaptureWorld, public ::testing::WithParamInterface<Case> {};

TEST_P(CaptureFollowsTheDevices, SpeechAfterTheChangeIsHeardAsItsSpeaker) {
  const Case& c = GetParam();
  SoundServer server(m_dir.path());
  ASSERT_TRUE(server.start());
  auto capture = controller();
  // Stopped before the server goes, whatever way the test ends.
  StopAtEnd stop_at_end{*capture};
  auto started = capture->start({"meeting-9", c.mic, c.system, true, true});
  ASSERT_TRUE(started.ok()) << started.error().message();

  size_t errors = 0;
  for (size_t i = 0; i < c.steps.size(); ++i) {
    const Step& step = c.steps[i];
    SCOPED_TRACE("step " + std::to_string(i + 1));
    step.change(server);
    errors += step.errors;
    if (step.errors) {
      EXPECT_TRUE(await("capture:error", "", errors, 10s)) << "no word of the loss";
    }
    const bool settled = settles([&] {
      const CaptureState now = capture->state();
      return now.active && now.mic_recording == step.mic_recording &&
             now.system_recording == step.system_recording && recorded_sources() == step.records;
    });
    const CaptureState now = capture->state();
    ASSERT_TRUE(settled) << "mic_recording " << now.mic_recording << ", system_recording "
                         << now.system_recording << ", recording from "
                         << ::testing::PrintToString(recorded_sources());
    EXPECT_EQ(count("capture:error"), errors);
    // The page heard the same as capture_status says.
    std::string last_state;
    for (auto& e : m_events.all())
      if (e.first == "capture:state") last_state = e.second;
    EXPECT_EQ(last_state, capture_state_json(now));

    for (const Speech& speech : step.speech) {
      const std::string other = std::string(speech.speaker) == "You" ? "Others" : "You";
      const size_t others_before = count("transcript:segment", "\"speaker\":\"" + other + "\"");
      const size_t before =
          count("transcript:segment", "\"speaker\":\"" + std::string(speech.speaker) + "\"");
      speak_into(speech.sink, kWords);
      EXPECT_TRUE(await("transcript:segment", "\"speaker\":\"" + std::string(speech.speaker) + "\"",
                        before + 1))
          << speech.sink << " was not heard as " << speech.speaker;
      EXPECT_EQ(count("transcript:segment", "\"speaker\":\"" + other + "\""), others_before)
          << speech.sink << " was heard as " << other;
    }
  }
  EXPECT_FALSE(capture->stop().active);
  auto lines = list_segments(*m_store, "meeting-9");
  ASSERT_TRUE(lines.ok()) << lines.error().message();
  EXPECT_EQ(lines.value().size(), count("transcript:segment"));
}

INSTANTIATE_TEST_SUITE_P(Changes, CaptureFollowsTheDevices, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           std::string name = info.param.name;
                           std::replace(name.begin(), name.end(), ' ', '_');
                           return name;
                         });

using CaptureWithoutServer = CaptureWorld;

// The speech cut by the loss is stored at once, and a stop while the server is away ends at once.
TEST_F(CaptureWithoutServer, TheCutSpeechIsStoredAndTheStopEndsWhileTheServerIsGone) {
  SoundServer server(m_dir.path());
  ASSERT_TRUE(server.start());
  auto capture = controller();
  StopAtEnd stop_at_end{*capture};
  ASSERT_TRUE(capture->start({"meeting-10", true, false, true, true}).ok());
  const std::string file = (m_dir.path() / "long.wav").string();
  ASSERT_EQ(run("espeak-ng -w '" + file + "' '" + std::string(kWords) + " " + kWords + "'"), 0);
  ASSERT_EQ(run("paplay -d dravik_mic '" + file + "' &"), 0);
  // Speech is under way (half a second of loud levels) when the server goes.
  ASSERT_TRUE(settles([&] {
    size_t loud = 0;
    for (auto& e : m_events.all()) {
      if (e.first != "audio:level") continue;
      const auto level = nlohmann::json::parse(e.second)["level"];
      loud += level.is_number() && level.get<double>() > 0.01;
    }
    return loud >= 5;
  }));
  server.kill();
  ASSERT_TRUE(await("capture:error", "The sound server stopped, so the microphone", 1, 10s));
  EXPECT_TRUE(await("transcript:segment", R"("speaker":"You")", 1))
      << "the cut speech was not stored";
  EXPECT_FALSE(capture->state().mic_recording);

  const auto began = std::chrono::steady_clock::now();
  EXPECT_FALSE(capture->stop().active);
  EXPECT_LT(std::chrono::steady_clock::now() - began, 3s);
  EXPECT_EQ(m_slot.copy(), nullptr);
}

}  // namespace
}  // namespace dravik
