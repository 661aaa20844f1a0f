/*
 * Feeds parse_accelerator two tables of texts: those that must give a modifier mask and one key
 * name, and those that must fail with an exact message. Each loop stops at the first case whose
 * outcome is the wrong kind, and prints the input text with a failure so the case can be found.
 */
#include "shell/accelerator.h"

#include <gtest/gtest.h>

namespace dravik {
namespace {

TEST(ShellAccelerator, ParsesModifiersAndOneKey) {
  struct Case {
    const char* text;
    std::uint32_t modifiers;
    const char* key;
  };
  // The table pins the normal form: spaces round parts are dropped, case and order of modifiers do
  // not matter, and "k" and "KeyJ" become "K" and "J". A comma is renamed to "Comma", and a key
  // without modifiers, as in F12, is accepted with mask 0.
  const Case cases[] = {
      {"CmdOrCtrl+Shift+Space", Accelerator::control | Accelerator::shift, "Space"},
      {"CmdOrCtrl+Shift+K", Accelerator::control | Accelerator::shift, "K"},
      {"ctrl+shift+k", Accelerator::control | Accelerator::shift, "K"},
      {" Shift + CmdOrCtrl + k ", Accelerator::control | Accelerator::shift, "K"},
      {"Alt+F4", Accelerator::alt, "F4"},
      {"Super+1", Accelerator::super, "1"},
      {"CmdOrCtrl+,", Accelerator::control, "Comma"},
      {"Control+Alt+ArrowUp", Accelerator::control | Accelerator::alt, "ArrowUp"},
      {"Ctrl+KeyJ", Accelerator::control, "J"},
      {"F12", 0, "F12"},
  };
  for (const Case& c : cases) {
    auto parsed = parse_accelerator(c.text);
    ASSERT_TRUE(parsed.ok()) << c.text << ": " << parsed.error().message();
    EXPECT_EQ(parsed.value().modifiers, c.modifiers) << c.text;
    EXPECT_EQ(parsed.value().key, c.key) << c.text;
  }
  // CmdOrCtrl and Ctrl are the same shortcut here.
  EXPECT_EQ(parse_accelerator("CmdOrCtrl+Shift+K").value(), parse_accelerator("Ctrl+Shift+K").value());
}

TEST(ShellAccelerator, RefusesTextsThatNameNoSingleKey) {
  struct Case {
    const char* text;
    const char* error;
  };
  // Which message wins matters here. "Ctrl++K" splits into "Ctrl", an empty part and "K", and the
  // empty part is what gets reported.
  const Case cases[] = {
      {"", "The shortcut is empty."},
      {"   ", "The shortcut is empty."},
      {"Ctrl+Shift", "The shortcut \"Ctrl+Shift\" names no key."},
      {"Ctrl+K+J", "The shortcut \"Ctrl+K+J\" names more than one key."},
      {"Ctrl++K", "The shortcut \"Ctrl++K\" has an empty part."},
      {"Ctrl+", "The shortcut \"Ctrl+\" has an empty part."},
      {"Hyper+K", "The shortcut \"Hyper+K\" has an unknown key \"Hyper\"."},
      {"Ctrl+F25", "The shortcut \"Ctrl+F25\" has an unknown key \"F25\"."},
      {"Ctrl+\xc3\xa9", "The shortcut \"Ctrl+\xc3\xa9\" has an unknown key \"\xc3\xa9\"."},
  };
  for (const Case& c : cases) {
    auto parsed = parse_accelerator(c.text);
    ASSERT_FALSE(parsed.ok()) << c.text;
    EXPECT_EQ(parsed.error().message(), c.error) << c.text;
  }
  EXPECT_FALSE(parse_accelerator(std::string(100000, '+')).ok());
}

}  // namespace
}  // namespace dravik
