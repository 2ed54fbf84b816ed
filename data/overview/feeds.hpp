// News headlines from feeds and searches: the headline record, the RSS and
// Atom readers, the Yahoo news search, the Google News search and plain
// site feeds with a headline filter. Every source is a blocking call that
// keeps no state.
#pragma once

#include "data/http.hpp"
#include "data/source.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace orv::data {

struct NewsItem {
    std::string title;
    std::string source;
    std::string link;               // as the source gave it: the opener decides whether it opens
    std::int64_t published_ms = 0;  // 0: no usable time
};

struct FeedSource {
    std::vector<std::string> terms;  // lower case; a retained headline mentions one
    std::string url;
    std::string name;  // the source of items that name none
    bool keep_all = false;
};

// Longest feed or search body read.
inline constexpr std::size_t kFeedBodyLimit = 8u * 1024 * 1024;

std::string decode_html_entities(std::string_view text);
// An RFC 2822 date-time (obsolete forms included) as ms since 1970 UTC.
std::optional<std::int64_t> rfc2822_ms(std::string_view text);

// The items of an RSS document, in document order; never fails.
std::vector<NewsItem> parse_rss_items(std::string_view text, std::string_view default_source);
// The entries of an Atom document.
std::vector<NewsItem> parse_atom_entries(std::string_view text, std::string_view default_source);
// RSS when the text has "<item>", else Atom.
std::vector<NewsItem> parse_feed_items(std::string_view text, std::string_view default_source);

// Whether a headline mentions the term's words, in order, as whole words
// (letters and digits, lower-cased).
bool headline_mentions(std::string_view title, std::string_view term);
// The letters and digits of a title, lower-cased, at most 60 of them.
std::string headline_key(std::string_view title);

std::optional<NewsItem> parse_yahoo_news(const nlohmann::json& element);

// The body as UTF-8 text of at most 8 MiB; any failure carries no message.
Fetched<std::string> fetch_feed_text(const HttpAgent& agent, std::string_view url);
Fetched<std::vector<NewsItem>> yahoo_news_search(const HttpAgent& agent, std::string_view query);
// `host` is the Google News base URL.
std::string google_news_url(std::string_view host, std::string_view query, bool india);
Fetched<std::vector<NewsItem>> google_news_rss(const HttpAgent& agent, std::string_view host, std::string_view query,
                                               bool india);
Fetched<std::vector<NewsItem>> fetch_feed_news(const HttpAgent& agent, const FeedSource& feed);

}  // namespace orv::data
