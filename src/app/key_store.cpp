#include "app/key_store.h"

#include <libsecret/secret.h>

#include <memory>
#include <string_view>

#include "app/app_identity.h"
#include "core/text.h"
#include "shell/gobject_ptr.h"

namespace dravik {
namespace {

struct ObjectDeleter {
  void operator()(gpointer object) const { g_object_unref(object); }
};
// The search hands over both the list and a reference to each item, so both are released together.
struct ItemListDeleter {
  void operator()(GList* items) const { g_list_free_full(items, g_object_unref); }
};
using ItemList = std::unique_ptr<GList, ItemListDeleter>;
struct HashTableDeleter {
  void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
struct SecretValueDeleter {
  void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using SecretValuePtr = std::unique_ptr<SecretValue, SecretValueDeleter>;

// Matches entries by their attributes only, so items saved by other tools with the same
// service and account are found too.
const SecretSchema* key_schema() {
  // Static, so the pointer handed out stays valid for the whole run. The entry with the null name
  // ends the attribute list.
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

// The one place that turns a libsecret or D-Bus failure into words: what is missing, then the
// detail ("no keyring service is running (The name org.freedesktop.secrets was not provided…)").
std::string platform_text(GError* error) {
  if (!error) return "the system keyring gave no reason";
  const bool no_service =
      error->domain == G_DBUS_ERROR && (error->code == G_DBUS_ERROR_SERVICE_UNKNOWN ||
                                        error->code == G_DBUS_ERROR_NAME_HAS_NO_OWNER);
  // A bus that cannot be reached fails the connection; a call that timed out had one.
  const bool no_bus = error->domain == G_IO_ERROR && error->code != G_IO_ERROR_TIMED_OUT;
  g_dbus_error_strip_remote_error(error);
  const std::string detail = error->message ? error->message : "unknown error";
  if (no_service) return "no keyring service is running (" + detail + ")";
  if (no_bus) return "no D-Bus session is running (" + detail + ")";
  return detail;
}

std::string unavailable_text(GError* error) {
  return "The system keyring is not available: " + platform_text(error);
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
  if (!service) return Error(unavailable_text(error.get()));
  return Entry{std::string(kAppIdentifier), provider + "_api_key"};
}

using Attributes = std::unique_ptr<GHashTable, HashTableDeleter>;

// The entry's attributes, pointing into `entry`, which must outlive the table.
Attributes entry_attributes(const Entry& entry) {
  Attributes attributes(g_hash_table_new(g_str_hash, g_str_equal));
  g_hash_table_insert(attributes.get(), const_cast<char*>("service"),
                      const_cast<char*>(entry.service.c_str()));
  g_hash_table_insert(attributes.get(), const_cast<char*>("account"),
                      const_cast<char*>(entry.account.c_str()));
  return attributes;
}

// After a new secret was written: every other item under the entry's attributes (an earlier
// save in another collection, or another tool's) goes, so a lookup can only find the new key.
// The first item holding exactly the new secret is the one kept.
Result<void> remove_other_items(const Entry& entry, const std::string& kept_secret) {
  GError* raw = nullptr;
  std::unique_ptr<SecretService, ObjectDeleter> service(
      secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &raw));
  if (GErrorPtr error(raw); !service) return Error(platform_text(error.get()));
  Attributes attributes = entry_attributes(entry);
  const auto flags = static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK |
                                                    SECRET_SEARCH_LOAD_SECRETS);
  raw = nullptr;
  ItemList items(secret_service_search_sync(service.get(), key_schema(), attributes.get(), flags,
                                            nullptr, &raw));
  if (GErrorPtr error(raw); error) return Error(platform_text(error.get()));
  bool kept = false;
  for (GList* link = items.get(); link; link = link->next) {
    auto* item = static_cast<SecretItem*>(link->data);
    SecretValuePtr value(secret_item_get_secret(item));
    const char* text = value ? secret_value_get_text(value.get()) : nullptr;
    if (!kept && text && kept_secret == text) {
      kept = true;
      continue;
    }
    raw = nullptr;
    if (!secret_item_delete_sync(item, nullptr, &raw))
      return Error(platform_text(GErrorPtr(raw).get()));
  }
  return {};
}

// A write into a locked collection would wait for an unlock prompt nobody may answer: it is
// refused with `locked_text` instead. Only the default alias is looked up; a named collection
// is left to the keyring.
Result<void> refuse_locked_collection(const std::string& collection, std::string_view locked_text) {
  if (collection != kDefaultKeyCollection) return {};
  GError* raw = nullptr;
  std::unique_ptr<SecretService, ObjectDeleter> service(
      secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &raw));
  if (GErrorPtr error(raw); !service) return Error(unavailable_text(error.get()));
  raw = nullptr;
  std::unique_ptr<SecretCollection, ObjectDeleter> found(secret_collection_for_alias_sync(
      service.get(), collection.c_str(), SECRET_COLLECTION_NONE, nullptr, &raw));
  if (GErrorPtr error(raw); error) return Error(unavailable_text(error.get()));
  if (found && secret_collection_get_locked(found.get())) return Error(std::string(locked_text));
  return {};
}

std::string last_chars(std::string_view text, std::size_t count) {
  std::size_t end = text.size(), start = end;
  for (std::size_t taken = 0; taken < count && start > 0;) {
    --start;
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so only lead bytes count and the cut
    // never splits one. Asking for 1 of "aé" steps back over two bytes and returns "é"; asking for
    // 4 of "ab" stops at the start and returns "ab".
    if ((static_cast<unsigned char>(text[start]) & 0xC0) != 0x80) ++taken;
  }
  return std::string(text.substr(start));
}

}  // namespace

Result<void> check_ai_provider(const std::string& provider) {
  if (provider == "anthropic" || provider == "openai") return {};
  return Error("Unknown AI provider: " + provider);
}

// Reads without asking to unlock: an unlock prompt nobody answers would hold the caller for
// good, and a locked keyring is said as such, never taken for a missing key.
Result<std::optional<std::string>> get_api_key(const std::string& provider) {
  if (!check_ai_provider(provider).ok()) return std::optional<std::string>();
  Entry entry = TRY(credential_entry(provider));
  GError* raw = nullptr;
  std::unique_ptr<SecretService, ObjectDeleter> service(
      secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &raw));
  if (GErrorPtr error(raw); !service) return Error(unavailable_text(error.get()));
  Attributes attributes = entry_attributes(entry);
  const auto flags = static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS);
  raw = nullptr;
  ItemList items(secret_service_search_sync(service.get(), key_schema(), attributes.get(), flags,
                                            nullptr, &raw));
  if (GErrorPtr error(raw); error)
    return Error("The system keyring could not be read: " + platform_text(error.get()));
  bool locked = false;
  for (GList* link = items.get(); link; link = link->next) {
    auto* item = static_cast<SecretItem*>(link->data);
    if (secret_item_get_locked(item)) {
      locked = true;
      continue;
    }
    SecretValuePtr value(secret_item_get_secret(item));
    const char* text = value ? secret_value_get_text(value.get()) : nullptr;
    if (!text) continue;
    std::string key(text);
    if (trim_unicode(key).empty()) return std::optional<std::string>();
    return std::optional<std::string>(std::move(key));
  }
  if (locked) return Error(std::string(kKeyringLockedText));
  return std::optional<std::string>();
}

Result<void> set_api_key(const std::string& provider, const std::string& key,
                         const std::string& collection) {
  std::string trimmed(trim_unicode(key));
  if (trimmed.empty()) return Error("API key is empty");
  Entry entry = TRY(credential_entry(provider));
  TRY(refuse_locked_collection(collection, kKeyringLockedForSaveText));
  std::string label = "Dravik " + provider + " API key";
  // Written first, the others removed only then: a refused write leaves the old key readable.
  GError* raw = nullptr;
  gboolean stored = secret_password_store_sync(
      key_schema(), collection.c_str(), label.c_str(), trimmed.c_str(), nullptr, &raw, "service",
      entry.service.c_str(), "account", entry.account.c_str(), nullptr);
  GErrorPtr error(raw);
  if (!stored) return Error("Could not save to the system keyring: " + platform_text(error.get()));
  if (auto removed = remove_other_items(entry, trimmed); !removed)
    return Error("Could not save to the system keyring: " + removed.error().message());
  return {};
}

Result<void> delete_api_key(const std::string& provider) {
  Entry entry = TRY(credential_entry(provider));
  TRY(refuse_locked_collection(kDefaultKeyCollection, kKeyringLockedForRemoveText));
  GError* raw = nullptr;
  // False without an error means nothing was stored, which is success here.
  secret_password_clear_sync(key_schema(), nullptr, &raw, "service", entry.service.c_str(),
                             "account", entry.account.c_str(), nullptr);
  GErrorPtr error(raw);
  if (error)
    return Error("Could not remove from the system keyring: " + platform_text(error.get()));
  return {};
}

Result<std::optional<std::string>> api_key_hint(const std::string& provider) {
  std::optional<std::string> key = TRY(get_api_key(provider));
  if (!key) return std::optional<std::string>();
  return std::optional<std::string>(last_chars(trim_unicode(*key), 4));
}

}  // namespace dravik
