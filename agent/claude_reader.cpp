/*
 * Blocking loops run an agent's two pipes, one thread to each. The drain loop gathers error output
 * privately and publishes it once, under the mutex of a shared ErrorText; the reader loop decodes
 * lines into events and sends them down a channel. They meet in finish_reader, which waits on the
 * condition variable so that the closing Exited event can carry the end of the error output.
 */
#include "agent/claude_reader.hpp"

#include "agent/stream_decoder.hpp"
#include "base/text.hpp"

#include <unistd.h>

#include <cerrno>
#include <deque>

namespace orv::agent {

void pipe_drain_thread(platform::UniqueFd pipe, std::shared_ptr<ErrorText> shared) {
    std::string kept;
    char chunk[8192];
    for (;;) {
        const ssize_t n = ::read(pipe.get(), chunk, sizeof chunk);
        // A read interrupted by a signal is tried again. End of file and other errors both leave
        // the loop, so `done` is set either way.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        // Trimming starts only above 128 KiB and goes back to 64 KiB, so the front erase, which
        // moves all that is kept, is not paid on each read.
        kept.append(chunk, std::size_t(n));
        // Keep the end: that is where an agent says why it stopped.
        if (kept.size() > 2 * kMaxErrorText) kept.erase(0, kept.size() - kMaxErrorText);
    }
    // Repair waits for the end of the stream, because a character may be split between two reads.
    std::string text = platform::repair_utf8(kept);
    if (text.size() > kMaxErrorText) {
        // Cut at the start of a character: replaced bytes grew the text.
        std::size_t cut = text.size() - kMaxErrorText;
        while (cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) ++cut;
        text.erase(0, cut);
    }
    pipe.reset();
    {
        std::lock_guard lock(shared->m);
        shared->text = std::move(text);
        shared->done = true;
    }
    shared->cv.notify_all();
}

std::string stderr_tail(std::string_view error_output) {
    std::deque<std::string_view> lines;
    const std::string_view text = base::trim(error_output);
    std::size_t pos = 0;
    // With `<=`, empty text still gets one pass. A last line without a line feed sets `pos` to
    // size + 1, which ends the loop.
    while (pos <= text.size()) {
        auto end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!base::trim(line).empty()) {
            lines.push_back(line);
            if (lines.size() > 6) lines.pop_front();
        }
        pos = end + 1;
    }
    std::string joined;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) joined += '\n';
        joined += lines[i];
    }
    return joined;
}

std::string take_error_tail(ErrorText& shared, std::chrono::milliseconds limit) {
    std::unique_lock lock(shared.m);
    // The drain stores its text only when it finishes, so a wait that times out yields an empty
    // tail, not a partial one.
    shared.cv.wait_for(lock, limit, [&] { return shared.done; });
    return stderr_tail(shared.text);
}

void claude_reader_thread(platform::UniqueFd out, base::Sender<AgentEvent> events, Repaint repaint,
                          std::shared_ptr<ErrorText> error_text) {
    platform::LineReader reader(out.get(), kMaxAgentLine, kCutLineTail);
    std::string line;
    std::vector<AgentEvent> decoded;
    for (;;) {
        const auto r = reader.next(line);
        if (r.status != platform::LineReader::Status::Line) break;
        decoded.clear();
        // A cut line is no whole JSON object: only its first and last bytes are read.
        if (r.cut) decode_cut_line(line, reader.cut_tail(), decoded);
        else decode_stream_line(line, decoded);
        deliver_events(decoded, events, repaint);
    }
    finish_reader(out, events, repaint, error_text);
}

void deliver_events(std::vector<AgentEvent>& produced, const base::Sender<AgentEvent>& events, const Repaint& repaint) {
    bool delivered = false;
    // `send` stands left of `||` so that it runs for each event; the other way round, the first
    // delivery would skip the rest.
    for (auto& e : produced) delivered = events.send(std::move(e)) || delivered;
    if (delivered && repaint) repaint();
}

void finish_reader(platform::UniqueFd& out, const base::Sender<AgentEvent>& events, const Repaint& repaint,
                   const std::shared_ptr<ErrorText>& error_text) {
    out.reset();
    // The agent's error pipe closes when it exits, moments after its output.
    std::string tail = error_text ? take_error_tail(*error_text, std::chrono::seconds(2)) : std::string();
    events.send(event::Exited{std::move(tail)});
    if (repaint) repaint();
}

}  // namespace orv::agent
