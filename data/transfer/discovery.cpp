/*
 * Turns the system's adapter list into the targets for discovery datagrams and the addresses a
 * user could type, and packs and parses the 21-byte answer that carries a TCP port and a session
 * id. Addresses stay in host order here, so byte order changes only where a sockaddr is read. The
 * overloads without an adapter list read the real one and pass it on; the others work purely on
 * what they are given. An unreadable list (nullopt) still yields the two fixed targets, but no
 * local addresses.
 */
#include "data/transfer/discovery.hpp"

#include "base/text.hpp"

#include <algorithm>
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace orv::data::transfer {

std::string ipv4_text(std::uint32_t a) {
    return std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 255) + "." + std::to_string((a >> 8) & 255) +
           "." + std::to_string(a & 255);
}

std::optional<std::vector<AdapterAddress>> read_adapters() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return std::nullopt;
    std::vector<AdapterAddress> out;
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        // An adapter without an address has a null pointer here, and the list also holds other
        // address families, so both tests must come before the cast to sockaddr_in.
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
        AdapterAddress a;
        a.name = i->ifa_name ? i->ifa_name : "";
        a.addr = ntohl(reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr);
        // The system keeps a point-to-point peer's address in the same field, so it is a broadcast
        // address only when the flag says so.
        if ((i->ifa_flags & IFF_BROADCAST) && i->ifa_broadaddr)
            a.broadcast = ntohl(reinterpret_cast<const sockaddr_in*>(i->ifa_broadaddr)->sin_addr.s_addr);
        out.push_back(std::move(a));
    }
    ::freeifaddrs(list);
    return out;
}

std::vector<Ipv4Endpoint> discovery_targets(std::uint16_t port,
                                            const std::optional<std::vector<AdapterAddress>>& adapters) {
    std::vector<Ipv4Endpoint> out{{0x7f000001u, port}, {0xffffffffu, port}};
    if (!adapters) return out;
    for (const auto& a : *adapters) {
        if ((a.addr >> 24) == 127 || !a.broadcast) continue;
        out.push_back({*a.broadcast, port});
    }
    return out;
}

std::vector<Ipv4Endpoint> discovery_targets(std::uint16_t port) { return discovery_targets(port, read_adapters()); }

bool is_local_network_address(std::uint32_t addr) {
    unsigned a = addr >> 24, b = (addr >> 16) & 255;
    return a == 10 || a == 127 || (a == 169 && b == 254) || (a == 172 && b >= 16 && b <= 31) || (a == 192 && b == 168);
}

bool is_local_network_address(const sockaddr* sa) {
    if (!sa || sa->sa_family != AF_INET) return false;
    return is_local_network_address(ntohl(reinterpret_cast<const sockaddr_in*>(sa)->sin_addr.s_addr));
}

int local_address_rank(std::uint32_t addr) {
    unsigned a = addr >> 24, b = (addr >> 16) & 255;
    if (a == 192 && b == 168) return 0;
    if (a == 10) return 1;
    if (a == 172 && b >= 16 && b <= 31) return 2;
    return 3;
}

bool is_lan_adapter_address(const AdapterAddress& a) {
    if ((a.addr >> 24) == 127) return false;
    std::string name = base::to_lower(a.name);
    // Matched at the start only, while the words below match anywhere in the lower-cased name:
    // "vEthernet (WSL)" is dropped, "eth0" stays.
    if (name.starts_with("br-")) return false;
    static constexpr std::string_view kVirtual[] = {
        "docker",  "veth", "virbr",     "vmnet",    "vboxnet", "vethernet", "virtualbox", "vmware",
        "hyper-v", "wsl",  "tailscale", "zerotier", "utun",    "awdl",      "llw",        "bridge"};
    for (auto w : kVirtual)
        if (name.find(w) != std::string::npos) return false;
    return !((a.addr >> 24) == 169 && ((a.addr >> 16) & 255) == 254);
}

std::vector<std::uint32_t> list_local_addresses(const std::optional<std::vector<AdapterAddress>>& adapters) {
    std::vector<std::uint32_t> out;
    if (!adapters) return out;
    for (const auto& a : *adapters)
        if (is_lan_adapter_address(a)) out.push_back(a.addr);
    // Stable, so addresses of equal rank keep the adapters' order.
    std::stable_sort(out.begin(), out.end(),
                     [](std::uint32_t x, std::uint32_t y) { return local_address_rank(x) < local_address_rank(y); });
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

std::vector<std::uint32_t> list_local_addresses() { return list_local_addresses(read_adapters()); }

std::array<std::uint8_t, 21> here_datagram(std::uint16_t tcp_port, const std::array<std::uint8_t, 4>& session_id) {
    std::array<std::uint8_t, 21> d{};
    std::copy(kHere.begin(), kHere.end(), d.begin());
    // The tag fills bytes 0 to 14, the port follows high byte first, then the session id in 17 to
    // 20. Port 47812 is 0xBAC4, so bytes 15 and 16 are BA and C4.
    d[15] = static_cast<std::uint8_t>(tcp_port >> 8);
    d[16] = static_cast<std::uint8_t>(tcp_port);
    std::copy(session_id.begin(), session_id.end(), d.begin() + 17);
    return d;
}

std::optional<Here> read_here(std::string_view d) {
    if (d.size() != 21 || !d.starts_with(kHere)) return std::nullopt;
    Here h;
    // char may be signed, so each byte is made unsigned first; otherwise BA would widen to a
    // negative number and spoil the port.
    h.port = static_cast<std::uint16_t>((static_cast<std::uint8_t>(d[15]) << 8) | static_cast<std::uint8_t>(d[16]));
    for (int i = 0; i < 4; ++i) h.session_id[i] = static_cast<std::uint8_t>(d[17 + i]);
    return h;
}

}  // namespace orv::data::transfer
