// The fuzzer runs each session on its own thread and never steps a study off
// it, but the study engine links against named threads: here a named thread
// runs its body at once, on the caller's thread.
#include "base/thread.hpp"

namespace orv::base {

NamedThread::NamedThread(std::string name, std::move_only_function<void()> body) : name_(std::move(name)) { body(); }
NamedThread::~NamedThread() = default;
void NamedThread::detach() {}

}  // namespace orv::base
