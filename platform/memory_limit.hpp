// A memory bound for a child program that runs code the user wrote.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <sys/types.h>

namespace orv::platform {

// Bounds the private writable memory of the running child `pid` (its heap,
// anonymous maps and thread stacks) to `bytes`, soft and hard limit alike, so
// the child can't lift it again. An allocation past it fails in the child
// instead of filling the machine. Libraries and address space reserved but not
// writable don't count, so runtimes that reserve room for arenas and threads
// still start.
std::expected<void, std::string> limit_child_data(pid_t pid, std::uint64_t bytes);

}  // namespace orv::platform
