// The time-zone picker's list.
#include "app/chart/mod/zone_list.hpp"
#include "base/text.hpp"

#include "series/civil_date.hpp"

#include <date/tz.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>

namespace orv::app {
namespace {

constexpr std::array<NamedZone, 81> kZones{{
    {"Pacific/Honolulu", "Honolulu"},
    {"America/Anchorage", "Anchorage"},
    {"America/Los_Angeles", "Los Angeles"},
    {"America/Vancouver", "Vancouver"},
    {"America/Phoenix", "Phoenix"},
    {"America/Denver", "Denver"},
    {"America/Mexico_City", "Mexico City"},
    {"America/Chicago", "Chicago"},
    {"America/Bogota", "Bogotá"},
    {"America/Lima", "Lima"},
    {"America/New_York", "New York"},
    {"America/Toronto", "Toronto"},
    {"America/Caracas", "Caracas"},
    {"America/Santiago", "Santiago"},
    {"America/Halifax", "Halifax"},
    {"America/Sao_Paulo", "São Paulo"},
    {"America/Argentina/Buenos_Aires", "Buenos Aires"},
    {"Atlantic/Reykjavik", "Reykjavík"},
    {"Europe/London", "London"},
    {"Europe/Dublin", "Dublin"},
    {"Europe/Lisbon", "Lisbon"},
    {"Africa/Casablanca", "Casablanca"},
    {"Africa/Lagos", "Lagos"},
    {"Europe/Paris", "Paris"},
    {"Europe/Berlin", "Berlin"},
    {"Europe/Madrid", "Madrid"},
    {"Europe/Rome", "Rome"},
    {"Europe/Amsterdam", "Amsterdam"},
    {"Europe/Brussels", "Brussels"},
    {"Europe/Zurich", "Zurich"},
    {"Europe/Vienna", "Vienna"},
    {"Europe/Stockholm", "Stockholm"},
    {"Europe/Oslo", "Oslo"},
    {"Europe/Copenhagen", "Copenhagen"},
    {"Europe/Warsaw", "Warsaw"},
    {"Europe/Belgrade", "Belgrade"},
    {"Africa/Johannesburg", "Johannesburg"},
    {"Africa/Cairo", "Cairo"},
    {"Europe/Athens", "Athens"},
    {"Europe/Helsinki", "Helsinki"},
    {"Europe/Riga", "Riga"},
    {"Europe/Tallinn", "Tallinn"},
    {"Europe/Vilnius", "Vilnius"},
    {"Asia/Jerusalem", "Jerusalem"},
    {"Europe/Istanbul", "Istanbul"},
    {"Europe/Moscow", "Moscow"},
    {"Africa/Nairobi", "Nairobi"},
    {"Asia/Riyadh", "Riyadh"},
    {"Asia/Kuwait", "Kuwait"},
    {"Asia/Bahrain", "Bahrain"},
    {"Asia/Qatar", "Qatar"},
    {"Asia/Tehran", "Tehran"},
    {"Asia/Dubai", "Dubai"},
    {"Asia/Muscat", "Muscat"},
    {"Asia/Karachi", "Karachi"},
    {"Asia/Tashkent", "Tashkent"},
    {"Asia/Kolkata", "Kolkata"},
    {"Asia/Colombo", "Colombo"},
    {"Asia/Kathmandu", "Kathmandu"},
    {"Asia/Dhaka", "Dhaka"},
    {"Asia/Almaty", "Almaty"},
    {"Asia/Yangon", "Yangon"},
    {"Asia/Bangkok", "Bangkok"},
    {"Asia/Ho_Chi_Minh", "Ho Chi Minh City"},
    {"Asia/Jakarta", "Jakarta"},
    {"Asia/Shanghai", "Shanghai"},
    {"Asia/Hong_Kong", "Hong Kong"},
    {"Asia/Taipei", "Taipei"},
    {"Asia/Singapore", "Singapore"},
    {"Asia/Kuala_Lumpur", "Kuala Lumpur"},
    {"Asia/Manila", "Manila"},
    {"Australia/Perth", "Perth"},
    {"Asia/Seoul", "Seoul"},
    {"Asia/Tokyo", "Tokyo"},
    {"Australia/Adelaide", "Adelaide"},
    {"Australia/Brisbane", "Brisbane"},
    {"Australia/Sydney", "Sydney"},
    {"Pacific/Norfolk", "Norfolk Island"},
    {"Pacific/Auckland", "New Zealand"},
    {"Pacific/Chatham", "Chatham Islands"},
    {"Pacific/Fakaofo", "Tokelau"},
}};

// ASCII lower case; other bytes (the accents of "São Paulo") stay as they are.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

std::int64_t offset_of(const date::time_zone* zone, std::int64_t now_ms) {
    if (!zone) return 0;
    series::ZoneOffsets offsets(zone);
    return offsets.offset_at(now_ms / 1000).value_or(0);
}

const date::time_zone* find_zone(std::string_view id) {
    try {
        return date::locate_zone(id);
    } catch (const std::exception&) {
        return nullptr;
    }
}

// Named zones compare by identifier; the other choices by kind alone.
bool same_choice(const TzMode& a, const TzMode& b) {
    return a.kind == b.kind && (a.kind != TzMode::Kind::Zone || a.zone == b.zone);
}

}  // namespace

std::string zone_offset_text(std::int64_t offset_seconds) {
    if (offset_seconds == 0) return "UTC";
    const std::string_view sign = offset_seconds < 0 ? base::kMinusSign : std::string_view("+");
    const std::int64_t abs = offset_seconds < 0 ? -offset_seconds : offset_seconds;
    const std::int64_t hours = abs / 3600, minutes = abs % 3600 / 60;
    if (minutes == 0) return fmt::format("UTC{}{}", sign, hours);
    return fmt::format("UTC{}{}:{:02}", sign, hours, minutes);
}

bool text_matches_query(std::string_view query, std::string_view label, std::string_view name,
                        std::string_view secondary) {
    if (query.empty()) return true;
    for (std::string_view text : {label, name, secondary})
        if (lower(text).find(query) != std::string::npos) return true;
    return false;
}

ZoneRows time_zone_rows(std::string_view query, const date::time_zone* exchange_zone, const date::time_zone* local_zone,
                        const TzMode& current, std::int64_t now_ms) {
    ZoneRows rows;
    auto fixed = [&](std::string label, std::string secondary, TzMode value) {
        if (!text_matches_query(query, label, "", secondary)) return;
        const bool selected = same_choice(value, current);
        rows.fixed.push_back(ZoneRow{std::move(label), std::move(secondary), std::move(value), selected});
    };
    fixed("Exchange", zone_offset_text(offset_of(exchange_zone, now_ms)), TzMode{TzMode::Kind::Exchange, ""});
    fixed("UTC", "UTC", TzMode{TzMode::Kind::Utc, ""});
    fixed("Local", zone_offset_text(offset_of(local_zone, now_ms)), TzMode{TzMode::Kind::Local, ""});

    struct Named {
        std::int64_t offset;
        ZoneRow row;
    };
    std::vector<Named> named;
    for (const NamedZone& z : kZones) {
        const date::time_zone* zone = find_zone(z.id);
        if (!zone) continue;
        const std::int64_t offset = offset_of(zone, now_ms);
        std::string text = zone_offset_text(offset);
        if (!text_matches_query(query, z.label, z.id, text)) continue;
        TzMode value{TzMode::Kind::Zone, std::string(z.id)};
        const bool selected = same_choice(value, current);
        named.push_back(Named{offset, ZoneRow{std::string(z.label), std::move(text), std::move(value), selected}});
    }
    std::stable_sort(named.begin(), named.end(), [](const Named& a, const Named& b) {
        return a.offset != b.offset ? a.offset < b.offset : a.row.label < b.row.label;
    });
    for (Named& n : named) rows.named.push_back(std::move(n.row));
    return rows;
}

bool choose_zone_row(TzMode& current, const ZoneRow& row) {
    if (same_choice(row.value, current)) return false;
    current = row.value;
    return true;
}

}  // namespace orv::app
