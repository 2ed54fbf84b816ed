// Secrets of the program (provider keys, tokens, the SMTP password) in the
// credential store, under the service "orvantis" and fixed entry names.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "platform/credentials.hpp"

namespace orv::core {

inline constexpr std::string_view secret_service_name = "orvantis";

namespace secret_entry {
inline constexpr std::string_view alpaca_key_id = "alpaca-key-id";
inline constexpr std::string_view alpaca_secret = "alpaca-secret";
inline constexpr std::string_view oanda_token = "oanda-token";
inline constexpr std::string_view upstox_token = "upstox-token";
inline constexpr std::string_view tastytrade_production_oauth = "tastytrade-production-oauth";
inline constexpr std::string_view tastytrade_sandbox_oauth = "tastytrade-sandbox-oauth";
inline constexpr std::string_view telegram_bot_token = "telegram-bot-token";
inline constexpr std::string_view email_smtp_password = "email-smtp-password";
// Every entry above.
inline constexpr std::string_view all[] = {alpaca_key_id,
                                           alpaca_secret,
                                           oanda_token,
                                           upstox_token,
                                           tastytrade_production_oauth,
                                           tastytrade_sandbox_oauth,
                                           telegram_bot_token,
                                           email_smtp_password};
}  // namespace secret_entry

// Longest secret accepted, in UTF-16 units (the strictest platform's limit, kept everywhere).
inline constexpr std::size_t max_secret_utf16_units = 1'280;

// The stored text, or nothing: no entry, an empty entry and any failure all read as nothing.
std::optional<std::string> get_secret(platform::CredentialStore& store, std::string_view entry);
std::optional<std::string> get_secret(std::string_view entry);

// Stores a non-empty text or removes the entry for an empty one; a failure is its text.
std::expected<void, std::string> set_secret(platform::CredentialStore& store, std::string_view entry,
                                            std::string_view text);
std::expected<void, std::string> set_secret(std::string_view entry, std::string_view text);

std::string keychain_save_error_text(std::string_view failure);

}  // namespace orv::core
