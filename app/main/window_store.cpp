#include "app/main/window_store.hpp"

#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>

namespace orv::app {

namespace {

// Write to a temporary file and rename, so a crash never leaves half a file.
void write_whole(const std::filesystem::path& file, const std::string& text) {
    auto tmp = file;
    tmp += ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) return;
        out << text;
        out.flush();
        if (!out) return;
    }
    std::error_code ec;
    std::filesystem::rename(tmp, file, ec);
}

}  // namespace

std::map<std::string, std::string, std::less<>> WindowStore::read_file(const std::filesystem::path& file) {
    std::map<std::string, std::string, std::less<>> values;
    std::ifstream in(file, std::ios::binary);
    if (!in) return values;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    try {
        auto doc = nlohmann::json::parse(text);
        if (!doc.is_object()) return {};
        for (auto& [k, v] : doc.items())
            if (v.is_string()) values[k] = v.get<std::string>();
    } catch (...) {
        return {};
    }
    return values;
}

WindowStore::WindowStore(std::filesystem::path file) : file_(std::move(file)), values_(read_file(file_)) {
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
    for (const auto& [k, v] : values_) doc[k] = v;
    to_writer_.send(doc.dump(1, '\t', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace orv::app
