/*
 * Checks how call programs are recognised and when the detector reports them. Process names go
 * through match_call_app, and detector_pass turns microphone readings into a lookup when the
 * microphone goes from free to in use. run_meeting_detector joins both through hooks, and the
 * sharing status uses the same microphone and process questions for a single answer. Everything is
 * scripted with lambdas and a scratch folder, except one listing of the real /proc.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "documents/scratch_dir.h"
#include "system/call_apps.h"
#include "system/meeting_detector.h"
#include "system/process_list.h"
#include "system/sharing_status.h"

namespace dravik {
namespace {

TEST(MatchCallApp, TableOrderDecides) {
  using Names = std::vector<std::string>;
  // Table order beats list order: with msedge.exe before Slack.exe the answer is Slack, not the
  // browser. Whole names must match, so zoomx and Zoo find nothing. ZOOM.EXE matches, but the
  // mixed-case suffix in Zoom.Exe does not.
  struct Case {
    Names running;
    std::optional<std::string> app;
  } cases[] = {
      {{"Zoom.exe"}, "Zoom"},
      {{"CptHost.exe", "Zoom.exe"}, "Zoom"},
      {{"ZOOM.EXE"}, "Zoom"},
      {{"Zoom.Exe"}, std::nullopt},
      {{"chrome.exe", "Teams.exe"}, "Microsoft Teams"},
      {{"msedge.exe", "Slack.exe"}, "Slack"},
      {{"systemd", "bash", "firefox-esr"}, "a browser call"},
      {{"chromium"}, "a browser call"},
      {{"teams-for-linux"}, "Microsoft Teams"},
      {{"zoom", "Discord"}, "Zoom"},
      {{"discord"}, "Discord"},
      {{"Microsoft Teams (work or school).exe"}, "Microsoft Teams"},
      {{".exe", "exe", ""}, std::nullopt},
      {{"zoomx", "Zoo", "Slack2"}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(match_call_app(c.running), c.app) << ::testing::PrintToString(c.running);
  }
}

TEST(ProcessList, NamesInAscendingPidOrder) {
  testing::ScratchDir proc;
  // The pids are created out of order and differ in length: sorted as text, 10 would come before
  // 2, so the expected order proves a numeric sort. The folder named self has a comm file too, but
  // is not a pid and must be left out.
  for (auto [pid, name] : {std::pair{"300", "third"}, {"2", "first"}, {"10", "second"}, {"self", "skip"}}) {
    std::filesystem::create_directory(proc.path() + "/" + pid);
    std::ofstream(proc.path() + "/" + pid + "/comm") << name << "\n";
  }
  std::filesystem::create_directory(proc.path() + "/55");  // ended while listing: no comm
  EXPECT_EQ(list_process_names(proc.path()), (std::vector<std::string>{"first", "second", "third"}));
  EXPECT_TRUE(list_process_names(proc.path() + "/missing").empty());

  // The default root is the real /proc, where this process must find itself under the name the
  // kernel gives it.
  std::string own;
  std::getline(std::ifstream("/proc/self/comm"), own);
  auto real = list_process_names();
  EXPECT_NE(std::find(real.begin(), real.end(), own), real.end()) << "own name missing: " << own;
}

// Feeds a scripted microphone to the state machine, one pass per entry, and reports the
// passes that asked for the call-application lookup.
struct Pass {
  // A default Pass means detection on, no capture and a free microphone.
  bool detect = true;
  bool capturing = false;
  bool mic = false;
};

// mic_at_start seeds the state, so a call already running then counts as known. mic_questions,
// when given, counts how often a pass really asked for the microphone.
std::vector<int> lookups(bool mic_at_start, const std::vector<Pass>& passes, int* mic_questions = nullptr) {
  DetectorState state{true, mic_at_start};
  std::vector<int> found;
  for (std::size_t i = 0; i < passes.size(); ++i) {
    DetectorInputs inputs{passes[i].detect, passes[i].capturing, [&, i] {
                            if (mic_questions) ++*mic_questions;
                            return passes[i].mic;
                          }};
    if (detector_pass(state, inputs) == DetectorAction::LookForCallApp) found.push_back(static_cast<int>(i));
  }
  return found;
}

TEST(MeetingDetector, StateMachine) {
  // The off pass has a busy microphone on purpose: a pass with detection off must not read it, so
  // off, free, busy still gives a lookup at pass 2. Off followed directly by busy gives none,
  // because a call found when detection comes back on counts as already under way. Capturing
  // passes also leave the state busy, even with a free microphone, so a capture that ends during a
  // call causes no lookup.
  const Pass free{}, busy{true, false, true}, off{false, false, true}, off_free{false, false, false};
  const Pass capturing_busy{true, true, true}, capturing_free{true, true, false};
  struct Case {
    const char* what;
    bool mic_at_start;
    std::vector<Pass> passes;
    std::vector<int> lookups;
  } cases[] = {
      {"rising edge", false, {free, busy, busy, busy}, {1}},
      {"an hour in use", false, {free, busy, busy, busy, busy, busy, busy, busy}, {1}},
      {"freed and taken again", false, {busy, free, busy, busy}, {0, 2}},
      {"already in use at start", true, {busy, busy, free, busy}, {3}},
      {"capture during the call", false, {capturing_busy, capturing_busy, busy, busy}, {}},
      {"capture without mic keeps busy", false, {capturing_free, busy}, {}},
      {"switched off and on mid-call", false, {off, busy, busy}, {}},
      {"switched off, call starts after rearm", false, {off_free, free, busy}, {2}},
      {"off and on with the mic free", false, {off, free, busy}, {2}},
  };
  for (const Case& c : cases) EXPECT_EQ(lookups(c.mic_at_start, c.passes), c.lookups) << c.what;

  int questions = 0;
  lookups(false, {off, off, off}, &questions);
  EXPECT_EQ(questions, 0) << "detection off must not touch the microphone";
}

TEST(MeetingDetector, IntervalIsClamped) {
  // Settings are held between 2 and 60 seconds. UINT64_MAX must be clamped before it is narrowed,
  // or it could wrap to a small or negative interval.
  std::pair<std::uint64_t, int> cases[] = {{0, 2}, {1, 2}, {2, 2}, {3, 3}, {4, 4}, {59, 59}, {60, 60}, {61, 60},
                                           {UINT64_MAX, 60}};
  for (auto [setting, seconds] : cases) EXPECT_EQ(detector_interval(setting).count(), seconds) << setting;
}

TEST(MeetingDetector, LoopReportsOncePerBusyPeriod) {
  // Microphone readings in order: the first is taken before the loop.
  std::vector<bool> mic = {false, false, true, true, true, false, true, true};
  // The readings rise at indexes 2 and 6, so there are two listings. The first holds Slack and
  // zoom and reports Zoom by table order; the second holds only bash and reports nothing.
  std::size_t next = 0, listings = 0;
  std::vector<std::chrono::seconds> sleeps;
  std::vector<std::string> reports;
  DetectorHooks hooks;
  hooks.read_settings = [] { return std::pair<bool, std::uint64_t>{true, 1}; };
  hooks.capturing = [] { return false; };
  // The index is unchecked, so the script relies on at most one reading per pass, with
  // keep_running ending the loop once all eight are used.
  hooks.microphone_in_use = [&] { return mic[next++]; };
  hooks.process_names = [&] {
    ++listings;
    return listings == 1 ? std::vector<std::string>{"bash", "Slack", "zoom"} : std::vector<std::string>{"bash"};
  };
  hooks.sleep = [&](std::chrono::seconds s) { sleeps.push_back(s); };
  hooks.on_meeting = [&](const std::string& app) { reports.push_back(app); };
  hooks.keep_running = [&] { return next < mic.size(); };
  run_meeting_detector(hooks);
  EXPECT_EQ(reports, std::vector<std::string>{"Zoom"});
  EXPECT_EQ(listings, 2u) << "one listing per rising edge, the second finding nothing";
  ASSERT_FALSE(sleeps.empty());
  // The setting of 1 second reaches the sleep hook already clamped to 2.
  EXPECT_EQ(sleeps.front(), std::chrono::seconds(2));
}

TEST(SharingStatus, ListsProgramsOnlyWhileTheMicIsInUse) {
  int listings = 0;
  // The names are copied into the returned probe, which outlives this call, while listings is
  // shared by reference so the count adds up over all three cases.
  auto probes = [&](bool mic, std::vector<std::string> names) {
    return SharingProbes{[mic] { return mic; }, [&listings, names] {
                           ++listings;
                           return names;
                         }};
  };
  SharingStatus idle = probe_sharing_status(false, true, probes(false, {"zoom"}));
  EXPECT_EQ(listings, 0);
  EXPECT_EQ(sharing_status_json(idle),
            R"({"call_app":null,"mic_in_use":false,"capturing":false,"hidden_from_capture":true,"os_reports_sharing":false})");
  SharingStatus browser = probe_sharing_status(true, false, probes(true, {"recorder", "chromium"}));
  EXPECT_EQ(listings, 1);
  EXPECT_EQ(sharing_status_json(browser),
            R"({"call_app":"a browser call","mic_in_use":true,"capturing":true,"hidden_from_capture":false,"os_reports_sharing":false})");
  // A busy microphone with no known program is still reported as in use, just without an
  // application name.
  SharingStatus unknown = probe_sharing_status(false, false, probes(true, {"arecord"}));
  EXPECT_FALSE(unknown.call_app);
  EXPECT_TRUE(unknown.mic_in_use);
}

}  // namespace
}  // namespace dravik
