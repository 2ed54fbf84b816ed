#include "app/logos/svg_work.hpp"

#include <algorithm>
#include <cctype>
#include <string>
#include <unordered_map>
#include <vector>

namespace orv::app {
namespace {

constexpr std::size_t kNone = std::string_view::npos;

// An edge of the drawing: a contained element, or a referenced one drawn
// `times` times (a marker at every vertex).
struct Edge {
    std::uint32_t target = 0;
    std::uint64_t times = 1;
};
struct Ref {
    std::uint32_t from = 0;
    std::string_view id;
    std::uint64_t times = 1;
};

bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Where the tag opened at `at` ends ('>' outside quotes), or kNone.
std::size_t tag_end(std::string_view s, std::size_t at) {
    char quote = 0;
    for (std::size_t i = at + 1; i < s.size(); ++i) {
        const char c = s[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i;
        }
    }
    return kNone;
}

// The quoted value of an attribute whose name ends in `name` ("href" finds
// "xlink:href" too).
std::string_view attribute(std::string_view tag, std::string_view name) {
    for (std::size_t at = tag.find(name); at != kNone; at = tag.find(name, at + 1)) {
        if (at == 0 || !(space(tag[at - 1]) || tag[at - 1] == ':')) continue;
        std::size_t p = at + name.size();
        while (p < tag.size() && space(tag[p])) ++p;
        if (p >= tag.size() || tag[p] != '=') continue;
        ++p;
        while (p < tag.size() && space(tag[p])) ++p;
        if (p >= tag.size() || (tag[p] != '"' && tag[p] != '\'')) continue;
        const std::size_t end = tag.find(tag[p], p + 1);
        if (end == kNone) return {};
        return tag.substr(p + 1, end - p - 1);
    }
    return {};
}

// Numbers in a tag: at least its path's or polygon's vertices.
std::uint64_t numbers_in(std::string_view tag) {
    std::uint64_t n = 0;
    bool in = false;
    for (char c : tag) {
        const bool digit = std::isdigit(static_cast<unsigned char>(c)) != 0;
        if (digit && !in) ++n;
        in = digit || (in && c == '.');
    }
    return n;
}

// Every "url(#id)" in `text`, drawn once, or at every vertex for a marker.
template <class Add>
void url_refs(std::string_view text, std::uint64_t vertices, Add&& add) {
    for (std::size_t at = text.find("url("); at != kNone; at = text.find("url(", at + 4)) {
        std::size_t p = at + 4;
        while (p < text.size() && (space(text[p]) || text[p] == '\'' || text[p] == '"')) ++p;
        if (p >= text.size() || text[p] != '#') continue;
        const std::size_t from = p + 1;
        std::size_t to = from;
        while (to < text.size() && text[to] != ')' && text[to] != '\'' && text[to] != '"' && !space(text[to])) ++to;
        const std::string_view before = text.substr(at >= 24 ? at - 24 : 0, at >= 24 ? 24 : at);
        add(text.substr(from, to - from), before.find("marker") != kNone ? std::max<std::uint64_t>(vertices, 1) : 1);
    }
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b, std::uint64_t top) { return std::min(top, a + b); }
std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b, std::uint64_t top) {
    if (a == 0 || b == 0) return 0;
    return a > top / b ? top : std::min(top, a * b);
}

}  // namespace

std::optional<std::uint64_t> svg_drawn_elements(std::string_view svg, std::uint64_t cap) {
    const std::uint64_t top = cap + 1;
    std::vector<std::vector<Edge>> edges;
    std::vector<std::uint32_t> roots, open;
    std::vector<Ref> refs;
    std::unordered_map<std::string_view, std::uint32_t> ids;
    std::size_t pos = 0;
    while ((pos = svg.find('<', pos)) != kNone) {
        const std::string_view rest = svg.substr(pos);
        if (rest.starts_with("<!--") || rest.starts_with("<![CDATA[") || rest.starts_with("<?")) {
            const std::string_view close = rest.starts_with("<!--") ? "-->" : rest.starts_with("<?") ? "?>" : "]]>";
            const std::size_t end = svg.find(close, pos + 2);
            if (end == kNone) break;
            pos = end + close.size();
            continue;
        }
        const std::size_t end = tag_end(svg, pos);
        if (end == kNone) break;
        const std::string_view tag = svg.substr(pos + 1, end - pos - 1);
        pos = end + 1;
        if (tag.starts_with('!')) continue;
        if (tag.starts_with('/')) {
            if (!open.empty()) open.pop_back();
            continue;
        }
        const auto node = std::uint32_t(edges.size());
        edges.emplace_back();
        if (open.empty()) roots.push_back(node);
        else edges[open.back()].push_back(Edge{node, 1});
        if (const std::string_view id = attribute(tag, "id"); !id.empty()) ids.try_emplace(id, node);
        if (const std::string_view href = attribute(tag, "href"); href.starts_with('#'))
            refs.push_back(Ref{node, href.substr(1), 1});
        url_refs(tag, numbers_in(tag), [&](std::string_view id, std::uint64_t times) {
            refs.push_back(Ref{node, id, times});
        });
        if (!tag.ends_with('/')) open.push_back(node);
    }
    for (const Ref& r : refs)
        if (const auto it = ids.find(r.id); it != ids.end()) edges[r.from].push_back(Edge{it->second, r.times});

    // Depth first without recursion (documents nest deeply); a reference back
    // into the element being counted is a loop.
    enum : std::uint8_t { kNew, kBusy, kDone };
    std::vector<std::uint8_t> state(edges.size(), kNew);
    std::vector<std::uint64_t> weight(edges.size(), 0);
    struct Frame {
        std::uint32_t node = 0;
        std::size_t next = 0;
    };
    std::vector<Frame> stack;
    std::uint64_t total = 0;
    for (const std::uint32_t root : roots) {
        if (state[root] == kNew) {
            stack.push_back(Frame{root, 0});
            state[root] = kBusy;
            weight[root] = 1;
        }
        while (!stack.empty()) {
            Frame& f = stack.back();
            if (f.next == edges[f.node].size()) {
                state[f.node] = kDone;
                stack.pop_back();
                continue;
            }
            const Edge e = edges[f.node][f.next];
            if (state[e.target] == kBusy) return std::nullopt;
            if (state[e.target] == kNew) {
                state[e.target] = kBusy;
                weight[e.target] = 1;
                stack.push_back(Frame{e.target, 0});
                continue;
            }
            weight[f.node] = saturating_add(weight[f.node], saturating_mul(weight[e.target], e.times, top), top);
            ++f.next;
        }
        total = saturating_add(total, weight[root], top);
        if (total >= top) return top;
    }
    return total;
}

}  // namespace orv::app
