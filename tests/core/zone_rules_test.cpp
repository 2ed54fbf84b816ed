// Zone offsets past the last transition a zone file lists, held to the C
// library's own reading of the same rule and the same files (localtime_r with
// TZ set), which reads the rule a file closes with.
#include "core/zone_rules.hpp"

#include <gtest/gtest.h>
#include <rapidcheck/gtest.h>

#include <ctime>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/posix_tz.hpp"
#include "tests/support/process_state.hpp"

namespace orv::core {
namespace {

using std::chrono::seconds;

// TZ set for the C library while it lives; the library reads it again after.
class CTimeZone {
    struct ReadAgain {
        ~ReadAgain() { ::tzset(); }
    };
    ReadAgain read_again_;
    test::EnvScope env_;

public:
    explicit CTimeZone(const std::string& tz) : env_("TZ", tz) { ::tzset(); }
};

struct CLocal {
    long offset;
    bool dst;
    std::string abbrev;
};

CLocal c_local(std::int64_t t) {
    const std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm{};
    ::localtime_r(&tt, &tm);
    return {tm.tm_gmtoff, tm.tm_isdst > 0, tm.tm_zone ? tm.tm_zone : ""};
}

// The rules of zone files: both hemispheres, none with daylight time, quoted
// names, half-hour and 45-minute offsets, every day form, times written with
// "/", past 24 hours and below zero, negative offsets. The C library reads a
// year's changes alone, so rules whose changes stay inside their year.
const char* const kRules[] = {
    "EST5EDT,M3.2.0,M11.1.0",
    "GMT0BST,M3.5.0/1,M10.5.0",
    "AEST-10AEDT,M10.1.0,M4.1.0/3",
    "IST-5:30",
    "<+0530>-5:30",
    "HST10",
    "<-03>3",
    "CET-1CEST,M3.5.0,M10.5.0/3",
    "NZST-12NZDT,M9.5.0,M4.1.0/3",
    "<-02>2<-01>,M3.5.0/-1,M10.5.0/0",
    "<-04>4<-03>,M9.1.6/24,M4.1.6/24",
    "<+1030>-10:30<+11>-11,M10.1.0,M4.1.0",
    "<+1245>-12:45<+1345>,M9.5.0/2:45,M4.1.0/3:45",
    "EET-2EEST,M3.4.4/50,M10.4.4/50",
    "IST-1GMT0,M10.5.0,M3.5.0/1",
    "XST3XDT,J60/2,J300/2",
    "XST3XDT,59/2,299/2",
    "XST3XDT,J1/6,J365/20",
    "WST-8WDT-9:30:15,M5.5.6/-3:15,M9.1.1/100",
    "<-0330>3:30<-0230>,M3.2.0,M11.1.0",
};

// 2037-01-01 and 2101-01-01.
constexpr std::int64_t kFrom = 2'114'380'800;
constexpr std::int64_t kTo = 4'133'980'800;

void expect_rule_as_c(const std::string& text, const PosixTz& rule, std::int64_t t) {
    const PosixPeriod p = posix_period(rule, t);
    const CLocal c = c_local(t);
    ASSERT_EQ(p.offset, c.offset) << text << " at " << t;
    EXPECT_EQ(p.dst, c.dst) << text << " at " << t;
    EXPECT_EQ(p.abbrev, c.abbrev) << text << " at " << t;
    ASSERT_LE(p.begin, t) << text;
    ASSERT_GT(p.end, t) << text;
    // The period's ends are where the C library changes too.
    if (p.begin > kFrom - 400 * 86'400) {
        EXPECT_EQ(c_local(p.begin).offset, p.offset) << text << " begins at " << p.begin;
        EXPECT_NE(c_local(p.begin - 1).offset, p.offset) << text << " begins at " << p.begin;
    }
    if (p.end < kTo + 400 * 86'400) {
        EXPECT_EQ(c_local(p.end - 1).offset, p.offset) << text << " ends at " << p.end;
        EXPECT_NE(c_local(p.end).offset, p.offset) << text << " ends at " << p.end;
    }
}

TEST(PosixTz, RulesReadAsTheCLibraryReadsThemAtTheirChanges) {
    // Around each change of a year: the start of each month, in the years
    // of 2038, a leap year, a century that is none, and the last one here.
    for (const char* text : kRules) {
        const auto rule = parse_posix_tz(text);
        ASSERT_TRUE(rule) << text;
        const CTimeZone tz(text);
        for (const int year : {2038, 2040, 2099, 2100}) {
            for (unsigned month = 1; month <= 12; ++month) {
                const std::int64_t first =
                    std::int64_t{date::sys_days{date::year{year} / date::month{month} / 1}.time_since_epoch().count()} *
                    86'400;
                expect_rule_as_c(text, *rule, first + 12 * 3600);
            }
        }
    }
}

RC_GTEST_PROP(PosixTz, RulesReadAsTheCLibraryReadsThemFrom2037To2100, ()) {
    const std::string text = *rc::gen::elementOf(std::vector<std::string>(std::begin(kRules), std::end(kRules)));
    const std::int64_t t = *rc::gen::resize(100, rc::gen::inRange(kFrom, kTo));
    const auto rule = parse_posix_tz(text);
    RC_ASSERT(rule.has_value());
    const CTimeZone tz(text);
    const PosixPeriod p = posix_period(*rule, t);
    const CLocal c = c_local(t);
    RC_ASSERT(p.offset == c.offset);
    RC_ASSERT(p.dst == c.dst);
    RC_ASSERT(std::string(p.abbrev) == c.abbrev);
    RC_ASSERT(p.begin <= t);
    RC_ASSERT(p.end > t);
    if (p.end < kTo) RC_ASSERT(c_local(p.end).offset != p.offset);
    if (p.begin > kFrom) RC_ASSERT(c_local(p.begin - 1).offset != p.offset);
}

// Daylight time that ends where the next year's begins holds all year (the C
// library, reading each year alone, gives the hours before a year's start to
// standard time).
TEST(PosixTz, DaylightTimeAllYear) {
    const auto rule = parse_posix_tz("EST5EDT,0/0,J365/25");
    ASSERT_TRUE(rule);
    for (const std::int64_t t : {kFrom, kFrom + 5 * 3600, kFrom + 200 * 86'400, kTo - 1}) {
        const PosixPeriod p = posix_period(*rule, t);
        EXPECT_EQ(p.offset, -4 * 3600) << t;
        EXPECT_EQ(p.abbrev, "EDT") << t;
    }
}

TEST(PosixTz, TextsThatAreNoRule) {
    const char* const texts[] = {
        "",
        "E5",
        "EST",
        "EST5EDT,M3.2.0",
        "EST5EDT,M13.1.0,M11.1.0",
        "EST5EDT,M3.6.0,M11.1.0",
        "EST5EDT,M3.2.7,M11.1.0",
        "EST5EDT,J0,J365",
        "EST5EDT,366,J365",
        "EST5EDT,M3.2.0/168,M11.1.0",
        "EST25",
        "EST5:60",
        "<AB>5",
        "<A B>5",
        "<ABC5",
        "EST5EDT,M3.2.0,M11.1.0x",
        "EST5 EDT",
    };
    for (const char* t : texts) EXPECT_FALSE(parse_posix_tz(t)) << t;
    const auto no_rule = parse_posix_tz("MST7MDT");
    ASSERT_TRUE(no_rule);
    EXPECT_EQ(no_rule->dst_start.month, 3);
    EXPECT_EQ(no_rule->dst_end.month, 11);
    EXPECT_EQ(no_rule->dst_offset, -6 * 3600);
}

std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ZoneRules, AZoneFileClosesWithItsRule) {
    const std::string ny = file_bytes("/usr/share/zoneinfo/America/New_York");
    ASSERT_GT(ny.size(), 100u);
    EXPECT_EQ(tzif_closing_rule(ny), "EST5EDT,M3.2.0,M11.1.0");
    EXPECT_EQ(tzif_closing_rule(file_bytes("/usr/share/zoneinfo/Asia/Kolkata")), "IST-5:30");
    std::string v1 = ny;
    v1[4] = '\0';
    std::string counts = ny;
    counts[32] = '\x7f';  // far more transitions than the file holds
    std::string no_line = ny.substr(0, ny.size() - 1);
    std::string empty_line = ny.substr(0, ny.rfind('\n', ny.size() - 2) + 1) + "\n";
    const std::string cases[] = {
        "", "TZif", v1, counts, no_line, ny.substr(0, ny.size() / 2), "TZif2" + std::string(60, '\0'), empty_line,
    };
    for (const auto& c : cases) EXPECT_FALSE(tzif_closing_rule(c)) << c.size();
}

// Zones whose files close with each kind of rule, one that lists transitions
// up to 2087 and then keeps one offset, one whose daylight time is winter's.
const char* const kZones[] = {
    "America/New_York",    "Europe/London",
    "Australia/Sydney",    "Asia/Kolkata",
    "America/Nuuk",        "America/Santiago",
    "Australia/Lord_Howe", "Pacific/Chatham",
    "Africa/Casablanca",   "Europe/Dublin",
    "America/St_Johns",    "Asia/Tehran",
    "America/Sao_Paulo",   "UTC",
};

struct Moment {
    const char* zone;
    const char* utc;  // ISO date and time
    long offset;
    const char* abbrev;
};

std::int64_t utc_seconds(const char* iso) {
    std::istringstream in(iso);
    date::sys_seconds t;
    in >> date::parse("%Y-%m-%dT%H:%M", t);
    return t.time_since_epoch().count();
}

// Moments whose offsets the library got wrong by keeping the last listed
// transition's: summer in New York and London, Sydney's winter, and ones it
// always got right.
TEST(ZoneRules, OffsetsAfterTheLastListedTransitionFollowTheRule) {
    const Moment cases[] = {
        {"America/New_York", "2038-03-15T04:30", -4 * 3600, "EDT"},
        {"America/New_York", "2038-07-01T12:00", -4 * 3600, "EDT"},
        {"America/New_York", "2038-12-01T12:00", -5 * 3600, "EST"},
        {"America/New_York", "2037-07-01T12:00", -4 * 3600, "EDT"},
        {"Europe/London", "2038-07-01T12:00", 3600, "BST"},
        {"Europe/London", "2050-01-01T12:00", 0, "GMT"},
        {"Australia/Sydney", "2038-07-01T12:00", 10 * 3600, "AEST"},
        {"Australia/Sydney", "2039-01-01T12:00", 11 * 3600, "AEDT"},
        {"Asia/Kolkata", "2060-07-01T12:00", 19800, "IST"},
    };
    for (const auto& c : cases) {
        const auto info = zone_info(*date::locate_zone(c.zone), date::sys_seconds{seconds{utc_seconds(c.utc)}});
        EXPECT_EQ(info.offset.count(), c.offset) << c.zone << " " << c.utc;
        EXPECT_EQ(info.abbrev, c.abbrev) << c.zone << " " << c.utc;
    }
}

RC_GTEST_PROP(ZoneRules, ZonesReadAsTheCLibraryReadsTheirFilesFrom2037To2100, ()) {
    const std::string name = *rc::gen::elementOf(std::vector<std::string>(std::begin(kZones), std::end(kZones)));
    const std::int64_t t = *rc::gen::resize(100, rc::gen::inRange(kFrom, kTo));
    const date::time_zone& zone = *date::locate_zone(name);
    const CTimeZone tz(":" + name);
    const date::sys_info info = zone_info(zone, date::sys_seconds{seconds{t}});
    const CLocal c = c_local(t);
    RC_ASSERT(info.offset.count() == c.offset);
    RC_ASSERT(info.abbrev == c.abbrev);
    RC_ASSERT(info.begin.time_since_epoch().count() <= t);
    RC_ASSERT(info.end.time_since_epoch().count() > t);
    const std::int64_t end = info.end.time_since_epoch().count();
    if (end < kTo) RC_ASSERT(c_local(end).offset != c.offset || c_local(end).abbrev != c.abbrev);
}

// A local time maps to the instants whose offset, as the C library reads it,
// takes them there: none (a gap), one, or two.
RC_GTEST_PROP(ZoneRules, LocalTimesFindTheInstantsTheCLibraryGivesThem, ()) {
    const std::string name = *rc::gen::elementOf(std::vector<std::string>(std::begin(kZones), std::end(kZones)));
    // Near the changes too: a moment of the year, then minutes around it.
    std::int64_t local = *rc::gen::resize(100, rc::gen::inRange(kFrom, kTo));
    if (*rc::gen::arbitrary<bool>()) {
        const date::sys_info period = zone_info(*date::locate_zone(name), date::sys_seconds{seconds{local}});
        if (period.end.time_since_epoch().count() < kTo)
            local = period.end.time_since_epoch().count() + period.offset.count() +
                    *rc::gen::resize(100, rc::gen::inRange<std::int64_t>(-7200, 7200));
    }
    const date::time_zone& zone = *date::locate_zone(name);
    const CTimeZone tz(":" + name);
    std::set<long> offsets;
    for (const std::int64_t near : {local - 100'000, local, local + 100'000}) offsets.insert(c_local(near).offset);
    std::vector<std::int64_t> instants;  // earliest first
    for (auto o = offsets.rbegin(); o != offsets.rend(); ++o)
        if (c_local(local - *o).offset == *o) instants.push_back(local - *o);
    const date::local_info info = zone_local_info(zone, date::local_seconds{seconds{local}});
    const auto at = [&](const date::sys_info& p) { return local - p.offset.count(); };
    switch (instants.size()) {
        case 0:
            RC_ASSERT(info.result == date::local_info::nonexistent);
            RC_ASSERT(c_local(info.first.end.time_since_epoch().count() - 1).offset == info.first.offset.count());
            RC_ASSERT(c_local(info.first.end.time_since_epoch().count()).offset == info.second.offset.count());
            RC_ASSERT(info.second.offset > info.first.offset);
            break;
        case 1:
            RC_ASSERT(info.result == date::local_info::unique);
            RC_ASSERT(at(info.first) == instants[0]);
            break;
        default:
            RC_ASSERT(info.result == date::local_info::ambiguous);
            RC_ASSERT(at(info.first) == instants[0]);
            RC_ASSERT(at(info.second) == instants[1]);
    }
    const auto earliest = zone_to_sys(zone, date::local_seconds{seconds{local}}, date::choose::earliest);
    const auto latest = zone_to_sys(zone, date::local_seconds{seconds{local}}, date::choose::latest);
    if (!instants.empty()) {
        RC_ASSERT(earliest.time_since_epoch().count() == instants.front());
        RC_ASSERT(latest.time_since_epoch().count() == instants.back());
        RC_ASSERT(zone_to_local(zone, earliest).time_since_epoch().count() == local);
    } else {
        RC_ASSERT(earliest == info.first.end);
        RC_ASSERT(latest == info.first.end);
    }
}

}  // namespace
}  // namespace orv::core
