// Feeds untrusted bytes to the ZIP reader, the document-part scan and the normaliser. The first
// byte picks how the rest is used: as a whole archive, or as the compressed body of a
// well-formed archive's "word/document.xml" (so the decoders and size checks see it).
#include <cstddef>
#include <cstdint>
#include <string>

#include "documents/docx_text.h"
#include "documents/text_normalize.h"
#include "documents/zip_reader.h"

namespace {

void put16(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void put32(std::string& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

std::string wrap(std::uint16_t method, std::uint32_t declared, std::uint32_t crc, std::string_view body) {
  const std::string name = "word/document.xml";
  std::string out, central;
  auto header = [&](std::string& to, bool is_central) {
    put32(to, is_central ? 0x02014b50 : 0x04034b50);
    if (is_central) put16(to, 20);
    put16(to, 20);
    put16(to, 0);
    put16(to, method);
    put32(to, 0);
    put32(to, crc);
    put32(to, static_cast<std::uint32_t>(body.size()));
    put32(to, declared);
    put16(to, static_cast<std::uint32_t>(name.size()));
    put16(to, 0);
    if (is_central) {
      put16(to, 0);
      put16(to, 0);
      put16(to, 0);
      put32(to, 0);
      put32(to, 0);
    }
    to += name;
  };
  header(out, false);
  out += body;
  auto central_offset = static_cast<std::uint32_t>(out.size());
  header(central, true);
  out += central;
  put32(out, 0x06054b50);
  put32(out, 0);
  put16(out, 1);
  put16(out, 1);
  put32(out, static_cast<std::uint32_t>(central.size()));
  put32(out, central_offset);
  put16(out, 0);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string archive;
  switch (data[0] % 4) {
    case 0:
      archive = std::string(input);
      break;
    default: {
      if (input.size() < 8) return 0;
      auto read32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(input[at])) |
               static_cast<std::uint32_t>(static_cast<unsigned char>(input[at + 1])) << 8 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(input[at + 2])) << 16 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(input[at + 3])) << 24;
      };
      // Keep declared sizes small so each run stays quick.
      std::uint32_t declared = read32(0) % (1u << 20);
      std::uint16_t method = data[0] % 4 == 1 ? 8 : data[0] % 4 == 2 ? 93 : 0;
      archive = wrap(method, declared, read32(4), input.substr(8));
    }
  }
  dravik::MemorySource source(archive);
  (void)dravik::docx_text_from_source(source);
  std::string text = dravik::docx_xml_to_text(input);
  (void)dravik::normalize_extracted_text(text);
  (void)dravik::normalize_extracted_text(input);
  return 0;
}
