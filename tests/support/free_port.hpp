// A port that is free for both TCP and UDP on every address at the moment of
// asking, for tests whose server binds both (as the device transfer does).
#pragma once

#include <arpa/inet.h>
#include <cstdint>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace orv::test {

inline std::uint16_t free_tcp_udp_port() {
    for (int attempt = 0; attempt < 50; ++attempt) {
        int t = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        ::bind(t, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        socklen_t len = sizeof sa;
        ::getsockname(t, reinterpret_cast<sockaddr*>(&sa), &len);
        int u = ::socket(AF_INET, SOCK_DGRAM, 0);
        const bool ok = ::bind(u, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
        ::close(t);
        ::close(u);
        if (ok) return ntohs(sa.sin_port);
    }
    return 0;
}

}  // namespace orv::test
