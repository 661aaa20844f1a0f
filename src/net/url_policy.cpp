#include "net/url_policy.h"

#include "net/curl_handles.h"

namespace dravik {
namespace {

// The digit check rejects names that merely begin like an address: "127.example.com" passes the
// prefix test but stops at 'e'.
bool is_loopback(std::string_view host) {
  if (host == "localhost" || host == "[::1]") return true;
  if (host.substr(0, 4) != "127.") return false;
  int dots = 0;
  for (char c : host) {
    if (c == '.')
      ++dots;
    else if (c < '0' || c > '9')
      return false;
  }
  return dots == 3;
}

}  // namespace

Result<void> check_key_address(std::string_view address) {
  CurlUrl url(curl_url());
  if (!url) return Error("The address could not be checked.");
  if (curl_url_set(url.get(), CURLUPART_URL, std::string(address).c_str(), 0) != CURLUE_OK)
    return {};
  CurlString scheme = url_part(url.get(), CURLUPART_SCHEME);
  CurlString host = url_part(url.get(), CURLUPART_HOST);
  std::string_view s = scheme ? scheme.get() : "";
  if (s == "https") return {};
  if (s == "http" && host && is_loopback(host.get())) return {};
  return Error(
      "Refusing to send the API key to this address: use https, or plain http only to this "
      "computer "
      "(127.0.0.1 or localhost).");
}

}  // namespace dravik
