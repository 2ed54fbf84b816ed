#include "script/js/ta_sites.hpp"

#include <cctype>
#include <vector>

#include <fmt/format.h>

#include "script/ta_state.hpp"

namespace orv::script::js {

namespace {

bool ident_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '$'; }
bool ident_char(char c) { return ident_start(c) || std::isdigit(static_cast<unsigned char>(c)); }

std::size_t skip_space(std::string_view s, std::size_t i) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
    return i;
}

// A '/' starts a regular expression unless the code before it ends a value.
bool regex_allowed(char prev_significant, std::string_view prev_word) {
    if (prev_significant == 0) return true;
    if (ident_char(prev_significant) || prev_significant == ')' || prev_significant == ']' || prev_significant == '}')
        return prev_word == "return" || prev_word == "typeof" || prev_word == "case" || prev_word == "do" ||
               prev_word == "else" || prev_word == "in" || prev_word == "of" || prev_word == "void" ||
               prev_word == "yield" || prev_word == "await";
    return true;
}

}  // namespace

std::string mark_ta_call_sites(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 64);
    std::vector<int> template_depths;  // brace depth at each open `${`
    int braces = 0;
    int place = 0;
    char prev = 0;          // last significant code character
    std::string_view word;  // last identifier or keyword
    std::size_t i = 0;
    auto copy_until = [&](std::size_t end) {
        out.append(s.substr(i, end - i));
        i = end;
    };
    auto skip_quoted = [&](char q) {
        std::size_t j = i + 1;
        while (j < s.size() && s[j] != q && s[j] != '\n') j += s[j] == '\\' ? 2 : 1;
        copy_until(std::min(j + 1, s.size()));
    };
    // Inside a template text up to its end or the next `${`.
    auto skip_template = [&]() {
        std::size_t j = i;
        while (j < s.size()) {
            if (s[j] == '\\') {
                j += 2;
            } else if (s[j] == '`') {
                copy_until(j + 1);
                return;
            } else if (s[j] == '$' && j + 1 < s.size() && s[j + 1] == '{') {
                copy_until(j + 2);
                template_depths.push_back(braces);
                ++braces;
                return;
            } else {
                ++j;
            }
        }
        copy_until(s.size());
    };
    while (i < s.size()) {
        const char c = s[i];
        if (c == '/' && i + 1 < s.size() && s[i + 1] == '/') {
            std::size_t j = s.find('\n', i);
            copy_until(j == std::string_view::npos ? s.size() : j);
        } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
            std::size_t j = s.find("*/", i + 2);
            copy_until(j == std::string_view::npos ? s.size() : j + 2);
        } else if (c == '\'' || c == '"') {
            skip_quoted(c);
            prev = c, word = {};
        } else if (c == '`') {
            out += c;
            ++i;
            skip_template();
            prev = '`', word = {};
        } else if (c == '/' && regex_allowed(prev, word)) {
            std::size_t j = i + 1;
            bool in_class = false;
            while (j < s.size() && s[j] != '\n') {
                if (s[j] == '\\') {
                    j += 2;
                    continue;
                }
                if (s[j] == '[') in_class = true;
                else if (s[j] == ']') in_class = false;
                else if (s[j] == '/' && !in_class) break;
                ++j;
            }
            ++j;
            while (j < s.size() && ident_char(s[j])) ++j;
            copy_until(std::min(j, s.size()));
            prev = ')', word = {};
        } else if (c == '{') {
            ++braces;
            out += c, ++i, prev = c, word = {};
        } else if (c == '}') {
            --braces;
            out += c, ++i, prev = c, word = {};
            if (!template_depths.empty() && braces == template_depths.back()) {
                template_depths.pop_back();
                skip_template();
                prev = '`';
            }
        } else if (ident_start(c)) {
            std::size_t j = i;
            while (j < s.size() && ident_char(s[j])) ++j;
            const std::string_view id = s.substr(i, j - i);
            const bool member = prev == '.';
            copy_until(j);
            prev = id.back(), word = id;
            if (id != "ta" || member) continue;
            std::size_t k = skip_space(s, i);
            if (k >= s.size() || s[k] != '.') continue;
            std::size_t n0 = skip_space(s, k + 1), n1 = n0;
            while (n1 < s.size() && ident_char(s[n1])) ++n1;
            if (n1 == n0 || ta_row_of(s.substr(n0, n1 - n0)) < 0) continue;
            std::size_t p = skip_space(s, n1);
            if (p >= s.size() || s[p] != '(') continue;
            copy_until(n1);
            out += fmt::format(".call({}", ++place);
            const std::size_t after = skip_space(s, p + 1);
            copy_until(p + 1);  // the spaces and the parenthesis, lines kept
            // The copied "(" gives way to ", " (nothing before an empty argument list).
            out.pop_back();
            out += after < s.size() && s[after] == ')' ? "" : ", ";
            prev = '(', word = {};
        } else {
            if (!std::isspace(static_cast<unsigned char>(c))) prev = c, word = {};
            out += c;
            ++i;
        }
    }
    return out;
}

}  // namespace orv::script::js
