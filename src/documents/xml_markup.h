#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

namespace dravik {

// The pieces of XML markup a tolerant left-to-right scan needs; not a parser. Every view points
// into the scanned text.

// A start, end or empty-element tag, from the text between its "<" and ">".
struct MarkupTag {
  std::string_view prefix;      // before the name's colon; empty when the name has none
  std::string_view local;       // the name after the colon
  std::string_view attributes;  // the text after the name
  bool closing = false;         // </name>
  bool empty = false;           // <name/>
};

MarkupTag read_markup_tag(std::string_view inside);

// The position of the ">" that ends the tag whose "<" is at `open`, a ">" inside a quoted
// attribute value not counting; npos when the tag never ends.
std::size_t markup_tag_end(std::string_view xml, std::size_t open);

// Calls `each` with every attribute's prefix, local name and value (as written, references not
// decoded), in order; stops at the first one that is not name="value" or name='value'.
void for_each_attribute(std::string_view attributes,
                        const std::function<void(std::string_view prefix, std::string_view local,
                                                 std::string_view value)>& each);

}  // namespace dravik
