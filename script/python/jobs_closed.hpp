// A pipe that turns readable once a Python runner's job channel has no sender
// left, so that the runner's waits for its child (a reply, a retry's pause)
// end the moment the script is stopped, as the window closes or the script is
// taken off the chart, rather than at their next look.
#pragma once

#include "base/channel.hpp"
#include "script/python/runner.hpp"

#include <atomic>
#include <memory>
#include <thread>

namespace orv::script::python {

class JobsClosed {
public:
    // A small thread waits on the channel's waker and writes one byte once
    // the channel has closed; it ends then, or when this goes.
    explicit JobsClosed(base::Receiver<PythonJob>& jobs);
    ~JobsClosed();
    JobsClosed(const JobsClosed&) = delete;
    JobsClosed& operator=(const JobsClosed&) = delete;

    // Readable once the channel closed; -1 when no pipe or thread could be made.
    int fd() const { return fds_[0]; }

private:
    void close_fds();

    int fds_[2] = {-1, -1};
    std::shared_ptr<base::Waker> waker_ = std::make_shared<base::Waker>();
    std::atomic<bool> ending_{false};
    std::thread watcher_;
};

}  // namespace orv::script::python
