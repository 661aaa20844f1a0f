/*
 * Reads replies that did not come as the expected event stream, giving either a finished answer or
 * an error message. media_type reduces the header to a bare name, by which stream_body chooses
 * between read_completion and not_an_answer. For a failed status, plain_error_text passes the body
 * through visible_text and then excerpt, in that order, so that markup does not use up the short
 * excerpt. The functions work on their arguments alone and keep nothing between calls.
 */
#include "ai/reply_checks.h"

#include "ai/event_fields.h"
#include "core/json.h"
#include "core/text.h"
#include "net/http_reason.h"
#include "net/http_values.h"

namespace dravik {
namespace {

constexpr std::size_t kExcerptBytes = 120;

// Changes ASCII letters only. Bytes of multi-byte UTF-8 characters pass through and the length
// stays the same, so an offset found in a lowered copy is valid in the original.
char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lower(c);
  return out;
}

bool looks_like_html(const std::string& low) {
  for (const char* mark : {"<!doctype", "<html", "<head", "<body", "<title"})
    if (low.find(mark) != std::string::npos) return true;
  return false;
}

// The plain text of a body with its white space runs made single spaces; of a web page, its
// title (or its text without tags).
std::string visible_text(std::string_view text) {
  std::string low = lowered(text);
  bool html = looks_like_html(low);
  if (auto open = low.find("<title"); html && open != std::string::npos) {
    auto start = low.find('>', open);
    auto end = low.find("</title", open);
    // A "</title" ahead of the '>' would make the length below wrap around; such a page keeps its
    // whole text and only loses its tags.
    if (start != std::string::npos && end != std::string::npos && start < end)
      text = text.substr(start + 1, end - start - 1);
  }
  std::string out;
  bool in_tag = false, space = false;
  for (char c : text) {
    // In text that is not a web page '<' is an ordinary character, so "a < b" survives.
    if (c == '<' && html) in_tag = true;
    if (in_tag) {
      // The end of a tag counts as white space: "<p>one</p><p>two" becomes "one two", not
      // "onetwo".
      if (c == '>') in_tag = false, space = true;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      space = true;
      continue;
    }
    // A space is written only ahead of a visible character, which drops leading and trailing white
    // space.
    if (space && !out.empty()) out += ' ';
    space = false;
    out += c;
  }
  return out;
}

// At most kExcerptBytes, cut before a character boundary, with an ellipsis when cut.
std::string excerpt(std::string text) {
  if (text.size() <= kExcerptBytes) return text;
  // text[cut] is the first byte dropped. If a three-byte character fills bytes 119 to 121, byte
  // 120 is a continuation byte, so cut steps back to 119 and the whole character goes.
  std::size_t cut = kExcerptBytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  text.resize(cut);
  return text + "\xE2\x80\xA6";
}

}  // namespace

std::string media_type(const std::optional<std::string>& content_type) {
  if (!content_type) return {};
  std::string_view value = *content_type;
  value = value.substr(0, value.find(';'));
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  return lowered(value);
}

AiError not_an_answer(std::string_view url, std::string_view media) {
  std::string what = media == "text/html" || media == "application/xhtml+xml"
                         ? "a web page (" + std::string(media) + ")"
                     : media == "application/json" ? "JSON (application/json)"
                     : media.empty()               ? "a reply without a content type"
                                                   : std::string(media);
  return AiError::not_answer("The server at " + address_origin(url) + " sent " + what +
                             ", not an answer stream. Check the base URL.");
}

AiError no_answer_events(std::string_view url) {
  return AiError::not_answer(
      "The server at " + address_origin(url) +
      " sent an event stream with no answer events in it. Check the base URL.");
}

std::optional<AiResult> read_completion(std::string_view body) {
  JsonReadOptions options;
  options.allow_duplicate = [](std::size_t, std::string_view) { return true; };
  auto parsed = read_json(utf8_lossy(body), options);
  if (!parsed.ok()) return std::nullopt;
  const Json& value = parsed.value();
  const Json* choices = json_member(&value, "choices");
  if (!choices || !choices->is_array() || choices->empty()) return std::nullopt;
  const Json* content = json_member(json_member(&(*choices)[0], "message"), "content");
  // A null content gives no answer, while an empty string is a valid, empty one.
  if (!content || !content->is_string()) return std::nullopt;
  AiResult answer;
  answer.text = content->get<std::string>();
  // The counts and names read as a stream's last chunk reads them.
  EventFields fields = event_fields(value);
  if (fields.model) answer.model = *fields.model;
  answer.input_tokens = fields.usage_prompt_tokens.value_or(0);
  answer.output_tokens = fields.usage_completion_tokens.value_or(0);
  if (const Json* reason = json_member(&(*choices)[0], "finish_reason");
      reason && reason->is_string())
    answer.stop_reason = reason->get<std::string>();
  return answer;
}

std::string plain_error_text(std::uint16_t status, std::string_view body) {
  std::string reason(http_reason_phrase(status));
  if (reason.front() == '<') reason.clear();
  std::string text = excerpt(visible_text(body));
  // A page titled "502 Bad Gateway" says nothing the reason does not.
  std::string status_and_reason = std::to_string(status) + " " + reason;
  // A 502 page titled "502 Bad Gateway" thus ends as "Bad Gateway."; with the title "Upstream
  // down" it gives "Bad Gateway: Upstream down".
  if (lowered(text) == lowered(reason) || lowered(text) == lowered(status_and_reason)) text.clear();
  if (reason.empty()) return text;
  return text.empty() ? reason + "." : reason + ": " + text;
}

std::string redirect_text(std::string_view request_url,
                          const std::optional<std::string>& location) {
  // A missing header and one that does not resolve give the same sentence.
  std::optional<std::string> target =
      location ? resolve_reference(request_url, *location) : std::nullopt;
  if (!target) return "The server redirected the request without saying where to.";
  return "The server redirected the request to " + *target +
         ". Redirects are not followed: put the final address in Settings.";
}

}  // namespace dravik
