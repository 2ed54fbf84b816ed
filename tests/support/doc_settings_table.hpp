// The workspace's settings as the format reads them, a second, plain account
// for the generated checks of their readers: each setting is one keyed text
// row, and the table below says, key by key, the forms the program writes,
// what a missing row reads as, and what any other text (a damaged one, one
// out of its bounds, of another kind, a JSON null) reads as. The rules the
// program keeps beyond the format are named where they are added.
//
// It shares no code with the program's readers: the number styles' JSON is
// read with the model's own parser (tests/support/doc_model.hpp).
#pragma once

#include "tests/support/doc_model.hpp"

#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace orv::test::doc {

// The stored rows of the settings table, by key.
using SettingRows = std::map<std::string, std::string>;

// What the sender of alert e-mail reads.
struct MailRead {
    std::string host;
    int port = 0;
    std::string user, to;
    friend bool operator==(const MailRead&, const MailRead&) = default;
};

// Everything a start reads of the settings, in plain values.
struct SettingsRead {
    std::string theme, font;
    bool check_updates = false;
    std::string font_in_use;  // the interface font the window draws with
    bool logos = true;
    std::array<bool, 3> indian{false, true, false};  // US markets, Indian markets, crypto
    std::optional<std::string> scripts_folder, snapshots_folder;
    int mode = 1;  // 0 pause alerts, 1 keep checking, 2 keep checking after a restart
    bool at_login = false;
    std::string chat, host, port, user, to;  // the delivery form's texts
    std::optional<MailRead> mail;            // nothing: e-mail can't be sent
    bool sip = false;
    std::string oanda_account;
    bool oanda_live = false;
    bool use_gateway = false;
    std::string gateway_url;
    int tastytrade = 0;  // 0 disabled, 1 production, 2 sandbox
    friend bool operator==(const SettingsRead&, const SettingsRead&) = default;
};

inline void showValue(const SettingsRead& r, std::ostream& os) {
    const auto q = [&](const std::string& s) { os << '"' << s << "\" "; };
    os << "theme ";
    q(r.theme);
    os << "font ";
    q(r.font);
    os << "(in use ";
    q(r.font_in_use);
    os << ") updates " << r.check_updates << " logos " << r.logos << " numbers " << r.indian[0] << r.indian[1]
       << r.indian[2] << " scripts ";
    q(r.scripts_folder.value_or("(default)"));
    os << "snapshots ";
    q(r.snapshots_folder.value_or("(default)"));
    os << "mode " << r.mode << " at login " << r.at_login << " chat ";
    q(r.chat);
    os << "form mail ";
    q(r.host);
    q(r.port);
    q(r.user);
    q(r.to);
    if (r.mail) {
        os << "sender ";
        q(r.mail->host);
        os << r.mail->port << ' ';
        q(r.mail->user);
        q(r.mail->to);
    } else {
        os << "sender none ";
    }
    os << "sip " << r.sip << " oanda ";
    q(r.oanda_account);
    os << "live " << r.oanda_live << " gateway " << r.use_gateway << ' ';
    q(r.gateway_url);
    os << "tastytrade " << r.tastytrade;
}

inline constexpr std::string_view kDefaultTheme = "Orvantis Dark";
inline constexpr std::string_view kDefaultFont = "Inter";
// The nine interface fonts, the first the one any other name draws with.
inline constexpr std::string_view kInterfaceFonts[] = {
    "Inter", "Geist", "Onest", "Plus Jakarta Sans", "DM Sans", "Figtree", "Outfit", "IBM Plex Sans", "JetBrains Mono"};
inline constexpr std::string_view kDefaultGateway = "https://localhost:5000";
inline constexpr int kDefaultMailPort = 587;
inline constexpr int kMailPortMost = 65535;

// The settings keys, each with what the writers store in it.
struct SettingKey {
    std::string_view key;
    std::string_view written;
};
inline constexpr SettingKey kSettingKeys[] = {
    {"theme", "the theme's name"},
    {"font", "the interface font's name"},
    {"check_updates", "\"1\" or \"0\""},
    {"symbol_logos", "\"on\" or \"off\""},
    {"number_style", "{\"crypto\":…,\"india\":…,\"us\":…}, each \"intl\" or \"indian\", compact, keys sorted"},
    {"scripts_dir", "a folder, or empty for the default"},
    {"snapshots_dir", "a folder, or empty for the default"},
    {"alerts_background", "\"on\" or \"off\""},
    {"alerts_at_login", "\"on\" or \"off\", written only when the entry at login changed"},
    {"telegram_chat_id", "the chat, trimmed"},
    {"email_smtp_host", "the server, trimmed"},
    {"email_smtp_port", "the port as typed, trimmed: digits after an optional \"+\", 0 to 65535"},
    {"email_smtp_user", "the sender's address, trimmed"},
    {"email_to", "the recipient, trimmed"},
    {"alpaca_sip", "\"1\" or \"0\""},
    {"oanda_account", "the account id, trimmed"},
    {"oanda_live", "\"1\" or \"0\""},
    {"ibkr_url", "the gateway's URL, trimmed, or empty when it is not used"},
    {"tastytrade_profile", "\"production\", \"sandbox\" or empty"},
};

// The white space the mail settings are trimmed of: space, tab, CR, LF.
inline bool mail_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
inline std::string_view mail_trimmed(std::string_view s) {
    while (!s.empty() && mail_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && mail_space(s.back())) s.remove_suffix(1);
    return s;
}

// A port text: at most one "+", then decimal digits only, of any length,
// whose value is 0 to 65535; nothing for any other text.
inline std::optional<int> port_number(std::string_view text) {
    std::string_view t = mail_trimmed(text);
    if (t.starts_with('+')) t.remove_prefix(1);
    if (t.empty()) return std::nullopt;
    long long value = 0;
    for (char c : t) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > kMailPortMost) return std::nullopt;
    }
    return int(value);
}

// The member `key` of an object as the readers take it: of two, the later.
inline const Json* setting_member(const Json& object, std::string_view key) {
    const Json* found = nullptr;
    for (std::size_t i = 0; i < object.keys.size(); ++i)
        if (object.keys[i] == key) found = &object.items[i];
    return found;
}

// Whether every number in `v` is within a double's range: the program's
// JSON, as for every stored document, reads no other.
inline bool numbers_in_range(const Json& v) {
    if (v.kind == Json::Kind::Number && !std::isfinite(std::strtod(v.text.c_str(), nullptr))) return false;
    for (const Json& item : v.items)
        if (!numbers_in_range(item)) return false;
    return true;
}

// The markets' number styles: an object whose `us` and `crypto` are Indian
// only as exactly the string "indian" and whose `india` is Indian unless it
// is exactly the string "intl"; a text that is no JSON object (an array, a
// string, null, a text cut short, a number past a double's range anywhere)
// reads as the defaults.
inline std::array<bool, 3> number_styles_read(const std::optional<std::string>& stored) {
    std::array<bool, 3> indian{false, true, false};
    if (!stored) return indian;
    const auto doc = parse_json(*stored);
    if (!doc || doc->kind != Json::Kind::Object || !numbers_in_range(*doc)) return indian;
    const auto is = [&](std::string_view key, std::string_view word) {
        const Json* v = setting_member(*doc, key);
        return v && v->kind == Json::Kind::String && v->text == word;
    };
    indian[0] = is("us", "indian");
    indian[1] = !is("india", "intl");
    indian[2] = is("crypto", "indian");
    return indian;
}

// What the sender reads: nothing when the server, the sender or the
// recipient is missing or blank; the texts as stored. The port: 587 when its
// row is missing or blank, else its number. The program's rule beyond the
// format (which sends to 587 instead): a text that is no port of 0 to 65535
// reads as port 0, so that the send is refused and says why rather than go
// to a port the user never chose.
inline std::optional<MailRead> mail_read(const SettingRows& rows) {
    const auto text = [&](const char* key) -> std::optional<std::string> {
        const auto it = rows.find(key);
        if (it == rows.end() || mail_trimmed(it->second).empty()) return std::nullopt;
        return it->second;
    };
    MailRead m;
    const auto host = text("email_smtp_host");
    if (!host) return std::nullopt;
    m.host = *host;
    m.port = kDefaultMailPort;
    if (const auto it = rows.find("email_smtp_port"); it != rows.end() && !mail_trimmed(it->second).empty())
        m.port = port_number(it->second).value_or(0);
    const auto user = text("email_smtp_user");
    const auto to = text("email_to");
    if (!user || !to) return std::nullopt;
    m.user = *user;
    m.to = *to;
    return m;
}

// The settings as a start reads `rows`.
inline SettingsRead settings_read(const SettingRows& rows) {
    const auto row = [&](const char* key) -> std::optional<std::string> {
        const auto it = rows.find(key);
        if (it == rows.end()) return std::nullopt;
        return it->second;
    };
    const auto is = [&](const char* key, std::string_view word) {
        return row(key) == std::optional<std::string>(word);
    };
    const auto folder = [&](const char* key) -> std::optional<std::string> {
        auto v = row(key);
        if (!v || v->empty()) return std::nullopt;
        return v;
    };
    SettingsRead r;
    r.theme = row("theme").value_or(std::string(kDefaultTheme));
    r.font = row("font").value_or(std::string(kDefaultFont));
    r.font_in_use = std::string(kInterfaceFonts[0]);
    for (std::string_view f : kInterfaceFonts)
        if (r.font == f) r.font_in_use = std::string(f);
    // The program's rule beyond the format, which names only "1" and "0": a
    // hand's "false" is off too, and any other text is on.
    if (const auto v = row("check_updates")) r.check_updates = *v != "0" && *v != "false";
    r.logos = !is("symbol_logos", "off");
    r.indian = number_styles_read(row("number_style"));
    r.scripts_folder = folder("scripts_dir");
    r.snapshots_folder = folder("snapshots_dir");
    r.at_login = is("alerts_at_login", "on");
    r.mode = is("alerts_background", "off") ? 0 : r.at_login ? 2 : 1;
    r.chat = row("telegram_chat_id").value_or("");
    r.host = row("email_smtp_host").value_or("");
    r.port = row("email_smtp_port").value_or("");
    if (r.port.empty()) r.port = std::to_string(kDefaultMailPort);
    r.user = row("email_smtp_user").value_or("");
    r.to = row("email_to").value_or("");
    r.mail = mail_read(rows);
    r.sip = is("alpaca_sip", "1");
    r.oanda_account = row("oanda_account").value_or("");
    r.oanda_live = is("oanda_live", "1");
    const std::string url = row("ibkr_url").value_or("");
    r.use_gateway = !url.empty();
    r.gateway_url = url.empty() ? std::string(kDefaultGateway) : url;
    r.tastytrade = is("tastytrade_profile", "production") ? 1 : is("tastytrade_profile", "sandbox") ? 2 : 0;
    return r;
}

// The rows the writers store for `r` in a workspace that had none: the
// forms of kSettingKeys. The entry at login is written only when it changed
// from what a new workspace has (none).
inline SettingRows settings_written(const SettingsRead& r) {
    SettingRows rows;
    rows["theme"] = r.theme;
    rows["font"] = r.font;
    rows["check_updates"] = r.check_updates ? "1" : "0";
    rows["symbol_logos"] = r.logos ? "on" : "off";
    const auto style = [](bool indian) { return std::string(indian ? "\"indian\"" : "\"intl\""); };
    rows["number_style"] = "{\"crypto\":" + style(r.indian[2]) + ",\"india\":" + style(r.indian[1]) +
                           ",\"us\":" + style(r.indian[0]) + "}";
    rows["scripts_dir"] = r.scripts_folder.value_or("");
    rows["snapshots_dir"] = r.snapshots_folder.value_or("");
    rows["alerts_background"] = r.mode == 0 ? "off" : "on";
    if (r.mode == 2) rows["alerts_at_login"] = "on";
    rows["telegram_chat_id"] = r.chat;
    rows["email_smtp_host"] = r.host;
    rows["email_smtp_port"] = r.port;
    rows["email_smtp_user"] = r.user;
    rows["email_to"] = r.to;
    rows["alpaca_sip"] = r.sip ? "1" : "0";
    rows["oanda_account"] = r.oanda_account;
    rows["oanda_live"] = r.oanda_live ? "1" : "0";
    rows["ibkr_url"] = r.use_gateway ? r.gateway_url : "";
    rows["tastytrade_profile"] = r.tastytrade == 1 ? "production" : r.tastytrade == 2 ? "sandbox" : "";
    return rows;
}

// Texts a hand, a fault or another version may leave in a setting beyond
// its own forms: other kinds of value, JSON nulls, numbers around and past
// the port's bounds, words in other cases, JSON that is no object or an
// object of the wrong members.
inline const std::vector<std::string>& stray_setting_texts() {
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> t;
        const auto add = [&](std::initializer_list<const char*> group) {
            t.insert(t.end(), group.begin(), group.end());
        };
        // The switches' and the kinds' words, in other cases too.
        add({"",   " ",   "\t", "null", "true", "false", "0",      "1",          "2",       "-1",
             "on", "off", "On", "OFF",  "yes",  "intl",  "indian", "production", "sandbox", "Sandbox"});
        // Numbers around and past the port's bounds, and texts like numbers.
        add({"+", "-", "+0", "-0", "00", "65535", "+65535", "65536", "70000", "99999", "100000", "4294967296",
             "99999999999999999999", "0000000000587", " 465 ", "587.0", "1e3", "5 87",
             "\xef\xbc\x95\xef\xbc\x98\xef\xbc\x97"});
        // JSON of other shapes, nulls, members of the wrong kind or given twice.
        add({"[]",
             "{}",
             "\"indian\"",
             "[\"indian\"]",
             "{\"us\":null}",
             "{\"us\":1}",
             "{\"us\":true}",
             "{\"us\":\"INDIAN\"}",
             "{\"us\":\"indian\",\"us\":\"intl\"}",
             "{\"us\":\"intl\",\"us\":\"indian\"}",
             "{\"india\":\"intl\"}",
             "{\"india\":null}",
             "{\"india\":\"Intl\"}",
             "{\"crypto\":[\"indian\"]}",
             "{\"crypto\":\"ind\\u0069an\"}",
             "{\"us\":\"indian\"} x",
             " {\"us\":\"indian\"}\n",
             "{\"us\":\"indian\",\"x\":\"\\ud800\"}",
             "{\"us\":\"indian\",}",
             "{\"crypto\":\"indian\""});
        // Names, folders and addresses, and bytes that are no UTF-8.
        add({"Inter", "inter", "IBM Plex Sans", "JetBrains Mono ", "Orvantis Light", "Midnight", "/tmp",
             "https://localhost:5000", "http://", "\xff\xfe", "a\xc3", "x@y", "\xc2\xa0"});
        return t;
    }();
    return texts;
}

// Texts near a setting's own forms: its words in other cases or with
// blanks, the other kinds' words, and for the port numbers around its bounds.
inline std::vector<std::string> near_setting_texts(std::string_view key) {
    if (key == "email_smtp_port")
        return {"0",
                "+0",
                "1",
                "25",
                "465",
                "587",
                "65535",
                "+65535",
                "65536",
                "70000",
                "99999",
                "100000",
                "-1",
                "-0",
                "+",
                "-",
                "++1",
                "00",
                "00587",
                "000587",
                "0000000000587",
                " 465 ",
                "\t587\n",
                "587.0",
                "1e3",
                "0x1f",
                "5 87",
                "\xc2\xa0"
                "587",
                "18446744073709551616"};
    if (key == "number_style")
        return {"{\"crypto\":\"indian\",\"india\":\"intl\",\"us\":\"indian\"}",
                "{\"us\":\"indian\"}",
                "{\"india\":\"intl\"}",
                "{\"us\":\"Indian\"}",
                "{\"us\":\"indian \"}",
                "{\"us\":null,\"india\":null,\"crypto\":null}",
                "{\"us\":[\"indian\"],\"india\":{\"x\":\"intl\"}}",
                "{\"us\":\"intl\",\"us\":\"indian\"}",
                "{\"india\":\"intl\",\"india\":\"indian\"}",
                "{\"\\u0075s\":\"indian\"}",
                "{\"crypto\":\"\\u0069ndian\"}",
                "{\"us\":\"indian\",\"x\":\"\\ud800\"}",
                "{\"us\":\"indian\",\"x\":1e999}",
                "{\"us\":\"indian\"}garbage",
                "\n{\"us\":\"indian\"} ",
                "{'us':'indian'}",
                "[{\"us\":\"indian\"}]",
                "\"{\\\"us\\\":\\\"indian\\\"}\"",
                "null",
                "{}",
                ""};
    if (key == "theme" || key == "font") {
        std::vector<std::string> names = {
            "", " ", "Roboto", "Orvantis Dark", "Orvantis Light", "Ros\xc3\xa9 Pine Dawn", "Snow", "\xff"};
        // Each font's name, and the name in other cases or with a blank.
        for (std::string_view font : kInterfaceFonts) {
            std::string lower(font), upper(font);
            for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
            for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
            names.insert(names.end(), {std::string(font), lower, upper, std::string(font) + " "});
        }
        return names;
    }
    if (key == "check_updates" || key == "alpaca_sip" || key == "oanda_live")
        return {"1", "0", "", " 1", "1 ", "01", "2", "-1", "true", "false", "False", "yes", "on", "off"};
    if (key == "symbol_logos" || key == "alerts_background" || key == "alerts_at_login")
        return {"on", "off", "", "On", "OFF", " off", "off ", "of", "no", "0", "1", "true", "false"};
    if (key == "tastytrade_profile")
        return {"production", "sandbox", "", "Production", "SANDBOX", " sandbox", "live", "1", "2"};
    if (key == "scripts_dir" || key == "snapshots_dir") return {"", " ", "/", "/tmp", "relative/folder", "~"};
    return {"", " ", "\t", "\r\n", "\xc2\xa0", "x", " x ", "x@y", "null"};
}

}  // namespace orv::test::doc
