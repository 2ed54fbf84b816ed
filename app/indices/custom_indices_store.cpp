// Loading and saving the custom indices.
#include "app/indices/custom_indices_store.hpp"

#include <array>
#include <charconv>
#include <fmt/format.h>

#include "app/indices/custom_indices_state.hpp"
#include "app/indices/indices_context.hpp"
#include "app/notes/notes.hpp"
#include "app/notes/save_notice.hpp"
#include "core/settings.hpp"
#include "app/ui/icons.hpp"
#include "base/diag.hpp"
#include "data/expr.hpp"
#include "core/settings.hpp"

namespace orv::app {
namespace {

// The kind of write the save notices name.
constexpr std::string_view kIndicesSaveKind = "custom indices";

using engine::indices::IndexDef;

constexpr std::string_view kCustomIndicesUnreadableTitle = "Your custom indices couldn't be read";

// The list's text goes aside before anything may write over it; when it
// can't, nothing is written over it this session.
void keep_unreadable_indices(core::StoreWrite can_write, const IndicesContext& cx, const base::Unreadable& u) {
    const std::string key = base::set_aside_key(kCustomIndicesKey);
    // A copy equal to the unreadable text already counts as kept, so a second start that meets the
    // same text writes nothing. Only a missing or different copy leads to the write, and only a
    // failed write leaves kept false.
    bool kept = read_setting(cx.workspace, key) == std::optional<std::string>(u.text);
    if (!kept) kept = core::put_setting(can_write, cx.workspace, key, u.text).has_value();
    if (kept) {
        base::log_unreadable("indices", kCustomIndicesKey, u);
        post_note(cx.notes, icon::kWarningCircle, kCustomIndicesUnreadableTitle,
                  "Their text is kept in the workspace settings as " + key + " (" + u.error + ").", std::nullopt, true);
        return;
    }
    // From here on save_custom_indices skips its write, which is what protects the stored text.
    // New definitions still live in memory and are still published.
    cx.indices.held = true;
    base::write_log_line("indices", fmt::format("{} couldn't be read ({}) nor kept aside; it is not written",
                                                kCustomIndicesKey, u.error));
    post_note(cx.notes, icon::kWarningCircle, kCustomIndicesUnreadableTitle,
              "They are left as they are (" + u.error + "), and indices made now are not saved.", std::nullopt, true);
}

// An id the formula reader would split, change or upper-case goes in quotes.
void append_member_id(std::string& out, const std::string& id) {
    // The id is run through the reader itself: it goes bare only when it comes back as a single
    // Symbol token with the very same text. An id that splits into two tokens, or whose text comes
    // back changed, falls through to the quotes.
    const auto tokens = data::tokenize_expression(id);
    if (tokens && tokens->size() == 1 && tokens->front().kind == data::ExpressionToken::Kind::Symbol &&
        tokens->front().text == id) {
        out += id;
        return;
    }
    out += '"';
    for (char c : id) {
        // A quote inside the id is doubled, so A"B is written as "A""B".
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

}  // namespace

base::Loaded<std::vector<IndexDef>> load_index_defs(std::optional<std::string_view> text) {
    auto loaded = base::load_or(text, engine::indices::read_index_defs, std::vector<IndexDef>{});
    engine::indices::reset_earlier_forms(loaded.value);
    return loaded;
}

std::string index_formula_text(const engine::indices::Segment& segment) {
    std::string out;
    // Members and units pair up by position, and whatever the longer list has beyond the shorter
    // is ignored: three members with two units give two terms.
    const std::size_t n = std::min(segment.members.size(), segment.units.size());
    std::array<char, 400> buf{};  // the longest fixed form of a double
    for (std::size_t i = 0; i < n; ++i) {
        if (i) out += " + ";
        // Without a precision, to_chars writes the fewest digits that read back as the same
        // double. The fixed format keeps exponents out, so 1e-7 becomes 0.0000001, and very large
        // or small values are why the buffer is so long.
        auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), segment.units[i], std::chars_format::fixed);
        out.append(buf.data(), ec == std::errc{} ? end : buf.data());
        out += '*';
        append_member_id(out, segment.members[i]);
    }
    return out;
}

std::map<std::string, std::vector<data::IndexSegment>> index_formula_table(std::span<const IndexDef> defs) {
    std::map<std::string, std::vector<data::IndexSegment>> table;
    for (const IndexDef& d : defs) {
        const std::string id = "CUSTOM:" + d.ticker;
        // An empty definition also removes what an earlier one with the same ticker put in, so the
        // last definition decides even when it has nothing to price.
        if (d.segments.empty()) {
            table.erase(id);
            continue;
        }
        std::vector<data::IndexSegment> segs;
        for (const auto& s : d.segments) segs.push_back({s.from, index_formula_text(s)});
        table.insert_or_assign(id, std::move(segs));
    }
    return table;
}

void publish_index_defs(std::span<const IndexDef> defs) { data::publish_index_formulas(index_formula_table(defs)); }

void load_custom_indices(core::StoreWrite can_write, const IndicesContext& cx) {
    CustomIndicesState& state = cx.indices;
    auto stored = core::get_setting(cx.workspace, kCustomIndicesKey);
    if (!stored) {
        // A locked or failing database is not an empty list: nothing is written over it.
        state.held = true;
        base::write_log_line("indices", "custom_indices couldn't be read: " + stored.error().text());
        post_note(cx.notes, icon::kWarningCircle, kCustomIndicesUnreadableTitle,
                  "The workspace didn't answer (" + stored.error().text() + "), and indices made now are not saved.",
                  std::nullopt, true);
    } else {
        // A setting that was never stored is passed on as nullopt, which keeps it apart from a
        // stored text that doesn't read.
        auto loaded = load_index_defs(*stored ? std::optional<std::string_view>(**stored) : std::nullopt);
        state.defs = std::move(loaded.value);
        if (loaded.unreadable) keep_unreadable_indices(can_write, cx, *loaded.unreadable);
    }
    // Published on both paths, so the formulas follow state.defs after a failed read too.
    publish_index_defs(state.defs);
    // Cleared first, so an empty list leaves no index shown; otherwise the first definition is
    // chosen.
    state.shown_index.reset();
    if (!state.defs.empty()) state.shown_index = state.defs.front().ticker;
}

void save_custom_indices(core::StoreWrite can_write, const IndicesContext& cx) {
    CustomIndicesState& state = cx.indices;
    // While held, the save is reported as failed instead of written. The steps after this branch
    // run either way, so prices follow the list in memory even when the workspace doesn't.
    if (state.held) {
        note_save_failed(cx.notes, kIndicesSaveKind, "the stored list couldn't be read nor kept aside");
    } else {
        note_save(cx.notes, kIndicesSaveKind,
                  core::put_setting(can_write, cx.workspace, kCustomIndicesKey,
                                    engine::indices::index_defs_to_json(state.defs)));
    }
    publish_index_defs(state.defs);
    ++state.data_revision;
}

// The notices are looked up by kind, so this must use the same kIndicesSaveKind that
// save_custom_indices reports under.
bool custom_indices_save_failing(const NotesState& notes) { return save_failing(notes, kIndicesSaveKind); }

}  // namespace orv::app
