/*
 * Holds one process-wide credentials record behind a shared mutex; readers copy it whole, so a
 * later store neither changes their copy nor shows them a half-replaced record.
 */
#include "data/credentials.hpp"

#include <atomic>
#include <mutex>
#include <shared_mutex>

namespace orv::data {

namespace {
std::shared_mutex g_credentials_lock;
ProviderCredentials g_creds;
std::atomic<bool> g_demo{false};
}  // namespace

ProviderCredentials current_credentials() {
    std::shared_lock lock(g_credentials_lock);
    return g_creds;
}

void store_credentials(ProviderCredentials creds) {
    std::unique_lock lock(g_credentials_lock);
    g_creds = std::move(creds);
}

// Relaxed order covers the flag alone; it doesn't order access to the credentials.
bool demo_mode() { return g_demo.load(std::memory_order_relaxed); }
void set_demo_mode(bool demo) { g_demo.store(demo, std::memory_order_relaxed); }

}  // namespace orv::data
