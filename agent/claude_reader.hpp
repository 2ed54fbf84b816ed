// The threads that serve a running agent's output: the reader that turns each
// output line into events, and the drain that keeps the end of its error
// output for the message shown when the agent stops.
#pragma once

#include "agent/events.hpp"
#include "base/channel.hpp"
#include "platform/child_process.hpp"

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace orv::agent {

// The last part of an agent's error output, filled by the drain thread.
struct ErrorText {
    std::mutex m;
    std::condition_variable cv;
    std::string text;
    bool done = false;
};

// Longest output line kept; a longer one is cut there and skipped, so one
// runaway line cannot take all memory.
inline constexpr std::size_t kMaxAgentLine = 32u << 20;
// The last bytes of a cut line kept besides its first: room for the ids an
// agent writes after a long argument, and the few levels that close it.
inline constexpr std::size_t kCutLineTail = 64u << 10;
// How much of the error output is kept (its end).
inline constexpr std::size_t kMaxErrorText = 64u << 10;

// Reads `pipe` to its end keeping the last `kMaxErrorText` bytes (invalid
// UTF-8 replaced), then hands them to `shared`.
void pipe_drain_thread(platform::UniqueFd pipe, std::shared_ptr<ErrorText> shared);

// The last six non-blank lines of an error output, joined by line feeds.
std::string stderr_tail(std::string_view error_output);

// Waits (at most `limit`) for the drain to finish and gives the tail of what it kept.
std::string take_error_tail(ErrorText& shared, std::chrono::milliseconds limit);

using Repaint = std::function<void()>;

// Sends one line's events in order and asks for one repaint when any arrived.
void deliver_events(std::vector<AgentEvent>& produced, const base::Sender<AgentEvent>& events, const Repaint& repaint);

// The last event of a reader: `Exited` with the error output's tail, after
// the output pipe is closed.
void finish_reader(platform::UniqueFd& out, const base::Sender<AgentEvent>& events, const Repaint& repaint,
                   const std::shared_ptr<ErrorText>& error_text);

// Reads Claude Code's output line by line, decodes each line and sends its
// events; asks for one repaint per line that delivered events. Invalid bytes
// are replaced and over-long lines skipped, so the agent's output is always
// read to its end (a reader that stopped early would leave the agent blocked
// on a full pipe). Ends with `Exited`.
void claude_reader_thread(platform::UniqueFd out, base::Sender<AgentEvent> events, Repaint repaint,
                          std::shared_ptr<ErrorText> error_text);

}  // namespace orv::agent
