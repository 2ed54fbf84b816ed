// One accepted connection of the test server, over plain TCP or TLS.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

typedef struct ssl_st SSL;

namespace orv::test::detail {

class Stream {
public:
    // Takes ownership of the socket and of the TLS session, when there is one.
    Stream(int fd, SSL* ssl);
    ~Stream();
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    // Up to n bytes, waiting for at least one; 0 at the end of the stream or on an error.
    std::size_t read_some(char* buf, std::size_t n);
    bool write_all(std::string_view data);
    // Whether data can be read before the time-out passes (also true at the end of the stream).
    bool wait_readable(std::chrono::milliseconds timeout);
    // Ends the connection at once; safe to call from another thread to wake a blocked reader.
    void shutdown();

    // Bytes read from the peer and not yet consumed by a parser.
    std::string pending;

private:
    int fd_;
    SSL* ssl_;
};

}  // namespace orv::test::detail
