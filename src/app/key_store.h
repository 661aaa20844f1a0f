#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace dravik {

// The AI keys in the system keyring (Secret Service over D-Bus), one entry per provider with the
// attributes {service: the app identifier, account: "anthropic_api_key" | "openai_api_key"}.
// Keys are never logged, never put in an error text and never written anywhere else. Every call
// blocks on D-Bus: call from a blocking-pool thread, never the main thread.

// "Unknown AI provider: {id}" unless the id is exactly "anthropic" or "openai".
Result<void> check_ai_provider(const std::string& provider);

// The answer for a key kept in a locked keyring.
inline constexpr std::string_view kKeyringLockedText =
    "The system keyring is locked; unlock it to use the saved key.";
// The answers of a save and a removal while the keyring is locked.
inline constexpr std::string_view kKeyringLockedForSaveText =
    "The system keyring is locked; unlock it to save the key.";
inline constexpr std::string_view kKeyringLockedForRemoveText =
    "The system keyring is locked; unlock it to remove the saved key.";

// The stored secret exactly as stored; none when the provider is unknown, nothing is stored, or
// the secret is only white space. A keyring that is locked (kKeyringLockedText) or cannot be
// reached ("The system keyring is not available: …") is an error, never a missing key.
Result<std::optional<std::string>> get_api_key(const std::string& provider);

// The keyring collection keys are written to (libsecret's alias of the default collection).
inline constexpr const char* kDefaultKeyCollection = "default";

// Stores the trimmed key into `collection` (tests name one the keyring lacks), then removes the
// other items under the entry's attributes, so it replaces an earlier key; a failed write leaves
// that key in place. "API key is empty" (checked first), "Unknown AI provider: …",
// "The system keyring is not available: …", kKeyringLockedForSaveText (the default collection
// locked; no unlock prompt is waited for) or "Could not save to the system keyring: …".
Result<void> set_api_key(const std::string& provider, const std::string& key,
                         const std::string& collection = kDefaultKeyCollection);

// Nothing stored is success. "Unknown AI provider: …", "The system keyring is not available: …",
// kKeyringLockedForRemoveText or "Could not remove from the system keyring: …".
Result<void> delete_api_key(const std::string& provider);

// The last four characters of the trimmed key (all of a shorter one); none without a key; the
// errors of get_api_key.
Result<std::optional<std::string>> api_key_hint(const std::string& provider);

}  // namespace dravik
