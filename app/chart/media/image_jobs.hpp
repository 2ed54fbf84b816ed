// Picture decoding on the data-parallel pool. Whoever owns the jobs waits
// for the running ones when it goes, so none outlives the application.
#pragma once

#include <functional>
#include <memory>

namespace orv::app {

class ImageJobs {
public:
    ImageJobs();
    ImageJobs(const ImageJobs&) = delete;
    ImageJobs& operator=(const ImageJobs&) = delete;
    ~ImageJobs();

    void run(std::function<void()> job);
    void wait();

private:
    struct Pool;
    std::unique_ptr<Pool> pool_;
};

}  // namespace orv::app
