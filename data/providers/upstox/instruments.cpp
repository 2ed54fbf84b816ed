// Instrument keys: three indices by a fixed table, every other symbol through
// the exchanges' instrument lists, downloaded once per process. The lock
// guards the map only; a download runs outside it while other lookups wait
// on the condition, and a list that failed is fetched again later.
#include "data/providers/upstox/upstox.hpp"

#include "core/markets.hpp"
#include "core/symbol_text.hpp"
#include "data/providers/hosts.hpp"

#include <fmt/format.h>
#include "data/json.hpp"
#include <zlib.h>

#include <condition_variable>
#include <mutex>
#include <unordered_map>

namespace orv::data {

using nlohmann::json;

namespace {

// Every field below the lock is touched only with it held. The flag loading marks the one thread
// that is downloading; the others sleep on done instead of fetching the same lists.
struct InstrumentMap {
    std::mutex lock;
    std::condition_variable done;
    std::unordered_map<std::string, std::string> keys;
    // Indexed in the order of kExchanges, so the two arrays must change together.
    bool loaded[2] = {false, false};  // NSE, BSE
    bool loading = false;
    // Outcome of the last load attempt, emptied by a successful one; failed_at means something
    // only while this is set.
    std::optional<FetchError> failure;
    std::int64_t failed_at = 0;
};

// Built on first use and shared by every UpstoxSource in the process.
InstrumentMap& instruments() {
    static InstrumentMap m;
    return m;
}

constexpr std::string_view kExchanges[2] = {"NSE", "BSE"};
constexpr std::string_view kUnreadable = "Upstox: couldn't read the instrument list.";

// Collects (symbol id, key) of the equity entries of one list without building the document.
class InstrumentListReader : public nlohmann::json_sax<json> {
public:
    std::vector<std::pair<std::string, std::string>> entries;

    bool null() override { return scalar(); }
    bool boolean(bool) override { return scalar(); }
    bool number_integer(number_integer_t) override { return scalar(); }
    bool number_unsigned(number_unsigned_t) override { return scalar(); }
    bool number_float(number_float_t, const string_t&) override { return scalar(); }
    bool binary(binary_t&) override { return scalar(); }
    // Depth 1 is the top array and depth 2 an object directly in it, so equally named members of
    // deeper objects are ignored. Each field sets its own bit: 1, 2 and 4.
    bool string(string_t& s) override {
        if (depth_ == 2 && in_element_) {
            if (key_ == "segment") segment_ = s, have_ |= 1;
            else if (key_ == "trading_symbol") symbol_ = s, have_ |= 2;
            else if (key_ == "instrument_key") ikey_ = s, have_ |= 4;
        }
        return scalar();
    }
    // Clearing have_ for each element keeps a field left over from the previous one from
    // completing this one.
    bool start_object(std::size_t) override {
        ++depth_;
        if (depth_ == 2 && top_array_) {
            in_element_ = true;
            have_ = 0;
        }
        return true;
    }
    bool key(string_t& k) override {
        if (depth_ == 2) key_ = k;
        return true;
    }
    bool end_object() override {
        if (depth_ == 2 && in_element_) {
            in_element_ = false;
            // 7 is 1 + 2 + 4, all three fields seen. Segment "NSE_EQ" with trading symbol "ABC"
            // gives the id "NSE:ABC", the form instrument_key looks up.
            if (have_ == 7 && (segment_ == "NSE_EQ" || segment_ == "BSE_EQ"))
                entries.emplace_back(segment_.substr(0, 3) + ":" + symbol_, ikey_);
        }
        --depth_;
        return true;
    }
    bool start_array(std::size_t) override {
        ++depth_;
        if (depth_ == 1) top_array_ = true;
        return true;
    }
    bool end_array() override {
        --depth_;
        return true;
    }
    // Returning false makes sax_parse fail, so load_list drops the entries of a broken list
    // instead of keeping half of it.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    bool scalar() {
        if (depth_ == 2) key_.clear();
        return true;
    }
    int depth_ = 0;
    bool top_array_ = false;
    bool in_element_ = false;
    int have_ = 0;
    std::string key_, segment_, symbol_, ikey_;
};

// Downloads and reads one exchange's list.
Fetched<std::vector<std::pair<std::string, std::string>>> load_list(const HttpAgent& base_agent,
                                                                    const std::string& lists_base,
                                                                    std::string_view code) {
    // A copy of the caller's settings, so the larger size bound and longer timeout hold for this
    // download alone.
    HttpAgentConfig c = base_agent.config();
    c.max_body_bytes = kUpstoxMaxListBytes;
    c.request_timeout = std::chrono::minutes(5);
    HttpRequest req;
    req.url = fmt::format("{}/market-quote/instruments/exchange/{}.json.gz", lists_base, code);
    auto reply = http_perform(HttpAgent(c), req);
    if (!reply || reply->status >= 400) return std::unexpected(FetchError::unreachable());
    auto text = gunzip_bounded(reply->body, kUpstoxMaxListText);
    if (!text) return std::unexpected(FetchError::failed(std::string(kUnreadable)));
    InstrumentListReader reader;
    if (!json::sax_parse(*text, &reader)) return std::unexpected(FetchError::failed(std::string(kUnreadable)));
    // The vector is a member of reader, so without the move it would be copied.
    return std::move(reader.entries);
}

std::optional<std::string_view> index_key(std::string_view id) {
    if (id == "NSE:NIFTY") return "NSE_INDEX|Nifty 50";
    if (id == "NSE:BANKNIFTY") return "NSE_INDEX|Nifty Bank";
    if (id == "BSE:SENSEX") return "BSE_INDEX|SENSEX";
    return std::nullopt;
}

}  // namespace

// Inflates in 64 KiB pieces and returns the text only if the stream reaches its proper end;
// damaged, cut-off or oversized input yields nothing, not a part.
std::optional<std::string> gunzip_bounded(std::string_view compressed, std::size_t max_text) {
    if (compressed.size() < 2 || static_cast<unsigned char>(compressed[0]) != 0x1f ||
        static_cast<unsigned char>(compressed[1]) != 0x8b)
        return std::nullopt;
    z_stream z{};
    // Adding 16 to the window bits makes zlib expect a gzip header and check its trailer.
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return std::nullopt;
    std::string out;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    z.avail_in = static_cast<uInt>(compressed.size());
    char buf[64 * 1024];
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        z.next_out = reinterpret_cast<Bytef*>(buf);
        z.avail_out = sizeof buf;
        rc = inflate(&z, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) break;
        std::size_t n = sizeof buf - z.avail_out;
        // Tested before the append, so out never grows past max_text.
        if (out.size() + n > max_text) {
            rc = Z_MEM_ERROR;  // larger than any list we accept
            break;
        }
        out.append(buf, n);
        if (rc == Z_OK && n == 0 && z.avail_in == 0) break;  // truncated input
    }
    inflateEnd(&z);
    if (rc != Z_STREAM_END) return std::nullopt;
    return out;
}

// Waits for a running download first; otherwise its thread would merge its entries into the map
// just emptied.
void reset_upstox_instruments() {
    InstrumentMap& m = instruments();
    std::unique_lock lock(m.lock);
    m.done.wait(lock, [&] { return !m.loading; });
    m.keys.clear();
    m.loaded[0] = m.loaded[1] = false;
    m.failure.reset();
    m.failed_at = 0;
}

// Looks the id up and, if a list that could hold it is missing, loads the missing lists and looks
// once more.
Fetched<std::string> UpstoxSource::instrument_key(std::string_view id) const {
    if (auto key = index_key(id)) return std::string(*key);
    InstrumentMap& m = instruments();
    const base::Clock& clock = agent_.clock();
    std::unique_lock lock(m.lock);
    // Round 0 may download, round 1 only reports, so one call starts at most one load.
    for (int round = 0;; ++round) {
        m.done.wait(lock, [&] { return !m.loading; });
        if (auto it = m.keys.find(std::string(id)); it != m.keys.end()) return it->second;
        const std::string_view ex = core::symbol_exchange(id);
        // Only a list that is missing can still hold the symbol.
        bool missing = false;
        // An id of an Indian exchange depends on its own list alone; with any other prefix either
        // missing list counts.
        for (int i = 0; i < 2; ++i)
            if (!m.loaded[i] && (ex == kExchanges[i] || !core::is_indian_exchange(ex))) missing = true;
        if (!missing || round > 0) {
            // While the list is missing the load error is the answer, since the symbol may well be
            // in it.
            if (missing && m.failure) return std::unexpected(*m.failure);
            return std::unexpected(FetchError::failed(fmt::format("Upstox doesn't list {}.", id)));
        }
        // Within the retry time the stored error is returned without a request: after a failure at
        // 10,000 ms, calls are refused until 70,000 ms, when the next one downloads again.
        if (m.failure && clock.now_ms() - m.failed_at < kUpstoxListRetryMs) return std::unexpected(*m.failure);

        // Set before the lock is released, so no second thread starts a load, and loaded can't
        // change under the copy in want.
        m.loading = true;
        bool want[2] = {!m.loaded[0], !m.loaded[1]};
        lock.unlock();
        std::vector<std::pair<std::string, std::string>> got[2];
        bool ok[2] = {false, false};
        std::optional<FetchError> failure;
        // Stops at the first failure, but a list already read is still merged below and isn't
        // fetched again.
        for (int i = 0; i < 2 && !failure; ++i) {
            if (!want[i]) continue;
            auto list = load_list(agent_, config_.lists_base, kExchanges[i]);
            if (list) {
                got[i] = std::move(*list);
                ok[i] = true;
            } else {
                failure = std::move(list.error());
            }
        }
        lock.lock();
        for (int i = 0; i < 2; ++i) {
            if (!ok[i]) continue;
            for (auto& [sym, key] : got[i]) m.keys.insert_or_assign(std::move(sym), std::move(key));
            m.loaded[i] = true;
        }
        // Also clears an older error once a load succeeds.
        m.failure = failure;
        m.failed_at = failure ? clock.now_ms() : 0;
        // Cleared before the notify, as the waiters test it when they wake.
        m.loading = false;
        m.done.notify_all();
    }
}

}  // namespace orv::data
