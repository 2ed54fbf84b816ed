/*
 * Keeps a fixed table from logical key text to physical key text, filled by note_physical_key()
 * and searched by physical_key_for(). tool_shortcut_text() does not read the table; its caller
 * passes the physical key in.
 */
#include "app/ui/physical_keys.hpp"

#include <array>
#include <utility>

namespace orv::app {

namespace {

// One slot per logical key that can be noted; the window's keyboard is the
// only writer, on the interface thread.
struct PhysicalNote {
    // An empty logical text marks a free slot, which is why empty keys are never noted.
    std::string logical;
    std::string physical;
};

std::array<PhysicalNote, 64>& physical_notes() {
    static std::array<PhysicalNote, 64> notes;
    return notes;
}

}  // namespace

void note_physical_key(std::string_view logical, std::string_view physical) {
    if (logical.empty()) return;
    auto& notes = physical_notes();
    PhysicalNote* free_slot = nullptr;
    // A known key is updated in place, so each logical text has at most one slot. A 65th distinct
    // key replaces the one in the last slot.
    for (PhysicalNote& n : notes) {
        if (n.logical == logical) {
            n.physical = physical;
            return;
        }
        if (!free_slot && n.logical.empty()) free_slot = &n;
    }
    if (!free_slot) free_slot = &notes.back();  // a full table keeps working; the last slot turns over
    free_slot->logical = logical;
    free_slot->physical = physical;
}

std::optional<std::string> physical_key_for(std::string_view logical) {
    for (const PhysicalNote& n : physical_notes())
        if (!n.logical.empty() && n.logical == logical) return n.physical;
    return std::nullopt;
}

void clear_physical_keys() {
    for (PhysicalNote& n : physical_notes()) n = {};
}

bool is_placed_shortcut_key(std::string_view physical) {
    // The size test also guards front(), which needs a non-empty text.
    if (physical.size() != 1) return false;
    const char c = physical.front();
    if (c >= '0' && c <= '9') return true;
    return std::string_view(",\\/[]`.=;-'").find(c) != std::string_view::npos;
}

std::string tool_shortcut_text(std::string_view logical, bool shift, const std::optional<std::string>& physical) {
    std::string text = shift ? "Alt Shift " : "Alt ";
    // With Shift, logical "!" on physical "1" reads "Alt Shift 1"; without Shift it reads "Alt !".
    // A physical letter is not in the placed set, so the logical text stays.
    if (shift && physical && is_placed_shortcut_key(*physical)) text += *physical;
    else text += logical;
    return text;
}

}  // namespace orv::app
