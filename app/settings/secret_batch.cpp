#include "app/settings/secret_batch.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/diag.hpp"
#include "base/json_value.hpp"
#include "base/regular_file.hpp"
#include "core/secrets.hpp"
#include "platform/credentials.hpp"

namespace orv::app {

namespace {

// What a recorded put-back does: the entry made what its copy says it held
// (its old value, or nothing), or the copy alone removed (the entry already
// holds what it should). The record names entries only; what to put back is
// in the keychain, where a file planted in the folder cannot reach.
constexpr std::string_view kRestore = "restore";
constexpr std::string_view kForget = "forget";

// The copy of an entry that held nothing before the save.
constexpr std::string_view kHeldNothing = "\x01orvantis: no entry before the save";

// A record of a handful of names; anything longer is not ours.
constexpr std::size_t kRecordMaxBytes = 64 * 1024;

// Where an entry's old value waits while a save may still need it.
std::string copy_of(std::string_view entry) { return std::string(entry) + ".put-back"; }

bool known_entry(std::string_view entry) {
    return std::ranges::find(core::secret_entry::all, entry) != std::end(core::secret_entry::all);
}

struct PutBack {
    std::string entry;
    std::string_view action;
};
using PutBacks = std::vector<PutBack>;

void log_keychain(std::string_view text) { (void)base::write_log_line("KEYCHAIN", text); }

std::filesystem::path record_path(const std::filesystem::path& dir) { return dir / kSecretPutBackRecord; }

// The recorded put-backs; a record that does not read is logged and left as it is.
PutBacks read_record(const std::filesystem::path& dir) {
    auto text = base::read_own_file(dir, record_path(dir), kRecordMaxBytes);
    if (!text) {
        if (text.error().kind != base::FileReadError::Kind::Missing)
            log_keychain("couldn't read the put-backs to do: " + text.error().text);
        return {};
    }
    auto doc = base::json::parse_value(*text);
    const base::json::Value* list = doc ? doc->find("put_back") : nullptr;
    if (!list || !list->is_array()) {
        log_keychain("the put-backs to do did not read; the record is left as it is");
        return {};
    }
    PutBacks out;
    for (const auto& item : list->as_array()) {
        const base::json::Value* entry = item.find("entry");
        const base::json::Value* action = item.find("do");
        if (!entry || !entry->is_string() || !known_entry(entry->as_string()) || !action || !action->is_string())
            continue;
        for (std::string_view a : {kRestore, kForget})
            if (action->as_string() == a) out.push_back({entry->as_string(), a});
    }
    return out;
}

// The record holds `put_backs` alone from now on (none: it goes).
void write_record(const std::filesystem::path& dir, const PutBacks& put_backs) {
    if (put_backs.empty()) {
        if (auto gone = base::remove_own_file(dir, record_path(dir)); !gone)
            log_keychain("couldn't remove the put-backs done: " + gone.error());
        return;
    }
    base::json::Value list = base::json::Value::array();
    for (const PutBack& p : put_backs) {
        base::json::Value item = base::json::Value::object();
        item.set("entry", p.entry);
        item.set("do", std::string(p.action));
        list.push(std::move(item));
    }
    base::json::Value doc = base::json::Value::object();
    doc.set("put_back", std::move(list));
    base::WriteOptions options;
    options.mode = 0600;
    if (auto kept = base::write_own_file(dir, record_path(dir), base::json::to_pretty(doc) + "\n", options); !kept)
        log_keychain("couldn't keep the put-backs to do (" + kept.error() + "): they are not tried again");
}

// `more` joins the record, each entry's newest action standing.
void add_to_record(const std::filesystem::path& dir, const PutBacks& more) {
    if (more.empty()) return;
    PutBacks all = read_record(dir);
    for (const PutBack& p : more) {
        std::erase_if(all, [&](const PutBack& q) { return q.entry == p.entry; });
        all.push_back(p);
    }
    write_record(dir, all);
}

struct Failed {
    std::vector<std::string> entries;
    std::string first;
    void add(std::string_view entry, const std::string& why) {
        if (entries.empty()) first = why;
        entries.emplace_back(entry);
    }
    std::optional<std::string> words() const {
        if (entries.empty()) return std::nullopt;
        return fmt::format(fmt::runtime(kSecretPutBackFailed), fmt::join(entries, ", "), first);
    }
};

// One recorded put-back tried; what is left of it (none: done).
std::optional<std::string_view> try_put_back(platform::CredentialStore& store, const PutBack& p, Failed& failed) {
    const auto service = core::secret_service_name;
    if (p.action == kRestore) {
        auto old = store.read(service, copy_of(p.entry));
        if (!old) {
            failed.add(p.entry, old.error());
            return kRestore;
        }
        if (!*old || (*old)->empty()) {
            log_keychain("no copy of " + p.entry + " is left to put back");
            return std::nullopt;
        }
        const auto put =
            **old == kHeldNothing ? store.remove(service, p.entry) : core::set_secret(store, p.entry, **old);
        if (!put) {
            failed.add(p.entry, put.error());
            return kRestore;
        }
        log_keychain("put " + p.entry + " back as it was before a refused save");
    }
    // The copy goes once the entry holds what it should.
    if (auto r = store.remove(service, copy_of(p.entry)); !r) {
        log_keychain("couldn't remove the copy of " + p.entry + ": " + r.error());
        return kForget;
    }
    return std::nullopt;
}

// Works through the record; the entries whose put-back still fails (a copy
// that stays is not one).
Failed work_through_record(platform::CredentialStore& store, const std::filesystem::path& dir) {
    Failed failed;
    const PutBacks recorded = read_record(dir);
    if (recorded.empty()) return failed;
    PutBacks left;
    for (const PutBack& p : recorded)
        if (const auto still = try_put_back(store, p, failed)) left.push_back({p.entry, *still});
    write_record(dir, left);
    if (const auto words = failed.words()) log_keychain(*words);
    return failed;
}

}  // namespace

SecretBatch::~SecretBatch() {
    if (!done_) (void)put_back();
}

std::expected<void, std::string> SecretBatch::write(std::string_view name, std::string_view text) {
    // A put-back still due for this entry goes first: its copy is what the
    // entry held before the refused save, and must not be written over.
    const Failed due = work_through_record(store_, dir_);
    if (std::ranges::find(due.entries, name) != due.entries.end()) return std::unexpected(*due.words());
    auto old = store_.read(core::secret_service_name, name);
    if (!old) return std::unexpected(old.error());
    std::optional<std::string> held;
    if (*old && !(*old)->empty()) held = std::move(**old);
    if (auto w = store_.write(core::secret_service_name, copy_of(name), held ? *held : kHeldNothing); !w)
        return std::unexpected(w.error());
    if (auto w = core::set_secret(store_, name, text); !w) {
        Failed ignored;
        if (try_put_back(store_, {std::string(name), kForget}, ignored))
            add_to_record(dir_, {{std::string(name), kForget}});
        return w;
    }
    written_.push_back({std::string(name), std::move(held)});
    return {};
}

void SecretBatch::keep() {
    done_ = true;
    PutBacks left;
    Failed ignored;
    for (const Written& w : written_)
        if (try_put_back(store_, {w.name, kForget}, ignored)) left.push_back({w.name, kForget});
    add_to_record(dir_, left);
}

std::string SecretBatch::refused(std::string why) {
    if (const auto failed = put_back()) why += " " + *failed;
    return why;
}

std::optional<std::string> SecretBatch::put_back() {
    if (done_) return std::nullopt;
    done_ = true;
    Failed failed;
    PutBacks left;
    for (auto it = written_.rbegin(); it != written_.rend(); ++it) {
        std::optional<std::string_view> still;
        const auto put =
            it->old ? core::set_secret(store_, it->name, *it->old) : store_.remove(core::secret_service_name, it->name);
        if (!put) {
            failed.add(it->name, put.error());
            still = kRestore;
        } else {
            still = try_put_back(store_, {it->name, kForget}, failed);
        }
        if (still) left.push_back({it->name, *still});
    }
    add_to_record(dir_, left);
    const auto words = failed.words();
    if (words) log_keychain(*words);
    return words;
}

std::optional<std::string> retry_secret_put_backs(platform::CredentialStore& store,
                                                  const std::filesystem::path& workspace_dir) {
    return work_through_record(store, workspace_dir).words();
}

}  // namespace orv::app
