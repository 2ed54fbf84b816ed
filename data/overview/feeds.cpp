#include "data/overview/feeds.hpp"

#include "base/percent_encoding.hpp"
#include "base/text.hpp"
#include "data/providers/request.hpp"

#include "data/json.hpp"
#include <unicode/uchar.h>

#include <array>
#include <chrono>

namespace orv::data {

namespace {

using nlohmann::json;

// ---- tags -------------------------------------------------------------------

// The text between "<name>" and the next "</name>", trimmed, CDATA unwrapped
// and entities decoded; nothing when either tag is missing.
std::optional<std::string> feed_tag_text(std::string_view block, std::string_view name) {
    const std::string open = "<" + std::string(name) + ">";
    const std::string close = "</" + std::string(name) + ">";
    const std::size_t a = block.find(open);
    if (a == std::string_view::npos) return std::nullopt;
    const std::size_t from = a + open.size();
    const std::size_t b = block.find(close, from);
    if (b == std::string_view::npos) return std::nullopt;
    std::string_view text = base::trim(block.substr(from, b - from));
    if (text.size() >= 12 && text.starts_with("<![CDATA[") && text.ends_with("]]>"))
        text = text.substr(9, text.size() - 12);
    const std::string decoded = decode_html_entities(text);
    return std::string(base::trim(decoded));
}

// The item's own source tag, when it has a non-empty one.
std::optional<std::string> rss_item_source(std::string_view block) {
    const std::size_t s = block.find("<source");
    if (s == std::string_view::npos) return std::nullopt;
    const std::size_t gt = block.find('>', s);
    if (gt == std::string_view::npos) return std::nullopt;
    const std::size_t end = block.find("</source>", gt + 1);
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view text = base::trim(block.substr(gt + 1, end - gt - 1));
    if (text.empty()) return std::nullopt;
    return std::string(text);
}

// An Atom element's text: "<name" with or without attributes, up to "</name>".
std::optional<std::string> atom_text(std::string_view block, std::string_view name) {
    std::size_t at = 0;
    for (;;) {
        const std::size_t a = block.find("<" + std::string(name), at);
        if (a == std::string_view::npos) return std::nullopt;
        const std::size_t after = a + 1 + name.size();
        if (after < block.size() && (block[after] == '>' || block[after] == ' ' || block[after] == '\t' ||
                                     block[after] == '\n' || block[after] == '\r')) {
            const std::size_t gt = block.find('>', after);
            if (gt == std::string_view::npos) return std::nullopt;
            const std::size_t end = block.find("</" + std::string(name) + ">", gt + 1);
            if (end == std::string_view::npos) return std::nullopt;
            std::string_view text = base::trim(block.substr(gt + 1, end - gt - 1));
            if (text.size() >= 12 && text.starts_with("<![CDATA[") && text.ends_with("]]>"))
                text = text.substr(9, text.size() - 12);
            const std::string decoded = decode_html_entities(text);
            return std::string(base::trim(decoded));
        }
        at = after;
    }
}

// The value of attribute `name` inside one start tag.
std::optional<std::string> tag_attribute(std::string_view tag, std::string_view name) {
    std::size_t at = 0;
    while ((at = tag.find(name, at)) != std::string_view::npos) {
        const bool starts =
            at > 0 && (tag[at - 1] == ' ' || tag[at - 1] == '\t' || tag[at - 1] == '\n' || tag[at - 1] == '\r');
        std::size_t p = at + name.size();
        at = p;
        if (!starts) continue;
        while (p < tag.size() && tag[p] == ' ') ++p;
        if (p >= tag.size() || tag[p] != '=') continue;
        ++p;
        while (p < tag.size() && tag[p] == ' ') ++p;
        if (p >= tag.size() || (tag[p] != '"' && tag[p] != '\'')) continue;
        const char q = tag[p];
        const std::size_t end = tag.find(q, p + 1);
        if (end == std::string_view::npos) return std::nullopt;
        return decode_html_entities(tag.substr(p + 1, end - p - 1));
    }
    return std::nullopt;
}

// The entry's web address: the first link whose rel is "alternate" or absent.
std::optional<std::string> atom_link(std::string_view block) {
    std::size_t at = 0;
    while ((at = block.find("<link", at)) != std::string_view::npos) {
        const std::size_t gt = block.find('>', at);
        if (gt == std::string_view::npos) return std::nullopt;
        const std::string_view tag = block.substr(at, gt - at);
        at = gt;
        const auto rel = tag_attribute(tag, "rel");
        if (rel && *rel != "alternate") continue;
        if (auto href = tag_attribute(tag, "href")) return std::string(base::trim(*href));
    }
    return std::nullopt;
}

// ---- dates ------------------------------------------------------------------

struct DateReader {
    std::string_view s;
    std::size_t p = 0;

    void skip_space() {
        while (p < s.size() && (s[p] == ' ' || s[p] == '\t' || s[p] == '\r' || s[p] == '\n')) ++p;
    }
    bool done() const { return p >= s.size(); }
    // Digits, at least `lo` and at most `hi` of them.
    std::optional<int> digits(std::size_t lo, std::size_t hi) {
        std::size_t n = 0;
        int v = 0;
        while (p + n < s.size() && n < hi && s[p + n] >= '0' && s[p + n] <= '9') v = v * 10 + (s[p + n++] - '0');
        if (n < lo || (p + n < s.size() && s[p + n] >= '0' && s[p + n] <= '9')) return std::nullopt;
        p += n;
        return v;
    }
    std::string letters() {
        std::string out;
        while (p < s.size() && ((s[p] >= 'a' && s[p] <= 'z') || (s[p] >= 'A' && s[p] <= 'Z')))
            out += char(s[p] >= 'a' ? s[p] - 32 : s[p]), ++p;
        return out;
    }
    bool take(char c) {
        if (p < s.size() && s[p] == c) {
            ++p;
            return true;
        }
        return false;
    }
};

constexpr std::array<std::string_view, 12> kMonthNames = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                          "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
constexpr std::array<std::string_view, 7> kDayNames = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};

std::optional<int> zone_minutes(std::string_view name) {
    struct Z {
        std::string_view name;
        int hours;
    };
    static constexpr Z kZones[] = {{"UT", 0},   {"GMT", 0},  {"EST", -5}, {"EDT", -4}, {"CST", -6},
                                   {"CDT", -5}, {"MST", -7}, {"MDT", -6}, {"PST", -8}, {"PDT", -7}};
    for (const Z& z : kZones)
        if (z.name == name) return z.hours * 60;
    if (name.size() == 1 && name[0] >= 'A' && name[0] <= 'Z' && name[0] != 'J') return 0;
    return std::nullopt;
}

// A comment in parentheses, nesting, with backslash escapes.
bool skip_comment(DateReader& r) {
    if (!r.take('(')) return false;
    int depth = 1;
    while (!r.done() && depth > 0) {
        const char c = r.s[r.p++];
        if (c == '\\') {
            if (r.done()) return false;
            ++r.p;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            --depth;
        }
    }
    return depth == 0;
}

// ---- words ------------------------------------------------------------------

bool is_word_char(char32_t c) { return u_isalnum(static_cast<UChar32>(c)) != 0; }

template <class F>
void for_each_word(std::string_view text, F&& f) {
    std::string word;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        const char32_t c = base::next_code_point(text, pos);
        if (is_word_char(c) && c != 0xFFFD) {
            word += text.substr(start, pos - start);
        } else if (!word.empty()) {
            f(base::to_lower(word));
            word.clear();
        }
    }
    if (!word.empty()) f(base::to_lower(word));
}

}  // namespace

std::string decode_html_entities(std::string_view text) {
    static constexpr std::pair<std::string_view, std::string_view> kEntities[] = {
        {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&#039;", "'"}};
    std::string cur(text);
    for (const auto& [from, to] : kEntities) {
        if (cur.find(from) == std::string::npos) continue;
        std::string next;
        next.reserve(cur.size());
        std::size_t at = 0;
        for (std::size_t hit; (hit = cur.find(from, at)) != std::string::npos; at = hit + from.size()) {
            next.append(cur, at, hit - at);
            next += to;
        }
        next.append(cur, at, std::string::npos);
        cur = std::move(next);
    }
    return cur;
}

std::optional<std::int64_t> rfc2822_ms(std::string_view text) {
    using namespace std::chrono;
    DateReader r{text};
    r.skip_space();
    std::optional<int> weekday;
    if (!r.done() && ((r.s[r.p] >= 'a' && r.s[r.p] <= 'z') || (r.s[r.p] >= 'A' && r.s[r.p] <= 'Z'))) {
        const std::string name = r.letters();
        const auto it = std::ranges::find(kDayNames, name);
        if (it == kDayNames.end()) return std::nullopt;
        weekday = int(it - kDayNames.begin());
        r.skip_space();
        if (!r.take(',')) return std::nullopt;
    }
    r.skip_space();
    const auto dd = r.digits(1, 2);
    if (!dd) return std::nullopt;
    r.skip_space();
    const auto mon = std::ranges::find(kMonthNames, r.letters());
    if (mon == kMonthNames.end()) return std::nullopt;
    r.skip_space();
    const std::size_t year_at = r.p;
    auto yy = r.digits(2, 4);
    if (!yy) return std::nullopt;
    const std::size_t year_digits = r.p - year_at;
    int year = *yy;
    if (year_digits == 2) year += year >= 50 ? 1900 : 2000;
    else if (year_digits == 3) year += 1900;
    r.skip_space();
    const auto hh = r.digits(2, 2);
    r.skip_space();
    if (!hh || !r.take(':')) return std::nullopt;
    r.skip_space();
    const auto mm = r.digits(2, 2);
    if (!mm) return std::nullopt;
    int ss = 0;
    r.skip_space();
    if (r.take(':')) {
        r.skip_space();
        const auto s = r.digits(2, 2);
        if (!s) return std::nullopt;
        ss = *s;
    }
    if (*hh > 23 || *mm > 59 || ss > 60) return std::nullopt;
    if (ss == 60) ss = 59;
    r.skip_space();
    int offset_min = 0;
    if (!r.done() && (r.s[r.p] == '+' || r.s[r.p] == '-')) {
        const bool minus = r.s[r.p++] == '-';
        const auto z = r.digits(4, 4);
        if (!z || *z / 100 > 25 || *z % 100 > 59) return std::nullopt;
        offset_min = (*z / 100) * 60 + *z % 100;
        if (minus) offset_min = -offset_min;
    } else {
        const auto z = zone_minutes(r.letters());
        if (!z) return std::nullopt;
        offset_min = *z;
    }
    for (;;) {
        r.skip_space();
        if (r.done()) break;
        if (!skip_comment(r)) return std::nullopt;
    }
    const year_month_day ymd{std::chrono::year{year}, std::chrono::month{unsigned(mon - kMonthNames.begin() + 1)},
                             std::chrono::day{unsigned(*dd)}};
    if (!ymd.ok()) return std::nullopt;
    const sys_days day{ymd};
    if (weekday && unsigned(*weekday) != std::chrono::weekday{day}.c_encoding()) return std::nullopt;
    const std::int64_t secs = std::int64_t(day.time_since_epoch().count()) * 86'400 + *hh * 3600 + *mm * 60 + ss -
                              std::int64_t(offset_min) * 60;
    return secs * 1000;
}

std::vector<NewsItem> parse_rss_items(std::string_view text, std::string_view default_source) {
    std::vector<NewsItem> out;
    constexpr std::string_view kItem = "<item>";
    std::size_t at = text.find(kItem);
    while (at != std::string_view::npos) {
        const std::size_t from = at + kItem.size();
        const std::size_t next = text.find(kItem, from);
        const std::string_view block =
            text.substr(from, next == std::string_view::npos ? std::string_view::npos : next - from);
        at = next;
        auto title = feed_tag_text(block, "title");
        if (!title) continue;
        auto link = feed_tag_text(block, "link");
        if (!link) continue;
        NewsItem item;
        item.source = std::string(default_source);
        if (auto own = rss_item_source(block)) {
            const std::string suffix = " - " + *own;
            if (title->ends_with(suffix)) title->resize(title->size() - suffix.size());
            item.source = std::move(*own);
        }
        item.title = std::move(*title);
        item.link = std::move(*link);
        if (auto date = feed_tag_text(block, "pubDate"))
            if (auto ms = rfc2822_ms(*date)) item.published_ms = *ms;
        out.push_back(std::move(item));
    }
    return out;
}

std::vector<NewsItem> parse_atom_entries(std::string_view text, std::string_view default_source) {
    std::vector<NewsItem> out;
    std::size_t at = 0;
    auto entry_at = [&](std::size_t from) {
        for (;;) {
            const std::size_t a = text.find("<entry", from);
            if (a == std::string_view::npos) return a;
            const std::size_t after = a + 6;
            if (after < text.size() && (text[after] == '>' || text[after] == ' ' || text[after] == '\n' ||
                                        text[after] == '\r' || text[after] == '\t'))
                return a;
            from = after;
        }
    };
    at = entry_at(0);
    // The next closing tag is looked for again only once an entry starts past
    // it: entries left open would otherwise each search the rest of the feed.
    std::size_t end = text.find("</entry>", at);
    while (at != std::string_view::npos) {
        if (end != std::string_view::npos && end < at) end = text.find("</entry>", at);
        const std::size_t next = entry_at(at + 6);
        std::size_t stop = std::min(end, next);
        const std::string_view block =
            text.substr(at, stop == std::string_view::npos ? std::string_view::npos : stop - at);
        at = next;
        auto title = atom_text(block, "title");
        auto link = atom_link(block);
        if (!title || !link) continue;
        NewsItem item{std::move(*title), std::string(default_source), std::move(*link), 0};
        auto date = atom_text(block, "published");
        if (!date) date = atom_text(block, "updated");
        if (date)
            if (auto ms = rfc3339_to_ms(*date)) item.published_ms = *ms;
        out.push_back(std::move(item));
    }
    return out;
}

std::vector<NewsItem> parse_feed_items(std::string_view text, std::string_view default_source) {
    if (text.find("<item>") != std::string_view::npos) return parse_rss_items(text, default_source);
    return parse_atom_entries(text, default_source);
}

bool headline_mentions(std::string_view title, std::string_view term) {
    std::vector<std::string> words;
    for_each_word(title, [&](std::string w) { words.push_back(std::move(w)); });
    std::vector<std::string_view> parts;
    for (std::size_t at = 0;;) {
        const std::size_t sp = term.find(' ', at);
        const std::string_view part = term.substr(at, sp == std::string_view::npos ? std::string_view::npos : sp - at);
        if (!part.empty()) parts.push_back(part);
        if (sp == std::string_view::npos) break;
        at = sp + 1;
    }
    if (parts.empty() || parts.size() > words.size()) return false;
    for (std::size_t i = 0; i + parts.size() <= words.size(); ++i) {
        bool all = true;
        for (std::size_t k = 0; k < parts.size() && all; ++k) all = words[i + k] == parts[k];
        if (all) return true;
    }
    return false;
}

std::string headline_key(std::string_view title) {
    constexpr std::size_t kKeyChars = 60;
    std::string key;
    std::size_t produced = 0;
    std::size_t pos = 0;
    while (pos < title.size() && produced < kKeyChars) {
        const std::size_t start = pos;
        const char32_t c = base::next_code_point(title, pos);
        if (!is_word_char(c) || c == 0xFFFD) continue;
        const std::string lower = base::to_lower(title.substr(start, pos - start));
        for (std::size_t q = 0; q < lower.size() && produced < kKeyChars; ++produced) {
            const std::size_t s = q;
            base::next_code_point(lower, q);
            key.append(lower, s, q - s);
        }
    }
    return key;
}

std::optional<NewsItem> parse_yahoo_news(const json& e) {
    if (!e.is_object()) return std::nullopt;
    const auto title = e.find("title");
    const auto link = e.find("link");
    if (title == e.end() || !title->is_string() || link == e.end() || !link->is_string()) return std::nullopt;
    NewsItem item;
    item.title = title->get<std::string>();
    item.link = link->get<std::string>();
    if (auto p = e.find("publisher"); p != e.end() && p->is_string()) item.source = p->get<std::string>();
    if (auto t = e.find("providerPublishTime"); t != e.end() && (t->is_number_integer() || t->is_number_unsigned())) {
        // 1900-01-01 to 2200-01-01 inclusive.
        if (t->is_number_integer()) {
            const std::int64_t s = t->get<std::int64_t>();
            if (s >= -2'208'988'800 && s <= 7'258'118'400) item.published_ms = s * 1000;
        }
    }
    return item;
}

Fetched<std::string> fetch_feed_text(const HttpAgent& agent, std::string_view url) {
    HttpAgentConfig config = agent.config();
    config.max_body_bytes = std::min(config.max_body_bytes, kFeedBodyLimit);
    const HttpAgent limited(config);
    auto body = http_get_text(limited, url);
    if (!body || body->size() > kFeedBodyLimit || !base::is_valid_utf8(*body))
        return std::unexpected(FetchError::unreachable());
    return std::move(*body);
}

Fetched<std::vector<NewsItem>> yahoo_news_search(const HttpAgent& agent, std::string_view query) {
    const std::string url = yahoo_bases()[yahoo_host_index() % 2] +
                            "/v1/finance/search?q=" + base::percent_encode(query) + "&quotesCount=0&newsCount=15";
    auto reply = data_http_get(agent, url);
    if (!reply) return std::unexpected(std::move(reply.error()));
    const auto news = reply->is_object() ? reply->find("news") : reply->end();
    // An error page is no news: it must not read as a quiet day.
    if (!reply->is_object() || news == reply->end() || !news->is_array())
        return std::unexpected(FetchError::failed("Yahoo didn't send news this time. Try again later."));
    std::vector<NewsItem> out;
    for (const json& e : *news)
        if (auto item = parse_yahoo_news(e)) out.push_back(std::move(*item));
    return out;
}

std::string google_news_url(std::string_view host, std::string_view query, bool india) {
    const std::string search = std::string(query) + " when:7d";
    std::string q;
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (unsigned char c : search) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_') {
            q += char(c);
        } else if (c == ' ') {
            q += '+';
        } else {
            q += '%';
            q += kHex[c >> 4];
            q += kHex[c & 15];
        }
    }
    const char* hl = india ? "en-IN" : "en-US";
    const char* gl = india ? "IN" : "US";
    return std::string(host) + "/rss/search?q=" + q + "&hl=" + hl + "&gl=" + gl + "&ceid=" + gl + ":en";
}

Fetched<std::vector<NewsItem>> google_news_rss(const HttpAgent& agent, std::string_view host, std::string_view query,
                                               bool india) {
    auto text = fetch_feed_text(agent, google_news_url(host, query, india));
    if (!text) return std::unexpected(std::move(text.error()));
    return parse_feed_items(*text, "Google News");
}

Fetched<std::vector<NewsItem>> fetch_feed_news(const HttpAgent& agent, const FeedSource& feed) {
    auto text = fetch_feed_text(agent, feed.url);
    if (!text) return std::unexpected(std::move(text.error()));
    std::vector<NewsItem> items = parse_feed_items(*text, feed.name);
    if (feed.keep_all) return items;
    std::erase_if(items, [&](const NewsItem& item) {
        return std::ranges::none_of(feed.terms, [&](const std::string& t) { return headline_mentions(item.title, t); });
    });
    return items;
}

}  // namespace orv::data
