#pragma once

#include <sqlite3.h>

#include <string>
#include <string_view>

#include "core/result.h"

namespace dravik {

// The text with every letter in its Unicode lower case, one scalar value for one (the page's
// searches compare in the same form); bytes that are not valid UTF-8 stay as they are.
std::string fold_case(std::string_view text);

// Adds folded_contains(text, needle) to the connection: 1 when fold_case(text) contains
// fold_case(needle), taken literally; NULL in either gives 0. Call once, right after opening.
Result<void> add_case_fold_functions(sqlite3* db);

}  // namespace dravik
