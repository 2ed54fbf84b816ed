#include "core/zone_rules.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "core/posix_tz.hpp"

namespace orv::core {
namespace {

using std::chrono::seconds;

// Zone files are a few kilobytes; anything near this is not one.
constexpr std::uintmax_t kMaxZoneFileBytes = 1 << 20;

// The library ends the period after a zone's last listed transition at the
// end of its calendar (the year 32767).
bool open_ended(date::sys_seconds end) { return end >= date::sys_days{date::year{30000} / 1 / 1}; }

struct Closing {
    // None: the last transition's offset holds for ever (no rule, or one
    // without daylight time, which that offset already is).
    std::optional<PosixTz> rule;
    date::sys_seconds last{};  // where the rule takes over
};

// The folder the zone library reads, found as it finds it.
const std::string& zone_folder() {
    static const std::string folder = [] {
        std::error_code ec;
        return std::string(std::filesystem::is_directory("/usr/share/zoneinfo/uclibc", ec)
                               ? "/usr/share/zoneinfo/uclibc"
                               : "/usr/share/zoneinfo");
    }();
    return folder;
}

std::optional<std::string> read_zone_file(std::string_view name) {
    if (name.empty() || name.front() == '/' || name.find("..") != std::string_view::npos) return std::nullopt;
    const std::filesystem::path path = std::filesystem::path(zone_folder()) / std::string(name);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec || size > kMaxZoneFileBytes) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes(size, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(size));
    if (in.gcount() != static_cast<std::streamsize>(size)) return std::nullopt;
    return bytes;
}

Closing load_closing(const date::time_zone& zone) {
    Closing c;
    c.last = zone.get_info(date::sys_days{date::year{9999} / 1 / 1}).begin;
    const auto bytes = read_zone_file(zone.name());
    if (!bytes) return c;
    const auto text = tzif_closing_rule(*bytes);
    if (!text) return c;
    c.rule = parse_posix_tz(*text);
    if (c.rule && !c.rule->has_dst) c.rule.reset();
    return c;
}

// Read once per zone; the zone list of the library never changes, so each
// zone has a slot of its own and a look-up takes no lock.
const Closing& closing_of(const date::time_zone& zone) {
    static const std::vector<date::time_zone>& zones = date::get_tzdb().zones;
    // The slots own what they point to, so nothing read is left behind at exit.
    struct Slots {
        std::vector<std::atomic<const Closing*>> each;
        explicit Slots(std::size_t n) : each(n) {}
        Slots(const Slots&) = delete;
        Slots& operator=(const Slots&) = delete;
        ~Slots() {
            for (auto& s : each) delete s.load(std::memory_order_acquire);
        }
    };
    static Slots slots(zones.size());
    if (!zones.empty() && &zone >= zones.data() && &zone < zones.data() + zones.size()) {
        std::atomic<const Closing*>& slot = slots.each[static_cast<std::size_t>(&zone - zones.data())];
        if (const Closing* known = slot.load(std::memory_order_acquire)) return *known;
        auto made = std::make_unique<const Closing>(load_closing(zone));
        const Closing* expected = nullptr;
        if (slot.compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel)) return *made.release();
        return *expected;
    }
    static std::mutex lock;
    static std::map<const date::time_zone*, std::unique_ptr<const Closing>> others;
    const std::lock_guard<std::mutex> held(lock);
    auto& entry = others[&zone];
    if (!entry) entry = std::make_unique<const Closing>(load_closing(zone));
    return *entry;
}

date::sys_info rule_info(const PosixTz& rule, const date::sys_info& open, date::sys_seconds t) {
    const PosixPeriod p = posix_period(rule, t.time_since_epoch().count());
    date::sys_info out;
    out.begin = std::max(open.begin, date::sys_seconds{seconds{p.begin}});
    out.end = p.end == std::numeric_limits<std::int64_t>::max() ? open.end : date::sys_seconds{seconds{p.end}};
    out.offset = seconds{p.offset};
    out.save = std::chrono::minutes{p.dst ? 1 : 0};  // as the library marks daylight time
    out.abbrev = std::string(p.abbrev);
    return out;
}

std::uint64_t be32(std::string_view b, std::size_t at) {
    return std::uint64_t(std::uint8_t(b[at])) << 24 | std::uint64_t(std::uint8_t(b[at + 1])) << 16 |
           std::uint64_t(std::uint8_t(b[at + 2])) << 8 | std::uint64_t(std::uint8_t(b[at + 3]));
}

// The end of the header and data block at `at`, whose times take
// `time_bytes` each; none when the block does not fit the file.
std::optional<std::size_t> tzif_block_end(std::string_view b, std::size_t at, std::uint64_t time_bytes) {
    if (b.size() < 44 || at > b.size() - 44 || b.substr(at, 4) != "TZif") return std::nullopt;
    const std::uint64_t ut = be32(b, at + 20), std_flags = be32(b, at + 24), leaps = be32(b, at + 28),
                        times = be32(b, at + 32), types = be32(b, at + 36), chars = be32(b, at + 40);
    const std::uint64_t length =
        times * time_bytes + times + types * 6 + chars + leaps * (time_bytes + 4) + std_flags + ut;
    if (length > b.size() - at - 44) return std::nullopt;
    return at + 44 + static_cast<std::size_t>(length);
}

}  // namespace

std::optional<std::string> tzif_closing_rule(std::string_view bytes) {
    if (bytes.size() < 44 || bytes.substr(0, 4) != "TZif" || bytes[4] < '2') return std::nullopt;
    const auto first = tzif_block_end(bytes, 0, 4);
    if (!first) return std::nullopt;
    const auto second = tzif_block_end(bytes, *first, 8);
    if (!second || *second >= bytes.size() || bytes[*second] != '\n') return std::nullopt;
    const std::size_t close = bytes.find('\n', *second + 1);
    if (close == std::string_view::npos || close == *second + 1) return std::nullopt;
    return std::string(bytes.substr(*second + 1, close - *second - 1));
}

date::sys_info zone_info(const date::time_zone& zone, date::sys_seconds t) {
    date::sys_info info = zone.get_info(t);
    if (!open_ended(info.end)) return info;
    const Closing& closing = closing_of(zone);
    if (!closing.rule) return info;
    return rule_info(*closing.rule, info, t);
}

date::local_info zone_local_info(const date::time_zone& zone, date::local_seconds t) {
    const Closing& closing = closing_of(zone);
    const date::sys_seconds as_sys{t.time_since_epoch()};
    if (!closing.rule || as_sys < closing.last - date::days{2}) return zone.get_info(t);
    // The periods an instant of this local time can lie in: no offset is a
    // day and more from UTC.
    constexpr auto kReach = std::chrono::hours{27};
    std::array<date::sys_info, 8> near{};
    std::size_t n = 0;
    near[n++] = zone_info(zone, as_sys - kReach);
    while (n < near.size() && near[n - 1].end <= as_sys + kReach) {
        near[n] = zone_info(zone, near[n - 1].end);
        ++n;
    }
    date::local_info out{};
    int found = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const date::sys_seconds u = as_sys - near[i].offset;
        if (u < near[i].begin || u >= near[i].end) continue;
        (found == 0 ? out.first : out.second) = near[i];
        ++found;
    }
    if (found == 1) {
        out.result = date::local_info::unique;
        return out;
    }
    if (found > 1) {
        out.result = date::local_info::ambiguous;
        return out;
    }
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const auto gap_from = near[i].end + near[i].offset;
        const auto gap_to = near[i + 1].begin + near[i + 1].offset;
        if (as_sys >= gap_from && as_sys < gap_to) {
            out.result = date::local_info::nonexistent;
            out.first = near[i];
            out.second = near[i + 1];
            return out;
        }
    }
    return zone.get_info(t);
}

}  // namespace orv::core
