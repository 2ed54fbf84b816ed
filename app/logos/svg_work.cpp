#include "app/logos/svg_work.hpp"

#include "app/logos/svg_dashes.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

namespace orv::app {
namespace {

constexpr std::size_t kNone = std::string_view::npos;
// Matching one selector part against one element is far cheaper than
// drawing an element: a sheet may do this many matchings per drawn element
// the document is allowed.
constexpr std::uint64_t kSheetWorkPerElement = 50;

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

// Every "url(#id)" in `text`, and whether it names a marker (drawn at every
// vertex rather than once).
template <class Add>
void url_refs(std::string_view text, Add&& add) {
    for (std::size_t at = text.find("url("); at != kNone; at = text.find("url(", at + 4)) {
        std::size_t p = at + 4;
        while (p < text.size() && (space(text[p]) || text[p] == '\'' || text[p] == '"')) ++p;
        if (p >= text.size() || text[p] != '#') continue;
        const std::size_t from = p + 1;
        std::size_t to = from;
        while (to < text.size() && text[to] != ')' && text[to] != '\'' && text[to] != '"' && !space(text[to])) ++to;
        const std::string_view before = text.substr(at >= 24 ? at - 24 : 0, at >= 24 ? 24 : at);
        add(text.substr(from, to - from), before.find("marker") != kNone);
    }
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b, std::uint64_t top) { return std::min(top, a + b); }
std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b, std::uint64_t top) {
    if (a == 0 || b == 0) return 0;
    return a > top / b ? top : std::min(top, a * b);
}

// The element name a tag opens ("rect" of "rect x='1'"), without a namespace prefix.
std::string_view tag_name(std::string_view tag) {
    std::size_t end = 0;
    while (end < tag.size() && !space(tag[end]) && tag[end] != '/') ++end;
    const std::string_view name = tag.substr(0, end);
    const std::size_t colon = name.rfind(':');
    return colon == kNone ? name : name.substr(colon + 1);
}

// The first two numbers of an attribute ("3" reads as 3 3), each at least 0
// and at most `top`; none are 0 0.
std::pair<std::uint64_t, std::uint64_t> two_numbers(std::string_view text, std::uint64_t top) {
    double v[2] = {0, 0};
    int n = 0;
    std::string copy(text);
    const char* p = copy.c_str();
    while (n < 2 && *p) {
        char* end = nullptr;
        const double x = std::strtod(p, &end);
        if (end == p) {
            ++p;
            continue;
        }
        v[n++] = std::isfinite(x) ? std::fabs(x) : double(top);
        p = end;
    }
    if (n == 1) v[1] = v[0];
    auto clamp = [top](double x) { return x >= double(top) ? top : std::uint64_t(x); };
    return {clamp(v[0]), clamp(v[1])};
}

// How many passes over its picture a filter primitive makes, in drawn
// elements: a convolution or a morphology goes over its whole kernel for
// every pixel, turbulence over each octave.
std::uint64_t primitive_passes(std::string_view name, std::string_view tag, std::uint64_t top) {
    if (name == "feConvolveMatrix") {
        const std::string_view order = attribute(tag, "order");
        const auto [x, y] = order.empty() ? std::pair<std::uint64_t, std::uint64_t>{3, 3} : two_numbers(order, top);
        return saturating_mul(std::max<std::uint64_t>(x, 1), std::max<std::uint64_t>(y, 1), top);
    }
    if (name == "feMorphology") {
        const auto [x, y] = two_numbers(attribute(tag, "radius"), top);
        return saturating_mul(saturating_add(2 * std::min(x, top), 1, top),
                              saturating_add(2 * std::min(y, top), 1, top), top);
    }
    if (name == "feTurbulence") return std::max<std::uint64_t>(two_numbers(attribute(tag, "numOctaves"), top).first, 1);
    return 1;
}

// An element as the style sheets see it.
struct Element {
    std::string_view name, id, classes;
    std::uint64_t vertices = 0;
};

bool has_class(std::string_view classes, std::string_view name) {
    for (std::size_t at = classes.find(name); at != kNone; at = classes.find(name, at + 1)) {
        const bool starts = at == 0 || space(classes[at - 1]);
        const bool ends = at + name.size() == classes.size() || space(classes[at + name.size()]);
        if (starts && ends) return true;
    }
    return false;
}

bool name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_'; }

// Whether a selector's subject (its last compound) could be the element:
// judged on its id, else its first class, else its type; anything else
// (universal, attributes, pseudo-classes alone) could be any element.
bool subject_may_match(std::string_view selector, const Element& e) {
    std::size_t start = selector.size();
    while (start > 0 && !space(selector[start - 1]) && selector[start - 1] != '>' && selector[start - 1] != '+' &&
           selector[start - 1] != '~')
        --start;
    const std::string_view subject = selector.substr(start);
    auto word_after = [&](std::size_t at) {
        std::size_t end = at;
        while (end < subject.size() && name_char(subject[end])) ++end;
        return subject.substr(at, end - at);
    };
    if (const std::size_t hash = subject.find('#'); hash != kNone) return word_after(hash + 1) == e.id;
    if (const std::size_t dot = subject.find('.'); dot != kNone) return has_class(e.classes, word_after(dot + 1));
    const std::string_view type = word_after(0);
    return type.empty() || type == e.name;
}

// Compounds of a selector: what matching it costs per element.
std::uint64_t compounds_in(std::string_view selector) {
    std::uint64_t n = 0;
    bool in = false;
    for (const char c : selector) {
        const bool part = !(space(c) || c == '>' || c == '+' || c == '~');
        if (part && !in) ++n;
        in = part;
    }
    return n;
}

// A style sheet's text without comments and CDATA marks.
std::string sheet_text(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size();) {
        if (raw.substr(i).starts_with("/*")) {
            const std::size_t end = raw.find("*/", i + 2);
            i = end == kNone ? raw.size() : end + 2;
        } else if (raw.substr(i).starts_with("<![CDATA[")) {
            i += 9;
        } else if (raw.substr(i).starts_with("]]>")) {
            i += 3;
        } else {
            out += raw[i++];
        }
    }
    return out;
}

// Walks the rules of a sheet: `rule(selectors, declarations)` for each
// style rule, those inside @media and other group rules included. False for
// what a logo never needs and could fetch or multiply work with: @import.
template <class Rule>
bool each_rule(std::string_view sheet, Rule&& rule) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < sheet.size(); ++i) {
        const char c = sheet[i];
        if (c == ';' || c == '}') {
            const std::string_view prelude = sheet.substr(start, i - start);
            if (prelude.find("@import") != kNone) return false;
            start = i + 1;
        } else if (c == '{') {
            std::string_view prelude = sheet.substr(start, i - start);
            while (!prelude.empty() && space(prelude.front())) prelude.remove_prefix(1);
            if (prelude.find("@import") != kNone) return false;
            start = i + 1;
            if (prelude.starts_with('@')) {
                // A group rule: the rules inside are read as they come; a
                // block of declarations (@font-face, @page) holds no selectors.
                const std::size_t inner = sheet.find_first_of("{}", i + 1);
                if (inner != kNone && sheet[inner] == '}') i = inner, start = inner + 1;
                continue;
            }
            const std::size_t end = sheet.find('}', i + 1);
            const std::string_view block = sheet.substr(i + 1, (end == kNone ? sheet.size() : end) - i - 1);
            rule(prelude, block);
            if (end == kNone) break;
            i = end;
            start = end + 1;
        }
    }
    return sheet.substr(start).find("@import") == kNone;
}

// Whether the document may dash a stroke: it names a dash pattern, or holds
// escapes or character references that could spell one.
bool may_dash(std::string_view svg) {
    constexpr std::string_view kWord = "dasharray";
    const auto it = std::search(svg.begin(), svg.end(), kWord.begin(), kWord.end(),
                                [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
    return it != svg.end() || svg.find('\\') != kNone || svg.find("&#") != kNone;
}

}  // namespace

std::optional<std::uint64_t> svg_drawn_elements(std::string_view svg, std::uint64_t cap) {
    const std::uint64_t top = cap + 1;
    // Dash pieces are counted only where a stroke may be dashed: reading every
    // shape's outline costs a pass over its data.
    const bool dashes = may_dash(svg);
    DashScan dash_scan;
    std::vector<std::pair<std::uint32_t, std::string_view>> shapes;
    std::vector<std::pair<std::uint32_t, std::uint64_t>> glyphs;
    std::vector<std::vector<Edge>> edges;
    std::vector<std::uint64_t> own;  // what an element draws itself: 1, its text's glyphs, a filter's passes
    std::vector<Element> elements;
    std::vector<std::uint32_t> roots, open;
    std::vector<Ref> refs;
    std::vector<std::string_view> sheets;
    std::unordered_map<std::string_view, std::uint32_t> ids;
    std::size_t pos = 0;
    for (std::size_t text_from = 0; (pos = svg.find('<', pos)) != kNone; text_from = pos) {
        if (!open.empty()) {
            const std::string_view name = elements[open.back()].name;
            if (name == "text" || name == "tspan" || name == "textPath") {
                const std::string_view text = svg.substr(text_from, pos - text_from);
                const auto count = std::uint64_t(std::ranges::count_if(text, [](char c) { return !space(c); }));
                own[open.back()] = saturating_add(own[open.back()], count, top);
                if (dashes && count > 0) glyphs.emplace_back(open.back(), count);
            }
        }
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
        const std::string_view name = tag_name(tag);
        edges.emplace_back();
        own.push_back(primitive_passes(name, tag, top));
        elements.push_back(Element{name, attribute(tag, "id"), attribute(tag, "class"), numbers_in(tag)});
        if (dashes) {
            dash_scan.tag({name, attribute(tag, "stroke-dasharray"), attribute(tag, "font-size"),
                           attribute(tag, "style"), name == "svg" ? attribute(tag, "viewBox") : std::string_view(),
                           attribute(tag, "width"), attribute(tag, "height")});
            shapes.emplace_back(node, tag);
        }
        if (open.empty()) roots.push_back(node);
        else edges[open.back()].push_back(Edge{node, 1});
        if (const std::string_view id = elements.back().id; !id.empty()) ids.try_emplace(id, node);
        if (const std::string_view href = attribute(tag, "href"); href.starts_with('#'))
            refs.push_back(Ref{node, href.substr(1), 1});
        url_refs(tag, [&](std::string_view id, bool marker) {
            refs.push_back(Ref{node, id, marker ? std::max<std::uint64_t>(elements[node].vertices, 1) : 1});
        });
        if (tag.ends_with('/')) continue;
        open.push_back(node);
        // A style sheet is read whole: its rules may hold '<' and '>'.
        if (name == "style") {
            const std::size_t close = svg.find("</", pos);
            sheets.push_back(svg.substr(pos, (close == kNone ? svg.size() : close) - pos));
            if (close == kNone) break;
            pos = close;
        }
    }

    // A style rule's references are made from every element it may apply to,
    // and matching its selectors costs work on every element: both are
    // bounded before anything is expanded.
    std::uint64_t sheet_work = 0;
    const std::uint64_t work_top = saturating_mul(top, kSheetWorkPerElement, UINT64_MAX);
    std::vector<std::string> kept_sheets;
    kept_sheets.reserve(sheets.size());
    for (const std::string_view raw : sheets) {
        const std::string& sheet = kept_sheets.emplace_back(sheet_text(raw));
        if (dashes) dash_scan.sheet(sheet);
        bool over = false;
        const bool readable = each_rule(sheet, [&](std::string_view selectors, std::string_view block) {
            if (over) return;
            std::vector<std::pair<std::string_view, bool>> urls;
            url_refs(block, [&](std::string_view id, bool marker) { urls.emplace_back(id, marker); });
            for (std::size_t from = 0; from <= selectors.size();) {
                std::size_t comma = selectors.find(',', from);
                if (comma == kNone) comma = selectors.size();
                std::string_view one = selectors.substr(from, comma - from);
                while (!one.empty() && space(one.back())) one.remove_suffix(1);
                from = comma + 1;
                sheet_work =
                    saturating_add(sheet_work, saturating_mul(compounds_in(one), elements.size(), work_top), work_top);
                if (sheet_work >= work_top) {
                    over = true;
                    return;
                }
                if (urls.empty()) continue;
                for (std::uint32_t k = 0; k < elements.size() && !over; ++k) {
                    if (!subject_may_match(one, elements[k])) continue;
                    for (const auto& [id, marker] : urls)
                        refs.push_back(Ref{k, id, marker ? std::max<std::uint64_t>(elements[k].vertices, 1) : 1});
                    sheet_work = saturating_add(sheet_work, urls.size(), work_top);
                    over = sheet_work >= work_top;
                }
            }
        });
        if (!readable || over) return top;
    }
    for (const Ref& r : refs)
        if (const auto it = ids.find(r.id); it != ids.end()) edges[r.from].push_back(Edge{it->second, r.times});

    // Each dash of a stroke is drawn as a piece of its own, caps and all.
    if (dashes) {
        dash_scan.finish();
        if (const double per_unit = dash_scan.pieces_per_unit(); per_unit > 0.0) {
            for (const auto& [node, tag] : shapes) {
                const ShapeAttributes shape{
                    elements[node].name,         attribute(tag, "d"),     attribute(tag, "points"),
                    attribute(tag, "x1"),        attribute(tag, "y1"),    attribute(tag, "x2"),
                    attribute(tag, "y2"),        attribute(tag, "width"), attribute(tag, "height"),
                    attribute(tag, "r"),         attribute(tag, "rx"),    attribute(tag, "ry"),
                    attribute(tag, "pathLength")};
                own[node] = saturating_add(own[node], dash_pieces(dash_scan.outline(shape), per_unit, top), top);
            }
            for (const auto& [node, count] : glyphs)
                own[node] = saturating_add(own[node],
                                           dash_pieces(double(count) * dash_scan.glyph_outline(), per_unit, top), top);
        }
    }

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
            weight[root] = own[root];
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
                weight[e.target] = own[e.target];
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
