#include "agent/json_fields.hpp"

#include <algorithm>
#include <cctype>
#include <limits>
#include <optional>
#include <utility>

namespace orv::agent::detail {

namespace {

template <class Json>
Json parse_bounded(std::string_view line) {
    // The library builds the tree without recursion; the callback sees each
    // container open with its depth, and a line that goes too deep keeps no
    // containers at all, so nothing deep is ever built.
    bool too_deep = false;
    auto bounded = [&too_deep](int depth, typename Json::parse_event_t event, Json&) {
        if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
            depth >= kMaxLineNesting)
            too_deep = true;
        return !too_deep;
    };
    Json value = Json::parse(line, bounded, false);
    if (too_deep) return Json(Json::value_t::discarded);
    return value;
}

// Follows the chain of objects from the top of a line, as far as the longest
// wanted path goes, and keeps the scalars found at the wanted paths; every
// other value is only walked over by the parser, which keeps one bit per level.
class ShallowReader {
public:
    using json = nlohmann::json;
    explicit ShallowReader(std::span<const MemberPath> paths)
        : paths_(paths), values_(paths.size()), seen_(paths.size(), 0) {
        for (const MemberPath& p : paths) longest_ = std::max(longest_, p.size());
    }

    bool null() { return scalar(json()); }
    bool boolean(bool v) { return scalar(json(v)); }
    bool number_integer(json::number_integer_t v) { return scalar(json(v)); }
    bool number_unsigned(json::number_unsigned_t v) { return scalar(json(v)); }
    bool number_float(json::number_float_t v, const json::string_t&) { return scalar(json(v)); }
    bool string(json::string_t& v) { return scalar(json(std::move(v))); }
    bool binary(json::binary_t&) { return scalar(json()); }
    bool key(json::string_t& k) {
        if (depth_ == chain_) key_ = std::move(k);
        return true;
    }
    bool start_object(std::size_t) {
        if (depth_ == 0) {
            object_ = true;
            chain_ = 1;
        } else if (depth_ == chain_) {
            container_here();
            if (keys_.size() + 1 < longest_) {
                keys_.push_back(key_);
                ++chain_;
            }
        }
        ++depth_;
        return true;
    }
    bool start_array(std::size_t) {
        if (depth_ > 0 && depth_ == chain_) container_here();
        ++depth_;
        return true;
    }
    bool end_object() { return end_container(); }
    bool end_array() { return end_container(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

    std::optional<std::vector<json>> result() {
        if (!object_) return std::nullopt;
        return std::move(values_);
    }
    std::size_t depth() const { return depth_; }
    // The keys of the chain's objects open now, below the top object.
    std::vector<std::string> open_chain() const {
        std::vector<std::string> out = keys_;
        if (out.size() + 1 > chain_) out.resize(chain_ > 0 ? chain_ - 1 : 0);
        return out;
    }

private:
    // The wanted path the current member is at, or -1.
    int here() const {
        for (std::size_t i = 0; i < paths_.size(); ++i) {
            const MemberPath& p = paths_[i];
            if (p.size() != keys_.size() + 1 || p.back() != key_) continue;
            if (std::equal(keys_.begin(), keys_.end(), p.begin())) return int(i);
        }
        return -1;
    }
    bool scalar(json v) {
        if (depth_ == 0 || depth_ != chain_) return true;
        if (const int i = here(); i >= 0) values_[i] = ++seen_[i] == 1 ? std::move(v) : json();
        return true;
    }
    void container_here() {
        if (const int i = here(); i >= 0) {
            ++seen_[i];
            values_[i] = json();
        }
    }
    bool end_container() {
        --depth_;
        if (depth_ < chain_) {
            chain_ = depth_;
            if (keys_.size() + 1 > chain_ && !keys_.empty()) keys_.pop_back();
        }
        return true;
    }

    std::span<const MemberPath> paths_;
    std::vector<json> values_;
    std::vector<int> seen_;
    std::size_t longest_ = 0;
    std::vector<std::string> keys_;  // the keys from the top object down to the innermost object of the chain
    std::string key_;                // the current member's key in that object
    std::size_t depth_ = 0, chain_ = 0;
    bool object_ = false;
};

// The bytes of a number, and of the words true, false and null.
bool number_byte(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.'; }

// Reads a JSON object backwards from its last byte: the scalar members found
// at each level, with their paths from the level's object, until the bytes
// run out or can no longer be told apart read this way (a string whose start
// lies before them, a text that is no JSON).
class TrailingReader {
public:
    using json = nlohmann::json;
    using Found = std::vector<std::pair<std::vector<std::string>, json>>;

    // The members found, with their paths from the top object. `at`: where
    // the first bytes of the line stopped.
    Found read(std::string_view text, const CutPoint& at) {
        text_ = text;
        at_ = text.size();
        skip_blank();
        if (at_ == 0 || text_[at_ - 1] != '}') return {};
        while (step()) {}
        // The outer object began in these bytes: it is not the line's, whose
        // first byte lies far before them.
        if (whole_) return {};
        // What is left open has its key before these bytes: the first bytes'
        // chain names it, when nothing between opened or closed a container
        // as far as the depths tell.
        const bool same_depth = frames_.size() == at.depth;
        for (std::size_t i = frames_.size(); i-- > 1;) {
            Frame& f = frames_[i];
            const std::size_t depth = i + 1;
            if (!same_depth || !f.object || depth - 2 >= at.open.size()) continue;
            for (auto& [path, v] : f.found) {
                path.insert(path.begin(), at.open[depth - 2]);
                frames_[i - 1].found.emplace_back(std::move(path), std::move(v));
            }
        }
        return frames_.empty() ? Found{} : std::move(frames_.front().found);
    }

private:
    struct Frame {
        bool object = true;
        Found found;
        std::optional<Found> value;  // the last value read, still without its key
        bool key_next = false;       // a ':' was read: the next string is that value's key
        // The member read last, until the comma or brace before it confirms
        // where it starts: bytes cut just after a brace of another object
        // would otherwise lend it their key.
        Found unconfirmed;
    };
    static void confirm(Frame& f) {
        for (auto& member : f.unconfirmed) f.found.push_back(std::move(member));
        f.unconfirmed.clear();
    }

    void skip_blank() {
        while (at_ > 0 &&
               (text_[at_ - 1] == ' ' || text_[at_ - 1] == '\t' || text_[at_ - 1] == '\n' || text_[at_ - 1] == '\r'))
            --at_;
    }
    // One token backwards; false once nothing more can be read.
    bool step() {
        skip_blank();
        if (at_ == 0) return false;
        const char c = text_[at_ - 1];
        if (c == '}' || c == ']') {
            if (!frames_.empty() && !frames_.back().object) frames_.back().value.reset();
            frames_.push_back(Frame{c == '}', {}, {}, false, {}});
            --at_;
            return true;
        }
        if (frames_.empty()) return false;
        Frame& top = frames_.back();
        if (c == '{' || c == '[') {
            if (top.object != (c == '{')) return false;
            --at_;
            confirm(top);
            Found inner = std::move(top.found);
            frames_.pop_back();
            if (frames_.empty()) {
                whole_ = true;
                return false;
            }
            // A container at a path reads as null there, as the first bytes' reader has it.
            inner.emplace_back(std::vector<std::string>{}, json());
            frames_.back().value = std::move(inner);
            return true;
        }
        if (c == ':') {
            if (!top.object || !top.value) return false;
            top.key_next = true;
            --at_;
            return true;
        }
        if (c == ',') {
            if (!top.object) top.value.reset();
            confirm(top);
            --at_;
            return true;
        }
        if (c == '"') {
            std::size_t start = at_ - 1;
            for (;;) {
                if (start == 0) return false;  // its start lies before these bytes
                --start;
                if (text_[start] != '"') continue;
                std::size_t slashes = 0;
                while (start >= slashes + 1 && text_[start - slashes - 1] == '\\') ++slashes;
                if (start == slashes) return false;  // a run of backslashes from the first byte: unknown
                if (slashes % 2 == 0) break;
            }
            json v = json::parse(text_.substr(start, at_ - start), nullptr, false);
            if (!v.is_string()) return false;
            at_ = start;
            if (top.key_next) {
                for (auto& [path, found] : *top.value) {
                    path.insert(path.begin(), v.get<std::string>());
                    top.unconfirmed.emplace_back(std::move(path), std::move(found));
                }
                top.value.reset();
                top.key_next = false;
            } else {
                top.value = Found{{{}, std::move(v)}};
            }
            return true;
        }
        std::size_t start = at_;
        while (start > 0 && number_byte(text_[start - 1])) --start;
        if (start == at_ || start == 0) return false;
        json v = json::parse(text_.substr(start, at_ - start), nullptr, false);
        if (v.is_discarded() || v.is_structured()) return false;
        at_ = start;
        top.value = Found{{{}, std::move(v)}};
        return true;
    }

    std::string_view text_;
    std::size_t at_ = 0;
    std::vector<Frame> frames_;  // the containers open, read from their ends; the first is the top object
    bool whole_ = false;         // the first frame's opening brace was read
};

template <class Json>
const Json& member_of(const Json& v, std::string_view key) {
    static const Json null_value;
    if (!v.is_object()) return null_value;
    auto it = v.find(key);
    return it == v.end() ? null_value : *it;
}

}  // namespace

nlohmann::json parse_agent_line(std::string_view line) { return parse_bounded<nlohmann::json>(line); }

std::optional<std::vector<nlohmann::json>> shallow_members(std::string_view line, std::span<const MemberPath> paths) {
    ShallowReader reader(paths);
    if (!nlohmann::json::sax_parse(line.begin(), line.end(), &reader)) return std::nullopt;
    return reader.result();
}

std::optional<std::vector<nlohmann::json>> leading_members(std::string_view line, std::span<const MemberPath> paths,
                                                           CutPoint* at) {
    // A number at the very end may go on past the cut ("123" of "12345"), so
    // it is not read; a word or a string there is read only once whole anyway.
    std::size_t end = line.size();
    while (end > 0 && number_byte(line[end - 1])) --end;
    line = line.substr(0, end);
    ShallowReader reader(paths);
    // The parse stops where the line was cut; what came before it stands.
    (void)nlohmann::json::sax_parse(line.begin(), line.end(), &reader);
    if (at) *at = CutPoint{reader.open_chain(), reader.depth()};
    return reader.result();
}

std::vector<nlohmann::json> trailing_members(std::string_view tail, std::span<const MemberPath> paths,
                                             const CutPoint& at) {
    const TrailingReader::Found found = TrailingReader().read(tail, at);
    std::vector<nlohmann::json> out(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        int seen = 0;
        for (const auto& [path, v] : found)
            if (std::ranges::equal(path, paths[i])) {
                if (++seen == 1) out[i] = v;
            }
        if (seen > 1) out[i] = nlohmann::json();
    }
    return out;
}

std::optional<std::vector<nlohmann::json>> cut_line_members(std::string_view head, std::string_view tail,
                                                            std::span<const MemberPath> paths) {
    CutPoint at;
    auto first = leading_members(head, paths, &at);
    if (!first) return std::nullopt;
    const std::vector<nlohmann::json> last = trailing_members(tail, paths, at);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (last[i].is_null()) continue;
        (*first)[i] = (*first)[i].is_null() ? last[i] : nlohmann::json();
    }
    return first;
}

nlohmann::ordered_json parse_agent_line_in_order(std::string_view line) {
    return parse_bounded<nlohmann::ordered_json>(line);
}

const nlohmann::json& member(const nlohmann::json& v, std::string_view key) { return member_of(v, key); }

const nlohmann::ordered_json& member(const nlohmann::ordered_json& v, std::string_view key) {
    return member_of(v, key);
}

std::string text_of(const nlohmann::json& v) { return v.is_string() ? v.get<std::string>() : std::string(); }

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    if (from.empty()) return text;
    for (std::size_t pos = 0; (pos = text.find(from, pos)) != std::string::npos; pos += to.size())
        text.replace(pos, from.size(), to);
    return text;
}

std::uint64_t unsigned_of(const nlohmann::json& v) {
    if (v.is_number_unsigned()) return v.get<std::uint64_t>();
    if (v.is_number_integer()) {
        const auto i = v.get<std::int64_t>();
        return i < 0 ? 0 : std::uint64_t(i);
    }
    return 0;
}

std::int64_t signed_of(const nlohmann::json& v) {
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        return u > std::uint64_t(std::numeric_limits<std::int64_t>::max()) ? 0 : std::int64_t(u);
    }
    if (v.is_number_integer()) return v.get<std::int64_t>();
    return 0;
}

double number_of(const nlohmann::json& v) {
    if (v.is_number_unsigned()) return double(v.get<std::uint64_t>());
    if (v.is_number_integer()) return double(v.get<std::int64_t>());
    if (v.is_number_float()) return v.get<double>();
    return 0.0;
}

}  // namespace orv::agent::detail
