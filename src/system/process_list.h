#pragma once

#include <string>
#include <vector>

namespace dravik {

// The name of every running process (the kernel's task name), in ascending process id order.
// Processes that end while the list is read are left out; an unreadable /proc gives an empty
// list. Any thread.
std::vector<std::string> list_process_names(const std::string& proc_root = "/proc");

}  // namespace dravik
