// What the dialogs keep on the application between frames, outside the open
// dialog itself: the recent symbols once read, the floating study and
// compared-symbol menu requests, and the frame's last place.
#pragma once

#include "app/dialogs/cache_clearing_state.hpp"
#include "core/symbol.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace orv::app {

struct StudyMenuRequest {
    std::uint64_t study_id = 0;
    float x = 0.0f, y = 0.0f;
    bool drawn = false;  // shown at least once (the press that opened it isn't an outside press)
};

struct CompareMenuRequest {
    std::size_t index = 0;
    float x = 0.0f, y = 0.0f;
    bool drawn = false;
};

// A start of the layout replay at a chosen day, waiting for the layout replay to take it.
struct LayoutReplayStart {
    std::vector<std::uint64_t> chart_ids;  // the active chart first
    std::uint64_t request = 0;
    std::int64_t start_ms = 0;
    std::int64_t end_ms = 0;
};

// The colour picker on its own in a floating window: its face (swatches or
// the custom editor) and the colour it edits.
struct ColourWindow {
    bool custom_open = false;
    std::uint32_t colour = 0xFFFFFFFFu;  // 0xRRGGBBAA
    friend bool operator==(const ColourWindow&, const ColourWindow&) = default;
};

struct DialogsState {
    // Not read until first needed; replaced after every choice.
    std::optional<std::vector<core::Symbol>> recent_symbols;
    std::optional<StudyMenuRequest> study_menu;
    std::optional<CompareMenuRequest> compare_menu;
    // The dialog frame of the last frame (for the shadow under it), and
    // whether a pop-up was open in it (Escape then closes only the pop-up).
    float frame_x = 0.0f, frame_y = 0.0f, frame_w = 0.0f, frame_h = 0.0f;
    float frame_want_h = 0.0f;  // the height its content asked for, which the window takes a frame later
    bool popup_was_open = false;
    // Frames the open dialog has been shown: centred while it takes its
    // size, it then keeps its top, so that a line appearing in it does not
    // move it under the pointer.
    int shown_frames = 0;
    std::uint8_t shown_kind = 0;
    // The newest symbol search serial sent: each dialog counts on from it, so an
    // answer to an earlier dialog's search never matches a newer one.
    std::uint64_t last_search_serial = 0;
    std::optional<LayoutReplayStart> replay_start;
    std::optional<CacheClearing> cache_clearing;  // at most one at a time
    std::optional<ColourWindow> color_window;     // closed when absent
};

}  // namespace orv::app
