// The one account of memory that every script the process runs draws from:
// the copies on a chart, every chart of a layout, the screener's and the
// alerts' runs, whatever their language. Each script holds a grant it takes
// from the account in chunks, so that its allocations only compare against
// the grant and touch the shared count once a chunk.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

namespace orv::base {

// Script memory of the whole process. With what the counts leave out (the
// allocator's own keeping, the interpreters' working state) this keeps the
// scripts' part of the process at about 1.5 GB however many of them run.
inline constexpr std::uint64_t kScriptMemoryBytes = 1280ull << 20;
// The most and the least room a grant takes ahead of what its script holds.
inline constexpr std::uint64_t kScriptMemoryChunk = 4ull << 20;
inline constexpr std::uint64_t kScriptMemoryMinRoom = 64ull << 10;
// A grant that gives back this much at once has the allocator hand its free
// pages back to the system before the account has the room again: freed on
// one worker thread they would otherwise stay with that thread's arena while
// a script on another takes new ones.
inline constexpr std::uint64_t kScriptMemoryReturnBytes = 64ull << 20;

class ScriptMemoryAccount {
public:
    explicit ScriptMemoryAccount(std::uint64_t capacity) : capacity_(capacity) {}
    ScriptMemoryAccount(const ScriptMemoryAccount&) = delete;
    ScriptMemoryAccount& operator=(const ScriptMemoryAccount&) = delete;

    // Takes `n` bytes unless that would pass the capacity; false (and nothing
    // taken) then.
    bool try_take(std::uint64_t n);
    void give(std::uint64_t n) { used_.fetch_sub(n, std::memory_order_relaxed); }

    std::uint64_t capacity() const { return capacity_; }
    std::uint64_t used() const { return used_.load(std::memory_order_relaxed); }
    // The most the account has had out at once.
    std::uint64_t peak() const { return peak_.load(std::memory_order_relaxed); }

private:
    void note_peak(std::uint64_t now);

    const std::uint64_t capacity_;
    std::atomic<std::uint64_t> used_{0};
    std::atomic<std::uint64_t> peak_{0};
};

// The process's account.
ScriptMemoryAccount& script_memory_account();

// One script's share of an account, given back when it ends. A copy of a
// running script holds as much as the script it copies, taken from the
// account as any growth is: where the account has no room for it, the copy
// holds nothing and says so (`copy_refused`), so that no number of copies
// takes the scripts past the account.
class ScriptMemoryGrant {
public:
    ScriptMemoryGrant() : account_(&script_memory_account()) {}
    explicit ScriptMemoryGrant(ScriptMemoryAccount& account) : account_(&account) {}
    ScriptMemoryGrant(const ScriptMemoryGrant& o) : account_(o.account_) { take_copy(o.bytes_); }
    ScriptMemoryGrant(ScriptMemoryGrant&& o) noexcept
        : account_(o.account_), bytes_(std::exchange(o.bytes_, 0)), refused_(o.refused_) {}
    ScriptMemoryGrant& operator=(const ScriptMemoryGrant& o) {
        if (this != &o) {
            give_back(bytes_);
            bytes_ = 0;
            account_ = o.account_;
            take_copy(o.bytes_);
        }
        return *this;
    }
    ScriptMemoryGrant& operator=(ScriptMemoryGrant&& o) noexcept {
        if (this != &o) {
            give_back(bytes_);
            account_ = o.account_;
            bytes_ = std::exchange(o.bytes_, 0);
            refused_ = o.refused_;
        }
        return *this;
    }
    // Given back when its holder's memory is freed: the holder frees it first.
    ~ScriptMemoryGrant() { give_back(bytes_); }

    std::uint64_t bytes() const { return bytes_; }
    // Whether the account has room now for a copy of what this grant holds
    // (a copy takes as much again), and whether this grant is a copy the
    // account had no room for.
    bool copy_fits() const;
    bool copy_refused() const { return refused_; }
    // Makes the grant cover `need` bytes, with room ahead where the account
    // has it (never past `cap`); false when the account can't.
    bool cover(std::uint64_t need, std::uint64_t cap);
    // Gives back what lies beyond `held` bytes and the room ahead of them.
    void trim(std::uint64_t held);
    ScriptMemoryAccount& account() const { return *account_; }

private:
    void give_back(std::uint64_t n);
    void take_copy(std::uint64_t n);

    ScriptMemoryAccount* account_;
    std::uint64_t bytes_ = 0;
    bool refused_ = false;
};

}  // namespace orv::base
