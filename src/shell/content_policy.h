#pragma once

#include <string>
#include <vector>

namespace dravik {

struct CspDirective {
  std::string name;
  std::vector<std::string> sources;
};

// A content security policy as an ordered list of directives.
using ContentPolicy = std::vector<CspDirective>;

// The policy text sent with an HTML page: every directive in order, with script-src extended
// by the page's script hashes while keeping 'self' (added after default-src when the policy
// has no script-src of its own).
std::string page_policy_text(const ContentPolicy& policy, const std::vector<std::string>& script_hashes);

}  // namespace dravik
