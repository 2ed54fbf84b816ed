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

// A port held for TCP and UDP on every address until this ends, where nothing
// answers: a test that wants no one there. Once the number is let go (as
// free_tcp_udp_port lets it go) a test running beside may take it and answer;
// held, free_tcp_udp_port passes it over.
class SilentPort {
public:
    SilentPort() {
        for (int attempt = 0; attempt < 50 && port_ == 0; ++attempt) {
            close_both();
            tcp_ = ::socket(AF_INET, SOCK_STREAM, 0);
            udp_ = ::socket(AF_INET, SOCK_DGRAM, 0);
            sockaddr_in sa{};
            sa.sin_family = AF_INET;
            socklen_t len = sizeof sa;
            if (::bind(tcp_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
                ::getsockname(tcp_, reinterpret_cast<sockaddr*>(&sa), &len) != 0)
                continue;
            if (::bind(udp_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) port_ = ntohs(sa.sin_port);
        }
    }
    SilentPort(const SilentPort&) = delete;
    SilentPort& operator=(const SilentPort&) = delete;
    ~SilentPort() { close_both(); }
    std::uint16_t port() const { return port_; }

private:
    void close_both() {
        if (tcp_ >= 0) ::close(tcp_);
        if (udp_ >= 0) ::close(udp_);
        tcp_ = udp_ = -1;
    }
    int tcp_ = -1, udp_ = -1;
    std::uint16_t port_ = 0;
};

}  // namespace orv::test
