#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dravik {

// Seconds since the Unix epoch of an HTTP date ("Wed, 21 Oct 2015 07:28:00 GMT" and the two
// older forms); none when the text is not a date.
std::optional<std::int64_t> http_date_epoch_seconds(std::string_view text);

// A "Location" value read against the address of the request that got it; none when either
// does not parse.
std::optional<std::string> resolve_reference(std::string_view base, std::string_view reference);

// "scheme://host[:port]" of an address, nothing of its path or query; the text itself when it
// does not parse.
std::string address_origin(std::string_view url);

}  // namespace dravik
