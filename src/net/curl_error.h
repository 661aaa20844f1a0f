#pragma once

#include <curl/curl.h>

#include <string>

namespace dravik {

// The one place that turns a libcurl failure into a sentence: libcurl's description of the code,
// followed by the transfer's own detail when it has one.
std::string curl_error_text(CURLcode code, const char* detail);
std::string curl_multi_error_text(CURLMcode code);
std::string curl_url_error_text(CURLUcode code);

}  // namespace dravik
