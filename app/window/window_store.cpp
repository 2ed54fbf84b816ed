#include "app/window/window_store.hpp"

#include "base/diag.hpp"
#include "base/error.hpp"
#include "base/regular_file.hpp"
#include "base/unreadable.hpp"

#include <fmt/format.h>

#include "data/json.hpp"

namespace orv::app {

namespace {

// Far beyond any arrangement; a larger file is not ours.
constexpr std::size_t kMaxWindowFileBytes = 16u * 1024 * 1024;

}  // namespace

void WindowStore::read_file() {
    const auto name = file_.filename().string();
    auto aside = file_;
    aside.replace_filename(base::set_aside_key(name));
    auto read = base::read_own_file(folder(), file_, kMaxWindowFileBytes);
    if (!read) {
        using Kind = base::FileReadError::Kind;
        if (read.error().kind == Kind::Missing) return;
        // A folder, a pipe, a link, another user's file or an outsized file
        // where the file belongs is moved aside whole (a link as a link,
        // never what it points at), so the saves can write the file again.
        const bool movable = read.error().kind != Kind::Failed;
        const bool moved = movable && base::move_own_file(folder(), file_, aside.filename().string());
        if (moved) {
            base::write_log_line(kWindowLogTag, fmt::format("{} couldn't be read ({}); it is kept as {}", name,
                                                            read.error().text, aside.filename().string()));
        } else {
            base::write_log_line(kWindowLogTag, fmt::format("{} couldn't be read ({})", name, read.error().text));
        }
        return;
    }
    std::string text = std::move(*read);
    auto loaded = base::load_or<Values>(text,
                                        [&](std::string_view t) -> base::Result<Values> {
                                            nlohmann::json doc;
                                            try {
                                                doc = nlohmann::json::parse(t);
                                            } catch (const nlohmann::json::exception& e) {
                                                return base::fail(e.what());
                                            }
                                            if (!doc.is_object()) return base::fail("not a JSON object");
                                            Values values;
                                            for (auto& [k, v] : doc.items()) {
                                                if (v.is_string()) values[k] = v.get<std::string>();
                                                else foreign_[k] = v.dump();
                                            }
                                            return values;
                                        },
                                        {});
    values_ = std::move(loaded.value);
    if (!loaded.unreadable) return;
    // Kept beside the file before the exit save replaces it: the text read
    // from the user's own file (never through a link), readable by the user
    // alone, since the workspace folder may be one others can read.
    const auto kept = base::read_own_file(folder(), aside, kMaxWindowFileBytes);
    if (!kept || *kept != loaded.unreadable->text) {
        base::WriteOptions options;
        options.mode = 0600;
        if (auto written = base::write_own_file(folder(), aside, loaded.unreadable->text, options); !written)
            base::write_log_line(kWindowLogTag, fmt::format("{} couldn't be kept aside: {}", name, written.error()));
    }
    base::log_unreadable(kWindowLogTag, name, *loaded.unreadable);
}

WindowStore::WindowStore(std::filesystem::path file) : file_(std::move(file)) {
    read_file();
    auto [tx, rx] = base::make_channel<std::string>();
    to_writer_ = std::move(tx);
    writer_ = base::NamedThread("window-store", [rx = std::move(rx), root = folder(), file = file_]() mutable {
        std::string told;
        while (auto text = rx.recv()) {
            // Only the newest snapshot matters.
            for (auto& newer : rx.drain()) text = std::move(newer);
            auto written = base::write_own_file(root, file, *text);
            // Said once while the reason stays the same: the window saves often.
            const std::string why = written ? std::string() : written.error();
            if (!why.empty() && why != told)
                base::write_log_line(kWindowLogTag,
                                     fmt::format("{} couldn't be saved: {}", file.filename().string(), why));
            told = why;
        }
    });
}

WindowStore::~WindowStore() {
    to_writer_ = base::Sender<std::string>();  // lets the writer finish and end
    writer_.join();
}

std::optional<std::string> WindowStore::get(std::string_view key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

void WindowStore::set(std::string_view key, std::string value) { values_[std::string(key)] = std::move(value); }

void WindowStore::flush() {
    nlohmann::json doc = nlohmann::json::object();
    for (const auto& [k, v] : foreign_)
        if (!values_.contains(k)) doc[k] = nlohmann::json::parse(v);
    for (const auto& [k, v] : values_) doc[k] = v;
    to_writer_.send(doc.dump(1, '\t', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace orv::app
