#pragma once

// What the whole-program benchmarks read from a running program: its windows on the X server
// and its processes in /proc. Linux only; the window helpers need an open display.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

namespace dravik::bench {

// Windows come and go while the tree is walked; a vanished one is simply skipped.
inline int ignore_x_errors(Display*, XErrorEvent*) { return 0; }

// The first viewable window below root with exactly this title, or 0.
inline Window find_titled(Display* display, Window root, const char* title) {
  Window parent, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, root, &root, &parent, &children, &count)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < count && !found; ++i) {
    char* name = nullptr;
    if (XFetchName(display, children[i], &name) && name) {
      if (std::strcmp(name, title) == 0) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, children[i], &attributes) &&
            attributes.map_state == IsViewable)
          found = children[i];
      }
      XFree(name);
    }
    if (!found) found = find_titled(display, children[i], title);
  }
  if (children) XFree(children);
  return found;
}

// Painted: the window shows at least a few distinct colours (text on a background).
inline bool painted(Display* display, Window window) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes)) return false;
  XImage* image =
      XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
  if (!image) return false;
  std::set<unsigned long> colours;
  for (int y = 0; y < attributes.height && colours.size() < 6; y += 7)
    for (int x = 0; x < attributes.width && colours.size() < 6; x += 7)
      colours.insert(XGetPixel(image, x, y));
  XDestroyImage(image);
  return colours.size() >= 6;
}

// The process and its descendants; a child may hang off any of its parent's threads.
inline std::vector<pid_t> process_tree(pid_t root) {
  std::vector<pid_t> tree{root};
  for (std::size_t i = 0; i < tree.size(); ++i) {
    std::error_code error;
    const std::filesystem::path tasks = "/proc/" + std::to_string(tree[i]) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
      std::ifstream children(task.path() / "children");
      pid_t child;
      while (children >> child) tree.push_back(child);
    }
  }
  return tree;
}

// A field of one process's smaps_rollup ("Rss", "Pss", "Private_Dirty"), in kB; 0 when gone.
inline long rollup_field(pid_t pid, const std::string& field) {
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string line;
  while (std::getline(rollup, line))
    if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
  return 0;
}

// Sums a field of smaps_rollup over the processes, in kB.
inline long sum_field(const std::vector<pid_t>& tree, const std::string& field) {
  long total = 0;
  for (pid_t pid : tree) total += rollup_field(pid, field);
  return total;
}

// The present physical pages of one process, read from its pagemap. Reading page frame numbers
// needs root (CAP_SYS_ADMIN); without it the kernel reports them as 0 and the list stays empty.
inline std::vector<std::uint64_t> resident_frames(pid_t pid) {
  std::vector<std::uint64_t> frames;
  const std::string base = "/proc/" + std::to_string(pid);
  std::ifstream maps(base + "/maps");
  const int pagemap = ::open((base + "/pagemap").c_str(), O_RDONLY | O_CLOEXEC);
  if (pagemap < 0) return frames;
  const std::uint64_t page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  std::string line;
  std::vector<std::uint64_t> entries;
  while (std::getline(maps, line)) {
    std::uint64_t start = 0, end = 0;
    char dash = 0;
    std::istringstream range(line);
    range >> std::hex >> start >> dash >> end;
    if (line.find("[vsyscall]") != std::string::npos || end <= start) continue;
    entries.resize((end - start) / page);
    const ssize_t want = static_cast<ssize_t>(entries.size() * sizeof(std::uint64_t));
    if (::pread(pagemap, entries.data(), want, static_cast<off_t>(start / page * sizeof(std::uint64_t))) != want)
      continue;
    for (std::uint64_t entry : entries) {
      const std::uint64_t frame = entry & ((std::uint64_t{1} << 55) - 1);
      if ((entry >> 63) && frame) frames.push_back(frame);  // bit 63: present
    }
  }
  ::close(pagemap);
  return frames;
}

// PSS in kB with only the processes given counted as sharers: a page they share is split among
// them, a page shared with anything else (Xvfb, other programs) is charged to them in full. Unlike
// the kernel's PSS it does not fall when other programs map the same libraries, so it is the
// figure to compare across runs on a shared machine; an upper bound of the kernel's. 0 without
// root.
inline double own_pss_kb(const std::vector<pid_t>& tree) {
  std::vector<std::vector<std::uint64_t>> frames;
  std::unordered_map<std::uint64_t, int> sharers;
  for (pid_t pid : tree) {
    frames.push_back(resident_frames(pid));
    std::sort(frames.back().begin(), frames.back().end());
    frames.back().erase(std::unique(frames.back().begin(), frames.back().end()),
                        frames.back().end());
    for (std::uint64_t frame : frames.back()) ++sharers[frame];
  }
  double total = 0;
  for (const auto& list : frames)
    for (std::uint64_t frame : list) total += 1.0 / sharers[frame];
  return total * static_cast<double>(::sysconf(_SC_PAGESIZE)) / 1024.0;
}

// The process's name as the kernel keeps it (at most 15 characters).
inline std::string process_name(pid_t pid) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

// User plus system CPU time of the process's threads so far, in clock ticks.
inline long cpu_ticks(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const std::size_t close = text.rfind(')');  // the name may hold spaces and parentheses
  if (close == std::string::npos) return 0;
  std::vector<std::string> fields;
  std::size_t at = close + 2;
  while (at < text.size() && fields.size() < 13) {
    const std::size_t end = text.find(' ', at);
    fields.push_back(text.substr(at, end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  // Fields 14 and 15 of the line (utime, stime) are the 12th and 13th after the name.
  return fields.size() >= 13 ? std::atol(fields[11].c_str()) + std::atol(fields[12].c_str()) : 0;
}

inline double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace dravik::bench
