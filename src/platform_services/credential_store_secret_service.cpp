// The credential store over the freedesktop Secret Service (GNOME Keyring, KWallet), through
// libsecret. An entry is an item of the default collection with the attributes "service" and
// "account"; its label and "target" attribute are "{account}.{service}", the name the Windows
// build gives the same credential.

#include <libsecret/secret.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

#include "platform_services/credential_store.hpp"
#include "platform_services/utf16_length.hpp"

namespace orvane::platform_services {
namespace {

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct HashTableUnref {
  void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using AttributesPtr = std::unique_ptr<GHashTable, HashTableUnref>;

struct SecretValueUnref {
  void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using SecretValuePtr = std::unique_ptr<SecretValue, SecretValueUnref>;

struct ItemListFree {
  void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};
using ItemListPtr = std::unique_ptr<GList, ItemListFree>;

const SecretSchema* credential_schema() {
  static const SecretSchema schema = {"com.orvane.app.Credential",
                                      SECRET_SCHEMA_NONE,
                                      {
                                          {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                          {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                          {"target", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                      },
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

// A Secret Service whose daemon has stopped answering would otherwise hold each call for D-Bus's
// own 25 s time-out, and a command makes several.
constexpr std::chrono::seconds kStoreTimeout{5};

// Cancels its cancellable once the time is up; every call of one entry shares it, so that opening
// the entry and its one operation end within the time together.
class StoreDeadline {
 public:
  StoreDeadline()
      : cancellable_(g_cancellable_new()),
        watch_([cancellable = cancellable_.get()](std::stop_token stop) {
          std::mutex lock;
          std::unique_lock held(lock);
          std::condition_variable_any woken;
          woken.wait_for(held, stop, kStoreTimeout, [] { return false; });
          if (!stop.stop_requested()) g_cancellable_cancel(cancellable);
        }) {}

  GCancellable* cancellable() const { return cancellable_.get(); }

  // The failure's text; a call that the deadline cut short says so.
  std::string message_of(GError* raw) const {
    GErrorPtr error(raw);
    if (!error) return "unknown Secret Service failure";
    if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED) &&
        g_cancellable_is_cancelled(cancellable_.get())) {
      return "the Secret Service did not answer within " + std::to_string(kStoreTimeout.count()) +
             " s";
    }
    return error->message;
  }

 private:
  GObjectPtr<GCancellable> cancellable_;
  std::jthread watch_;  // last: stopped and joined before the cancellable goes
};

class SecretServiceEntry final : public CredentialEntry {
 public:
  SecretServiceEntry(std::unique_ptr<StoreDeadline> deadline, GObjectPtr<SecretService> service,
                     std::string service_name, std::string account)
      : deadline_(std::move(deadline)),
        service_(std::move(service)),
        service_name_(std::move(service_name)),
        account_(std::move(account)),
        target_(account_ + "." + service_name_) {}

  std::expected<std::optional<std::string>, std::string> read() override {
    GError* error = nullptr;
    // Without SECRET_SEARCH_UNLOCK: a locked item is reported, never prompted for.
    ItemListPtr items(secret_service_search_sync(service_.get(), credential_schema(),
                                                 lookup_attributes().get(),
                                                 SECRET_SEARCH_LOAD_SECRETS,
                                                 deadline_->cancellable(), &error));
    if (error != nullptr) return std::unexpected(deadline_->message_of(error));
    if (!items) return std::nullopt;
    auto* item = static_cast<SecretItem*>(items->data);
    if (secret_item_get_locked(item)) return std::unexpected(std::string("the entry is locked"));
    SecretValuePtr value(secret_item_get_secret(item));
    if (!value) return std::unexpected(std::string("the entry's secret could not be loaded"));
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    std::string text(bytes, length);
    if (!utf16_length(text)) {
      return std::unexpected(std::string("the stored secret is not valid UTF-8"));
    }
    return text;
  }

  std::expected<void, std::string> write(std::string_view secret) override {
    const auto units = utf16_length(secret);
    if (!units) return std::unexpected(std::string("the secret is not valid UTF-8"));
    if (*units > kMaxSecretUtf16Units) {
      return std::unexpected("the secret is " + std::to_string(*units) +
                             " UTF-16 code units long; the store holds at most " +
                             std::to_string(kMaxSecretUtf16Units));
    }
    AttributesPtr attributes(
        secret_attributes_build(credential_schema(), "service", service_name_.c_str(), "account",
                                account_.c_str(), "target", target_.c_str(), nullptr));
    SecretValuePtr value(
        secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));
    GError* error = nullptr;
    // Replaces an item with the same attributes.
    if (!secret_service_store_sync(service_.get(), credential_schema(), attributes.get(),
                                   SECRET_COLLECTION_DEFAULT, target_.c_str(), value.get(),
                                   deadline_->cancellable(), &error)) {
      return std::unexpected(deadline_->message_of(error));
    }
    return {};
  }

  std::expected<void, std::string> remove() override {
    GError* error = nullptr;
    // False without an error means nothing matched, which counts as deleted.
    secret_service_clear_sync(service_.get(), credential_schema(), lookup_attributes().get(),
                              deadline_->cancellable(), &error);
    if (error != nullptr) return std::unexpected(deadline_->message_of(error));
    return {};
  }

 private:
  AttributesPtr lookup_attributes() const {
    return AttributesPtr(secret_attributes_build(credential_schema(), "service",
                                                 service_name_.c_str(), "account", account_.c_str(),
                                                 nullptr));
  }

  std::unique_ptr<StoreDeadline> deadline_;
  GObjectPtr<SecretService> service_;
  std::string service_name_;
  std::string account_;
  std::string target_;
};

}  // namespace

std::expected<std::unique_ptr<CredentialEntry>, std::string> open_credential_entry(
    std::string_view service, std::string_view account) {
  auto deadline = std::make_unique<StoreDeadline>();
  GError* error = nullptr;
  // libsecret keeps one shared connection per process; this answers it, connecting on first use.
  GObjectPtr<SecretService> secret_service(
      secret_service_get_sync(SECRET_SERVICE_NONE, deadline->cancellable(), &error));
  if (!secret_service) return std::unexpected(deadline->message_of(error));
  GObjectPtr<SecretCollection> collection(
      secret_collection_for_alias_sync(secret_service.get(), SECRET_COLLECTION_DEFAULT,
                                       SECRET_COLLECTION_NONE, deadline->cancellable(), &error));
  if (error != nullptr) return std::unexpected(deadline->message_of(error));
  // Unlocking or creating a keyring would need a prompt; the commands answer the reason instead.
  if (!collection) return std::unexpected(std::string("no default keyring exists"));
  if (secret_collection_get_locked(collection.get())) {
    return std::unexpected(std::string("the default keyring is locked"));
  }
  return std::make_unique<SecretServiceEntry>(std::move(deadline), std::move(secret_service),
                                              std::string(service), std::string(account));
}

}  // namespace orvane::platform_services
