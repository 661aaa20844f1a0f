/*
 * Pins down how arguments are read from an invoke message and the exact wording of each refusal. A
 * small adapter turns the result of the chosen reader into one string, so a table can compare
 * values and errors alike. The cases cover missing keys, wrong types, integer limits and a payload
 * of raw bytes, and a separate test covers the reader that is handed its own conversion function.
 */
#include "app/command_args.h"

#include <gtest/gtest.h>

#include "support/invoke_fixture.h"

namespace dravik {
namespace {

using dravik::testing::AnswerBox;
using dravik::testing::make_call;

// Lets a table row pick a reader, since the readers return different types and cannot share one
// function pointer type.
enum class Reader { Text, Bool, Size, I64, Json };

// The value as text, or the error sentence.
std::string read(Reader reader, const InvokeMessage& message, std::string_view key) {
  // Unwraps a result: show formats the value on success, otherwise the error's message is used.
  // The word put before a value (text, flag, size, i64, json) shows which reader produced it, so a
  // row cannot pass through the wrong one.
  auto text = [](auto result, auto show) { return result.ok() ? show(result.value()) : result.error().message(); };
  switch (reader) {
    case Reader::Text:
      return text(read_text_arg(message, key), [](const std::string& v) { return "text " + v; });
    case Reader::Bool:
      return text(read_bool_arg(message, key), [](bool v) { return std::string(v ? "flag true" : "flag false"); });
    case Reader::Size:
      return text(read_size_arg(message, key), [](std::uint64_t v) { return "size " + std::to_string(v); });
    case Reader::I64:
      return text(read_i64_arg(message, key), [](std::int64_t v) { return "i64 " + std::to_string(v); });
    case Reader::Json:
      return text(read_json_arg(message, key), [](const Json& v) { return "json " + write_json(v); });
  }
  // Each enumerator returns inside the switch, so no table row gets here; the line gives the
  // function a value on the one path left.
  return "";
}

TEST(CommandArgs, ReadersGiveTheValueOrTheExactArgumentError) {
  // Arguments that are not an object, such as ["x"] or null, count as lacking the key and get the
  // same sentence. So does a key in another letter case, URL for url.
  struct Case {
    Reader reader;
    std::string command;
    std::string key;
    std::string args;
    std::string expected;
  };
  // The integer rows sit on the edges of the types. 18446744073709551615 is the largest unsigned
  // 64-bit value and passes; one more fits no integer type, is parsed as a double and is refused
  // as floating point. 9223372036854775808 still fits unsigned but not signed, so it is an invalid
  // value rather than an invalid type. 2.0 is refused too, because a whole number written with a
  // decimal point stays floating point.
  const Case cases[] = {
      {Reader::Text, "open_link", "url", R"({"url":"https://x/ y"})", "text https://x/ y"},
      {Reader::Text, "open_link", "url", R"({"url":" \u00e9 "})", "text  \xC3\xA9 "},
      {Reader::Text, "open_link", "url", R"({"url":null})",
       "invalid args `url` for command `open_link`: invalid type: null, expected a string"},
      {Reader::Text, "open_link", "url", R"({"url":["a"]})",
       "invalid args `url` for command `open_link`: invalid type: sequence, expected a string"},
      {Reader::Text, "open_link", "url", R"({"URL":"x"})",
       "invalid args `url` for command `open_link`: command open_link missing required key url"},
      {Reader::Text, "open_link", "url", R"(["x"])",
       "invalid args `url` for command `open_link`: command open_link missing required key url"},
      {Reader::Text, "open_link", "url", "null",
       "invalid args `url` for command `open_link`: command open_link missing required key url"},
      {Reader::Bool, "seg_bookmark", "on", R"({"on":false})", "flag false"},
      {Reader::Bool, "seg_bookmark", "on", R"({"on":1})",
       "invalid args `on` for command `seg_bookmark`: invalid type: integer `1`, expected a boolean"},
      {Reader::Bool, "seg_bookmark", "on", R"({"on":"true"})",
       "invalid args `on` for command `seg_bookmark`: invalid type: string \"true\", expected a boolean"},
      {Reader::Size, "diag_recent", "lines", R"({"lines":18446744073709551615})", "size 18446744073709551615"},
      {Reader::Size, "diag_recent", "lines", R"({"lines":-1})",
       "invalid args `lines` for command `diag_recent`: invalid value: integer `-1`, expected usize"},
      {Reader::Size, "diag_recent", "lines", R"({"lines":2.5})",
       "invalid args `lines` for command `diag_recent`: invalid type: floating point `2.5`, expected usize"},
      {Reader::Size, "diag_recent", "lines", R"({"lines":2.0})",
       "invalid args `lines` for command `diag_recent`: invalid type: floating point `2.0`, expected usize"},
      {Reader::Size, "diag_recent", "lines", R"({"lines":18446744073709551616})",
       "invalid args `lines` for command `diag_recent`: invalid type: floating point `1.8446744073709552e19`, expected usize"},
      {Reader::Size, "diag_recent", "lines", R"({"lines":{}})",
       "invalid args `lines` for command `diag_recent`: invalid type: map, expected usize"},
      {Reader::I64, "claim_auto_answer", "segmentId", R"({"segmentId":-9223372036854775808})",
       "i64 -9223372036854775808"},
      {Reader::I64, "claim_auto_answer", "segmentId", R"({"segmentId":9223372036854775807})", "i64 9223372036854775807"},
      {Reader::I64, "claim_auto_answer", "segmentId", R"({"segmentId":9223372036854775808})",
       "invalid args `segmentId` for command `claim_auto_answer`: invalid value: integer `9223372036854775808`, expected i64"},
      {Reader::I64, "claim_auto_answer", "segmentId", R"({"segmentId":true})",
       "invalid args `segmentId` for command `claim_auto_answer`: invalid type: boolean `true`, expected i64"},
      {Reader::I64, "claim_auto_answer", "segmentId", R"({"segmentId":-9223372036854775809})",
       "invalid args `segmentId` for command `claim_auto_answer`: invalid type: floating point `-9.223372036854776e18`, expected i64"},
      {Reader::I64, "claim_auto_answer", "segmentId", R"({})",
       "invalid args `segmentId` for command `claim_auto_answer`: command claim_auto_answer missing required key segmentId"},
      {Reader::Json, "doc_put", "data", R"({"data":null})", "json null"},
      {Reader::Json, "doc_put", "data", R"({"data":{"b":1,"a":[2]}})", R"(json {"a":[2],"b":1})"},
  };
  for (const auto& c : cases) {
    AnswerBox box;
    auto args = read_json(c.args);
    ASSERT_TRUE(args.ok()) << c.args;
    InvokeMessage message = make_call(c.command, args.value(), box);
    EXPECT_EQ(read(c.reader, message, c.key), c.expected) << c.command << " " << c.args;
    EXPECT_EQ(box.get().count, 0);  // readers never answer by themselves
  }
}

TEST(CommandArgs, BytesPayloadIsRefusedByEveryReader) {
  AnswerBox box;
  InvokeMessage message = make_call("doc_put", Json::object(), box);
  // Replaces the JSON payload with raw bytes, which have no keys to look up; the error still names
  // the key that was asked for.
  message.payload = Bytes{1, 2, 3};
  const std::string expected =
      "invalid args `data` for command `doc_put`: command doc_put expected a value for key data but the IPC call "
      "used a bytes payload";
  for (Reader reader : {Reader::Text, Reader::Bool, Reader::Size, Reader::I64, Reader::Json}) {
    EXPECT_EQ(read(reader, message, "data"), expected);
  }
}

TEST(CommandArgs, RecordReaderMessageBecomesTheReason) {
  AnswerBox box;
  InvokeMessage message = make_call("settings_set", Json::parse(R"({"settings":{"theme":null}})"), box);
  // The lambda plays the caller's conversion. Its error holds only the reason, and the reader puts
  // the argument and command names in front of it. Within this test the local variable hides the
  // function read above.
  auto read = read_record_arg(message, "settings", [](const Json& value) -> Result<int> {
    if (value["theme"].is_null()) return Error("invalid type: null, expected a string");
    return 1;
  });
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error().message(),
            "invalid args `settings` for command `settings_set`: invalid type: null, expected a string");
}

}  // namespace
}  // namespace dravik
