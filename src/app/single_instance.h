#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "core/result.h"

namespace dravik {

// One program per data folder, through a name on the session bus: the first launch on a folder
// owns a name made from it, a later launch asks that program to take it over and ends. Other
// data folders (the tests' private ones) each have their own name.

// The bus name that stands for a data folder: the identifier, then "data_" and 32 hex digits of
// the SHA-256 of the folder's path with ".", ".." and symbolic links resolved, so every spelling
// of one folder gives one name. A valid D-Bus name for any path.
std::string instance_id(const std::filesystem::path& data_dir);

enum class InstanceRole {
  // This process is the folder's program, or runs on its own because there is no session bus.
  first,
  // The folder's program took the launch over: end with status 0.
  handed_over,
};

// How long a launch waits for the folder's program to answer.
inline constexpr std::chrono::seconds kLaunchWait{10};

// How long a launch waits, from the first refusal, for a program that answered it is quitting
// to end: the quit's longest path (the capture's stop, at most 10 s beside the pages' 1 s save,
// then the exit handlers) and a margin.
inline constexpr std::chrono::seconds kQuittingWait{15};

// Claims the folder for this process, or hands the launch to the program that holds it. A
// program that refuses (it is quitting) is waited for until it ends, for at most kQuittingWait;
// one that gives no answer within kLaunchWait is an error ("… is not answering."), since the
// folder is still its own; one without the Launch method (an earlier release) is an error at
// once that says so. Touches nothing in the folder. Main thread, once, before the loop runs.
Result<InstanceRole> claim_data_folder(const std::filesystem::path& data_dir);

// Answers a later launch on this process's folder, on the main thread at default priority:
// returns whether it took the launch (false while quitting). Set after claim_data_folder
// returned first; until then a launch is taken, since the program is still coming up.
void on_later_launch(std::function<bool()> take);

}  // namespace dravik
