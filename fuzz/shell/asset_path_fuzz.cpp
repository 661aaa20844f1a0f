// Request paths and stored streams from anywhere: serving never crashes and never answers
// with anything but a file of the table.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "shell/asset_table.h"

namespace {

// "<p>page</p>" and "x" as Brotli streams.
constexpr char kPage[] = "\x0b\x05\x80\x3c\x70\x3e\x70\x61\x67\x65\x3c\x2f\x70\x3e\x03";
constexpr char kScript[] = "\x0b\x00\x80\x78\x03";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const dravik::AssetTable table({{"/index.html", std::string_view(kPage, sizeof kPage - 1)},
                                  {"/app.js", std::string_view(kScript, sizeof kScript - 1)},
                                  {"/fuzzed.bin", input}},
                                 {}, {});
  auto served = dravik::serve_asset(table, input);
  if (!served.ok()) return 0;
  const std::string& key = served.value().key;
  if (key != "/index.html" && key != "/app.js" && key != "/fuzzed.bin") std::abort();
  (void)dravik::brotli_decode(input);
  return 0;
}
