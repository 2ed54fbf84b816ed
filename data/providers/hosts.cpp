#include "data/providers/hosts.hpp"

#include <mutex>

namespace orv::data {

namespace {
std::mutex g_hosts_lock;
ProviderHosts g_hosts;
}  // namespace

ProviderHosts provider_hosts() {
    std::lock_guard lock(g_hosts_lock);
    return g_hosts;
}

void set_provider_hosts(ProviderHosts hosts) {
    std::lock_guard lock(g_hosts_lock);
    g_hosts = std::move(hosts);
}

}  // namespace orv::data
