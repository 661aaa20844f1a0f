/*
 * Collects the numeric directory names under the process root, sorts them, and reads one name from
 * each process's comm file.
 */
#include "system/process_list.h"

#include <dirent.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <memory>

namespace dravik {
namespace {

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

}  // namespace

std::vector<std::string> list_process_names(const std::string& proc_root) {
  std::unique_ptr<DIR, DirCloser> dir(opendir(proc_root.c_str()));
  if (!dir) return {};
  std::vector<std::uint64_t> pids;
  while (dirent* entry = readdir(dir.get())) {
    std::string_view name = entry->d_name;
    if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
    // Nineteen digits are at most 9,999,999,999,999,999,999, which fits in 64 bits, so stoull
    // cannot overflow and throw.
    if (name.size() > 19) continue;
    pids.push_back(std::stoull(std::string(name)));
  }
  // The sort is numeric, so 9 comes before 10; readdir promises no order.
  std::sort(pids.begin(), pids.end());
  std::vector<std::string> names;
  names.reserve(pids.size());
  for (std::uint64_t pid : pids) {
    std::ifstream comm(proc_root + "/" + std::to_string(pid) + "/comm");
    std::string line;
    if (!comm || !std::getline(comm, line)) continue;
    names.push_back(std::move(line));
  }
  return names;
}

}  // namespace dravik
