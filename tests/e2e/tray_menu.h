#pragma once

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "program.h"

namespace dravik::testing {

inline constexpr const char* kMenuPath = "/org/ayatana/NotificationItem/dravik_main/Menu";

struct MenuItem {
  int id = 0;
  std::string label;
  bool separator = false;
  bool disabled = false;
  std::string shortcut;  // as gdbus prints it, e.g. [['Control', 'q']]
  std::vector<MenuItem> children;
};

// Reads the text gdbus prints for a dbusmenu layout: (id, {props}, [children]).
class LayoutReader {
 public:
  explicit LayoutReader(std::string text) : m_text(std::move(text)) {}

  std::optional<MenuItem> root() {
    m_at = m_text.find("(0, {");
    if (m_at == std::string::npos) return std::nullopt;
    return item();
  }

 private:
  MenuItem item() {
    MenuItem out;
    ++m_at;  // '('
    out.id = std::atoi(m_text.c_str() + m_at);
    const std::size_t props_begin = m_text.find('{', m_at);
    const std::size_t props_end = matching(props_begin, '{', '}');
    const std::string props = m_text.substr(props_begin, props_end - props_begin);
    std::smatch match;
    if (std::regex_search(props, match, std::regex("'label': <'([^']*)'>"))) out.label = match[1];
    if (std::regex_search(props, match, std::regex("'shortcut': <(\\[\\[[^\\]]*\\]\\])>")))
      out.shortcut = match[1];
    out.separator = props.find("'type': <'separator'>") != std::string::npos;
    out.disabled = props.find("'enabled': <false>") != std::string::npos;
    m_at = m_text.find('[', props_end);
    const std::size_t list_end = matching(m_at, '[', ']');
    while (true) {
      const std::size_t next = m_text.find("<(", m_at);
      if (next == std::string::npos || next > list_end) break;
      m_at = next + 1;
      out.children.push_back(item());
      m_at = std::max(m_at, next + 1);
    }
    m_at = list_end + 1;
    return out;
  }

  // The index just past the bracket that closes the one at `open`, skipping quoted text.
  std::size_t matching(std::size_t open, char up, char down) const {
    int depth = 0;
    bool quoted = false;
    for (std::size_t i = open; i < m_text.size(); ++i) {
      const char c = m_text[i];
      if (c == '\'' && (i == 0 || m_text[i - 1] != '\\')) quoted = !quoted;
      if (quoted) continue;
      if (c == up) ++depth;
      if (c == down && --depth == 0) return i + 1;
    }
    return m_text.size();
  }

  std::string m_text;
  std::size_t m_at = 0;
};

// The program's tray menu as it answers on the bus, or none.
inline std::optional<MenuItem> menu_of(const Program& owner) {
  const std::string bus = owner.bus_name();
  if (bus.empty()) return std::nullopt;
  const std::string text =
      run_command("gdbus call --session --dest " + bus + " --object-path " + kMenuPath +
                  " --method com.canonical.dbusmenu.GetLayout -- 0 -1 '@as []'");
  return LayoutReader(text).root();
}

// How many of these programs have a tray menu that answers on the bus.
inline int tray_items(std::initializer_list<const Program*> programs) {
  int count = 0;
  for (const Program* each : programs) count += menu_of(*each) ? 1 : 0;
  return count;
}

inline const MenuItem* find(const MenuItem& item, const std::string& label) {
  if (item.label == label) return &item;
  for (const MenuItem& child : item.children)
    if (const MenuItem* found = find(child, label)) return found;
  return nullptr;
}

// Picks the item with this label as the tray does.
inline void click(const Program& owner, const std::string& label) {
  auto root = menu_of(owner);
  ASSERT_TRUE(root);
  const MenuItem* item = find(*root, label);
  ASSERT_TRUE(item) << label;
  run_command("gdbus call --session --dest " + owner.bus_name() + " --object-path " + kMenuPath +
              " --method com.canonical.dbusmenu.Event -- " + std::to_string(item->id) +
              " clicked '<\"\">' 0");
}

}  // namespace dravik::testing
