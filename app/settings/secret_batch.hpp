// Secrets written beside a settings transaction: each entry's old value is
// read before it is replaced, so that a failure after it (the transaction
// not committing) puts every one back and the keychain holds what it held.
// A put-back the keychain refuses is told, and kept in a record in the
// workspace folder, which the next start works through: the record names
// the entries only, and what each held waits in the keychain itself, copied
// aside before the new value was written.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orv::platform {
class CredentialStore;
}

namespace orv::app {

// What the user reads when the keychain keeps a secret a refused save wrote:
// the entries and the keychain's words.
inline constexpr std::string_view kSecretPutBackFailed =
    "The keychain still holds what the save wrote for {}: putting back what it held failed ({}). Orvantis tries "
    "again at its next start.";

// The notice a start posts when a put-back still fails.
inline constexpr std::string_view kSecretPutBackTitle = "The keychain still holds a refused save's secret";

// The record of put-backs still to do, in the workspace folder.
inline constexpr std::string_view kSecretPutBackRecord = "secrets-put-back.json";

// Put back unless kept: write the secrets while the settings' transaction is
// open and call `keep` once it has committed, or `refused` with the save's
// failure when it did not.
class SecretBatch {
public:
    SecretBatch(platform::CredentialStore& store, std::filesystem::path workspace_dir)
        : store_(store), dir_(std::move(workspace_dir)) {}
    SecretBatch(const SecretBatch&) = delete;
    SecretBatch& operator=(const SecretBatch&) = delete;
    // Puts back what was neither kept nor put back (a failure is logged and recorded).
    ~SecretBatch();

    // Without the old value there is nothing to go back to: then nothing is written.
    std::expected<void, std::string> write(std::string_view name, std::string_view text);
    void keep();
    // Puts every secret written back as it was; `why`, followed by the words
    // of a put-back that failed.
    std::string refused(std::string why);

private:
    struct Written {
        std::string name;
        std::optional<std::string> old;  // none: there was no entry
    };
    std::optional<std::string> put_back();

    platform::CredentialStore& store_;
    std::filesystem::path dir_;
    std::vector<Written> written_;
    bool done_ = false;
};

// Works through the put-backs a refused save left in the workspace folder's
// record (at a start, before the secrets are read); the words of those that
// still fail, which stay recorded. Nothing when there were none or all went.
std::optional<std::string> retry_secret_put_backs(platform::CredentialStore& store,
                                                  const std::filesystem::path& workspace_dir);

}  // namespace orv::app
