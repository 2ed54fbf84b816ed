// In-app notices: the list the notifications widget shows (newest first),
// the pop-ups waiting at the bottom right, and the alert toasts at the top right.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace orv::app {

inline constexpr std::size_t kMaxNotices = 200;
inline constexpr double kNotePopupSeconds = 5.0;
inline constexpr double kAlertToastSeconds = 8.0;

struct Notice {
    std::string icon;  // one glyph of the icon font, as UTF-8
    std::string title;
    std::string body;
    std::optional<std::string> action;  // a path the pop-up shows in the file explorer
    std::int64_t time_ms = 0;
};

struct NotePopup {
    Notice note;
    std::chrono::steady_clock::time_point queued{};
};

struct AlertToast {
    std::string title;
    std::string message;
    std::string detail;
    std::uint64_t id = 0;
    std::chrono::steady_clock::time_point raised{};
    std::int64_t fired_ms = 0;  // when the alert fired, ms since 1970 UTC (the card says when)
};

// Failures to show a folder met off the interface thread (the text editor's
// fallback), waiting for the frame to post them; shared with that worker.
struct RevealFailures {
    std::mutex mutex;
    std::vector<std::string> waiting;  // the notices' bodies
};

struct NotesState {
    std::deque<Notice> list;         // newest first, at most kMaxNotices
    std::vector<NotePopup> popups;   // oldest first
    std::vector<AlertToast> toasts;  // oldest first
    std::uint32_t unread = 0;
    std::vector<std::string> failing_saves;  // kinds of save whose failure is already noticed
    std::shared_ptr<RevealFailures> late_reveals = std::make_shared<RevealFailures>();
};

}  // namespace orv::app
