#include "engine/alerts/alert_email.hpp"

#include "base/base64.hpp"
#include "core/settings.hpp"
#include "core/workspace.hpp"
#include "data/curl_transfer.hpp"

#include <curl/curl.h>
#include <sys/socket.h>
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <ctime>
#include <functional>
#include <vector>

namespace orv::engine {

namespace {

bool mail_blank(std::string_view s) {
    return std::ranges::all_of(s, [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

std::string_view mail_trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

std::optional<std::string> stored_text(core::Workspace& ws, std::string_view key) {
    auto v = core::get_setting(ws, key);
    if (!v || !*v || mail_blank(**v)) return std::nullopt;
    return **v;
}

bool plain_address(std::string_view a) {
    const std::size_t at = a.find('@');
    if (at == std::string_view::npos || at == 0 || at + 1 >= a.size() || a.find('@', at + 1) != std::string_view::npos)
        return false;
    return std::ranges::none_of(a, [](unsigned char c) {
        return c <= ' ' || c == '<' || c == '>' || c == '"' || c == ',' || c == ';' || c == '(' || c == ')' ||
               c == 0x7f;
    });
}

struct Mailbox {
    std::string header;   // as written in From or To
    std::string address;  // the bare address of the envelope
};

// A bare address, or a display name followed by the address in angle brackets.
std::optional<Mailbox> parse_mailbox(std::string_view text) {
    const std::string_view t = mail_trim(text);
    if (plain_address(t)) return Mailbox{std::string(t), std::string(t)};
    if (t.empty() || t.back() != '>') return std::nullopt;
    const std::size_t open = t.rfind('<');
    if (open == std::string_view::npos) return std::nullopt;
    const std::string_view address = t.substr(open + 1, t.size() - open - 2);
    const std::string_view name = mail_trim(t.substr(0, open));
    if (!plain_address(address)) return std::nullopt;
    if (std::ranges::any_of(name, [](unsigned char c) { return c < ' ' || c == '<' || c == '>'; })) return std::nullopt;
    return Mailbox{std::string(t), std::string(address)};
}

bool all_ascii(std::string_view s) {
    return std::ranges::all_of(s, [](unsigned char c) { return c < 0x80; });
}

std::string encoded_subject(std::string_view subject) {
    if (all_ascii(subject) && subject.find_first_of("\r\n") == std::string_view::npos) return std::string(subject);
    return "=?utf-8?b?" + base::encode_base64(subject) + "?=";
}

std::string crlf_lines(std::string_view body) {
    std::string out;
    out.reserve(body.size() + body.size() / 32);
    for (std::size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        if (c == '\r' && i + 1 < body.size() && body[i + 1] == '\n') continue;
        if (c == '\n' || c == '\r') out += "\r\n";
        else out += c;
    }
    return out;
}

std::string quoted_printable(std::string_view crlf_body) {
    std::string out;
    std::size_t line = 0;
    auto put = [&](std::string_view piece) {
        if (line + piece.size() > 75) {
            out += "=\r\n";
            line = 0;
        }
        out += piece;
        line += piece.size();
    };
    for (std::size_t i = 0; i < crlf_body.size(); ++i) {
        const unsigned char c = crlf_body[i];
        if (c == '\r' && i + 1 < crlf_body.size() && crlf_body[i + 1] == '\n') {
            // White space before a line break would be lost in transit.
            if (!out.empty() && (out.back() == ' ' || out.back() == '\t')) {
                const char last = out.back();
                out.pop_back();
                out += fmt::format("={:02X}", static_cast<unsigned char>(last));
            }
            out += "\r\n";
            line = 0;
            ++i;
            continue;
        }
        if ((c >= 33 && c <= 126 && c != '=') || c == ' ' || c == '\t')
            put(std::string_view(reinterpret_cast<const char*>(&crlf_body[i]), 1));
        else put(fmt::format("={:02X}", c));
    }
    return out;
}

std::string base64_lines(std::string_view body) {
    const std::string all = base::encode_base64(body);
    std::string out;
    for (std::size_t i = 0; i < all.size(); i += 76) out += all.substr(i, 76) + "\r\n";
    return out;
}

std::string imf_date(std::time_t t) {
    std::tm tm{};
    gmtime_r(&t, &tm);
    static constexpr std::array<const char*, 7> kDays{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr std::array<const char*, 12> kMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    return fmt::format("{}, {:02} {} {:04} {:02}:{:02}:{:02} GMT", kDays[tm.tm_wday], tm.tm_mday, kMonths[tm.tm_mon],
                       tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

// 7bit while the body is short-lined ASCII; base64 when more than a third is
// control or non-ASCII bytes; quoted-printable otherwise.
std::string message_text(const Mailbox& from, const Mailbox& to, std::string_view subject, std::string_view body) {
    const std::string crlf = crlf_lines(body);
    std::size_t odd = 0;
    bool long_line = false;
    std::size_t run = 0;
    for (unsigned char c : body) {
        if (c >= 0x80 || (c < 0x20 && c != '\t')) ++odd;
        run = c == '\n' ? 0 : run + 1;
        if (run > 998) long_line = true;
    }
    const bool bare_cr = [&] {
        for (std::size_t i = 0; i < body.size(); ++i)
            if (body[i] == '\r' && (i + 1 == body.size() || body[i + 1] != '\n')) return true;
        return false;
    }();
    const bool ascii = all_ascii(body) && std::ranges::none_of(body, [](unsigned char c) {
                           return c < 0x20 && c != '\t' && c != '\n' && c != '\r';
                       });
    std::string encoding, text;
    if (ascii && !long_line && !bare_cr) {
        encoding = "7bit";
        text = crlf;
    } else if (odd > body.size() / 3) {
        encoding = "base64";
        text = base64_lines(body);
    } else {
        encoding = "quoted-printable";
        text = quoted_printable(crlf);
    }
    std::string m;
    m += "From: " + from.header + "\r\n";
    m += "To: " + to.header + "\r\n";
    m += "Subject: " + encoded_subject(subject) + "\r\n";
    m += "Content-Type: text/plain; charset=utf-8\r\n";
    m += "Content-Transfer-Encoding: " + encoding + "\r\n";
    m += "Date: " + imf_date(std::time(nullptr)) + "\r\n\r\n";
    m += text;
    if (!m.ends_with("\r\n")) m += "\r\n";
    return m;
}

std::string greeting_name() {
    std::array<char, 256> name{};
    if (gethostname(name.data(), name.size() - 1) == 0 && name[0] != '\0') return name.data();
    return "[127.0.0.1]";
}

struct Upload {
    std::string_view text;
    std::size_t at = 0;
};

std::size_t read_upload(char* buffer, std::size_t size, std::size_t count, void* user) {
    auto* u = static_cast<Upload*>(user);
    const std::size_t n = std::min(size * count, u->text.size() - u->at);
    std::copy_n(u->text.data() + u->at, n, buffer);
    u->at += n;
    return n;
}

bool starts_with_word(std::string_view line, std::string_view word) {
    if (line.size() < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(line[i])) != word[i]) return false;
    return line.size() == word.size() || line[word.size()] == ' ';
}

// What the refusal of a command sent after the sign-in says in place of the server's words.
enum class AfterSignIn : std::uint8_t { Request, Sender, Recipient, Message };

std::string_view refusal_words(AfterSignIn step) {
    switch (step) {
        case AfterSignIn::Sender: return "the server refused the sender";
        case AfterSignIn::Recipient: return "the server refused the recipient";
        case AfterSignIn::Message: return "the server refused the message";
        case AfterSignIn::Request: break;
    }
    return "the server refused the request";
}

// The newest reply line of the server, so a refusal can be told in its words
// while nothing secret has been sent. A server may quote what it was sent,
// whole, in part, altered or over several lines, in any later reply: from the
// moment AUTH goes out no reply text is kept at all, only its code, and the
// refusal is told in fixed words for the step it answers.
struct Replies {
    int code = 0;
    std::string text;
    bool sign_in_reply = false;               // the newest reply belongs to the sign-in: only its code is kept
    bool auth_sent = false;                   // AUTH went out: no server text is kept for the rest of the session
    AfterSignIn step = AfterSignIn::Request;  // what the newest command after the sign-in asked
    std::size_t bytes = 0;                    // of the reply being read, which may span many lines
    std::size_t continuation_lines = 0;       // of the reply being read
    bool answering_ehlo = false;              // the last command sent was EHLO
    bool quitting = false;                    // QUIT was sent: what comes after is not the outcome
    bool too_large = false;
    bool line_start = true;  // the next piece starts a line (a long line comes in pieces)
    bool last_line = false;  // the line being read is its reply's last ("250 ...", not "250-...")
    bool signing_in = false;
    std::vector<std::string> secrets;  // the password in its forms, and each sign-in line sent

    void mask(std::string& t) const {
        static constexpr std::string_view kMask = "\u2026";
        for (const std::string& secret : secrets) {
            if (secret.empty()) continue;
            for (std::size_t at = t.find(secret); at != std::string::npos; at = t.find(secret, at + kMask.size()))
                t.replace(at, secret.size(), kMask);
        }
    }
};

constexpr std::size_t kMaxSignInLines = 16;

// A reply still incomplete after this many bytes is refused.
constexpr std::size_t kMaxSmtpReplyBytes = 100'000;

// The mail library reads replies in pieces of its buffer, which is kept at
// the smallest size it takes. For each continuation line of some replies
// (EHLO's among them) it counts what is left of the piece again, up to one
// buffer, against its own limit of 307,200 bytes for the whole session, which
// it then ends with a text of its own. A reply of more continuation lines
// than this is refused first, in the sender's words: two EHLO replies at the
// limit and a 100,000-byte greeting stay under the library's. Other replies
// are counted once and keep to the byte limit alone.
constexpr long kSmtpReadBuffer = 1024;
constexpr std::size_t kMaxSmtpContinuationLines = 100;

// Sees every reply line as it arrives and ends the session once one reply
// (continuation lines "250-..." up to its last "250 ...") passes a limit.
std::size_t count_reply_line(char* data, std::size_t size, std::size_t count, void* user) {
    auto* r = static_cast<Replies*>(user);
    const std::size_t n = size * count;
    r->bytes += n;
    if (r->too_large || r->bytes > kMaxSmtpReplyBytes) {
        r->too_large = true;
        return 0;  // any other count than n aborts the transfer
    }
    // A line "NNN ..." (not "NNN-...") ends the reply; the next one is counted afresh.
    const std::string_view piece(data, n);
    if (r->line_start) r->last_line = piece.size() < 4 || piece[3] != '-';
    r->line_start = piece.ends_with('\n');
    if (r->line_start && r->last_line) {
        r->bytes = 0;
        r->continuation_lines = 0;
    } else if (r->line_start && r->answering_ehlo && ++r->continuation_lines > kMaxSmtpContinuationLines) {
        r->too_large = true;
        return 0;
    }
    return n;
}

// The library's own refusal of the replies' size: the same fault, told in the sender's words.
bool library_refused_reply_size(const char* errbuf) {
    return std::string_view(errbuf).starts_with("Too large response headers");
}

int trace_replies(CURL*, curl_infotype type, char* data, std::size_t size, void* user) {
    auto* r = static_cast<Replies*>(user);
    // A line too long for the library's buffer reaches the reply callback cut
    // short; the library tells how much it threw away, which counts too.
    constexpr std::string_view kStripped = "Excessive server response line length received, ";
    if (type == CURLINFO_TEXT && std::string_view(data, size).starts_with(kStripped)) {
        std::size_t thrown = 0;
        for (std::size_t i = kStripped.size(); i < size && std::isdigit(static_cast<unsigned char>(data[i])); ++i)
            thrown = std::min<std::size_t>(thrown * 10 + std::size_t(data[i] - '0'), kMaxSmtpReplyBytes + 1);
        r->bytes += thrown;
        if (r->bytes > kMaxSmtpReplyBytes) r->too_large = true;
        return 0;
    }
    std::string_view line(data, size);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (type == CURLINFO_HEADER_OUT) {
        r->answering_ehlo = starts_with_word(line, "EHLO");
        if (starts_with_word(line, "QUIT")) r->quitting = true;
        if (starts_with_word(line, "MAIL")) r->step = AfterSignIn::Sender;
        else if (starts_with_word(line, "RCPT")) r->step = AfterSignIn::Recipient;
        else if (starts_with_word(line, "DATA") || starts_with_word(line, "BDAT")) r->step = AfterSignIn::Message;
        else r->step = AfterSignIn::Request;
        if (starts_with_word(line, "AUTH")) {
            r->signing_in = true;
            r->auth_sent = true;
            // "AUTH <mechanism> [initial response]": the response is a secret.
            const std::size_t mech = line.find(' ', 5);
            if (mech != std::string_view::npos) line.remove_prefix(mech + 1);
            else line = {};
        } else if (starts_with_word(line, "MAIL") || starts_with_word(line, "QUIT") || starts_with_word(line, "RSET")) {
            r->signing_in = false;
        }
        if (r->signing_in && !line.empty() && r->secrets.size() < kMaxSignInLines + 2)
            r->secrets.emplace_back(mail_trim(line));
        return 0;
    }
    if (type != CURLINFO_HEADER_IN || r->quitting) return 0;
    if (line.size() >= 3 && std::isdigit(static_cast<unsigned char>(line[0])) &&
        std::isdigit(static_cast<unsigned char>(line[1])) && std::isdigit(static_cast<unsigned char>(line[2]))) {
        r->code = (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
        if (r->signing_in) {
            r->sign_in_reply = true;
            r->text.clear();
            // The last line ("535 ...", not "535-...") of a reply other than a challenge ends the sign-in.
            if (r->code != 334 && (line.size() < 4 || line[3] != '-')) r->signing_in = false;
            return 0;
        }
        r->sign_in_reply = false;
        if (r->auth_sent) {
            r->text = std::string(refusal_words(r->step));
            return 0;
        }
        r->text = std::string(mail_trim(line.substr(std::min<std::size_t>(4, line.size()))));
        r->mask(r->text);
        if (r->text.size() > 512) r->text.resize(512);  // a reply is quoted, never kept whole
    }
    return 0;
}

int note_socket(void* user, curl_socket_t fd, curlsocktype purpose) {
    if (purpose == CURLSOCKTYPE_IPCXN) *static_cast<curl_socket_t*>(user) = fd;
    return CURL_SOCKOPT_OK;
}

int check_cancelled(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* cancelled = static_cast<const std::function<bool()>*>(user);
    return (*cancelled)() ? 1 : 0;
}

std::string failure_text(CURLcode rc, const char* errbuf, const Replies& replies) {
    if (replies.too_large || library_refused_reply_size(errbuf)) return "response error: SMTP response too large";
    const std::string detail = errbuf[0] != '\0' ? std::string(errbuf) : std::string(curl_easy_strerror(rc));
    if (rc == CURLE_USE_SSL_FAILED) return "internal client error: STARTTLS is not supported on this server";
    if (rc == CURLE_LOGIN_DENIED && replies.code < 400)
        return "internal client error: No compatible authentication mechanism was found";
    // A sign-in refusal is told in fixed words: the server's may quote the password.
    const std::string cause = replies.sign_in_reply ? std::string("the server refused the sign-in") : replies.text;
    if (replies.code >= 400 && replies.code < 500 && rc != CURLE_OPERATION_TIMEDOUT)
        return fmt::format("transient error ({}): {}", replies.code, cause);
    if (replies.code >= 500 && replies.code < 600 && rc != CURLE_OPERATION_TIMEDOUT)
        return fmt::format("permanent error ({}): {}", replies.code, cause);
    switch (rc) {
        case CURLE_COULDNT_RESOLVE_HOST: return "Connection error: could not resolve to any address";
        case CURLE_URL_MALFORMAT: return "Connection error: domain isn't a valid DNS name";
        case CURLE_COULDNT_CONNECT: return "Connection error: " + detail;
        case CURLE_WEIRD_SERVER_REPLY: return "response error: " + detail;
        default: return "network error: " + detail;
    }
}

}  // namespace

std::optional<std::uint16_t> smtp_port_of(std::string_view text) {
    std::string_view t = mail_trim(text);
    if (t.starts_with('+')) t.remove_prefix(1);
    if (t.empty() || !std::ranges::all_of(t, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    // Leading zeros change no number: "000587" is 587, as the form took it.
    unsigned value = 0;
    for (char c : t) {
        value = value * 10 + unsigned(c - '0');
        if (value > 65535) return std::nullopt;
    }
    if (value == 0) return std::nullopt;
    return std::uint16_t(value);
}

std::uint16_t smtp_port_from_text(std::string_view text) {
    if (mail_trim(text).empty()) return kDefaultSmtpPort;
    // A stored text that is no port is not swapped for another port: the send
    // is refused and says why.
    return smtp_port_of(text).value_or(0);
}

std::optional<EmailSettings> email_settings(core::Workspace& ws) {
    EmailSettings s;
    auto host = stored_text(ws, core::setting_key::email_smtp_host);
    if (!host) return std::nullopt;
    s.host = std::move(*host);
    if (auto port = core::get_setting(ws, core::setting_key::email_smtp_port); port && *port)
        s.port = smtp_port_from_text(**port);
    auto user = stored_text(ws, core::setting_key::email_smtp_user);
    if (!user) return std::nullopt;
    auto to = stored_text(ws, core::setting_key::email_to);
    if (!to) return std::nullopt;
    s.user = std::move(*user);
    s.to = std::move(*to);
    return s;
}

std::expected<void, std::string> send_alert_email(const EmailSettings& settings, std::string_view password,
                                                  std::string_view subject, std::string_view body,
                                                  const SmtpOptions& options) {
    const auto from = parse_mailbox(settings.user);
    if (!from) return std::unexpected("\"" + settings.user + "\" isn't an email address.");
    const auto to = parse_mailbox(settings.to);
    if (!to) return std::unexpected("\"" + settings.to + "\" isn't an email address.");
    if (settings.port == 0) return std::unexpected(std::string("The SMTP port must be a number from 1 to 65535."));
    if (!all_ascii(from->address) || !all_ascii(to->address))
        return std::unexpected(std::string(
            "internal client error: Envelope contains non-ascii chars but server does not support SMTPUTF8"));

    static const bool curl_ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    const data::CurlHandles handles = curl_ready ? data::CurlHandles() : data::CurlHandles(nullptr);
    if (!handles) return std::unexpected("Couldn't reach " + settings.host + ": tls error: the client could not start");
    CURL* h = handles.easy();

    const std::string message = message_text(*from, *to, subject, body);
    const bool implicit = settings.port == options.implicit_tls_port;
    const std::string host = settings.host.find(':') != std::string::npos ? "[" + settings.host + "]" : settings.host;
    const std::string url =
        fmt::format("{}://{}:{}/{}", implicit ? "smtps" : "smtp", host, settings.port, greeting_name());
    const std::string sender = "<" + from->address + ">";
    const std::string password_text(password);
    curl_slist* rcpt = curl_slist_append(nullptr, ("<" + to->address + ">").c_str());
    Upload upload{message};
    Replies replies;
    if (!password.empty()) replies.secrets = {password_text, base::encode_base64(password)};
    char errbuf[CURL_ERROR_SIZE] = {};
    const long limit_ms = long(options.timeout.count());

    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(h, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));  // never anything in the clear
    curl_easy_setopt(h, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options.extra_ca_file.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, options.extra_ca_file.c_str());
    else data::trust_extra_roots(h);
    curl_easy_setopt(h, CURLOPT_USERNAME, settings.user.c_str());
    curl_easy_setopt(h, CURLOPT_PASSWORD, password_text.c_str());
    curl_easy_setopt(h, CURLOPT_MAIL_FROM, sender.c_str());
    curl_easy_setopt(h, CURLOPT_MAIL_RCPT, rcpt);
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(h, CURLOPT_READFUNCTION, &read_upload);
    curl_easy_setopt(h, CURLOPT_READDATA, &upload);
    curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, curl_off_t(message.size()));
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, limit_ms);
    // A silent peer: nothing moving for the limit ends the exchange, and the
    // whole exchange never takes more than three limits.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, std::max(1L, limit_ms / 1000));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, limit_ms * 3);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);  // reply lines reach `trace_replies`, nothing is printed
    curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, &trace_replies);
    curl_easy_setopt(h, CURLOPT_DEBUGDATA, &replies);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &count_reply_line);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &replies);
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, kSmtpReadBuffer);
#if LIBCURL_VERSION_NUM >= 0x075700
    // A cancel or a stop during a name lookup that hangs does not wait for the lookup's thread.
    curl_easy_setopt(h, CURLOPT_QUICK_EXIT, 1L);
#endif
    // A cancel cuts the connection: closing it would say QUIT and wait up to
    // two minutes for the answer of a server that stopped answering.
    // The library names the transfer's socket only once it is done, so the
    // socket is noted when it is made.
    curl_socket_t connection = CURL_SOCKET_BAD;
    curl_easy_setopt(h, CURLOPT_SOCKOPTFUNCTION, &note_socket);
    curl_easy_setopt(h, CURLOPT_SOCKOPTDATA, &connection);
    std::function<bool()> cut_when_cancelled;
    if (options.cancelled)
        cut_when_cancelled = [&] {
            if (!options.cancelled()) return false;
            if (connection != CURL_SOCKET_BAD) ::shutdown(connection, SHUT_RDWR);
            return true;
        };
    if (options.cancelled) {
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &check_cancelled);
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, &cut_when_cancelled);
    }
    // A cancel or the process's stop of its transfers ends the exchange at once, whatever the server does.
    const CURLcode rc = data::run_curl_transfer(handles, options.cancelled ? &cut_when_cancelled : nullptr).result;
    if (options.message_sent != nullptr) {
        // The library counts the message's bytes (dots doubled at line starts) as they go out.
        curl_off_t uploaded = 0;
        *options.message_sent = upload.at == message.size() &&
                                curl_easy_getinfo(h, CURLINFO_SIZE_UPLOAD_T, &uploaded) == CURLE_OK &&
                                std::uint64_t(uploaded) >= message.size();
    }
    // The outcome is what the exchange saw, not what closing the connection adds.
    const Replies seen = replies;
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
    curl_slist_free_all(rcpt);
    if (rc == CURLE_OK) return {};
    if (rc == CURLE_SSL_CACERT_BADFILE || rc == CURLE_SSL_ENGINE_INITFAILED || rc == CURLE_SSL_CIPHER)
        return std::unexpected("Couldn't reach " + settings.host + ": tls error: " +
                               (errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(rc))));
    return std::unexpected(failure_text(rc, errbuf, seen));
}

}  // namespace orv::engine
