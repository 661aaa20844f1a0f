#pragma once

#include <array>
#include <string_view>

namespace dravik {

// One row of the tray's "Go To" submenu: the item id, its label and the view it opens.
struct NavMenuRow {
  std::string_view id;
  std::string_view label;
  std::string_view view;
};

inline constexpr std::array<NavMenuRow, 8> kNavMenuRows{{
    {"nav:dashboard", "Sessions", "dashboard"},
    {"nav:meeting", "Meeting Copilot", "meeting"},
    {"nav:interview", "Interview Coach", "interview"},
    {"nav:documents", "Documents", "documents"},
    {"nav:workspace", "Personal Workspace", "workspace"},
    {"nav:meetings", "Meeting History", "meetings"},
    {"nav:interviews", "Interview History", "interviews"},
    {"nav:conversations", "AI Conversations", "conversations"},
}};

// The maker's contact page that "Help and Support" opens.
inline constexpr std::string_view kContactPage = "https://dravik.app/contact";

// The row with that id, or null.
inline const NavMenuRow* nav_menu_row(std::string_view id) {
  for (const NavMenuRow& row : kNavMenuRows)
    if (row.id == id) return &row;
  return nullptr;
}

}  // namespace dravik
