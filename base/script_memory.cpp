#include "base/script_memory.hpp"

#include <algorithm>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace orv::base {

bool ScriptMemoryAccount::try_take(std::uint64_t n) {
    std::uint64_t now = used_.load(std::memory_order_relaxed);
    do {
        if (n > capacity_ || now > capacity_ - n) return false;
    } while (!used_.compare_exchange_weak(now, now + n, std::memory_order_relaxed));
    note_peak(now + n);
    return true;
}

void ScriptMemoryAccount::note_peak(std::uint64_t now) {
    std::uint64_t seen = peak_.load(std::memory_order_relaxed);
    while (now > seen && !peak_.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {}
}

ScriptMemoryAccount& script_memory_account() {
    static ScriptMemoryAccount account(kScriptMemoryBytes);
    return account;
}

namespace {
// The room a grant keeps ahead of what its script holds: half as much again
// for a small script, so that thousands of them fit, up to a chunk for a big one.
std::uint64_t room_ahead(std::uint64_t held) {
    return std::clamp<std::uint64_t>(held / 2, kScriptMemoryMinRoom, kScriptMemoryChunk);
}
}  // namespace

bool ScriptMemoryGrant::cover(std::uint64_t need, std::uint64_t cap) {
    if (need <= bytes_) return true;
    if (need > cap) return false;
    // Room ahead where the account has it, so that a growing script comes
    // back once in a while only; else just what it needs.
    const std::uint64_t ahead = std::min(cap, need + room_ahead(need));
    for (std::uint64_t want : {ahead, need}) {
        if (account_->try_take(want - bytes_)) {
            bytes_ = want;
            return true;
        }
    }
    return false;
}

void ScriptMemoryGrant::take_copy(std::uint64_t n) {
    refused_ = n != 0 && !account_->try_take(n);
    bytes_ = refused_ ? 0 : n;
}

bool ScriptMemoryGrant::copy_fits() const {
    const std::uint64_t used = account_->used(), capacity = account_->capacity();
    return used <= capacity && bytes_ <= capacity - used;
}

void ScriptMemoryGrant::trim(std::uint64_t held) {
    const std::uint64_t keep = held + room_ahead(held);
    if (bytes_ <= keep) return;
    give_back(bytes_ - keep);
    bytes_ = keep;
}

void ScriptMemoryGrant::give_back(std::uint64_t n) {
    if (n == 0) return;
#if defined(__GLIBC__)
    // The pages first, then the room: a script on another thread that took
    // the room at once would map new pages while these were still held.
    if (n >= kScriptMemoryReturnBytes) malloc_trim(0);
#endif
    account_->give(n);
}

}  // namespace orv::base
