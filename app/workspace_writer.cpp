/*
 * Writes workspace rows to the database on a thread of its own, so that callers of put() don't
 * wait for the disk. put() numbers a write, remembers its text as pending and sends it over a
 * channel; the thread gathers what is waiting, writes the newest version of each row through a
 * RowStore and sends back an outcome, which take() collects. A shared progress record lets marks
 * and flush() wait for a given number. close() drops the sending end, after which the thread can
 * finish and put() only collects refusals.
 */
#include "app/workspace_writer.hpp"

#include "base/diag.hpp"
#include "core/export/sections.hpp"

#include <fmt/format.h>

#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <set>
#include <utility>

namespace orv::app {

namespace {

// `ON CONFLICT(symbol)` relies on symbol being unique in the table; a second write for a symbol
// replaces its text.
constexpr std::string_view kUpsertDrawingsRow =
    "INSERT INTO drawings (symbol, json) VALUES (?1, ?2) ON CONFLICT(symbol) DO UPDATE SET json = excluded.json";
constexpr std::string_view kDeleteDrawingsRow = "DELETE FROM drawings WHERE symbol = ?1";
constexpr std::string_view kWriterClosed = "the workspace was already closed";

// The connection opens at the first write and is kept for later ones.
class WorkspaceRowStore final : public RowStore {
public:
    WorkspaceRowStore(std::filesystem::path dir, BeforeRowWrite before_write)
        : dir_(std::move(dir)), before_write_(std::move(before_write)) {}

    core::StorageResult<void> write(const RowWrite& row) override {
        // A removed database would take the writes into a file nobody opens
        // again: the connection is opened anew, and that fails when it is gone.
        if (db_ && db_.file_moved()) db_ = core::Db();
        // After a failed open `db_` stays empty, so the next write tries again.
        if (!db_) {
            auto opened = core::open_workspace_connection(dir_);
            if (!opened) return std::unexpected(std::move(opened.error()));
            db_ = std::move(*opened);
        }
        if (before_write_) before_write_(db_);
        // Settings leave here, so an empty setting is passed on as it is; only for drawings does
        // empty text mean removal. The text must not be null, which put() ensures.
        if (row.table == StoredRow::Setting) return core::put_setting_on(db_, row.key, *row.text);
        const bool removes = row.text->empty();
        auto stmt = core::Statement::prepare(db_, removes ? kDeleteDrawingsRow : kUpsertDrawingsRow);
        if (!stmt) return std::unexpected(std::move(stmt.error()));
        stmt->bind(1, row.key);
        // The delete statement has just one parameter, so there is no second one to bind.
        if (!removes) stmt->bind(2, *row.text);
        return stmt->run();
    }

private:
    std::filesystem::path dir_;
    BeforeRowWrite before_write_;
    core::Db db_;
};

}  // namespace

std::unique_ptr<RowStore> workspace_row_store(std::filesystem::path dir, BeforeRowWrite before_write) {
    return std::make_unique<WorkspaceRowStore>(std::move(dir), std::move(before_write));
}

// Owned jointly with the detached thread, which can therefore still report here after the writer
// object is gone.
struct WrittenMark::Progress {
    std::mutex m;
    std::condition_variable changed;
    std::uint64_t written = 0;  // every write up to this one has its outcome
    // Releases waits for a number that will no longer be reached.
    bool ended = false;
};

// True means that the writes up to the mark have been dealt with, not that they succeeded. With a
// mark at 7, `written` at 5 and the thread ended, the wait stops early and gives false. A mark
// without progress has nothing to wait for.
bool WrittenMark::wait(std::chrono::milliseconds limit) const {
    if (!progress_) return true;
    std::unique_lock lock(progress_->m);
    progress_->changed.wait_for(lock, limit, [&] { return progress_->written >= seq_ || progress_->ended; });
    return progress_->written >= seq_;
}

WorkspaceWriter::WorkspaceWriter(const std::filesystem::path& dir, std::function<void()> wake)
    : WorkspaceWriter([dir] { return workspace_row_store(dir); }, std::move(wake)) {}

// `make_store` and `wake` run on the writer thread. That thread may outlast this object when the
// destructor's wait runs out, so neither may depend on this object being alive.
WorkspaceWriter::WorkspaceWriter(StoreMaker make_store, std::function<void()> wake)
    : progress_(std::make_shared<WrittenMark::Progress>()) {
    auto [tx, rx] = base::make_channel<RowWrite>();
    auto [out_tx, out_rx] = base::make_channel<RowWritten>();
    to_writer_ = std::move(tx);
    outcomes_ = std::move(out_rx);
    base::NamedThread thread("workspace-writer",
                             [rx = std::move(rx), out = std::move(out_tx), progress = progress_,
                              make_store = std::move(make_store), wake = std::move(wake)]() mutable {
                                 // Made at the first write; if making it throws, this stays null
                                 // and the next row tries again.
                                 std::unique_ptr<RowStore> store;
                                 // Rows whose last write failed: the window shows that until one succeeds.
                                 std::set<std::pair<StoredRow, std::string>> failing;
                                 while (auto first = rx.recv()) {
                                     std::vector<RowWrite> batch;
                                     batch.push_back(std::move(*first));
                                     for (RowWrite& w : rx.drain()) batch.push_back(std::move(w));
                                     // Of several writes of one row waiting together only the newest goes to the disk.
                                     std::vector<bool> newest(batch.size(), false);
                                     {
                                         // The keys are views into the batch, so this map must be
                                         // gone before the rows are moved out below.
                                         std::map<std::pair<StoredRow, std::string_view>, std::size_t> last;
                                         // Later positions overwrite earlier ones: for rows A, B,
                                         // A the map ends with A at 2 and B at 1, and position 0
                                         // is skipped.
                                         for (std::size_t i = 0; i < batch.size(); ++i)
                                             last[{batch[i].table, batch[i].key}] = i;
                                         for (const auto& [row, i] : last) newest[i] = true;
                                     }
                                     // Numbers rise in the order of sending, so the last is the
                                     // highest. It also covers the skipped writes, which get no
                                     // outcome of their own.
                                     const std::uint64_t top = batch.back().seq;
                                     for (std::size_t i = 0; i < batch.size(); ++i) {
                                         if (!newest[i]) continue;
                                         core::StorageResult<void> result;
                                         // An exception becomes this row's failure, so the loop
                                         // goes on to the other rows.
                                         try {
                                             if (!store) store = make_store();
                                             result = store->write(batch[i]);
                                         } catch (const std::exception& e) {
                                             result = std::unexpected(core::StorageError::message(e.what()));
                                         }
                                         // A write that went as the last ones did changes nothing
                                         // shown: its outcome waits for the next frame.
                                         std::pair<StoredRow, std::string> row{batch[i].table, batch[i].key};
                                         // Decided before `failing` changes, so the success that
                                         // clears the last failure still wakes the window. While
                                         // another row is failing, successes wake it too.
                                         const bool told = !result || !failing.empty();
                                         if (result) failing.erase(row);
                                         else failing.insert(std::move(row));
                                         // The last field is only a placeholder; take() works it
                                         // out, since only that side knows of later puts.
                                         out.send(RowWritten{std::move(batch[i]), std::move(result), false});
                                         if (told && wake) wake();
                                     }
                                     {
                                         std::lock_guard lock(progress->m);
                                         // Raised after the batch's outcomes were sent, so a
                                         // caller whose wait succeeded can collect them with
                                         // take().
                                         progress->written = top;
                                     }
                                     progress->changed.notify_all();
                                 }
                                 // The connection closes before the thread counts as ended.
                                 store.reset();
                                 {
                                     std::lock_guard lock(progress->m);
                                     progress->ended = true;
                                 }
                                 progress->changed.notify_all();
                             });
    // Taken before the detach, since the thread object goes with this constructor and wait_ended()
    // needs the handle.
    end_ = thread.end();
    // Detached so that the destructor can give up after a limited wait instead of hanging on a
    // slow disk.
    thread.detach();
}

WorkspaceWriter::~WorkspaceWriter() {
    // Has to come before the wait: while the sender exists, the thread keeps waiting for more
    // rows.
    close();
    if (!wait_ended())
        base::write_log_line("WORKSPACE",
                             fmt::format("The workspace writer was still writing {} s after it was closed.",
                                         kWorkspaceWriterWait.count()));
}

std::uint64_t WorkspaceWriter::put(core::StoreWrite, StoredRow table, std::string key,
                                   std::shared_ptr<const std::string> text) {
    // A null text counts as empty, which removes the row in the case of drawings.
    if (!text) text = std::make_shared<const std::string>();
    RowWrite row{table, std::move(key), std::move(text), ++seq_};
    // Recorded before sending, so pending() answers with the new text at once.
    newest_.insert_or_assign(RowName{row.table, row.key}, Newest{row.seq, row.text});
    // Sends a copy, because a refused row is still needed below. `handed_` moves only for accepted
    // rows: if 8 is accepted and 9 refused, a mark waits for 8 and not for a number the thread
    // never gets.
    if (to_writer_.send(row)) {
        handed_ = row.seq;
    } else {
        refused_.push_back(RowWritten{std::move(row),
                                      std::unexpected(core::StorageError::message(std::string(kWriterClosed))), false});
    }
    return seq_;
}

// Null means that no write of the row is outstanding; an empty text is a pending one. The pointer
// should be used at once, since a later put() or take() can let go of the text.
const std::string* WorkspaceWriter::pending(StoredRow table, std::string_view key) const {
    const auto it = newest_.find(RowName{table, std::string(key)});
    return it == newest_.end() ? nullptr : it->second.text.get();
}

std::vector<RowWritten> WorkspaceWriter::take() {
    std::vector<RowWritten> out = outcomes_.drain();
    // Refusals join the thread's outcomes, so callers handle both kinds of failure in one place.
    for (RowWritten& r : refused_) out.push_back(std::move(r));
    refused_.clear();
    for (RowWritten& r : out) {
        const auto it = newest_.find(RowName{r.write.table, r.write.key});
        // If write 4 of a row comes back while write 6 is outstanding, 4 isn't the newest and the
        // pending text of 6 stays. The outcome of 6 removes it, even when that write failed.
        r.newest = it != newest_.end() && it->second.seq == r.write.seq;
        if (r.newest) newest_.erase(it);
    }
    return out;
}

WrittenMark WorkspaceWriter::mark() const { return WrittenMark(progress_, handed_); }

bool WorkspaceWriter::flush(std::chrono::milliseconds limit) const { return mark().wait(limit); }

// Rows already sent are still written. A second call does no more than the first.
void WorkspaceWriter::close() { to_writer_ = base::Sender<RowWrite>(); }

bool WorkspaceWriter::wait_ended(std::chrono::milliseconds limit) const { return end_.wait(limit); }

}  // namespace orv::app
