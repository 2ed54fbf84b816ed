// A user at the window of a headless frame: finds controls by what they
// read (or by their id key) among the items the toolkit registered in the
// last frame, and points, clicks and types through the toolkit's input queue.
//
//   AppHarness h;                                   // or any HeadlessFrame
//   test::UiDriver ui(h.frames, [&] { h.frames.app_frame(*h.app); });
//   ui.step(30);                                    // let the window settle
//   ASSERT_TRUE(ui.click("Screener"));              // press and let go on it
//   ui.type("BTC"); ui.press(ImGuiKey_Enter);
//
// Labels are the visible texts widgets report ("Export", "Save") or the keys
// their ids were made from ("bt-tab#0", "smtp-save"); `find` takes the one
// that is unique, or the n-th of several. Only the part of an item that the
// pointer can reach is clicked: inside both the window's clip and the clip
// it was drawn with.
#pragma once

#include "app/ui/item_log.hpp"
#include "tests/support/headless_frame.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::test {

class UiDriver {
public:
    // `frame` runs one whole frame (HeadlessFrame::app_frame, or frame(body)).
    UiDriver(HeadlessFrame& frames, std::function<void()> frame);
    ~UiDriver();
    UiDriver(const UiDriver&) = delete;
    UiDriver& operator=(const UiDriver&) = delete;

    void step(int frames = 1);
    // The items of the last frame, the texts it painted and the regions that scrolled.
    const std::vector<app::LoggedItem>& items() const;
    const std::vector<app::LoggedText>& texts() const;
    const std::vector<app::LoggedScroll>& scrolls() const;
    const std::vector<app::LoggedFill>& fills() const;
    // Items whose label or key is `label`, in the order they were added.
    std::vector<app::LoggedItem> find_all(std::string_view label) const;
    // The `nth` item labelled `label`, when the last frame had one.
    std::optional<app::LoggedItem> find(std::string_view label, std::size_t nth = 0) const;
    // Where a pointer reaches the item (the centre of its reachable part), if anywhere.
    static std::optional<app::Vec2> reachable_point(const app::LoggedItem& item);

    // Pointer at the item's reachable centre, a press and a release, then
    // `settle` more frames; false (and no input) when no reachable item has the label.
    bool click(std::string_view label, std::size_t nth = 0, int settle = 2);
    void click_at(app::Vec2 p, int button = 0, int settle = 2);
    bool hover(std::string_view label, std::size_t nth = 0, int settle = 2);
    // Turns the wheel over the item's window until the pointer can reach it
    // (a row further down a scrolled page); false when it never comes into reach.
    bool reveal(std::string_view label, std::size_t nth = 0, int notches = 60);
    void type(std::string_view text, int settle = 1);
    void press(ImGuiKey key, ImGuiKeyChord modifiers = 0, int settle = 1);

private:
    HeadlessFrame& frames_;
    std::function<void()> frame_;
};

// What the last frame would show a user as dead or confused controls, one
// text per fault: an id registered by items of different rectangles, an item
// drawn where it cannot be hovered (its window's clip cuts what its draw clip
// shows), an item that can be hovered where nothing of it is drawn, and an
// item partly under one added before it in its window (that one takes the
// pointer there), unless the earlier one lets later items overlap it.
std::vector<std::string> item_faults(const std::vector<app::LoggedItem>& items);

// Texts the last frame painted that a user cannot read: cut by their clip
// where nothing scrolls, or running into another text on the same line
// (unless a fill painted between the two hides the first where they meet).
std::vector<std::string> text_faults(const std::vector<app::LoggedText>& texts,
                                     const std::vector<app::LoggedScroll>& scrolls,
                                     const std::vector<app::LoggedFill>& fills);

}  // namespace orv::test
