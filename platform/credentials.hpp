// The operating system's credential store, one secret per (service, entry) pair.
// On Linux the Secret Service (through libsecret, loaded at run time) when a
// session bus and a keyring answer; otherwise an explicit "no credential store"
// that refuses every write. Secrets are never written anywhere else.
#pragma once

#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace orv::platform {

// Failures are the sentences shown to the user, already worded by the store.
class CredentialStore {
public:
    virtual ~CredentialStore() = default;
    // The stored secret, or nothing when there is no such entry.
    virtual std::expected<std::optional<std::string>, std::string> read(std::string_view service,
                                                                        std::string_view entry) = 0;
    virtual std::expected<void, std::string> write(std::string_view service, std::string_view entry,
                                                   std::string_view secret) = 0;
    // Removing an entry that does not exist succeeds.
    virtual std::expected<void, std::string> remove(std::string_view service, std::string_view entry) = 0;
};

// Texts of the store's failures.
std::string platform_failure_text(std::string_view detail);   // the store itself failed
std::string store_unreachable_text(std::string_view detail);  // the store cannot be reached
inline constexpr std::string_view no_entry_text = "No matching entry found in secure storage";
inline constexpr std::string_view not_utf8_text = "Data is not UTF-8 encoded";

// Keeps secrets in memory only; for tests and for callers that inject a store.
class MemoryCredentialStore final : public CredentialStore {
public:
    std::expected<std::optional<std::string>, std::string> read(std::string_view service,
                                                                std::string_view entry) override;
    std::expected<void, std::string> write(std::string_view service, std::string_view entry,
                                           std::string_view secret) override;
    std::expected<void, std::string> remove(std::string_view service, std::string_view entry) override;

    // Makes every later operation fail with this text (nothing: work again).
    void fail_with(std::optional<std::string> text);

private:
    std::mutex mutex_;
    std::map<std::pair<std::string, std::string>, std::string> entries_;
    std::optional<std::string> failure_;
};

// The state of a machine without a usable credential store: reads find
// nothing, writes fail with the "cannot be reached" text and `detail`.
std::unique_ptr<CredentialStore> make_unavailable_credential_store(std::string detail);

// Chooses the store for this machine now (ORVANTIS_HEADLESS always gives the unavailable one).
std::unique_ptr<CredentialStore> open_system_credential_store();

// The process-wide store, chosen once on first use; safe from any thread.
CredentialStore& system_credential_store();

}  // namespace orv::platform
