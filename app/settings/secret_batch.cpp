#include "app/settings/secret_batch.hpp"

#include "core/secrets.hpp"
#include "platform/credentials.hpp"

namespace orv::app {

SecretBatch::~SecretBatch() {
    if (done_) return;
    for (auto it = written_.rbegin(); it != written_.rend(); ++it) {
        if (it->second && !it->second->empty()) (void)core::set_secret(store_, it->first, *it->second);
        else (void)store_.remove(core::secret_service_name, it->first);
    }
}

std::expected<void, std::string> SecretBatch::write(std::string_view name, std::string_view text) {
    auto old = store_.read(core::secret_service_name, name);
    if (!old) return std::unexpected(old.error());
    if (auto w = core::set_secret(store_, name, text); !w) return w;
    written_.push_back({std::string(name), std::move(*old)});
    return {};
}

}  // namespace orv::app
