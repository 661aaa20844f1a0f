/*
 * Turns a path into cleaned-up text: the extension picks a reader, and whatever it returns goes
 * through one shared normalising step. The extension comes from the final path component, so dots
 * in folder names play no part.
 */
#include "documents/extract_text.h"

#include "documents/docx_text.h"
#include "documents/pdf_text.h"
#include "documents/text_file.h"
#include "documents/text_normalize.h"
#include "documents/zip_reader.h"

namespace dravik {

std::string final_path_component(const std::string& path) {
  std::string_view name = path;
  while (name.size() > 1 && name.back() == '/') name.remove_suffix(1);
  // For "/a/b.PDF/" the slash at the end is already gone, so this leaves "b.PDF".
  if (auto slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
  if (name == "/" || name == "." || name == "..") return {};
  return std::string(name);
}

std::string file_extension(const std::string& path) {
  std::string name = final_path_component(path);
  auto dot = name.rfind('.');
  // ".md" counts as a name without an extension, while "notes.tar.gz" gives "gz".
  if (dot == std::string_view::npos || dot == 0) return {};
  // ASCII folding is enough: no other capital lower-cases to one of the accepted extensions,
  // and bytes outside ASCII never match them.
  std::string extension = name.substr(dot + 1);
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return extension;
}

Result<std::string> extract_text(const std::string& path) {
  std::string extension = file_extension(path);
  std::string raw;
  if (extension == "docx") {
    auto file = TRY(FileSource::open(path));
    raw = TRY(docx_text_from_source(*file));
  } else if (extension == "pdf") {
    auto text = pdf_text(path);
    // Unlike the other branches, this one rewrites the error, because pdf_text leaves the prefix
    // to its caller.
    if (!text) return Error("Could not read PDF: " + text.error().message());
    raw = text.release_value();
  } else if (extension == "txt" || extension == "md") {
    raw = TRY(read_text_file(path));
  } else {
    return Error("Unsupported file type. Use PDF or DOCX.");
  }
  // Text that is too short is rejected here, whichever reader produced it.
  return normalize_extracted_text(raw);
}

}  // namespace dravik
