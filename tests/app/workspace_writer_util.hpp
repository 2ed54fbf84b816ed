// Stores for the workspace writer's tests: one that holds each write until
// the test lets it through, one whose refusal the test switches on and off.
// Both hand what they let through to a further store when they have one.
#pragma once

#include "app/app.hpp"
#include "app/workspace_writer.hpp"
#include "base/thread.hpp"
#include "tests/support/hang.hpp"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace orv::app::testing_util {

// What a gated store saw, shared with the test.
struct WriteGate {
    std::mutex m;
    std::condition_variable changed;
    bool open = false;
    std::size_t arrived = 0;  // writes that reached the gate
    struct Seen {
        std::string key;
        std::string text;
        std::uint64_t seq = 0;
        std::string thread;
    };
    std::vector<Seen> passed;  // in the order they went through

    void let_through() {
        {
            std::lock_guard lock(m);
            open = true;
        }
        changed.notify_all();
    }
    // Waits (with the hang deadline) until `n` writes have reached the gate.
    bool wait_arrived(std::size_t n) {
        std::unique_lock lock(m);
        return changed.wait_for(lock, test::kHangDeadline, [&] { return arrived >= n; });
    }
    std::vector<Seen> seen() {
        std::lock_guard lock(m);
        return passed;
    }
};

class GatedRowStore final : public RowStore {
public:
    GatedRowStore(std::shared_ptr<WriteGate> gate, std::unique_ptr<RowStore> next)
        : gate_(std::move(gate)), next_(std::move(next)) {}
    core::StorageResult<void> write(const RowWrite& row) override {
        {
            std::unique_lock lock(gate_->m);
            ++gate_->arrived;
            gate_->changed.notify_all();
            gate_->changed.wait(lock, [&] { return gate_->open; });
            gate_->passed.push_back({row.key, *row.text, row.seq, std::string(base::current_thread_name())});
        }
        return next_ ? next_->write(row) : core::StorageResult<void>();
    }

private:
    std::shared_ptr<WriteGate> gate_;
    std::unique_ptr<RowStore> next_;
};

class RefusingRowStore final : public RowStore {
public:
    RefusingRowStore(std::shared_ptr<std::atomic<bool>> refuse, std::unique_ptr<RowStore> next)
        : refuse_(std::move(refuse)), next_(std::move(next)) {}
    core::StorageResult<void> write(const RowWrite& row) override {
        if (refuse_->load())
            return std::unexpected(core::StorageError::database(8, "attempt to write a readonly database"));
        return next_ ? next_->write(row) : core::StorageResult<void>();
    }

private:
    std::shared_ptr<std::atomic<bool>> refuse_;
    std::unique_ptr<RowStore> next_;
};

// The App's writer replaced by one writing through `make` (and then the workspace).
inline void use_row_store(App& app, std::function<std::unique_ptr<RowStore>(std::unique_ptr<RowStore>)> make) {
    app.workspace_writer = std::make_unique<WorkspaceWriter>(
        [make = std::move(make), dir = app.workspace.dir] { return make(workspace_row_store(dir)); }, nullptr);
}

inline std::shared_ptr<WriteGate> gate_writes(App& app) {
    auto gate = std::make_shared<WriteGate>();
    use_row_store(app, [gate](std::unique_ptr<RowStore> next) -> std::unique_ptr<RowStore> {
        return std::make_unique<GatedRowStore>(gate, std::move(next));
    });
    return gate;
}

inline std::shared_ptr<std::atomic<bool>> refusable_writes(App& app) {
    auto refuse = std::make_shared<std::atomic<bool>>(true);
    use_row_store(app, [refuse](std::unique_ptr<RowStore> next) -> std::unique_ptr<RowStore> {
        return std::make_unique<RefusingRowStore>(refuse, std::move(next));
    });
    return refuse;
}

}  // namespace orv::app::testing_util
