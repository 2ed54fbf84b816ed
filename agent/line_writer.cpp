#include "agent/line_writer.hpp"

#include "base/channel.hpp"
#include "base/thread.hpp"

namespace orv::agent {

struct LineWriter::Shared {
    std::atomic<bool> failed{false};
};

LineWriter::LineWriter(platform::UniqueFd pipe, std::string thread_name) : shared_(std::make_shared<Shared>()) {
    auto [tx, rx] = base::make_channel<std::string>();
    lines_ = std::move(tx);
    base::NamedThread(std::move(thread_name), [shared = shared_, rx = std::move(rx), pipe = std::move(pipe)]() mutable {
        while (auto line = rx.recv()) {
            if (!platform::write_all(pipe.get(), *line)) {
                shared->failed = true;
                break;
            }
        }
        pipe.reset();
    }).detach();
}

LineWriter::~LineWriter() {
    // Dropping the only sender lets the thread's receive end after the queue.
    lines_ = base::Sender<std::string>();
}

bool LineWriter::send(std::string line) {
    if (shared_->failed) return false;
    return lines_.send(std::move(line));
}

bool LineWriter::failed() const { return shared_->failed; }

}  // namespace orv::agent
