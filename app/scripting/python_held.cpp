#include "app/scripting/python_held.hpp"

#include "core/export/digest.hpp"

#include <algorithm>

#include "core/scripts_tree.hpp"
#include "script/compile_env.hpp"
#include "base/json_value.hpp"

namespace orv::app {

PythonHeld parse_python_held(const std::optional<std::string>& setting, bool read_failed) {
    PythonHeld out;
    if (read_failed) {
        out.unreadable = true;
        return out;
    }
    if (!setting) return out;
    auto v = base::json::parse_value(*setting);
    if (!v || !v->is_array()) {
        out.unreadable = true;
        return out;
    }
    for (const auto& e : v->as_array()) {
        if (!e.is_string()) {
            out.digests.clear();
            out.unreadable = true;
            return out;
        }
        out.digests.push_back(e.as_string());
    }
    return out;
}

std::string python_held_text(const std::vector<std::string>& digests) {
    base::json::Value a = base::json::Value::array();
    for (const auto& d : digests) a.push(base::json::Value(d));
    return base::json::to_compact(a);
}

std::expected<std::string, base::FileReadError> file_digest(const std::filesystem::path& file) {
    auto bytes = base::read_regular_file(file, core::kScriptFileMaxBytes);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    return core::sha256_hex(*bytes);
}

bool python_script_held(const PythonHeld& held, const std::expected<std::string, base::FileReadError>& digest,
                        const std::vector<std::string>& trusted_this_run) {
    if (!digest) return false;
    if (std::ranges::find(trusted_this_run, *digest) != trusted_this_run.end()) return false;
    if (held.unreadable) return true;
    return std::ranges::find(held.digests, *digest) != held.digests.end();
}

std::string held_notice_body(std::string_view path) {
    return std::string(path) + " was imported. To run it, open it in the Script Editor and press Run.";
}

}  // namespace orv::app
