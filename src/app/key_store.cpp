#include "app/key_store.h"

#include <libsecret/secret.h>

#include <memory>
#include <string_view>

#include "app/app_identity.h"
#include "core/text.h"

namespace dravik {
namespace {

struct GErrorDeleter {
  void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;
struct SecretTextDeleter {
  void operator()(gchar* text) const { secret_password_free(text); }
};
using SecretText = std::unique_ptr<gchar, SecretTextDeleter>;
struct ObjectDeleter {
  void operator()(gpointer object) const { g_object_unref(object); }
};

// Matches entries by their attributes only, so items saved by other tools with the same
// service and account are found too.
const SecretSchema* key_schema() {
  static const SecretSchema schema = {"com.dravik.app.ApiKey",
                                      SECRET_SCHEMA_DONT_MATCH_NAME,
                                      {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {nullptr, {}}},
                                      0,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr};
  return &schema;
}

// The one place that turns a libsecret failure into the layer's text.
std::string platform_text(const GError* error) {
  return std::string("Platform failure: ") +
         (error && error->message ? error->message : "unknown error");
}

struct Entry {
  std::string service;
  std::string account;
};

// Connects to the Secret Service; a failure is not remembered, so a keyring started or unlocked
// later is found on the next call.
Result<Entry> credential_entry(const std::string& provider) {
  TRY(check_ai_provider(provider));
  GError* raw = nullptr;
  std::unique_ptr<SecretService, ObjectDeleter> service(
      secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &raw));
  GErrorPtr error(raw);
  if (!service)
    return Error(std::string("Keychain unavailable: Couldn't access platform storage: ") +
                 (error && error->message ? error->message : "unknown error"));
  return Entry{std::string(kAppIdentifier), provider + "_api_key"};
}

std::string last_chars(std::string_view text, std::size_t count) {
  std::size_t end = text.size(), start = end;
  for (std::size_t taken = 0; taken < count && start > 0;) {
    --start;
    if ((static_cast<unsigned char>(text[start]) & 0xC0) != 0x80) ++taken;
  }
  return std::string(text.substr(start));
}

}  // namespace

Result<void> check_ai_provider(const std::string& provider) {
  if (provider == "anthropic" || provider == "openai") return {};
  return Error("Unknown AI provider: " + provider);
}

std::optional<std::string> get_api_key(const std::string& provider) {
  auto entry = credential_entry(provider);
  if (!entry.ok()) return std::nullopt;
  GError* raw = nullptr;
  SecretText secret(secret_password_lookup_sync(key_schema(), nullptr, &raw, "service",
                                                entry.value().service.c_str(), "account",
                                                entry.value().account.c_str(), nullptr));
  GErrorPtr error(raw);
  if (!secret) return std::nullopt;
  std::string key(secret.get());
  if (trim_unicode(key).empty()) return std::nullopt;
  return key;
}

Result<void> set_api_key(const std::string& provider, const std::string& key) {
  std::string trimmed(trim_unicode(key));
  if (trimmed.empty()) return Error("API key is empty");
  Entry entry = TRY(credential_entry(provider));
  std::string label = "Dravik " + provider + " API key";
  GError* raw = nullptr;
  // Items another tool saved under the same attributes would otherwise stay beside the new one,
  // and a lookup may find either.
  secret_password_clear_sync(key_schema(), nullptr, &raw, "service", entry.service.c_str(),
                             "account", entry.account.c_str(), nullptr);
  if (GErrorPtr cleared(raw); cleared)
    return Error("Could not save to Keychain: " + platform_text(cleared.get()));
  raw = nullptr;
  gboolean stored = secret_password_store_sync(
      key_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), trimmed.c_str(), nullptr, &raw,
      "service", entry.service.c_str(), "account", entry.account.c_str(), nullptr);
  GErrorPtr error(raw);
  if (!stored) return Error("Could not save to Keychain: " + platform_text(error.get()));
  return {};
}

Result<void> delete_api_key(const std::string& provider) {
  Entry entry = TRY(credential_entry(provider));
  GError* raw = nullptr;
  // False without an error means nothing was stored, which is success here.
  secret_password_clear_sync(key_schema(), nullptr, &raw, "service", entry.service.c_str(),
                             "account", entry.account.c_str(), nullptr);
  GErrorPtr error(raw);
  if (error) return Error("Could not remove from Keychain: " + platform_text(error.get()));
  return {};
}

std::optional<std::string> api_key_hint(const std::string& provider) {
  auto key = get_api_key(provider);
  if (!key) return std::nullopt;
  return last_chars(trim_unicode(*key), 4);
}

}  // namespace dravik
