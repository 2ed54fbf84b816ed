// What a part of the window asks to be opened when that belongs to another
// part: a dialog that another room owns. The part posts the request; the
// frame carries it out after the step that drew the part, in the same frame
// (apply_open_requests in dialog_openers.hpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orv::app {

enum class OpenKind : std::uint8_t {
    StudySettings,  // `id`: the study on the active chart
    ChartSettings,  // the active chart's settings
    SaveTemplate,   // a chart template (an indicator template when `flag`)
    GoToDate,       // `text`: the zone; `month_of_ms`: the month shown (today's without it)
    WhatsNew,       // `text`: the release to show
    ClearPriceCache,
    PaperAccount,          // a new account when `flag`, else the active one
    AddToWatchlistSearch,  // the symbol search that adds to the active watchlist
};

struct OpenRequest {
    OpenKind kind = OpenKind::ChartSettings;
    std::uint64_t id = 0;
    std::string text;
    std::optional<std::int64_t> month_of_ms;
    bool flag = false;

    static OpenRequest of(OpenKind kind) {
        OpenRequest r;
        r.kind = kind;
        return r;
    }
    static OpenRequest study_settings(std::uint64_t study_id) {
        OpenRequest r = of(OpenKind::StudySettings);
        r.id = study_id;
        return r;
    }
    static OpenRequest save_template(bool indicator) {
        OpenRequest r = of(OpenKind::SaveTemplate);
        r.flag = indicator;
        return r;
    }
    static OpenRequest go_to_date(std::string zone, std::optional<std::int64_t> month_of_ms) {
        OpenRequest r = of(OpenKind::GoToDate);
        r.text = std::move(zone);
        r.month_of_ms = month_of_ms;
        return r;
    }
    static OpenRequest whats_new(std::string release) {
        OpenRequest r = of(OpenKind::WhatsNew);
        r.text = std::move(release);
        return r;
    }
    static OpenRequest paper_account(bool is_new) {
        OpenRequest r = of(OpenKind::PaperAccount);
        r.flag = is_new;
        return r;
    }
};

using OpenRequests = std::vector<OpenRequest>;

}  // namespace orv::app
