// Generated agent lines cut at every byte, with their middle left out or
// not: what the reader of a cut line finds of each member is the member's
// value in the whole line or nothing, and a member of the top object it must
// find, as a plain model of the cut says: one whose text and the comma or
// brace after it lie in the first bytes, or one whose comma before it lies in
// the last bytes.
#include "agent/json_fields.hpp"

#include <gtest/gtest.h>
#include <rapidcheck.h>
#include <rapidcheck/gtest.h>

#include <string>
#include <vector>

namespace orv::agent::detail {
namespace {

using nlohmann::json;

// A generated line and what the model knows of it.
struct Line {
    std::string text;
    std::vector<std::vector<std::string>> paths;  // every member of an object reached through objects
    struct Top {
        std::string key;
        bool scalar = true;
        std::size_t before = 0;  // the '{' or ',' before the member
        std::size_t after = 0;   // the ',' or '}' after it
    };
    std::vector<Top> top;
    // Every member of an object reached through objects, at any depth, with
    // the brackets of the objects around it, the innermost last.
    struct Member {
        std::vector<std::string> path;
        bool scalar = true;
        std::size_t before = 0, after = 0;
        std::vector<std::size_t> objects;
    };
    std::vector<Member> members;
    std::vector<std::size_t> objects_open;  // while generating: the objects around the current member
};

void gen_blank(std::string& out) {
    if (*rc::gen::inRange(0, 4) == 0) out += *rc::gen::element<std::string>(" ", "\n", "\t ");
}

// Texts that say a string's bounds, a member's or a container's, when read
// without what is around them, written as the JSON escapes them.
void gen_string(std::string& out) {
    static const std::vector<std::string> pieces{"a",  "x",       "id",       "\\\"", "\\\\",     "{",
                                                 "}",  ",",       ":",        "[",    "]",        " ",
                                                 "-1", "\\u00e9", "\xc3\xa9", "\\n",  "\\\\\\\"", "\\\"n\\\":-1}"};
    out += '"';
    const int n = *rc::gen::inRange(0, 6);
    for (int i = 0; i < n; ++i) out += *rc::gen::elementOf(pieces);
    out += '"';
}

void gen_scalar(std::string& out) {
    switch (*rc::gen::inRange(0, 4)) {
        case 0:
            out += *rc::gen::element<std::string>("0", "7", "-1", "-0", "12345", "-1.5e3", "2.5", "1e+5", "-0.25",
                                                  "-42", "18446744073709551615", "-9223372036854775808", "3E-2");
            break;
        case 1: gen_string(out); break;
        case 2: out += *rc::gen::element<std::string>("true", "false", "null"); break;
        default: out += *rc::gen::element<std::string>("-7", "-100", "-3.5"); break;
    }
}

void gen_value(Line& line, std::vector<std::string> path, int depth, bool& scalar);

void gen_object(Line& line, const std::vector<std::string>& path, int depth) {
    static const std::vector<std::string> keys{"id", "n", "type", "a", "b", "request_id", "method", "x"};
    std::string& out = line.text;
    const bool top = path.empty();
    out += '{';
    line.objects_open.push_back(out.size() - 1);
    const int n = *rc::gen::inRange(top ? 1 : 0, top ? 7 : 4);
    std::vector<std::string> used;
    for (int i = 0; i < n; ++i) {
        std::string key = *rc::gen::elementOf(keys);
        while (std::find(used.begin(), used.end(), key) != used.end()) key += "2";
        used.push_back(key);
        const std::size_t before = i == 0 ? out.size() - 1 : out.size();
        if (i > 0) out += ',';
        gen_blank(out);
        out += json(key).dump();
        gen_blank(out);
        out += ':';
        gen_blank(out);
        std::vector<std::string> at = path;
        at.push_back(key);
        line.paths.push_back(at);
        bool scalar = true;
        gen_value(line, at, depth + 1, scalar);
        gen_blank(out);
        if (top) line.top.push_back({key, scalar, before, out.size()});
        line.members.push_back({at, scalar, before, out.size(), line.objects_open});
    }
    out += '}';
    line.objects_open.pop_back();
}

void gen_value(Line& line, std::vector<std::string> path, int depth, bool& scalar) {
    const int kind = depth < 4 ? *rc::gen::inRange(0, 5) : 0;
    scalar = kind < 3;
    if (scalar) {
        gen_scalar(line.text);
    } else if (kind == 3) {
        gen_object(line, path, depth);
    } else {
        line.text += '[';
        const int n = *rc::gen::inRange(0, 3);
        for (int i = 0; i < n; ++i) {
            if (i > 0) line.text += ',';
            bool inner = true;
            // Members of objects inside arrays are reached by no path.
            Line elements;
            gen_value(elements, {"[]"}, depth + 1, inner);
            line.text += elements.text;
        }
        line.text += ']';
    }
}

// For each byte position: where the innermost container open before it
// began (its bracket's position), as the whole line reads.
std::vector<std::size_t> open_containers(const std::string& text) {
    std::vector<std::size_t> out(text.size() + 1, std::string::npos), open;
    bool in_string = false, escaped = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        out[i] = open.empty() ? std::string::npos : open.back();
        const char c = text[i];
        if (in_string) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '{' || c == '[') {
            open.push_back(i);
        } else if (c == '}' || c == ']') {
            open.pop_back();
        }
    }
    out[text.size()] = open.empty() ? std::string::npos : open.back();
    return out;
}

const json& at_path(const json& v, const std::vector<std::string>& path) {
    static const json none;
    const json* here = &v;
    for (const std::string& key : path) {
        if (!here->is_object() || !here->contains(key)) return none;
        here = &(*here)[key];
    }
    return *here;
}

RC_GTEST_PROP(CutLineProperties, AMemberIsReadAsTheLineHoldsItOrNotAtAllAndTheModelsMembersAreRead, ()) {
    Line line;
    gen_object(line, {}, 0);
    const json whole = json::parse(line.text);
    std::vector<std::vector<std::string>> paths = line.paths;
    paths.push_back({"absent"});
    std::vector<MemberPath> wanted;
    for (const auto& p : paths) wanted.emplace_back(p.begin(), p.end());
    const std::vector<std::size_t> open = open_containers(line.text);
    const std::size_t gap = *rc::gen::inRange<std::size_t>(1, line.text.size());
    RC_LOG() << line.text << "\n";
    const std::string_view text = line.text;
    for (std::size_t head = 1; head < text.size(); ++head) {
        for (const std::size_t middle : {std::size_t(0), gap}) {
            const std::size_t from = head + middle;
            if (from >= text.size()) continue;
            const auto got = cut_line_members(text.substr(0, head), text.substr(from), wanted);
            RC_ASSERT(got.has_value());
            const std::string cut = fmt::format("first {} bytes, last from {}", head, from);
            // The first and the last bytes inside one container: an object
            // whose key lies in the middle is known. Inside two at one
            // depth, the reader takes them for one, as it says.
            const bool one_container = open[head] == open[from];
            for (std::size_t i = 0; i < paths.size(); ++i) {
                const json& read = (*got)[i];
                if (read.is_null()) continue;
                if (paths[i].size() > 1 && !one_container) continue;
                const json& truth = at_path(whole, paths[i]);
                if (truth.is_structured() || read != truth)
                    RC_FAIL(fmt::format("{}: {} read as {}, where the line holds {}", cut, json(paths[i]).dump(),
                                        read.dump(), truth.dump()));
            }
            // At any depth, a member whose text and the comma or brace after
            // it lie in the first bytes is read as the line holds it.
            for (const Line::Member& m : line.members) {
                if (!m.scalar) continue;
                // Or, in an object open at both ends of the cut, its comma
                // before it lies in the last bytes.
                const bool in_tail = m.path.size() > 1 && from <= m.before && text[m.before] == ',' &&
                                     open[head] == m.objects.back() && open[from] == m.objects.back();
                if (m.after >= head && !in_tail) continue;
                const std::size_t i = std::size_t(std::find(paths.begin(), paths.end(), m.path) - paths.begin());
                const json& truth = at_path(whole, m.path);
                if ((*got)[i] != truth)
                    RC_FAIL(fmt::format("{}: {} read as {}, where the {} bytes hold {}", cut, json(m.path).dump(),
                                        (*got)[i].dump(), in_tail ? "last" : "first", truth.dump()));
            }
            for (const Line::Top& m : line.top) {
                if (!m.scalar) continue;
                const bool in_head = m.after < head;
                const bool in_tail = from <= m.before && text[m.before] == ',';
                if (!in_head && !in_tail) continue;
                const std::size_t i =
                    std::size_t(std::find(paths.begin(), paths.end(), std::vector{m.key}) - paths.begin());
                const json& truth = whole[m.key];
                if ((*got)[i] != truth)
                    RC_FAIL(fmt::format("{}: \"{}\" read as {}, where the {} bytes hold {}", cut, m.key,
                                        (*got)[i].dump(), in_head ? "first" : "last", truth.dump()));
            }
        }
    }
}

}  // namespace
}  // namespace orv::agent::detail
