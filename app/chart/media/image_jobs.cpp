#include "app/chart/media/image_jobs.hpp"

#include "base/diag.hpp"
#include "base/tasks.hpp"

#include <exception>

namespace orv::app {

struct ImageJobs::Pool {
    base::BackgroundTasks tasks;
};

ImageJobs::ImageJobs() : pool_(std::make_unique<Pool>()) {}

ImageJobs::~ImageJobs() { wait(); }

void ImageJobs::run(std::function<void()> job) {
    pool_->tasks.run([job = std::move(job)] {
        // A job that fails leaves its picture loading; it must not take the pool down.
        try {
            job();
        } catch (const std::exception& e) {
            base::note_action(std::string("chart image decoding failed: ") + e.what());
        } catch (...) {
            base::note_action("chart image decoding failed");
        }
    });
}

void ImageJobs::wait() { pool_->tasks.wait(); }

}  // namespace orv::app
