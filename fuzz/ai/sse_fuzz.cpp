// Arbitrary stream bytes, split at a point the input chooses: the splitter must give the same
// data either way, and the members read from each event's text must equal those of the parsed
// tree, refusing exactly the texts the strict reader refuses. Failed-response bodies and
// retry-after values go through their readers too.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ai/event_fields.h"
#include "ai/sse_parser.h"
#include "ai/stream_events.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace dravik;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::size_t cut = size ? data[0] % (size + 1) : 0;

  SseParser whole, split;
  auto all = whole.push_data(input);
  auto first = split.push_data(input.substr(0, cut));
  auto rest = split.push_data(input.substr(cut));
  first.insert(first.end(), rest.begin(), rest.end());
  if (first != all) std::abort();

  JsonReadOptions options;
  options.allow_duplicate = [](std::size_t, std::string_view) { return true; };
  for (const auto& text : all) {
    auto parsed = read_json(text, options);
    auto scanned = scan_event_fields(text);
    if (parsed.ok() != scanned.has_value()) std::abort();
    if (parsed.ok() && !(event_fields(parsed.value()) == *scanned)) std::abort();
    AiResult answer;
    if (scanned) {
      (void)fold_anthropic_event(*scanned, answer);
      (void)fold_openai_chunk(*scanned, answer);
    }
  }
  (void)api_error_from_response(500, std::string(input.substr(0, 40)), input);
  (void)parse_retry_after(input.substr(0, 64));
  return 0;
}
