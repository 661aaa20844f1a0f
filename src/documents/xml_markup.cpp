/*
 * Cuts XML tags into names and attributes by scanning text, without building a tree or decoding
 * references. A caller can find a tag's end with markup_tag_end, pass the text between the
 * brackets to read_markup_tag, and give the resulting attributes to for_each_attribute. The
 * results are views, so the scanned buffer must outlive them.
 */
#include "documents/xml_markup.h"

#include <algorithm>

namespace dravik {
namespace {

constexpr std::string_view kSpace = " \t\r\n";

void split_name(std::string_view name, std::string_view& prefix, std::string_view& local) {
  const std::size_t colon = name.find(':');
  prefix = colon == std::string_view::npos ? std::string_view() : name.substr(0, colon);
  local = colon == std::string_view::npos ? name : name.substr(colon + 1);
}

}  // namespace

MarkupTag read_markup_tag(std::string_view inside) {
  MarkupTag tag;
  tag.closing = inside.starts_with('/');
  if (tag.closing) inside.remove_prefix(1);
  tag.empty = inside.ends_with('/');
  if (tag.empty) inside.remove_suffix(1);
  // When nothing follows the name the search gives npos; min turns that into the size, because
  // substr throws on a start past the end.
  const std::size_t name_end = std::min(inside.find_first_of(kSpace), inside.size());
  split_name(inside.substr(0, name_end), tag.prefix, tag.local);
  tag.attributes = inside.substr(name_end);
  return tag;
}

std::size_t markup_tag_end(std::string_view xml, std::size_t open) {
  for (std::size_t i = open + 1; i < xml.size(); ++i) {
    const char c = xml[i];
    if (c == '>') return i;
    if (c == '"' || c == '\'') {
      // Jumps to the closing quote, and the loop's ++i then steps past it.
      i = xml.find(c, i + 1);
      if (i == std::string_view::npos) return i;
    }
  }
  return std::string_view::npos;
}

void for_each_attribute(
    std::string_view attributes,
    const std::function<void(std::string_view, std::string_view, std::string_view)>& each) {
  std::size_t at = 0;
  for (;;) {
    at = attributes.find_first_not_of(kSpace, at);
    const std::size_t equals = attributes.find('=', at);
    if (at == std::string_view::npos || equals == std::string_view::npos) return;
    std::string_view name = attributes.substr(at, equals - at);
    name = name.substr(0, name.find_last_not_of(kSpace) + 1);
    const std::size_t quote = attributes.find_first_not_of(kSpace, equals + 1);
    if (quote == std::string_view::npos || (attributes[quote] != '"' && attributes[quote] != '\''))
      return;
    const std::size_t end = attributes.find(attributes[quote], quote + 1);
    // White space inside the name means a bare word came first: `checked id="1"` yields the name
    // `checked id` and ends the scan.
    if (end == std::string_view::npos || name.find_first_of(kSpace) != std::string_view::npos)
      return;
    std::string_view prefix, local;
    split_name(name, prefix, local);
    each(prefix, local, attributes.substr(quote + 1, end - quote - 1));
    at = end + 1;
  }
}

}  // namespace dravik
