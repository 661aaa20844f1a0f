#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dravik {

// Joins the decoder's pieces (invalid UTF-8 becomes U+FFFD), drops bracketed spans ("[Music]",
// "(laughs)"; one depth shared by both bracket kinds, an unclosed opener drops the rest) and
// collapses Unicode white space to single spaces. The result may be empty.
std::string clean_transcript_text(const std::vector<std::string>& pieces);

}  // namespace dravik
