/*
 * Turns the alert list into one compact row per alert, with lines and series keys in side tables
 * that the rows reach by index. The rows are rebuilt only when the list no longer matches the one
 * last noted; single changes are patched in place. Both ways end by noting the list's buffer, so
 * they must run after the list has changed.
 */
#include "engine/alerts/alert_checks.hpp"

#include <cstdint>
#include <functional>

namespace orv::engine {

// Compares only buffer, size and end ids, whatever the list's length. An entry changed in place
// between the ends still counts as in step, so that change has to come through `replaced`.
bool AlertChecks::in_step(std::span<const AlertEntry> list) const {
    if (list.data() != list_ || list.size() != rows_.size()) return false;
    return list.empty() || (ids_.front() == list.front().alert.id && ids_.back() == list.back().alert.id);
}

void AlertChecks::note_list(std::span<const AlertEntry> list) { list_ = list.data(); }

// A new key's slot is the number of keys before it: the third distinct key gets 2, in `keys_` and
// `handles_` alike.
std::uint32_t AlertChecks::slot_of(const Alert& alert) {
    std::string key = alert_series_key(alert);
    const auto [it, added] = slots_.try_emplace(key, std::uint32_t(keys_.size()));
    if (added) {
        keys_.push_back(std::move(key));
        handles_.emplace_back();
    }
    return it->second;
}

void AlertChecks::take_rule(AlertCheck& check, const Alert& alert) {
    // Read before the kind is overwritten: the operand is a union, and a price's bits must not be
    // taken for a line index.
    const bool had_line = check.kind == AlertKind::Line && check.operand.line < lines_.size();
    check.freq = alert.freq;
    // Only the memory bits outlive a rule change: active, tested and remembering (13) is masked to
    // 12, and an inactive rule that expires then gives 14.
    check.flags = std::uint8_t(check.flags & (AlertCheck::kTested | AlertCheck::kRemembers));
    if (alert.active) check.flags |= AlertCheck::kActive;
    if (alert.expires) check.flags |= AlertCheck::kMayExpire;
    std::visit(
        [&](const auto& c) {
            using T = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<T, condition::Price>) {
                check.kind = AlertKind::Price;
                check.op = c.op;
                check.operand.level = c.value;
            } else if constexpr (std::is_same_v<T, condition::Line>) {
                check.kind = AlertKind::Line;
                check.op = c.op;
                if (had_line) {
                    lines_[check.operand.line] = c;
                } else {
                    check.operand.line = lines_.size();
                    lines_.push_back(c);
                }
            } else if constexpr (std::is_same_v<T, condition::Plot>) {
                check.kind = AlertKind::Plot;
                check.op = c.op;
                check.operand.level = 0.0;
            } else {
                check.kind = AlertKind::Script;
                check.operand.level = 0.0;
            }
        },
        alert.condition);
    check.series = slot_of(alert);
}

namespace {

// A check that starts afresh (a load, the rule's own save) knows what fired
// from the stored rule: the bar a once-per-bar or bar-close alert fired for,
// an every-time alert's last firing and what it fired at, from which its
// next test goes on as from a test of its own.
void take_stored_firing(AlertCheck& check, const Alert& alert) {
    check.since.fired = AlertCheck::kNever;
    if (alert.freq == AlertFreq::EveryTime) {
        if (alert.last_fired) check.since.fired = *alert.last_fired;
        if (alert.fired_on) {
            check.last = {alert.fired_on->a, alert.fired_on->b};
            check.last_bar = alert.fired_on->bar;
            check.flags |= AlertCheck::kTested;
        }
    } else if (alert.fired_on) {
        check.since.fired = alert.fired_on->bar;
    }
}

}  // namespace

AlertCheck AlertChecks::rule_of(const Alert& alert) {
    AlertCheck check;
    take_rule(check, alert);
    take_stored_firing(check, alert);
    return check;
}

void AlertChecks::sync(std::span<const AlertEntry> list) {
    if (in_step(list)) return;
    // The rows of the alerts already known, by id; a row whose alert still
    // lies where it did is taken without a search.
    std::unordered_map<std::int64_t, std::size_t> known;
    known.reserve(ids_.size());
    // Filled from the back so that the first row wins a duplicate id: with ids 7, 9, 7 the entry
    // for 7 ends as 0.
    for (std::size_t i = ids_.size(); i-- > 0;) known[ids_[i]] = i;
    std::vector<AlertCheck> before = std::move(rows_);
    std::vector<std::int64_t> before_ids = std::move(ids_);
    std::vector<bool> taken(before.size(), false);
    rows_.clear();
    ids_.clear();
    // Emptying these voids the old rows' line and series indices, so only trigger memory is copied
    // from those rows below.
    lines_.clear();
    keys_.clear();
    handles_.clear();
    slots_.clear();
    rows_.reserve(list.size());
    ids_.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        const Alert& alert = list[i].alert;
        AlertCheck check = rule_of(alert);
        // One past the end means no earlier row. When 5, 6, 7 loses its 5, id 6 is now at place 0
        // and the map finds its old row 1.
        std::size_t from = before.size();
        if (i < before.size() && before_ids[i] == alert.id && !taken[i]) {
            from = i;
        } else if (const auto it = known.find(alert.id); it != known.end() && !taken[it->second]) {
            from = it->second;
        }
        if (from < before.size()) {
            taken[from] = true;
            const AlertCheck& old = before[from];
            // The memory is kept only for the same rule: another one starts afresh.
            if (old.kind == check.kind && old.op == check.op && old.freq == check.freq) {
                // Replaces what `rule_of` took from the stored rule. A price alert whose level
                // alone changed also gets here, as the level is not compared.
                check.last = old.last;
                check.last_bar = old.last_bar;
                check.since = old.since;
                check.flags |= std::uint8_t(old.flags & (AlertCheck::kTested | AlertCheck::kRemembers));
            }
        }
        rows_.push_back(check);
        ids_.push_back(alert.id);
    }
    note_list(list);
}

void AlertChecks::appended(std::span<const AlertEntry> list) {
    rows_.push_back(rule_of(list.back().alert));
    ids_.push_back(list.back().alert.id);
    note_list(list);
}

void AlertChecks::replaced(std::span<const AlertEntry> list, std::size_t index, bool keep_memory) {
    AlertCheck& check = rows_[index];
    if (!keep_memory) {
        // `take_rule` needs both to find the line's old place; with the kind reset to Price, each
        // such save of a line alert would append another line.
        const AlertCheck::Operand operand = check.operand;
        const AlertKind kind = check.kind;
        check = AlertCheck{};
        check.operand = operand;  // a line keeps its place among the lines
        check.kind = kind;
    }
    take_rule(check, list[index].alert);
    if (!keep_memory) take_stored_firing(check, list[index].alert);
    ids_[index] = list[index].alert.id;
    note_list(list);
}

// Closes the gaps in order: with the middle of three gone, row 2 moves to place 1. Lines, keys and
// handles stay, because the kept rows still index them.
void AlertChecks::removed(std::span<const AlertEntry> list, const std::vector<bool>& gone) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (i < gone.size() && gone[i]) continue;
        rows_[kept] = rows_[i];
        ids_[kept] = ids_[i];
        ++kept;
    }
    rows_.resize(kept);
    ids_.resize(kept);
    note_list(list);
}

// The byte distance from the list's start gives the row: with 600-byte entries, 1200 is row 2. The
// pointer is good only until rows are added, removed or rebuilt.
const AlertCheck* AlertChecks::check_of(std::span<const AlertEntry> list, const AlertEntry& entry) const {
    if (!in_step(list) || list.empty()) return nullptr;
    // Compared as addresses: an entry of another list has no place in this one.
    const auto at = reinterpret_cast<std::uintptr_t>(&entry);
    const auto first = reinterpret_cast<std::uintptr_t>(list.data());
    if (at < first || at >= first + list.size() * sizeof(AlertEntry)) return nullptr;
    const std::size_t offset = at - first;
    if (offset % sizeof(AlertEntry) != 0) return nullptr;
    return &rows_[offset / sizeof(AlertEntry)];
}

}  // namespace orv::engine
