#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace dravik {

// One program per data folder, through GApplication's unique instance on the session bus: the
// first launch on a folder owns a bus name made from it, a later launch asks that program to
// show itself and ends. Other data folders (the tests' private ones) each have their own name.

// The application id that stands for a data folder: the identifier, then "data_" and 32 hex
// digits of the SHA-256 of the folder's path with ".", ".." and symbolic links resolved, so every
// spelling of one folder gives one id. A valid D-Bus name for any path.
std::string instance_id(const std::filesystem::path& data_dir);

enum class InstanceRole {
  // This process is the folder's program, or runs on its own because there is no session bus.
  first,
  // Another program holds the folder and has been asked to show itself: end with status 0.
  handed_over,
};

// Claims the folder for this process, or hands over to the program that holds it. Touches
// nothing in the folder. Main thread, once, before the loop runs.
InstanceRole claim_data_folder(const std::filesystem::path& data_dir);

// What a later launch on this process's folder asks for, called on the main thread; set after
// claim_data_folder returned first.
void on_later_launch(std::function<void()> show);

}  // namespace dravik
