// Secrets written beside a settings transaction: each entry's old value is
// read before it is replaced, so that a failure after it (the transaction
// not committing) puts every one back and the keychain holds what it held.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orv::platform {
class CredentialStore;
}

namespace orv::app {

// Put back on destruction unless kept: write the secrets while the settings'
// transaction is open and call `keep` once it has committed.
class SecretBatch {
public:
    explicit SecretBatch(platform::CredentialStore& store) : store_(store) {}
    SecretBatch(const SecretBatch&) = delete;
    SecretBatch& operator=(const SecretBatch&) = delete;
    ~SecretBatch();

    // Without the old value there is nothing to go back to: then nothing is written.
    std::expected<void, std::string> write(std::string_view name, std::string_view text);
    void keep() { done_ = true; }

private:
    platform::CredentialStore& store_;
    std::vector<std::pair<std::string, std::optional<std::string>>> written_;
    bool done_ = false;
};

}  // namespace orv::app
