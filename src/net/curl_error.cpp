/*
 * Builds messages from libcurl codes, adding the transfer's own detail in brackets to an
 * easy-handle error when that says something more.
 */
#include "net/curl_error.h"

#include <cstring>

namespace dravik {

std::string curl_error_text(CURLcode code, const char* detail) {
  std::string text = curl_easy_strerror(code);
  if (detail && *detail) {
    // Line ends are trimmed before comparing, so a detail that merely repeats the description
    // isn't printed twice.
    std::string extra = detail;
    while (!extra.empty() && (extra.back() == '\n' || extra.back() == '\r')) extra.pop_back();
    if (!extra.empty() && extra != text) text += " (" + extra + ")";
  }
  return text;
}

std::string curl_multi_error_text(CURLMcode code) { return curl_multi_strerror(code); }

std::string curl_url_error_text(CURLUcode code) { return curl_url_strerror(code); }

}  // namespace dravik
