#include "core/secrets.hpp"

#include <fmt/format.h>

namespace orv::core {
namespace {

// UTF-16 length of a UTF-8 text (code points above U+FFFF take two units).
std::size_t utf16_units(std::string_view s) {
    std::size_t units = 0;
    for (unsigned char c : s) {
        if ((c & 0xC0) != 0x80) ++units;  // each lead byte starts a code point
        if ((c & 0xF8) == 0xF0) ++units;  // four-byte sequences need a surrogate pair
    }
    return units;
}

}  // namespace

std::optional<std::string> get_secret(platform::CredentialStore& store, std::string_view entry) {
    auto found = store.read(secret_service_name, entry);
    if (!found || !*found || (*found)->empty()) return std::nullopt;
    return std::move(**found);
}

std::optional<std::string> get_secret(std::string_view entry) {
    return get_secret(platform::system_credential_store(), entry);
}

std::expected<void, std::string> set_secret(platform::CredentialStore& store, std::string_view entry,
                                            std::string_view text) {
    if (text.empty()) return store.remove(secret_service_name, entry);
    if (utf16_units(text) > max_secret_utf16_units) {
        return std::unexpected(
            fmt::format("Attribute 'password encoded as UTF-16' is longer than platform limit of {} chars",
                        max_secret_utf16_units * 2));
    }
    return store.write(secret_service_name, entry, text);
}

std::expected<void, std::string> set_secret(std::string_view entry, std::string_view text) {
    return set_secret(platform::system_credential_store(), entry, text);
}

std::string keychain_save_error_text(std::string_view failure) {
    return "Couldn't save to your keychain: " + std::string(failure);
}

}  // namespace orv::core
