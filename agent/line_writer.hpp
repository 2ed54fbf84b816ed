// Lines to an agent's standard input, written by a thread of their own. A
// sender only queues, so no thread that holds a lock (or draws the window)
// ever blocks on a child that stopped reading its full pipe.
#pragma once

#include "base/channel.hpp"
#include "platform/child_process.hpp"

#include <atomic>
#include <memory>
#include <string>

namespace orv::agent {

class LineWriter {
public:
    // Starts the writer thread named `thread_name` over `pipe`.
    LineWriter(platform::UniqueFd pipe, std::string thread_name);
    // Lets the thread finish what is queued; it ends when the queue is done
    // or the child has gone, whichever comes first. Never waits.
    ~LineWriter();
    LineWriter(const LineWriter&) = delete;
    LineWriter& operator=(const LineWriter&) = delete;

    // Queues one line (its line feed included). False when the child's input
    // is known to be closed: nothing will be written.
    bool send(std::string line);
    bool failed() const;

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
    base::Sender<std::string> lines_;
};

}  // namespace orv::agent
