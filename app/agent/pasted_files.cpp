#include "app/agent/pasted_files.hpp"

#include "base/text.hpp"

#include <filesystem>

namespace orv::app {

namespace {

int paste_hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Turns "a%20b" into "a b". A "%" without two hex digits after it, as in "100%" or "%zz", fails
// the whole string. The result is raw bytes, so the caller still has to check it is UTF-8.
std::optional<std::string> paste_percent_decode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%') {
            const int hi = i + 1 < s.size() ? paste_hex_digit(s[i + 1]) : -1;
            const int lo = i + 2 < s.size() ? paste_hex_digit(s[i + 2]) : -1;
            if (hi < 0 || lo < 0) return std::nullopt;
            out += char(hi * 16 + lo);
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// True for "C:", "C:/" and "C:\" at `at`, false for "C:name", which is relative to the drive's
// current folder.
bool paste_drive_letter_at(std::string_view s, std::size_t at) {
    if (s.size() < at + 2) return false;
    const char c = s[at];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return letter && s[at + 1] == ':' && (s.size() == at + 2 || s[at + 2] == '/' || s[at + 2] == '\\');
}

}  // namespace

std::optional<std::string> file_url_path(std::string_view url) {
    constexpr std::string_view kScheme = "file://";
    if (!url.starts_with(kScheme)) return std::nullopt;
    std::string_view rest = url.substr(kScheme.size());
    if (!rest.starts_with('/') && !paste_drive_letter_at(rest, 0)) {
        // A host part: only this computer's own name stands for a local file.
        const auto slash = rest.find('/');
        if (slash == std::string_view::npos) return std::nullopt;
        if (base::to_lower(rest.substr(0, slash)) != "localhost") return std::nullopt;
        rest.remove_prefix(slash);
    }
    auto decoded = paste_percent_decode(rest);
    // Checked after decoding, since escapes such as "%FF" can yield bytes that are not UTF-8.
    if (!decoded || decoded->empty() || !base::is_valid_utf8(*decoded)) return std::nullopt;
    if (decoded->front() == '/' && paste_drive_letter_at(*decoded, 1)) decoded->erase(0, 1);
    return decoded;
}

std::optional<std::vector<std::string>> pasted_file_paths(std::string_view text,
                                                          const std::function<bool(const std::string&)>& is_file) {
    std::vector<std::string> paths;
    for (std::string_view line : base::text_lines(text)) {
        line = base::trim(line);
        if (line.empty() || line.starts_with('#')) continue;
        std::string path;
        if (line.starts_with("file://")) {
            auto p = file_url_path(line);
            if (!p) return std::nullopt;
            path = std::move(*p);
        } else {
            path = std::string(line);
        }
        // The absolute test comes first, so `is_file` is not asked about a relative name.
        if (!std::filesystem::path(path).is_absolute() || !is_file(path)) return std::nullopt;
        paths.push_back(std::move(path));
    }
    // Only blank lines and "#" lines: still ordinary text.
    if (paths.empty()) return std::nullopt;
    return paths;
}

std::optional<std::vector<std::string>> pasted_files_on_disk(std::string_view text) {
    return pasted_file_paths(text, [](const std::string& p) {
        // With an error code a failed lookup counts as no file instead of throwing.
        std::error_code ec;
        return std::filesystem::is_regular_file(p, ec);
    });
}

}  // namespace orv::app
