#include "app/main/window_store.hpp"

#include "base/error.hpp"
#include "base/unreadable.hpp"

#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>

namespace orv::app {

namespace {

// Write to a temporary file and rename, so a crash never leaves half a file.
bool write_whole(const std::filesystem::path& file, const std::string& text) {
    auto tmp = file;
    tmp += ".tmp";
    std::error_code ec;
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out << text;
        out.flush();
        if (!out) {
            out.close();
            std::filesystem::remove(tmp, ec);
            return false;
        }
    }
    std::filesystem::rename(tmp, file, ec);
    return !ec;
}

}  // namespace

void WindowStore::read_file() {
    std::ifstream in(file_, std::ios::binary);
    if (!in) return;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto loaded = base::load_or<Values>(
        text,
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
    // Kept beside the file before the exit save replaces it.
    const auto name = file_.filename().string();
    auto aside = file_;
    aside.replace_filename(base::set_aside_key(name));
    std::ifstream kept(aside, std::ios::binary);
    const std::string kept_text((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
    if (!kept || kept_text != loaded.unreadable->text) write_whole(aside, loaded.unreadable->text);
    base::log_unreadable(kWindowLogTag, name, *loaded.unreadable);
}

WindowStore::WindowStore(std::filesystem::path file) : file_(std::move(file)) {
    read_file();
    auto [tx, rx] = base::make_channel<std::string>();
    to_writer_ = std::move(tx);
    writer_ = base::NamedThread("window-store", [rx = std::move(rx), file = file_]() mutable {
        while (auto text = rx.recv()) {
            // Only the newest snapshot matters.
            for (auto& newer : rx.drain()) text = std::move(newer);
            write_whole(file, *text);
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
