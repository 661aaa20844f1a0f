#pragma once

#include <string>

namespace dravik::testing {

// A recorded Anthropic Messages stream: event lines, a ping, multi-byte text, CRLF endings on
// one event and a comment line.
inline std::string anthropic_stream() {
  return "event: message_start\n"
         "data: "
         "{\"type\":\"message_start\",\"message\":{\"id\":\"msg_1\",\"model\":\"claude-test\","
         "\"usage\":{\"input_tokens\":10,\"cache_read_input_tokens\":200,\"cache_creation_input_"
         "tokens\":5,"
         "\"output_tokens\":1}}}\n\n"
         "event: content_block_start\n"
         "data: "
         "{\"type\":\"content_block_start\",\"index\":0,\"content_block\":{\"type\":\"text\","
         "\"text\":\"\"}}\n\n"
         "event: ping\ndata: {\"type\":\"ping\"}\n\n"
         ": keep-alive comment\n\n"
         "event: content_block_delta\n"
         "data: "
         "{\"type\":\"content_block_delta\",\"index\":0,\"delta\":{\"type\":\"text_delta\","
         "\"text\":\"Caf\xC3\xA9 \"}}\n\n"
         "event: content_block_delta\r\n"
         "data: "
         "{\"type\":\"content_block_delta\",\"index\":0,\"delta\":{\"type\":\"text_delta\","
         "\"text\":\"\xE6\x97\xA5\xE6\x9C\xAC \"}}\r\n\r\n"
         "event: content_block_delta\n"
         "data: "
         "{\"type\":\"content_block_delta\",\"index\":0,\"delta\":{\"type\":\"text_delta\","
         "\"text\":\"\xF0\x9F\x98\x80!\"}}\n\n"
         "event: content_block_stop\ndata: {\"type\":\"content_block_stop\",\"index\":0}\n\n"
         "event: message_delta\n"
         "data: "
         "{\"type\":\"message_delta\",\"delta\":{\"stop_reason\":\"end_turn\"},\"usage\":{\"output_"
         "tokens\":42}}\n\n"
         "event: message_stop\ndata: {\"type\":\"message_stop\"}\n\n";
}

// A recorded chat-completions stream with the usage chunk and the end marker.
inline std::string openai_stream() {
  return "data: "
         "{\"id\":\"c1\",\"model\":\"gpt-test\",\"choices\":[{\"index\":0,\"delta\":{\"role\":"
         "\"assistant\","
         "\"content\":\"\"},\"finish_reason\":null}]}\n\n"
         "data: "
         "{\"id\":\"c1\",\"model\":\"gpt-test\",\"choices\":[{\"index\":0,\"delta\":{\"content\":"
         "\"Caf\xC3\xA9 \"}}]}\r\n\r\n"
         "data: "
         "{\"id\":\"c1\",\"model\":\"other\",\"choices\":[{\"index\":0,\"delta\":{\"content\":"
         "\"\xF0\x9F\x98\x80!\"}}]}\n\n"
         "data: "
         "{\"id\":\"c1\",\"choices\":[{\"index\":0,\"delta\":{},\"finish_reason\":\"stop\"}]}\n\n"
         "data: "
         "{\"id\":\"c1\",\"choices\":[],\"usage\":{\"prompt_tokens\":31,\"completion_tokens\":9}}"
         "\n\n"
         "data: [DONE]\n\n";
}

}  // namespace dravik::testing
