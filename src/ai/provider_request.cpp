/*
 * Turns application settings and one AI request into the URL, key and JSON body of a streaming
 * HTTP POST, in either the OpenAI or the Anthropic format. Images are first merged into a copy of
 * the conversation, then the body is built around that copy, and the headers are derived last from
 * the finished request. The functions share no state and leave their inputs unchanged, so one
 * result can serve several attempts.
 */
#include "ai/provider_request.h"

#include "core/text.h"

namespace dravik {
namespace {

// Trimming serves the test alone; callers send the original text with its outer white space.
bool present_and_not_blank(const std::optional<std::string>& text) {
  return text && !trim_unicode(*text).empty();
}

}  // namespace

// The single image comes before the list, and empty strings are dropped. An empty result tells
// build_provider_request to leave the messages as they are.
std::vector<std::string> collect_images(const AiRequest& request) {
  std::vector<std::string> images;
  if (request.image_jpeg && !request.image_jpeg->empty()) images.push_back(*request.image_jpeg);
  if (request.images) {
    for (const auto& image : *request.images)
      if (!image.empty()) images.push_back(image);
  }
  return images;
}

// Searches from the end, so in user, assistant, user the third message gets the images. Its string
// content becomes a list of parts, with the text before the images for OpenAI and after them for
// Anthropic. Without a user message the copy is returned unchanged.
Json attach_images(const Json& messages, const std::vector<std::string>& images, bool is_openai) {
  if (!messages.is_array()) return Json::array();
  Json copy = messages;
  for (auto it = copy.rbegin(); it != copy.rend(); ++it) {
    if (!it->is_object()) continue;
    auto role = it->find("role");
    if (role == it->end() || !role->is_string() || role->get_ref<const std::string&>() != "user")
      continue;
    auto content = it->find("content");
    std::string text =
        content != it->end() && content->is_string() ? content->get<std::string>() : "";
    Json parts = Json::array();
    if (is_openai) {
      parts.push_back({{"type", "text"}, {"text", text}});
      for (const auto& image : images)
        parts.push_back(
            {{"type", "image_url"}, {"image_url", {{"url", "data:image/jpeg;base64," + image}}}});
    } else {
      for (const auto& image : images)
        parts.push_back(
            {{"type", "image"},
             {"source", {{"type", "base64"}, {"media_type", "image/jpeg"}, {"data", image}}}});
      parts.push_back({{"type", "text"}, {"text", text}});
    }
    (*it)["content"] = std::move(parts);
    // Stopping here keeps earlier user turns as plain text.
    break;
  }
  return copy;
}

Json build_openai_messages(const std::optional<std::string>& system, const Json& messages) {
  Json list = Json::array();
  // OpenAI takes the system prompt as the first message, whereas the Anthropic body has a separate
  // "system" member.
  if (present_and_not_blank(system)) list.push_back({{"role", "system"}, {"content", *system}});
  if (messages.is_array())
    for (const auto& message : messages) list.push_back(message);
  return list;
}

ProviderRequest build_provider_request(const Settings& settings, const AiRequest& request,
                                       bool deep, bool is_openai, const std::string& model,
                                       const std::string& key, std::string_view anthropic_base) {
  std::vector<std::string> images = collect_images(request);
  Json messages =
      images.empty() ? request.messages : attach_images(request.messages, images, is_openai);

  ProviderRequest out;
  out.api_key = key;
  out.is_openai = is_openai;
  out.body = Json::object();
  if (is_openai) {
    // Trailing slashes go before the path is added, so "host/v1//" gives
    // "host/v1/chat/completions" without a doubled slash.
    std::string_view base = trim_unicode(settings.openai_base_url);
    while (!base.empty() && base.back() == '/') base.remove_suffix(1);
    out.url = std::string(base) + "/chat/completions";
    out.body["model"] = model;
    out.body["stream"] = true;
    // OpenAI streams carry token counts only on request; fold_openai_chunk reads them.
    out.body["stream_options"] = {{"include_usage", true}};
    out.body["messages"] = build_openai_messages(request.system, messages);
    // workspace_id stays empty on this path, which keeps its header out of provider_headers.
    return out;
  }
  out.url = std::string(anthropic_base) + "/v1/messages";
  out.workspace_id = std::string(trim_unicode(settings.anthropic_workspace_id));
  out.body["model"] = model;
  out.body["max_tokens"] = request.max_tokens.value_or(16000);
  out.body["stream"] = true;
  out.body["messages"] = std::move(messages);
  if (present_and_not_blank(request.system)) out.body["system"] = *request.system;
  const std::string& effort = deep ? settings.deep_effort : settings.fast_effort;
  // An empty effort or "none" omits the member altogether instead of sending a value.
  if (!effort.empty() && effort != "none") out.body["output_config"] = {{"effort", effort}};
  return out;
}

HeaderList provider_headers(const ProviderRequest& request) {
  HeaderList headers;
  headers.emplace_back("content-type", "application/json");
  if (request.is_openai) {
    headers.emplace_back("authorization", "Bearer " + request.api_key);
  } else {
    headers.emplace_back("x-api-key", request.api_key);
    headers.emplace_back("anthropic-version", "2026-10-21");
  }
  if (!request.workspace_id.empty())
    headers.emplace_back("anthropic-workspace-id", request.workspace_id);
  return headers;
}

}  // namespace dravik
