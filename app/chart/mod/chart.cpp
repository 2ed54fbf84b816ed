// Chart construction, its time zones and price decimals, studies and the
// drawing history.
#include "app/chart/mod/chart.hpp"

#include "app/chart/mod/studies.hpp"
#include "app/chart/mod/time_texts.hpp"
#include "base/random_key.hpp"
#include "core/markets.hpp"
#include "core/row_ids.hpp"

#include <date/tz.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <unordered_set>

namespace orv::app {
namespace {

// Builds a chart and edits its studies, panes and drawings in place on the Chart passed in.
// Studies and panes share one id counter, next_id, while drawings draw theirs from
// last_drawing_id. Adding or removing a study raises the chart's revision, and undo or redo raises
// drawings_revision instead. A caller takes the undo snapshot before it changes the drawings,
// since undo and redo only swap whole lists between the two stacks and the chart.
std::uint64_t next_chart_identity() {
    static std::atomic<std::uint64_t> counter{0};
    return ++counter;
}

}  // namespace

bool chart_pane_in_use(const Chart& chart, std::uint64_t pane) {
    for (const auto& s : chart.studies)
        if (s.pane == pane) return true;
    // A compare's pane number counts only in Pane mode; in the other modes it says nothing about
    // where the compare is drawn.
    for (const auto& c : chart.compares)
        if (c.mode == CompareMode::Pane && c.pane == pane) return true;
    return false;
}

Chart new_chart(std::uint64_t request_id, core::Symbol symbol, std::uint32_t count, core::TimeUnit unit) {
    Chart chart;
    // Read before the next line moves the symbol away, which would leave its timezone text
    // unspecified.
    chart.exchange_zone = core::zone_or_utc(symbol.timezone);
    chart.symbol = std::move(symbol);
    chart.tf = core::Timeframe{count, unit};
    chart.request_id = request_id;
    chart.identity = next_chart_identity();
    // The main pane has id 0. next_id starts at 1, so no id from the counter meets it.
    chart.panes.push_back(Pane{0, 3.0f, PaneScale{true, 0.0, 1.0}});
    // Comes after exchange_zone is set, because the Exchange choice copies that pointer.
    resolve_chart_time_zone(chart);
    return chart;
}

void resolve_chart_time_zone(Chart& chart) {
    switch (chart.style.timezone.kind) {
        case TzMode::Kind::Exchange: chart.display_zone = chart.exchange_zone; break;
        case TzMode::Kind::Utc: chart.display_zone = core::zone_or_utc("UTC"); break;
        case TzMode::Kind::Local: chart.display_zone = computer_zone(); break;
        case TzMode::Kind::Zone: chart.display_zone = core::zone_or_utc(chart.style.timezone.zone); break;
    }
}

std::uint8_t chart_price_decimals(const Chart& chart) {
    return chart.style.precision ? *chart.style.precision : tick_decimals(chart.symbol.tick_size);
}

std::string new_study_key() { return base::random_key(); }

const StudyEntry* find_study_by_key(const Chart& chart, std::string_view key) {
    // An empty key means the study has no saved name, so it must not match another study whose key
    // is empty too.
    if (key.empty()) return nullptr;
    const auto it = std::ranges::find_if(chart.studies, [&](const StudyEntry& s) { return s.key == key; });
    return it == chart.studies.end() ? nullptr : &*it;
}

std::uint64_t add_study(Chart& chart, series::StudyInstance instance, StudyLook look, std::optional<std::uint64_t> pane,
                        bool visible, std::string key) {
    // A template or a copied study brings a key another study holds: two
    // studies of one chart never answer to one name.
    if (key.empty() || find_study_by_key(chart, key)) key = new_study_key();
    std::uint64_t pane_id = 0;
    if (instance.entry && instance.entry->placement == series::Placement::OwnPane) {
        // Pane 0 is the main pane, so a study that wants its own pane treats 0 like no pane given
        // and gets a new one.
        if (pane && *pane != 0) {
            pane_id = *pane;
            const bool exists = std::ranges::any_of(chart.panes, [&](const Pane& p) { return p.id == pane_id; });
            if (!exists) {
                chart.panes.push_back(Pane{pane_id, 1.0f, PaneScale{true, 0.0, 1.0}});
                // Keeps the counter past a pane id that came from outside. With next_id 3 and a
                // given pane 7, the counter moves to 8, the study becomes 8 and the next id is 9.
                chart.next_id = std::max(chart.next_id, pane_id + 1);
            }
        } else {
            pane_id = chart.next_id++;
            chart.panes.push_back(Pane{pane_id, 1.0f, PaneScale{true, 0.0, 1.0}});
        }
    }
    // Taken after the pane's id from the same counter: on a fresh chart the new pane is 1, its
    // study 2, and next_id ends at 3.
    const std::uint64_t id = chart.next_id++;
    // Set before the computation below, so that the study is computed with the flag already in
    // place. A replay of this chart alone leaves it false.
    instance.replay = chart.replay && chart.replay->layout.has_value();
    series::compute_study(instance, chart.bars.data(), chart.bars.size(), chart.day_flags.data(),
                          chart.day_flags.size(), chart.tf.count, chart.tf.unit);
    // Must run before the instance is moved into the list, as it reads the instance's entry.
    if (instance.entry) look = merge_study_look(look, *instance.entry);
    chart.studies.push_back(StudyEntry{std::move(instance), std::move(look), id, pane_id, visible, std::move(key)});
    ++chart.revision;
    return id;
}

void remove_study(Chart& chart, std::uint64_t id) {
    auto it = std::ranges::find_if(chart.studies, [&](const StudyEntry& s) { return s.id == id; });
    if (it == chart.studies.end()) return;
    // Copied first, because the erase invalidates the iterator.
    const std::uint64_t pane = it->pane;
    chart.studies.erase(it);
    // Asked only after the study has left the list, or the study itself would keep its pane in
    // use. The main pane stays even when empty.
    if (pane != 0 && !chart_pane_in_use(chart, pane))
        std::erase_if(chart.panes, [&](const Pane& p) { return p.id == pane; });
    ++chart.revision;
}

// The pointer leads into the studies vector, so adding or removing a study can make it dangle.
// Null when no study has the id.
StudyEntry* find_study(Chart& chart, std::uint64_t id) {
    auto it = std::ranges::find_if(chart.studies, [&](const StudyEntry& s) { return s.id == id; });
    return it == chart.studies.end() ? nullptr : &*it;
}

void push_drawings_undo(Chart& chart) {
    // A copy, since the chart goes on showing and changing the current list.
    chart.undo.push_back(chart.drawings);
    // The 101st snapshot pushes out the oldest.
    if (chart.undo.size() > kMaxDrawingUndo) chart.undo.erase(chart.undo.begin());
    // A new change starts another line of history, and the undone lists no longer follow from it.
    chart.redo.clear();
}

void undo_drawings(Chart& chart) {
    if (chart.undo.empty()) return;
    // The current list is moved out whole and the next line fills it again, so no drawing is
    // copied.
    chart.redo.push_back(std::move(chart.drawings));
    chart.drawings = std::move(chart.undo.back());
    chart.undo.pop_back();
    ++chart.drawings_revision;
}

void redo_drawings(Chart& chart) {
    if (chart.redo.empty()) return;
    chart.undo.push_back(std::move(chart.drawings));
    chart.drawings = std::move(chart.redo.back());
    chart.redo.pop_back();
    ++chart.drawings_revision;
}

void set_chart_drawings(Chart& chart, std::vector<Drawing> drawings) {
    chart.drawings = std::move(drawings);
    chart.undo.clear();
    chart.redo.clear();
    std::unordered_set<std::uint64_t> seen;
    std::vector<Drawing*> unnamed;
    for (Drawing& d : chart.drawings) {
        // The first drawing with an id keeps it. With ids 5, 0, 5, 9 and no larger last id, the
        // first 5 and the 9 stay, and the other two become 10 and 11. The pointers hold because
        // the list isn't resized meanwhile.
        if (d.id == 0 || !seen.insert(d.id).second) unnamed.push_back(&d);
        else chart.last_drawing_id = std::max(chart.last_drawing_id, d.id);
    }
    // Named only once every kept id is known, so no new one meets a later drawing's.
    for (Drawing* d : unnamed) d->id = 0;
    for (Drawing* d : unnamed) d->id = new_drawing_id(chart);
}

std::uint64_t new_drawing_id(Chart& chart) {
    // Drawings put on the list by other means (the agent's tools) count too.
    core::BasicFreeIds<std::uint64_t> ids({});
    ids.mark_taken(chart.last_drawing_id);
    for (const Drawing& d : chart.drawings) ids.mark_taken(d.id);
    // Every id from 1 up taken cannot happen in memory; 0 stays "no drawing".
    const std::uint64_t id = ids.take().value_or(0);
    // Recorded at once, so a second call gets a different id even before the first drawing joins
    // the list.
    chart.last_drawing_id = id;
    return id;
}

}  // namespace orv::app
