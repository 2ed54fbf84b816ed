#include "data/reply_tree.hpp"

#include "data/json.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace orv::data::reply_tree {

namespace {

using nlohmann::json;

// Deeper nesting goes to the library's reader, which has no such limit.
constexpr std::size_t kQuickDepth = 512;
// Integers of at most this many digits fit 64 bits whatever they are.
constexpr std::size_t kExactDigits = 18;

bool is_json_space(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
bool is_json_digit(char c) { return c >= '0' && c <= '9'; }
bool is_number_char(char c) { return is_json_digit(c) || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'; }

// A JSON number's shape: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
struct NumberShape {
    bool valid = false;
    bool integer = false;  // neither a fraction nor an exponent
    bool negative = false;
    std::size_t int_digits = 0;
};

NumberShape shape_of(std::string_view t) {
    NumberShape s;
    std::size_t i = 0;
    if (i < t.size() && t[i] == '-') s.negative = true, ++i;
    const std::size_t first = i;
    while (i < t.size() && is_json_digit(t[i])) ++i;
    s.int_digits = i - first;
    if (s.int_digits == 0 || (t[first] == '0' && s.int_digits > 1)) return s;
    s.integer = true;
    if (i < t.size() && t[i] == '.') {
        s.integer = false;
        const std::size_t from = ++i;
        while (i < t.size() && is_json_digit(t[i])) ++i;
        if (i == from) return s;
    }
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        s.integer = false;
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        const std::size_t from = i;
        while (i < t.size() && is_json_digit(t[i])) ++i;
        if (i == from) return s;
    }
    s.valid = i == t.size();
    return s;
}

class QuickReader {
public:
    QuickReader(std::string_view body, std::size_t budget)
        : at_(body.data()), end_(body.data() + body.size()), budget_(budget) {}

    bool over_budget() const { return over_budget_; }

    // Whether the tree was built; when not, over_budget() tells why.
    bool read(json& root) {
        // The library skips a byte order mark; that rare case is left to it.
        if (at_ < end_ && static_cast<unsigned char>(*at_) == 0xEF) return false;
        skip_space();
        json* slot = &root;
        for (;;) {
            if (at_ == end_) return false;
            const char c = *at_;
            if (c == '{' || c == '[') {
                const bool array = c == '[';
                if (stack_.size() >= kQuickDepth) return false;
                if (!charge(array ? kArrayCost : kObjectCost) || !charge_slot()) return false;
                *slot = json(array ? json::value_t::array : json::value_t::object);
                stack_.push_back({slot, array});
                ++at_;
                skip_space();
                if (at_ < end_ && *at_ != (array ? ']' : '}')) {
                    slot = array ? element() : member();
                    if (!slot) return false;
                    continue;
                }
                if (at_ == end_) return false;
                ++at_;
                stack_.pop_back();
            } else if (!scalar(*slot) || !charge_slot()) {
                return false;
            }
            // After a value: the next one in its container, or the ends of containers.
            for (;;) {
                skip_space();
                if (stack_.empty()) return at_ == end_;
                if (at_ == end_) return false;
                const Open& open = stack_.back();
                if (*at_ == ',') {
                    ++at_;
                    skip_space();
                    slot = open.array ? element() : member();
                    if (!slot) return false;
                    break;
                }
                if (*at_ != (open.array ? ']' : '}')) return false;
                ++at_;
                stack_.pop_back();
            }
        }
    }

private:
    struct Open {
        json* node;
        bool array;
    };

    // Charged as the library's builder charges each part, at the same
    // token: a container when it opens, a key, a value once read, and an
    // array's element right after its value.
    bool charge(std::size_t cost) {
        used_ += cost;
        over_budget_ = used_ > budget_;
        return !over_budget_;
    }
    bool charge_slot() { return stack_.empty() || !stack_.back().array || charge(kSlotCost); }

    void skip_space() {
        while (at_ < end_ && is_json_space(*at_)) ++at_;
    }

    // The next element of the open array, as a null to be filled.
    json* element() {
        json& array = *stack_.back().node;
        array.push_back(json());
        return &array.back();
    }

    // The next member of the open object, its value to be filled; a key seen
    // before is filled again, as the library keeps the last.
    json* member() {
        if (at_ == end_ || *at_ != '"' || !string(key_)) return nullptr;
        if (!charge(kMemberCost + text_cost(key_.size()))) return nullptr;
        skip_space();
        if (at_ == end_ || *at_ != ':') return nullptr;
        ++at_;
        skip_space();
        return &(*stack_.back().node)[key_];
    }

    bool scalar(json& out) {
        const char c = *at_;
        if (c == '"') {
            std::string text;
            if (!string(text) || !charge(kStringCost + text_cost(text.size()))) return false;
            out = std::move(text);
            return true;
        }
        if (c == 't') return literal("true", json(true), out);
        if (c == 'f') return literal("false", json(false), out);
        if (c == 'n') return literal("null", json(nullptr), out);
        if (c == '-' || is_json_digit(c)) return number(out);
        return false;
    }

    bool literal(std::string_view word, json value, json& out) {
        if (std::size_t(end_ - at_) < word.size() || std::memcmp(at_, word.data(), word.size()) != 0) return false;
        at_ += word.size();
        out = std::move(value);
        return true;
    }

    // A string of plain printable ASCII is taken as it stands; escapes and
    // other bytes go to the library's reader, token alone, so their decoding
    // and checks are its own.
    bool string(std::string& out) {
        const char* const quote = at_++;
        const char* from = at_;
        while (at_ < end_) {
            const auto c = static_cast<unsigned char>(*at_);
            if (c == '"') {
                out.assign(from, at_);
                ++at_;
                return true;
            }
            if (c < 0x20) return false;
            if (c == '\\' || c >= 0x80) return library_string(quote, out);
            ++at_;
        }
        return false;
    }

    bool library_string(const char* quote, std::string& out) {
        while (at_ < end_ && *at_ != '"') {
            if (*at_ == '\\' && ++at_ == end_) return false;
            ++at_;
        }
        if (at_ == end_) return false;
        ++at_;
        json v = json::parse(quote, at_, nullptr, false);
        if (!v.is_string()) return false;
        out = std::move(v.get_ref<std::string&>());
        return true;
    }

    // Short integers and doubles that come out normal are read here, as the
    // library reads them: integers exactly (unsigned unless negative), the
    // others correctly rounded. Every other number goes to the library's
    // reader, token alone.
    bool number(json& out) {
        const char* from = at_;
        while (at_ < end_ && is_number_char(*at_)) ++at_;
        const std::string_view t(from, std::size_t(at_ - from));
        const NumberShape s = shape_of(t);
        if (!s.valid) return false;
        if (s.integer && s.int_digits <= kExactDigits) {
            std::uint64_t v = 0;
            for (char c : t.substr(s.negative ? 1 : 0)) v = v * 10 + std::uint64_t(c - '0');
            out = s.negative ? json(-static_cast<std::int64_t>(v)) : json(v);
            return true;
        }
        if (!s.integer) {
            double v = 0;
            const auto [end, ec] = std::from_chars(from, at_, v);
            if (ec == std::errc{} && end == at_ && std::isnormal(v)) {
                out = v;
                return true;
            }
        }
        json v = json::parse(from, at_, nullptr, false);
        if (!v.is_number()) return false;
        out = std::move(v);
        return true;
    }

    const char* at_;
    const char* end_;
    std::size_t budget_;
    std::size_t used_ = 0;
    bool over_budget_ = false;
    std::vector<Open> stack_;
    std::string key_;
};

}  // namespace

std::expected<json, QuickMiss> quick_tree(std::string_view body, std::size_t budget_bytes) {
    json root;
    QuickReader reader(body, budget_bytes);
    if (reader.read(root)) return root;
    return std::unexpected(reader.over_budget() ? QuickMiss::TooLarge : QuickMiss::Unsure);
}

}  // namespace orv::data::reply_tree
