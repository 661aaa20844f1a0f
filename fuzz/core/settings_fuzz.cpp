// Any text read as a settings file: either refused, or a record whose own file text reads back
// to the same record.
#include <cstdlib>
#include <string_view>

#include "core/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto settings = dravik::settings_from_text(text);
  if (!settings.ok()) {
    if (settings.error().message().empty()) std::abort();
    return 0;
  }
  for (auto layout : {dravik::JsonLayout::Pretty, dravik::JsonLayout::Compact}) {
    auto again = dravik::settings_from_text(dravik::settings_to_json(settings.value(), layout));
    if (!again.ok() || !(again.value() == settings.value())) std::abort();
  }
  dravik::Settings normalized = settings.value();
  dravik::normalize_settings(normalized);
  if (normalized.detect_interval_secs < 2 || normalized.detect_interval_secs > 60) std::abort();
  return 0;
}
