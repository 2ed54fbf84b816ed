// The watcher of a Python runner's job channel (see the header).
#include "script/python/jobs_closed.hpp"

#include <cerrno>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace orv::script::python {

JobsClosed::JobsClosed(base::Receiver<PythonJob>& jobs) {
    if (::pipe2(fds_, O_CLOEXEC) != 0) {
        fds_[0] = fds_[1] = -1;
        return;
    }
    jobs.attach(waker_);
    try {
        watcher_ = std::thread([this, &jobs] {
            for (;;) {
                if (ending_.load()) return;
                if (jobs.disconnected()) {
                    const char byte = 1;
                    while (::write(fds_[1], &byte, 1) < 0 && errno == EINTR) {}
                    return;
                }
                // Woken by every send and by the last sender's going.
                waker_->wait();
            }
        });
    } catch (const std::system_error&) {
        close_fds();
    }
}

JobsClosed::~JobsClosed() {
    ending_.store(true);
    waker_->wake();
    if (watcher_.joinable()) watcher_.join();
    close_fds();
}

void JobsClosed::close_fds() {
    for (int& fd : fds_)
        if (fd >= 0) ::close(std::exchange(fd, -1));
}

}  // namespace orv::script::python
