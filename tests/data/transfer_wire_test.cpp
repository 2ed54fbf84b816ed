// The byte layer, keys, pairing exchange and discovery rules of device transfer.
#include "data/transfer/discovery.hpp"
#include "data/transfer/frames.hpp"
#include "data/transfer/sealing.hpp"
#include "data/transfer/sessions.hpp"
#include "data/transfer/spake2.hpp"
#include "tests/support/hang.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <arpa/inet.h>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace orv::data::transfer {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Two connected loopback TCP sockets: {ours, peer's}.
std::pair<int, int> tcp_pair() {
    // Port 0 lets the kernel pick a free port, so tests running side by side do not collide, and
    // getsockname reads back which one it was. The connect completes against the listen backlog
    // before accept is called, so one thread can make both ends.
    int l = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(l, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    ::listen(l, 1);
    socklen_t len = sizeof sa;
    ::getsockname(l, reinterpret_cast<sockaddr*>(&sa), &len);
    int c = ::socket(AF_INET, SOCK_STREAM, 0);
    EXPECT_EQ(::connect(c, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    int a = ::accept(l, nullptr, nullptr);
    ::close(l);
    // The accepted end comes first. Where a test wraps only that end in a connection, it closes
    // the other by hand.
    return {a, c};
}

// Each call makes a flag of its own, so cancelling one connection leaves the others alone.
CancelFlag new_flag() { return std::make_shared<std::atomic<bool>>(false); }

// With MSG_NOSIGNAL a send to a closed peer returns an error instead of raising SIGPIPE, which
// would end the whole test process. A failed ASSERT here leaves only this helper, and the calling
// test goes on.
void send_raw(int fd, const Bytes& b) {
    ASSERT_EQ(::send(fd, b.data(), b.size(), MSG_NOSIGNAL), static_cast<ssize_t>(b.size()));
}

// Most significant byte first: 257 becomes 00 00 01 01.
Bytes length_prefix(std::uint32_t n) {
    return {static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 8),
            static_cast<std::uint8_t>(n)};
}

// The limit is inclusive: with a maximum of 256, a frame of 256 bytes is read and one of 257 is
// refused. A length of zero is a valid frame with no body.
TEST(TransferFrames, LengthLimitsAndEmptyFrames) {
    struct Case {
        std::uint32_t announced;
        std::size_t max;
        bool accepted;
    };
    // The refused rows send the prefix alone and keep the peer's socket open during the read, so
    // their failure cannot come from the peer closing, which reads as Closed.
    for (Case c : {Case{257, 256, false}, Case{256, 256, true}, Case{0, 256, true}, Case{0xffffffffu, 4096, false}}) {
        auto [ours, theirs] = tcp_pair();
        auto conn = transfer_conn(ours, new_flag());
        ASSERT_TRUE(conn);
        Bytes wire = length_prefix(c.announced);
        if (c.accepted) wire.resize(wire.size() + c.announced, 0x5a);
        send_raw(theirs, wire);
        auto got = read_frame(*conn, c.max);
        if (c.accepted) {
            ASSERT_TRUE(got) << c.announced;
            EXPECT_EQ(got->size(), c.announced);
        } else {
            ASSERT_FALSE(got);
            EXPECT_EQ(got.error(), ConnError::Failed);
        }
        ::close(theirs);
    }
}

TEST(TransferFrames, AFrameGoesOutWholeAndReadsBack) {
    auto [a, b] = tcp_pair();
    auto left = transfer_conn(a, new_flag());
    auto right = transfer_conn(b, new_flag());
    ASSERT_TRUE(left && right);
    // The payload may be larger than the socket buffers hold, so the write can block until the
    // other end reads. That is why it runs on a second thread; on one thread the test could wait
    // for itself.
    Bytes payload(300'000);
    for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>(i * 7);
    std::thread writer([&] { EXPECT_TRUE(write_frame(*left, payload)); });
    auto got = read_frame(*right, 400'000);
    // Joined before the ASSERT: an early return with a joinable thread would terminate the
    // process.
    writer.join();
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, payload);
}

// A caller can tell three endings apart: Failed for a passed idle limit or deadline, Closed for a
// peer that hung up, and Cancelled for a raised flag.
TEST(TransferFrames, SilencePeerCloseAndCancelEachEndAReadTheirOwnWay) {
    {
        // Idle: a peer that says nothing fails the read once the idle limit passes.
        auto [ours, theirs] = tcp_pair();
        auto conn = transfer_conn(ours, new_flag());
        ASSERT_TRUE(conn);
        conn->idle_limit = std::chrono::milliseconds(400);
        auto r = read_frame(*conn, 16);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), ConnError::Failed);
        ::close(theirs);
    }
    {
        // A trickle keeps the idle limit away but not the handshake deadline.
        auto [ours, theirs] = tcp_pair();
        auto conn = transfer_conn(ours, new_flag());
        ASSERT_TRUE(conn);
        conn->idle_limit = std::chrono::milliseconds(1500);
        // A byte arrives every 100 ms, well inside the idle limit of 1500 ms, so only the deadline
        // at 1200 ms can end the read. By then about a dozen of the million bytes asked for have
        // come.
        conn->deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1200);
        std::atomic<bool> stop{false};
        std::thread trickle([&, fd = theirs] {
            while (!stop) {
                const std::uint8_t z = 0;
                (void)::send(fd, &z, 1, MSG_NOSIGNAL);
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
        auto r = read_exact_until(*conn, 1'000'000);
        // The thread is stopped and joined before the ASSERTs, which may return early, and before
        // the descriptor is closed, so it never sends on a closed or reused one.
        stop = true;
        trickle.join();
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), ConnError::Failed);
        ::close(theirs);
    }
    {
        // The peer hangs up before sending a byte, so the stream ends between frames rather than
        // inside one.
        auto [ours, theirs] = tcp_pair();
        auto conn = transfer_conn(ours, new_flag());
        ASSERT_TRUE(conn);
        ::close(theirs);
        auto r = read_frame(*conn, 16);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), ConnError::Closed);
    }
    {
        // The test keeps its own copy of the shared flag, so that another thread can raise it
        // while the read waits on a silent peer.
        auto flag = new_flag();
        auto [ours, theirs] = tcp_pair();
        auto conn = transfer_conn(ours, flag);
        ASSERT_TRUE(conn);
        std::thread canceller([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            flag->store(true);
        });
        auto r = read_frame(*conn, 16);
        canceller.join();
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), ConnError::Cancelled);
        // A cancelled write sends nothing at all.
        auto w = write_frame(*conn, Bytes{1, 2, 3});
        ASSERT_FALSE(w);
        EXPECT_EQ(w.error(), ConnError::Cancelled);
        ::shutdown(ours, SHUT_WR);
        // With the writing side shut down, recv returns instead of waiting. A result of 0 means
        // the stream ended with nothing before it; even a lone length prefix would give a positive
        // count.
        std::uint8_t buf[8];
        EXPECT_EQ(::recv(theirs, buf, sizeof buf, 0), 0);
        ::close(theirs);
    }
}

// The role is mixed into the key, so one shared secret gives a different key for each direction.
// Both directions can then count from zero without using the same key and nonce twice. The two
// ends of one direction must name the same role, as out and in do here.
TEST(TransferSealing, NoncesFollowTheCounterAndTamperingIsRefused) {
    Key32 shared{};
    shared[0] = 42;
    FrameCipher out = transfer_key(shared, Role::Sending);
    FrameCipher in = transfer_key(shared, Role::Sending);
    FrameCipher other_role = transfer_key(shared, Role::Receiving);
    EXPECT_NE(out.key, other_role.key);
    EXPECT_EQ(out.key, in.key);

    Bytes plain{'h', 'e', 'l', 'l', 'o'};
    auto first = seal_frame(out, plain);
    auto second = seal_frame(out, plain);
    // The frame grows by the 16-byte tag alone, 5 bytes becoming 21. The frame number is not sent,
    // so the reader has to keep count itself.
    EXPECT_EQ(first.size(), plain.size() + 16);
    EXPECT_NE(first, second);  // a nonce per frame
    // Opening out of order fails: the second frame needs the second nonce.
    EXPECT_FALSE(open_frame(in, second));
    // The refused open still used up number 0. The counter now stands at 1, the number the second
    // frame was sealed with, so the same bytes open on the next try.
    EXPECT_EQ(in.counter, 1u);
    auto again = open_frame(in, second);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, plain);

    FrameCipher fresh_out = transfer_key(shared, Role::Receiving);
    FrameCipher fresh_in = transfer_key(shared, Role::Receiving);
    auto sealed = seal_frame(fresh_out, plain);
    // Byte 2 lies in the encrypted text, before the tag, so this shows that the tag covers the
    // content.
    sealed[2] ^= 1;
    EXPECT_FALSE(open_frame(fresh_in, sealed));
    // Too short to hold a tag (an empty frame included): refused, counter still moves.
    FrameCipher short_in = transfer_key(shared, Role::Receiving);
    EXPECT_FALSE(open_frame(short_in, Bytes(15, 0)));
    EXPECT_FALSE(open_frame(short_in, Bytes{}));
    EXPECT_EQ(short_in.counter, 2u);
}

// Frames are sealed through one library and must stay the bytes a device
// sealing through libsodium's ChaCha20-Poly1305 (96-bit nonce: four zero
// bytes, then the frame number big-endian) sends and expects.
TEST(TransferSealing, FramesAreTheSameBytesAsLibsodiumSealsAndOpens) {
    Key32 shared{};
    shared[5] = 7;
    const FrameCipher reference = transfer_key(shared, Role::Sending);
    // Frame number 300 gives ten zero bytes and then 01 2c. The first shift is 56 bits and each
    // later one is 8 less, which puts the highest byte at index 4.
    auto sodium_nonce = [](std::uint64_t n) {
        std::array<std::uint8_t, 12> nonce{};
        for (int i = 0; i < 8; ++i) nonce[4 + i] = static_cast<std::uint8_t>(n >> (56 - 8 * i));
        return nonce;
    };
    struct Case {
        std::size_t size;
        std::uint64_t number;
    };
    // The sizes sit around ChaCha20's 64-byte block: just under, exact and just over, besides an
    // empty frame and large ones with and without a partial last block. The number
    // 0x0102030405060708 has eight different bytes, so a wrong byte order would show.
    for (Case c : {Case{0, 0}, Case{1, 1}, Case{63, 2}, Case{64, 3}, Case{65, 300},
                   Case{262'144, 0x0102030405060708ull}, Case{262'144 + 7, 0xffffffffffffffffull}}) {
        Bytes plain(c.size);
        for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<std::uint8_t>(i * 31 + c.size);
        const auto nonce = sodium_nonce(c.number);

        FrameCipher ours = transfer_key(shared, Role::Sending);
        // Setting the counter by hand reaches a high number without sealing all the frames before
        // it. Sealing and opening both move the counter, so each check below starts from a cipher
        // of its own.
        ours.counter = c.number;
        const Bytes sealed = seal_frame(ours, plain);
        Bytes by_sodium(plain.size() + crypto_aead_chacha20poly1305_ietf_ABYTES);
        unsigned long long len = 0;
        // No additional data is passed, so equal bytes also show that seal_frame binds none into
        // the tag.
        crypto_aead_chacha20poly1305_ietf_encrypt(by_sodium.data(), &len, plain.data(), plain.size(), nullptr, 0,
                                                  nullptr, nonce.data(), reference.key.data());
        EXPECT_EQ(sealed, by_sodium) << c.size;

        // Sealed at a given number by a worker: the same frame again.
        Bytes at(plain.size() + 16);
        // The caller supplies the number and no counter moves, so it is the caller who must not
        // use a number twice under one key. The output needs room for the plaintext and 16 bytes
        // more.
        seal_frame_at(reference.key, c.number, plain, at.data());
        EXPECT_EQ(at, by_sodium) << c.size;
        // And sealed where the chunk was read, as the sending device does.
        Bytes where(plain);
        where.resize(plain.size() + 16);
        // The span covers the plaintext only, while the output starts at the same address and runs
        // 16 bytes further, into the room added by the resize. The resize has to come first, as it
        // may move the buffer.
        seal_frame_at(reference.key, c.number, std::span(where.data(), plain.size()), where.data());
        EXPECT_EQ(where, by_sodium) << c.size;

        // What libsodium sealed opens here, both ways; what was sealed here opens in libsodium.
        FrameCipher in = transfer_key(shared, Role::Sending);
        in.counter = c.number;
        auto opened = open_frame(in, by_sodium);
        ASSERT_TRUE(opened) << c.size;
        EXPECT_EQ(*opened, plain);
        FrameCipher in_place = transfer_key(shared, Role::Sending);
        in_place.counter = c.number;
        // Opening in place overwrites the frame and cuts off its tag, so it works on a copy;
        // by_sodium is needed again below.
        Bytes frame = by_sodium;
        ASSERT_TRUE(open_frame_in_place(in_place, frame)) << c.size;
        EXPECT_EQ(frame, plain);
        Bytes back(plain.size());
        EXPECT_EQ(crypto_aead_chacha20poly1305_ietf_decrypt(back.data(), &len, nullptr, sealed.data(), sealed.size(),
                                                            nullptr, 0, nonce.data(), reference.key.data()),
                  0)
            << c.size;
        EXPECT_EQ(back, plain);

        // A flipped tag bit: refused, and the frame opened in place is left empty.
        Bytes tampered = by_sodium;
        // The last byte belongs to the tag, so it exists even when the plaintext is empty.
        tampered.back() ^= 0x80;
        FrameCipher refusing = transfer_key(shared, Role::Sending);
        refusing.counter = c.number;
        EXPECT_FALSE(open_frame_in_place(refusing, tampered)) << c.size;
        EXPECT_TRUE(tampered.empty());
        // A refusal uses up the number here too. For the largest number the expected value wraps
        // to 0, and the counter with it.
        EXPECT_EQ(refusing.counter, c.number + 1);
    }
}

// Differing codes do not make finish fail: both sides still get a key, and only the keys differ. A
// caller learns of a mistyped code when something made with one key is checked with the other.
TEST(TransferPairing, KeysAgreeExactlyWhenTheCodesDo) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    for (Case c : {Case{"123456", "123456", true}, Case{"123456", "123457", false}, Case{"000000", "000000", true},
                   Case{"000000", "", false}}) {
        auto a = Spake2::start(Spake2::Side::A, c.a);
        auto b = Spake2::start(Spake2::Side::B, c.b);
        ASSERT_TRUE(a && b);
        // The first byte names the sender's side, which is how finish can tell a message of its
        // own side from the peer's.
        EXPECT_EQ(a->message()[0], 'A');
        EXPECT_EQ(b->message()[0], 'B');
        auto ka = a->finish(b->message());
        auto kb = b->finish(a->message());
        ASSERT_TRUE(ka && kb);
        EXPECT_EQ(*ka == *kb, c.same) << c.a << " / " << c.b;
    }
}

// The same exchange is finished again and again here, so a refused message does not use it up.
TEST(TransferPairing, MessagesOfTheWrongSideLengthOrGroupAreRefused) {
    auto a = Spake2::start(Spake2::Side::A, "123456");
    auto a2 = Spake2::start(Spake2::Side::A, "123456");
    ASSERT_TRUE(a && a2);
    // Its own kind of message reflected back.
    EXPECT_FALSE(a->finish(a2->message()));
    auto relabelled = a2->message();
    relabelled[0] = 'B';
    // A side-A element dressed as side B completes, but never to the key a
    // real side B with the same code would share.
    auto b = Spake2::start(Spake2::Side::B, "123456");
    ASSERT_TRUE(b);
    auto from_real = a->finish(b->message());
    auto from_reflected = a->finish(relabelled);
    // Both refusing the relabelled message and completing with another key are accepted; only
    // agreement would fail the test.
    if (from_reflected) {
        EXPECT_NE(*from_reflected, *from_real);
    }
    // The side byte is still right, so only the length is left as a reason to refuse. The same
    // holds below, where side and length are right and the 32-byte element is not.
    Bytes short_msg(b->message().begin(), b->message().end() - 1);
    EXPECT_FALSE(a->finish(short_msg));
    Bytes bad(33, 0);
    bad[0] = 'B';
    EXPECT_FALSE(a->finish(bad));  // the identity element
    Bytes off_curve(33, 0xff);
    off_curve[0] = 'B';
    EXPECT_FALSE(a->finish(off_curve));
}

TEST(TransferNames, CleaningTable) {
    struct Case {
        std::string in;
        std::string out;
    };
    // The cut to 48 characters comes before the trim: three spaces, 46 y and four z are cut to
    // three spaces and 45 y, and the trim leaves 45. Control characters are dropped without a
    // space in their place, an invalid byte becomes the replacement character, and a name with
    // nothing left gets the fallback.
    const Case cases[] = {
        {"  Lab PC\u202e  ", "Lab PC"},     {std::string(60, 'x'), std::string(48, 'x')},
        {"\x01\x02\x7f", "Other device"},   {"", "Other device"},
        {"Desk\ttop", "Desktop"},           {"line\u2028sep", "line\u2028sep"},
        {"bad\xff byte", "bad\uFFFD byte"}, {"   " + std::string(46, 'y') + "zzzz", std::string(45, 'y')},
    };
    for (const auto& c : cases) EXPECT_EQ(clean_device_name(c.in), c.out) << c.in;
}

TEST(TransferFiles, DigestOfFilesAndOfWhatIsNoFile) {
    test::TempDir dir;
    { std::ofstream(dir / "empty"); }
    // The stream was closed at the end of its own block, so the file is complete before it is
    // read.
    auto empty = sha256_file_hex(dir / "empty");
    ASSERT_TRUE(empty);
    // The first member is the file's size in bytes, the second its digest in lowercase hex.
    EXPECT_EQ(empty->first, 0u);
    EXPECT_EQ(empty->second, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    { std::ofstream(dir / "abc") << "abc"; }
    auto abc = sha256_file_hex(dir / "abc");
    ASSERT_TRUE(abc);
    EXPECT_EQ(abc->second, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Opening a fifo for reading normally blocks until a writer appears, and none does here, so a
    // digest that did not guard against this would hang the test.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    EXPECT_FALSE(sha256_file_hex(dir / "fifo"));  // refused, not waited on
    EXPECT_FALSE(sha256_file_hex(dir.path()));
    EXPECT_FALSE(sha256_file_hex(dir / "missing"));
}

std::uint32_t ip(const char* text) {
    in_addr a{};
    EXPECT_EQ(::inet_pton(AF_INET, text, &a), 1) << text;
    return ntohl(a.s_addr);
}

TEST(TransferDiscovery, LocalNetworkTestAndRanks) {
    struct Case {
        const char* addr;
        bool local;
        int rank;
    };
    // A lower rank is preferred. The two answers are separate: loopback and link-local addresses
    // count as local yet share the last rank with public ones. The rows at 172.31 and 172.32 mark
    // the upper edge of that private range, and the shared range from 100.64 on is not local.
    const Case cases[] = {
        {"10.1.2.3", true, 1},   {"127.0.0.1", true, 3},   {"169.254.9.9", true, 3},      {"172.16.0.1", true, 2},
        {"172.31.0.1", true, 2}, {"172.32.0.1", false, 3}, {"192.168.1.20", true, 0},     {"192.169.0.1", false, 3},
        {"8.8.8.8", false, 3},   {"100.64.0.1", false, 3}, {"100.127.255.255", false, 3}, {"100.63.0.1", false, 3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_local_network_address(ip(c.addr)), c.local) << c.addr;
        EXPECT_EQ(local_address_rank(ip(c.addr)), c.rank) << c.addr;
    }
    // The overload taking a socket address refuses IPv6, even its loopback.
    sockaddr_in6 v6{};
    v6.sin6_family = AF_INET6;
    v6.sin6_addr = in6addr_loopback;
    EXPECT_FALSE(is_local_network_address(reinterpret_cast<const sockaddr*>(&v6)));
}

TEST(TransferDiscovery, LocalAddressesForTheUser) {
    using A = AdapterAddress;
    struct Case {
        std::vector<A> adapters;
        std::vector<const char*> shown;
    };
    const Case cases[] = {
        {{A{"vEthernet (WSL)", ip("172.20.0.1"), {}}, A{"wlan0", ip("10.0.0.7"), {}},
          A{"eth0", ip("192.168.1.20"), {}}},
         {"192.168.1.20", "10.0.0.7"}},
        {{A{"eth0", ip("192.168.1.20"), {}}, A{"eth1", ip("192.168.1.20"), {}}}, {"192.168.1.20"}},
        {{A{"a", ip("192.168.1.20"), {}}, A{"b", ip("192.168.5.5"), {}}, A{"c", ip("192.168.1.20"), {}}},
         {"192.168.1.20", "192.168.5.5", "192.168.1.20"}},
        {{A{"eth0", ip("169.254.3.3"), {}}, A{"lo", ip("127.0.0.1"), {}}}, {}},
        {{A{"docker0", ip("172.17.0.1"), {}}, A{"br-1234", ip("172.18.0.1"), {}}, A{"tailscale0", ip("10.9.9.9"), {}}},
         {}},
    };
    for (const auto& c : cases) {
        std::vector<std::uint32_t> want;
        for (auto s : c.shown) want.push_back(ip(s));
        EXPECT_EQ(list_local_addresses(c.adapters), want);
    }
    EXPECT_TRUE(list_local_addresses(std::nullopt).empty());

    std::vector<A> adapters{A{"lo", ip("127.0.0.1"), ip("127.255.255.255")},
                            A{"eth0", ip("192.168.1.20"), ip("192.168.1.255")}, A{"tun0", ip("10.8.0.2"), {}}};
    auto targets = discovery_targets(47812, adapters);
    ASSERT_EQ(targets.size(), 3u);
    EXPECT_EQ(targets[0], (Ipv4Endpoint{ip("127.0.0.1"), 47812}));
    EXPECT_EQ(targets[1], (Ipv4Endpoint{ip("255.255.255.255"), 47812}));
    EXPECT_EQ(targets[2], (Ipv4Endpoint{ip("192.168.1.255"), 47812}));
    EXPECT_EQ(discovery_targets(5, std::nullopt).size(), 2u);
}

TEST(TransferDiscovery, HereDatagrams) {
    auto d = here_datagram(0xbeef, {1, 2, 3, 4});
    // The view borrows d's bytes, so d must outlive it. The length is passed along because the
    // data is binary and may hold zero bytes.
    std::string_view text(reinterpret_cast<const char*>(d.data()), d.size());
    auto h = read_here(text);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->port, 0xbeef);
    EXPECT_EQ(h->session_id, (std::array<std::uint8_t, 4>{1, 2, 3, 4}));
    // The length must match exactly: one byte more is refused, as is a datagram cut to 20 bytes.
    EXPECT_FALSE(read_here(std::string(text) + "x"));
    EXPECT_FALSE(read_here(text.substr(0, 20)));
    std::string wrong(text);
    wrong[3] = 'X';
    EXPECT_FALSE(read_here(wrong));
}

TEST(TransferMeta, ReaderTable) {
    struct Case {
        const char* json;
        bool ok;
    };
    // Unknown fields of an object are ignored, but an array must hold exactly name, size and
    // digest in that order. The size has to be a whole number that is not negative, and digits in
    // a string are not converted. The digest's length is not checked, as "ab" passes, so a caller
    // cannot count on 64 digits.
    const Case cases[] = {
        {R"({"name":"PC","size":5,"sha256":"ab"})", true},
        {R"({"name":"PC","size":5,"sha256":"ab","extra":[1]})", true},
        {R"({"name":"PC","size":5})", false},
        {R"({"name":"PC","size":"5","sha256":"ab"})", false},
        {R"({"name":"PC","size":-5,"sha256":"ab"})", false},
        {R"({"name":"PC","size":5.5,"sha256":"ab"})", false},
        {R"({"name":7,"size":5,"sha256":"ab"})", false},
        {R"([1,2])", false},
        {R"(["PC",5,"ab"])", true},
        {R"(["PC",5])", false},
        {R"(["PC",5,"ab",1])", false},
        {R"(["PC","5","ab"])", false},
        {R"([7,5,"ab"])", false},
        {R"({"name":"PC",)", false},
    };
    for (const auto& c : cases) EXPECT_EQ(read_transfer_meta(c.json).has_value(), c.ok) << c.json;
    // 2147483648 is one more than a signed 32-bit integer holds, so a size kept in one would show
    // here. Both forms are read, but the object form is the one written.
    const auto array_form = read_transfer_meta(R"(["Lab",2147483648,"ff"])");
    ASSERT_TRUE(array_form);
    EXPECT_EQ(array_form->name, "Lab");
    EXPECT_EQ(array_form->size, 2147483648ull);
    EXPECT_EQ(array_form->sha256, "ff");
    EXPECT_EQ(write_transfer_meta({"Lab", 2147483648ull, "ff"}), R"({"name":"Lab","size":2147483648,"sha256":"ff"})");
}

TEST(TransferAddresses, DefaultPortOnlyWhenNoneIsNamed) {
    struct Case {
        const char* typed;
        const char* used;
    };
    // Text after the colon counts as a port only if it reads as a number that fits: 65536 is one
    // too many and an empty port is none, so both get the default appended after what was typed.
    // Nothing is rejected here; an odd address comes back as an odd address.
    const Case cases[] = {
        {"192.168.1.20", "192.168.1.20:47812"}, {"192.168.1.20:5000", "192.168.1.20:5000"},
        {"  10.0.0.7  ", "10.0.0.7:47812"},     {"host:+80", "host:+80"},
        {"host:65536", "host:65536:47812"},     {"host:", "host::47812"},
    };
    for (const auto& c : cases) EXPECT_EQ(address_with_port(c.typed), c.used) << c.typed;
}

}  // namespace
}  // namespace orv::data::transfer
