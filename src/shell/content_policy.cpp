/*
 * Renders a policy as one line of text after merging a page's script hashes into script-src,
 * working on a copy so that one page's hashes do not reach the next.
 */
#include "shell/content_policy.h"

#include <algorithm>

namespace dravik {

std::string page_policy_text(const ContentPolicy& policy, const std::vector<std::string>& script_hashes) {
  ContentPolicy effective = policy;
  auto script = std::find_if(effective.begin(), effective.end(), [](const CspDirective& d) { return d.name == "script-src"; });
  if (script == effective.end()) {
    auto after = std::find_if(effective.begin(), effective.end(), [](const CspDirective& d) { return d.name == "default-src"; });
    // Without a default-src this stays at the end and script-src goes last. The iterator insert
    // returns must be used from then on, since inserting can invalidate the earlier ones.
    if (after != effective.end()) ++after;
    script = effective.insert(after, CspDirective{"script-src", {}});
  }
  if (std::find(script->sources.begin(), script->sources.end(), "'self'") == script->sources.end())
    script->sources.insert(script->sources.begin(), "'self'");
  for (const std::string& hash : script_hashes)
    if (std::find(script->sources.begin(), script->sources.end(), hash) == script->sources.end())
      script->sources.push_back(hash);

  std::string text;
  for (const CspDirective& directive : effective) {
    if (!text.empty()) text += "; ";
    text += directive.name;
    for (const std::string& source : directive.sources) text += " " + source;
  }
  return text;
}

}  // namespace dravik
