// Work every named thread does as its last step, before it counts as ended.
// Libraries with per-thread state (OpenSSL's error queue) release it here: a
// process that waits for its workers and then exits would otherwise tear the
// library down while a worker's state in it is still to be released at the
// worker's exit, and that state would be lost.
#pragma once

namespace orv::base {

// Adds `hook` (once, however often it is added) for every thread that ends from now on.
void add_thread_end_hook(void (*hook)());

}  // namespace orv::base
