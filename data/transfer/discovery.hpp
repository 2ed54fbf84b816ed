// Finding a sending device on the local network by UDP broadcast, and the
// test that keeps transfers to local-network peers.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sockaddr;

namespace orv::data::transfer {

inline constexpr std::uint16_t kTransferPort = 47812;
inline constexpr std::string_view kHello = "ORVANTIS-HELLO/1";
inline constexpr std::string_view kFind = "ORVANTIS-FIND/1";
inline constexpr std::string_view kHere = "ORVANTIS-HERE/1";

// An IPv4 address in host order with a port.
struct Ipv4Endpoint {
    std::uint32_t addr = 0;
    std::uint16_t port = 0;
    friend bool operator==(const Ipv4Endpoint&, const Ipv4Endpoint&) = default;
};

std::string ipv4_text(std::uint32_t addr);

// One IPv4 address of a network adapter, as the system lists them.
struct AdapterAddress {
    std::string name;
    std::uint32_t addr = 0;
    std::optional<std::uint32_t> broadcast;
};
// nullopt when the adapter list cannot be read.
std::optional<std::vector<AdapterAddress>> read_adapters();

std::vector<Ipv4Endpoint> discovery_targets(std::uint16_t port,
                                            const std::optional<std::vector<AdapterAddress>>& adapters);
std::vector<Ipv4Endpoint> discovery_targets(std::uint16_t port);

// Private ranges, loopback and link-local. Carrier-grade NAT space
// (100.64.0.0/10) is shared with strangers on the provider's side and does
// not count.
bool is_local_network_address(std::uint32_t addr);
bool is_local_network_address(const sockaddr* sa);
int local_address_rank(std::uint32_t addr);

// Whether an adapter's address is one the user could type on the other
// device (no loopback, link-local or virtual adapters).
bool is_lan_adapter_address(const AdapterAddress& a);
std::vector<std::uint32_t> list_local_addresses(const std::optional<std::vector<AdapterAddress>>& adapters);
std::vector<std::uint32_t> list_local_addresses();

std::array<std::uint8_t, 21> here_datagram(std::uint16_t tcp_port, const std::array<std::uint8_t, 4>& session_id);
struct Here {
    std::uint16_t port = 0;
    std::array<std::uint8_t, 4> session_id{};
};
// A HERE datagram of exactly 21 bytes with the right tag.
std::optional<Here> read_here(std::string_view datagram);

}  // namespace orv::data::transfer
