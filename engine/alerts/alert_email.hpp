// Alert e-mail: the delivery settings read from the workspace and the one
// message an alert (or the test button) sends over the user's SMTP server.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orv::core {
struct Workspace;
}

namespace orv::engine {

inline constexpr std::uint16_t kDefaultSmtpPort = 587;
inline constexpr std::uint16_t kImplicitTlsPort = 465;

struct EmailSettings {
    std::string host;
    std::uint16_t port = kDefaultSmtpPort;
    std::string user;  // the login and the sender's mailbox
    std::string to;
    friend bool operator==(const EmailSettings&, const EmailSettings&) = default;
};

// A port text: digits (leading zeros too) with at most one leading '+', from
// 1 to 65535, spaces around allowed. The settings form and the sender both read it so.
std::optional<std::uint16_t> smtp_port_of(std::string_view text);
// The sender's port from the setting: 587 when it is blank, 0 (a send then
// fails saying so) when it is no port.
std::uint16_t smtp_port_from_text(std::string_view text);

// Nothing when the host, the sender or the recipient is missing or blank.
std::optional<EmailSettings> email_settings(core::Workspace& ws);

// How a send may be bent for tests: extra trusted roots and a shorter limit.
struct SmtpOptions {
    std::chrono::milliseconds timeout{20'000};  // connecting, and each read or write
    std::string extra_ca_file{};                // PEM, trusted in place of the system's roots
    std::uint16_t implicit_tls_port = kImplicitTlsPort;
    // Asked about once a second at least while the exchange runs; true ends it.
    std::function<bool()> cancelled{};
    // Set, when given, to whether the whole message went out (its last byte
    // handed to the server after DATA): a send that fails or is cancelled
    // after that, while the server's answer is awaited, may have been taken.
    bool* message_sent = nullptr;
};

// Sends one plain-text message; the error is the text the user reads.
std::expected<void, std::string> send_alert_email(const EmailSettings& settings, std::string_view password,
                                                  std::string_view subject, std::string_view body,
                                                  const SmtpOptions& options = {});

}  // namespace orv::engine
