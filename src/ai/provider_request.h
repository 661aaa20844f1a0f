#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ai/ai_records.h"
#include "core/json.h"
#include "core/settings.h"

namespace dravik {

// The production Anthropic host; tests hand another base to the answer client's constructor.
inline constexpr std::string_view kAnthropicBaseUrl = "https://api.anthropic.com";

// Everything each attempt of one answer sends. Built once, sent unchanged by every attempt.
struct ProviderRequest {
  std::string url;
  std::string api_key;
  std::string workspace_id;
  Json body;
  bool is_openai = false;
};

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// Pure: touches no network, file or lock. `anthropic_base` is the host part ("https://...").
ProviderRequest build_provider_request(const Settings& settings, const AiRequest& request,
                                       bool deep, bool is_openai, const std::string& model,
                                       const std::string& key,
                                       std::string_view anthropic_base = kAnthropicBaseUrl);

std::vector<std::string> collect_images(const AiRequest& request);
Json attach_images(const Json& messages, const std::vector<std::string>& images, bool is_openai);
Json build_openai_messages(const std::optional<std::string>& system, const Json& messages);

// The headers of every attempt, in sending order.
HeaderList provider_headers(const ProviderRequest& request);

}  // namespace dravik
