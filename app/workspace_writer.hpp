// The workspace database's writer for rows too large for a frame: a symbol's
// drawings (pictures inline), the paper accounts with every fill, the
// editor's unsaved texts. The interface thread hands over a row's whole new
// text; a thread of its own writes it through a connection of its own, and
// the outcome comes back for the frame to take in. Writes of one row keep
// their order, and of several waiting writes of one row only the newest is
// written.
#pragma once

#include "base/channel.hpp"
#include "base/thread.hpp"
#include "core/db.hpp"
#include "core/store_write.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orv::app {

// The table a handed-over row goes to.
enum class StoredRow : std::uint8_t {
    Drawings,  // `drawings`: the key is the symbol; an empty text deletes the row
    Setting,   // `settings`: the key is the setting's
};

struct RowWrite {
    StoredRow table = StoredRow::Setting;
    std::string key;
    std::shared_ptr<const std::string> text;  // shared with the interface's read-back
    std::uint64_t seq = 0;                    // order of handing over, from 1
};

// What became of a write.
struct RowWritten {
    RowWrite write;
    core::StorageResult<void> result;
    // No later write of the row was handed over: the row's fate is this one's.
    bool newest = false;
};

// Where the writer's thread writes. Made and used on that thread only.
class RowStore {
public:
    virtual ~RowStore() = default;
    virtual core::StorageResult<void> write(const RowWrite& row) = 0;
};

// Runs on the writer's thread before each write, with the connection the
// write goes through: how a test makes the disk refuse the writer's rows.
using BeforeRowWrite = std::function<void(core::Db&)>;

// The workspace database of `dir`, opened on the first write and again after
// the file was removed or replaced, so that writes never go to a lost file.
std::unique_ptr<RowStore> workspace_row_store(std::filesystem::path dir, BeforeRowWrite before_write = {});

// What a thread other than the interface's waits for: every write handed
// over before the mark was taken is written (or refused).
class WrittenMark {
public:
    WrittenMark() = default;
    // True once written; false when `limit` passed first.
    bool wait(std::chrono::milliseconds limit) const;

private:
    friend class WorkspaceWriter;
    struct Progress;
    WrittenMark(std::shared_ptr<Progress> progress, std::uint64_t seq) : progress_(std::move(progress)), seq_(seq) {}
    std::shared_ptr<Progress> progress_;
    std::uint64_t seq_ = 0;
};

// How long a close or a flush waits for the disk before it gives up and says so.
inline constexpr std::chrono::seconds kWorkspaceWriterWait{60};

// Used from the interface thread; the writing happens on the thread it starts.
class WorkspaceWriter {
public:
    using StoreMaker = std::move_only_function<std::unique_ptr<RowStore>()>;
    // `wake` is called on the writer's thread after each outcome.
    WorkspaceWriter(StoreMaker make_store, std::function<void()> wake);
    WorkspaceWriter(const std::filesystem::path& dir, std::function<void()> wake);
    // Closes and waits (up to kWorkspaceWriterWait) for the rest to be written.
    ~WorkspaceWriter();
    WorkspaceWriter(const WorkspaceWriter&) = delete;
    WorkspaceWriter& operator=(const WorkspaceWriter&) = delete;

    // Hands over a row's new text; its outcome comes back through `take`.
    // After `close` the write is refused at once with an outcome saying so.
    std::uint64_t put(core::StoreWrite can_write, StoredRow table, std::string key,
                      std::shared_ptr<const std::string> text);
    // The text of the row's newest write whose outcome has not been taken, if any:
    // what a read of the row must see.
    const std::string* pending(StoredRow table, std::string_view key) const;
    // Every outcome that came back, in the order written; never waits.
    std::vector<RowWritten> take();

    WrittenMark mark() const;
    // Waits until every write handed over so far is written; false when `limit` passed first.
    bool flush(std::chrono::milliseconds limit = kWorkspaceWriterWait) const;
    // No more writes: the thread writes what it has and ends.
    void close();
    // Waits for the thread's end after `close`; false when `limit` passed first.
    bool wait_ended(std::chrono::milliseconds limit = kWorkspaceWriterWait) const;

private:
    using RowName = std::pair<StoredRow, std::string>;
    struct Newest {
        std::uint64_t seq = 0;
        std::shared_ptr<const std::string> text;
    };

    std::shared_ptr<WrittenMark::Progress> progress_;
    base::Sender<RowWrite> to_writer_;
    base::Receiver<RowWritten> outcomes_;
    std::vector<RowWritten> refused_;  // handed over after the close
    std::map<RowName, Newest> newest_;
    std::uint64_t seq_ = 0;
    std::uint64_t handed_ = 0;  // the last write the thread took
    base::NamedThread::End end_;
};

}  // namespace orv::app
