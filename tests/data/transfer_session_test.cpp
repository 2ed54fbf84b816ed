// Both halves of a device transfer over loopback, with honest and hostile peers.
#include "core/export/file_digest.hpp"
#include "data/transfer/sealing.hpp"
#include "data/transfer/sessions.hpp"
#include "data/transfer/spake2.hpp"
#include "tests/support/free_port.hpp"
#include "tests/support/hang.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace orv::data::transfer {
namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::uint32_t kLoopback = 0x7f000001u;

// Collects what a session posts from its own thread so that the test thread can look at it
// meanwhile. Both sides go through the one mutex, and the list is never handed out by reference.
template <class Event>
struct Events {
    std::mutex m;
    std::vector<Event> list;
    // The returned function holds a bare pointer to this object, so the collector must stay where
    // it is and outlive the session's thread. Sender and receive() see to that by joining the
    // thread before their collector goes away.
    std::function<void(Event)> sink() {
        return [this](Event e) {
            std::lock_guard lock(m);
            list.push_back(std::move(e));
        };
    }
    // Returns a snapshot, so a caller can loop over it or take its last element while the session
    // is still posting. Two calls may see different lists; a test that checks several things about
    // one state keeps a single copy.
    std::vector<Event> copy() {
        std::lock_guard lock(m);
        return list;
    }
};

// Fills the file from one repeated block whose bytes depend only on their position, so each run
// sends the same content. A size of 0 leaves an empty file.
void write_file(const std::filesystem::path& p, std::size_t size) {
    std::ofstream out(p, std::ios::binary);
    std::string block(1 << 20, '\0');
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 131) ^ (i >> 9));
    // The last write is cut to what is left. For 53 chunks of 262,144 bytes plus 123, thirteen
    // full blocks of 1 MiB are written and then 262,267 bytes.
    for (std::size_t done = 0; done < size; done += block.size())
        out.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), size - done)));
}

// Runs the real sending session on its own thread for as long as the object lives. Tests follow it
// through the events it posts and through `ended`, and stop it early through `cancel`, which the
// session shares.
struct Sender {
    Events<SendEvent> events;
    CancelFlag cancel = std::make_shared<std::atomic<bool>>(false);
    std::uint16_t port = test::free_tcp_udp_port();
    std::thread thread;
    // Declared after the thread, yet already initialised when the thread starts, because the
    // thread is only assigned in the constructor's body.
    std::atomic<bool> ended{false};

    Sender(const std::filesystem::path& file, std::string code,
           std::chrono::milliseconds pairing_limit = SendSessionArgs{}.pairing_limit) {
        SendSessionArgs a;
        a.pairing_limit = pairing_limit;
        a.post = events.sink();
        a.outgoing = file;
        a.code = std::move(code);
        // The name carries a right-to-left override character, which could make a device list show
        // it misleadingly. The first test expects the receiver to report plain "Desk PC".
        a.device_name = "Desk\u202e PC";
        a.port = port;
        a.cancel = cancel;
        // With an explicit empty list there is no endpoint to announce to, so a test run sends no
        // announcements to the real network. Receivers reach this sender by typed address or by
        // probing its port.
        a.announce_to = std::vector<Ipv4Endpoint>{};
        thread = std::thread([this, a = std::move(a)]() mutable {
            send_session_loop(std::move(a));
            // Set only once the loop has returned, so a test that has seen it true can take the
            // last event in the list as the session's final word.
            ended = true;
        });
        // Holds the constructor until the session has posted something, normally Ready. Without
        // this a receiver could dial before the port is open, and the first test would read the
        // front of an empty list.
        test::wait_until([&] { return !events.copy().empty(); });
    }
    // The order matters: the cancel comes first so that a session still waiting for a peer
    // returns, and the join follows because destroying a joinable std::thread terminates the
    // process. It also keeps the events alive until the last post.
    ~Sender() {
        cancel->store(true);
        thread.join();
    }
    // Counts over a snapshot, so it can be polled from wait_until while the session is posting.
    int count(SendEvent::Kind k) {
        int n = 0;
        for (const auto& e : events.copy()) n += e.kind == k;
        return n;
    }
};

struct ReceiveRun {
    std::vector<ReceiveEvent> events;
    ReceiveEvent last;
};

// Runs one whole receiving session and returns only when its thread has been joined, so the caller
// gets a finished list of events. Left out, `probe_to` stays empty as an optional, which is
// different from passing an empty list.
ReceiveRun receive(const std::string& code, const std::filesystem::path& incoming, ReceiveTarget target,
                   std::optional<std::vector<Ipv4Endpoint>> probe_to = {}) {
    Events<ReceiveEvent> events;
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    ReceiveSessionArgs a;
    a.post = events.sink();
    a.code = code;
    a.device_name = "Laptop";
    a.incoming = incoming;
    a.target = std::move(target);
    a.cancel = cancel;
    a.probe_to = std::move(probe_to);
    std::atomic<bool> done{false};
    std::thread t([&, a = std::move(a)]() mutable {
        receive_session_thread(std::move(a));
        done = true;
    });
    // A session that hangs is cancelled before the join, so a fault shows up as a failed
    // expectation and not as a test run that never ends. The thread refers to locals of this
    // function, so the join can't be skipped.
    bool ended = test::wait_until([&] { return done.load(); });
    if (!ended) cancel->store(true);
    t.join();
    EXPECT_TRUE(ended) << "the receiving session never ended";
    ReceiveRun run;
    run.events = events.copy();
    // With no events at all `last` keeps its default value; tests therefore check its kind before
    // they rely on the rest.
    if (!run.events.empty()) run.last = run.events.back();
    return run;
}

// Goes through the same typed-address parsing as a user's input, so the tests that use it also
// cover the "host:port" form.
TypedAddress loopback(std::uint16_t port) { return {"127.0.0.1:" + std::to_string(port)}; }

TEST(TransferSessions, AFiftyMebibyteExportArrivesWhole) {
    test::TempDir dir;
    write_file(dir / "outgoing.orvantis", 50u << 20);
    Sender sender(dir / "outgoing.orvantis", "042917");
    ASSERT_EQ(sender.events.copy().front().kind, SendEvent::Kind::Ready);
    // Nothing in the test creates the "in" directory, so the receiver has to make it before it can
    // write there.
    auto run = receive("042917", dir / "in" / "incoming.orvantis", loopback(sender.port));
    ASSERT_EQ(run.last.kind, ReceiveEvent::Kind::Received) << receive_failure_text(run.last.failure);
    EXPECT_EQ(run.last.peer, "Desk PC");
    EXPECT_EQ(run.last.path, dir / "in" / "incoming.orvantis");
    EXPECT_FALSE(std::filesystem::exists(dir / "in" / "incoming.part"));
    auto sent = sha256_file_hex(dir / "outgoing.orvantis");
    auto got = sha256_file_hex(dir / "in" / "incoming.orvantis");
    ASSERT_TRUE(sent && got);
    EXPECT_EQ(*sent, *got);
    auto events = run.events;
    // Three is the least a delivered, non-empty file can give: Receiving first, a Progress of
    // exactly 1.0 last but one, and Received at the end. The checks below index from the back and
    // would run off a shorter list.
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front().kind, ReceiveEvent::Kind::Receiving);
    EXPECT_EQ(events[events.size() - 2].kind, ReceiveEvent::Kind::Progress);
    EXPECT_EQ(events[events.size() - 2].progress, 1.0f);
    // The receiver can finish before the sender has handled its answer, so the sender's last event
    // is read only after its loop has returned.
    ASSERT_TRUE(test::wait_until([&] { return sender.ended.load(); }));
    auto out = sender.events.copy();
    EXPECT_EQ(out.back().kind, SendEvent::Kind::Sent);
    EXPECT_EQ(sender.count(SendEvent::Kind::Sending), 1);
    for (const auto& e : out) {
        if (e.kind == SendEvent::Kind::Sending) {
            EXPECT_EQ(e.text, "Laptop");
        }
    }
}

// Sizes around a chunk and around the many-chunk blocks the file is read and
// sealed in: every byte arrives once, in order.
TEST(TransferSessions, ExportsOfOddSizesArriveWhole) {
    constexpr std::size_t kChunk = 262'144;
    // One byte, a chunk less one, exact, and one more; then 16 chunks (4 MiB) and one byte past
    // them, which forces a 17th chunk holding a single byte; then 53 chunks with a tail of 123
    // bytes.
    for (std::size_t size :
         {std::size_t{1}, kChunk - 1, kChunk, kChunk + 1, 16 * kChunk, 16 * kChunk + 1, 53 * kChunk + 123}) {
        test::TempDir dir;
        write_file(dir / "outgoing.orvantis", size);
        Sender sender(dir / "outgoing.orvantis", "135790");
        auto run = receive("135790", dir / "incoming.orvantis", loopback(sender.port));
        ASSERT_EQ(run.last.kind, ReceiveEvent::Kind::Received) << size << " " << receive_failure_text(run.last.failure);
        auto sent = sha256_file_hex(dir / "outgoing.orvantis");
        auto got = sha256_file_hex(dir / "incoming.orvantis");
        ASSERT_TRUE(sent && got);
        EXPECT_EQ(*got, *sent) << size;
        ASSERT_TRUE(test::wait_until([&] { return sender.ended.load(); })) << size;
        EXPECT_EQ(sender.events.copy().back().kind, SendEvent::Kind::Sent) << size;
    }
}

TEST(TransferSessions, AnEmptyExportAndDiscoveryOnLoopback) {
    test::TempDir dir;
    { std::ofstream(dir / "outgoing.orvantis"); }
    Sender sender(dir / "outgoing.orvantis", "000001");
    // The receiver isn't told the address here: it looks for a sender on the port, and its probes
    // are limited to loopback so that nothing outside the machine can answer.
    auto run = receive("000001", dir / "incoming.orvantis", Discover{sender.port},
                       std::vector<Ipv4Endpoint>{{kLoopback, sender.port}});
    ASSERT_EQ(run.last.kind, ReceiveEvent::Kind::Received) << receive_failure_text(run.last.failure);
    EXPECT_EQ(std::filesystem::file_size(dir / "incoming.orvantis"), 0u);
    // With no bytes to move there is no fraction to report, so neither side may post Progress, yet
    // both must still finish as they would with a real file.
    for (const auto& e : run.events) EXPECT_NE(e.kind, ReceiveEvent::Kind::Progress);
    ASSERT_TRUE(test::wait_until([&] { return sender.ended.load(); }));
    EXPECT_EQ(sender.count(SendEvent::Kind::Progress), 0);
}

TEST(TransferSessions, WrongCodesCountUntilTheFifthEndsTheSession) {
    test::TempDir dir;
    write_file(dir / "outgoing.orvantis", 1000);
    Sender sender(dir / "outgoing.orvantis", "111111");
    // Four wrong tries must leave the session open. The code differs from the right one in its
    // last digit only, and each try is a fresh connection with its own pairing.
    for (int i = 1; i <= 4; ++i) {
        auto run = receive("111112", dir / "incoming.orvantis", loopback(sender.port));
        ASSERT_EQ(run.last.kind, ReceiveEvent::Kind::Failed);
        EXPECT_EQ(run.last.failure.kind, ReceiveError::WrongCode);
        EXPECT_EQ(receive_failure_text(run.last.failure),
                  "That code doesn't match. Check the other device and try again.");
        // The receiver's failure alone doesn't prove that the sender has counted the try. Waiting
        // for the count to reach exactly i keeps the tries apart and shows that each one is
        // counted once.
        ASSERT_TRUE(test::wait_until([&] { return sender.count(SendEvent::Kind::WrongCode) == i; }));
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "incoming.orvantis"));
    // The fifth try looks like any other wrong code to the receiver; it's the sender that treats
    // it differently, and its loop returns with a Failed event at the end.
    auto fifth = receive("999999", dir / "incoming.orvantis", loopback(sender.port));
    EXPECT_EQ(fifth.last.failure.kind, ReceiveError::WrongCode);
    ASSERT_TRUE(test::wait_until([&] { return sender.ended.load(); }));
    auto out = sender.events.copy();
    EXPECT_EQ(out.back().kind, SendEvent::Kind::Failed);
    EXPECT_EQ(out.back().text, "Too many wrong codes. Start again.");
}

// Connects, announces a 200-byte first frame and then sends one byte at a
// time, well inside every idle limit; true once the sender closed the connection.
bool trickle_until_closed(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        ::close(fd);
        return false;
    }
    // The 50 ms receive timeout paces the loop below: each turn sends one byte and then waits this
    // long for an answer, so the 200 announced bytes would take about ten seconds.
    timeval wait{0, 50'000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    // The frame length is four bytes with the highest first, so this announces 200 bytes.
    // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise SIGPIPE
    // would end the whole test process.
    const std::uint8_t head[4] = {0, 0, 0, 200};
    bool closed = ::send(fd, head, sizeof head, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof head);
    const auto deadline = std::chrono::steady_clock::now() + test::kHangDeadline;
    // Stops at the hang deadline even if the sender never closes, and then returns false, which
    // the calling test reports.
    while (!closed && std::chrono::steady_clock::now() < deadline) {
        const char byte = 'O';
        if (::send(fd, &byte, 1, MSG_NOSIGNAL) != 1) closed = true;
        char got[16];
        // Zero means the other end closed in an orderly way. A timeout gives -1 and the loop goes
        // on; after a reset, a later send fails and ends the loop instead.
        if (::recv(fd, got, sizeof got, 0) == 0) closed = true;
    }
    ::close(fd);
    return closed;
}

TEST(TransferSessions, APeerThatTricklesBytesIsCutOffAndCountedWithTheWrongCodes) {
    using namespace std::chrono_literals;
    test::TempDir dir;
    write_file(dir / "outgoing.orvantis", 1000);
    {
        // One trickling peer gives the connection back; the right device then pairs
        // (its limit leaves room for a busy machine; the trickle needs ten seconds).
        Sender sender(dir / "outgoing.orvantis", "333333", 2s);
        ASSERT_TRUE(trickle_until_closed(sender.port));
        // The same Sender is still listening with the same code after it dropped the trickling
        // peer, so one slow connection can't use up the session.
        auto run = receive("333333", dir / "incoming.orvantis", loopback(sender.port));
        EXPECT_EQ(run.last.kind, ReceiveEvent::Kind::Received);
    }
    Sender sender(dir / "outgoing.orvantis", "444444", 300ms);
    // A 300 ms limit keeps five rounds short. Each peer must be cut off for its total time, since
    // a byte every 50 ms or so never leaves the line idle for long.
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(trickle_until_closed(sender.port)) << i;
    ASSERT_TRUE(test::wait_until([&] { return sender.ended.load(); }));
    auto out = sender.events.copy();
    EXPECT_EQ(out.back().kind, SendEvent::Kind::Failed);
    EXPECT_EQ(out.back().text, "Too many devices failed to pair. Start again.");
    // These peers never got as far as a code, so they count towards the end of the session without
    // being reported as wrong codes, and the closing text differs from the one for codes.
    EXPECT_EQ(sender.count(SendEvent::Kind::WrongCode), 0);
}

TEST(TransferSessions, TypedAddressesOffTheLocalNetworkAreNeverDialled) {
    test::TempDir dir;
    for (const char* typed : {"8.8.8.8", " 100.64.0.1:47812 "}) {
        auto run = receive("123456", dir / "incoming.orvantis", TypedAddress{typed});
        ASSERT_EQ(run.last.kind, ReceiveEvent::Kind::Failed);
        EXPECT_EQ(run.last.failure.text, "That address isn't on your local network.");
    }
    auto bad = receive("123456", dir / "incoming.orvantis", TypedAddress{"no such host.invalid:1"});
    EXPECT_EQ(bad.last.failure.text, "That address doesn't look right.");
}

TEST(TransferSessions, NoSenderIsNotFoundAfterTheSearch) {
    test::TempDir dir;
    // Held through the search, so that no sender of a test beside takes it.
    const test::SilentPort held;
    const std::uint16_t port = held.port();
    ASSERT_NE(port, 0);
    // The probe goes only to a loopback port that the test itself holds, so the search runs to its
    // end and must report NotFound, distinct from a connection that was made and then lost.
    auto run =
        receive("123456", dir / "incoming.orvantis", Discover{port}, std::vector<Ipv4Endpoint>{{kLoopback, port}});
    ASSERT_EQ(run.last.kind, ReceiveEvent::Kind::Failed);
    EXPECT_EQ(run.last.failure.kind, ReceiveError::NotFound);
}

TEST(TransferSessions, CancellingAWaitingSenderEndsItWithoutAWord) {
    test::TempDir dir;
    write_file(dir / "outgoing.orvantis", 10);
    auto sender = std::make_unique<Sender>(dir / "outgoing.orvantis", "222222");
    sender->cancel->store(true);
    // The list is read after the loop has returned, so a late event can't slip in behind the check
    // of its size.
    ASSERT_TRUE(test::wait_until([&] { return sender->ended.load(); }));
    EXPECT_EQ(sender->events.copy().size(), 1u);  // Ready only
}

// A sending device that follows the protocol up to a point and then
// misbehaves, to see what the receiving side makes of it.
enum class Misbehaviour {
    // The plain, correct script; it falls through to the default branch of the switch in serve.
    None,
    RefuseVersion,
    AnswerMarkerOnly,
    TooBig,
    StopMidFile,
    OversizedFrame,
    ReplayedChunk,
    ReplayedChunkThenSilence,
    PauseMidFile,
    WrongDigest,
    NeverAnswer,
    BadTag,
    TruncatedChunk,
    ReorderedChunks
};

// Plays the sending side for a single connection on its own thread. Up to the chosen step it
// follows the protocol with the real pairing and sealing functions, so a receiver's failure comes
// from the step that was altered.
struct HostileSender {
    int listener = -1;
    std::uint16_t port = 0;
    std::thread thread;
    // Ends the branches of serve that hold a connection open on purpose; they poll it every 20 ms.
    std::atomic<bool> stop{false};

    // Port 0 is left in the address, so the system picks a free one and getsockname reads it back.
    // The socket is listening before the thread starts, so a receiver may connect as soon as the
    // constructor returns.
    HostileSender(Misbehaviour how, std::string code) {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        ::listen(listener, 1);
        socklen_t len = sizeof sa;
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&sa), &len);
        port = ntohs(sa.sin_port);
        thread = std::thread([this, how, code] { serve(how, code); });
    }
    ~HostileSender() {
        // The flag releases a script that is holding its connection, and the shutdown releases one
        // still blocked in accept. The listener is closed only after the join, so the thread never
        // uses a descriptor number that has been given to something else.
        stop = true;
        ::shutdown(listener, SHUT_RDWR);
        thread.join();
        ::close(listener);
    }

    void serve(Misbehaviour how, const std::string& code) {
        int fd = ::accept(listener, nullptr, nullptr);
        if (fd < 0) return;
        auto conn = transfer_conn(fd, std::make_shared<std::atomic<bool>>(false));
        if (!conn) return;
        // The script's own limits are widened so that it doesn't give up first: what ends the
        // exchange should be the receiver under test or the chosen misbehaviour.
        conn->idle_limit = std::chrono::seconds(60);
        conn->deadline.reset();
        auto f1 = read_frame(*conn, 256);
        if (!f1) return;
        if (how == Misbehaviour::NeverAnswer) {
            while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return;
        }
        if (how == Misbehaviour::RefuseVersion) {
            (void)write_frame(*conn, Bytes{0x00});
            return;
        }
        if (how == Misbehaviour::AnswerMarkerOnly) {
            (void)write_frame(*conn, Bytes{0x01});
            return;
        }
        auto spake = Spake2::start(Spake2::Side::B, code);
        // The answer is a marker byte 0x01 followed by this side's pairing message. The
        // AnswerMarkerOnly branch above sends the same marker with no message after it.
        Bytes f2{0x01};
        f2.insert(f2.end(), spake->message().begin(), spake->message().end());
        (void)write_frame(*conn, f2);
        // Skips the 19 characters of "ORVANTIS-TRANSFER/1" that open the receiver's first frame;
        // the rest is its pairing message.
        auto shared = spake->finish(std::span(*f1).subspan(19));
        // One key for each direction, named by the role of whoever seals with it. The receiving
        // device takes the same two the other way round, as pair_as_receiver does.
        FrameCipher seal = transfer_key(*shared, Role::Sending);
        FrameCipher peer = transfer_key(*shared, Role::Receiving);
        auto f3 = read_frame(*conn, 1024);
        // The receiver's name is the first sealed frame. It opens only if both sides derived the
        // same keys, so this is also where the script learns that the codes agreed.
        if (!f3 || !open_frame(peer, *f3)) return;
        const std::string file(600'000, 'q');
        const std::string sha = "0b3e4d4c0c1ff3a8b1bf5e1b3f0d2f3e4a5b6c7d8e9f00112233445566778899";
        // Only the header lies here: it claims one byte more than the largest export allowed. No
        // body follows, so the receiver has to refuse on the claimed size alone.
        std::uint64_t size = how == Misbehaviour::TooBig ? kLargestExport + 1 : file.size();
        std::string meta =
            write_transfer_meta({"Hostile", size, how == Misbehaviour::WrongDigest ? sha : std::string()});
        if (how != Misbehaviour::WrongDigest) {
            // The honest digest of the file, so only the misbehaviour under test is wrong.
            std::string real = hex_lower(std::span(reinterpret_cast<const std::uint8_t*>(sha_of(file).data()), 32));
            meta = write_transfer_meta({"Hostile", size, real});
        }
        (void)write_frame(*conn,
                          seal_frame(seal, std::span(reinterpret_cast<const std::uint8_t*>(meta.data()), meta.size())));
        if (how == Misbehaviour::TooBig) {
            // Keeps the connection open a moment longer, so the receiver fails on the header it
            // has read and not on a connection that closed first.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            return;
        }
        // A view into `file`, not a copy. The 600,000 bytes make two chunks of 262,144 and a last
        // one of 75,712 starting at 524,288.
        auto chunk = [&](std::size_t from, std::size_t n) {
            return std::span(reinterpret_cast<const std::uint8_t*>(file.data()) + from, n);
        };
        switch (how) {
            // The header promised 600,000 bytes, so the close leaves 337,856 of them missing.
            case Misbehaviour::StopMidFile: (void)write_frame(*conn, seal_frame(seal, chunk(0, 262'144))); return;
            case Misbehaviour::PauseMidFile:
                (void)write_frame(*conn, seal_frame(seal, chunk(0, 262'144)));
                while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(20));
                return;
            // Well over what one sealed chunk takes: 1,025 bytes more than the 262,144 of plain
            // content. The bytes are zeros, not a sealed frame.
            case Misbehaviour::OversizedFrame: (void)write_frame(*conn, Bytes(263'169, 0)); return;
            case Misbehaviour::BadTag: {
                // The first chunk is sound, the second's tag is not, and the last would open.
                auto second = seal_frame(seal, chunk(262'144, 262'144));
                second.back() ^= 0x01;
                (void)write_frame(*conn, seal_frame(seal, chunk(0, 262'144)));
                (void)write_frame(*conn, second);
                (void)write_frame(*conn, seal_frame(seal, chunk(524'288, file.size() - 524'288)));
                (void)read_frame(*conn, 64);
                return;
            }
            case Misbehaviour::TruncatedChunk: {
                // A whole chunk's length, then half of it, then the connection closes.
                auto first = seal_frame(seal, chunk(0, 262'144));
                Bytes framed(4);
                // The length in front is that of the whole sealed chunk, but only 131,072 bytes of
                // it follow. write_framed is used because write_frame would put a matching length
                // before what it is given.
                put_frame_length(framed.data(), static_cast<std::uint32_t>(first.size()));
                framed.insert(framed.end(), first.begin(), first.begin() + 131'072);
                (void)write_framed(*conn, framed);
                return;
            }
            case Misbehaviour::ReorderedChunks: {
                // Each chunk sealed soundly for its place, but the second goes out first.
                auto first = seal_frame(seal, chunk(0, 262'144));
                auto second = seal_frame(seal, chunk(262'144, 262'144));
                auto third = seal_frame(seal, chunk(524'288, file.size() - 524'288));
                (void)write_frame(*conn, second);
                (void)write_frame(*conn, first);
                (void)write_frame(*conn, third);
                (void)read_frame(*conn, 64);
                return;
            }
            case Misbehaviour::ReplayedChunk:
            case Misbehaviour::ReplayedChunkThenSilence: {
                // Sealed once and written twice. The second copy is intact, but the receiver has
                // moved on to the next number, so it must not open again.
                auto first = seal_frame(seal, chunk(0, 262'144));
                (void)write_frame(*conn, first);
                (void)write_frame(*conn, first);
                // Silent with the connection open: the damaged chunk alone must end the transfer.
                while (how == Misbehaviour::ReplayedChunkThenSilence && !stop)
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                return;
            }
            default:
                // Reached by the correct script and by WrongDigest, whose body is complete and
                // soundly sealed: that fault can only show when the receiver compares the digest
                // of what arrived. The read after the loop waits for the receiver's answer before
                // the connection goes away.
                for (std::size_t at = 0; at < file.size(); at += 262'144)
                    (void)write_frame(*conn,
                                      seal_frame(seal, chunk(at, std::min<std::size_t>(262'144, file.size() - at))));
                (void)read_frame(*conn, 64);
        }
    }

    static std::array<std::uint8_t, 32> sha_of(const std::string& s);
};

std::array<std::uint8_t, 32> HostileSender::sha_of(const std::string& s) {
    std::array<std::uint8_t, 32> out{};
    crypto_hash_sha256(out.data(), reinterpret_cast<const unsigned char*>(s.data()), s.size());
    return out;
}

// Runs each misbehaviour against a real receiving session. Besides the kind of failure, it checks
// that no part file stays behind and that a file already at the destination is untouched.
TEST(TransferSessions, HostileSendersEndInAClearFailureAndLeaveNoFile) {
    struct Case {
        Misbehaviour how;
        ReceiveError kind;
        const char* text;
    };
    const Case cases[] = {
        {Misbehaviour::RefuseVersion, ReceiveError::OtherVersion, ""},
        {Misbehaviour::AnswerMarkerOnly, ReceiveError::WrongCode, ""},
        {Misbehaviour::TooBig, ReceiveError::Other, "That export is too big to receive."},
        {Misbehaviour::StopMidFile, ReceiveError::Dropped, ""},
        {Misbehaviour::OversizedFrame, ReceiveError::Dropped, ""},
        {Misbehaviour::ReplayedChunk, ReceiveError::Dropped, ""},
        {Misbehaviour::ReplayedChunkThenSilence, ReceiveError::Dropped, ""},
        {Misbehaviour::WrongDigest, ReceiveError::Dropped, ""},
        {Misbehaviour::NeverAnswer, ReceiveError::Dropped, ""},
        {Misbehaviour::BadTag, ReceiveError::Dropped, ""},
        {Misbehaviour::TruncatedChunk, ReceiveError::Dropped, ""},
        {Misbehaviour::ReorderedChunks, ReceiveError::Dropped, ""},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        { std::ofstream(dir / "incoming.orvantis") << "earlier import"; }
        // Made afresh for each case because a script serves one connection only. Its code matches
        // the receiver's, so WrongCode in the table comes from the bare marker and not from a
        // differing code.
        HostileSender peer(c.how, "314159");
        auto run = receive("314159", dir / "incoming.orvantis", loopback(peer.port));
        ASSERT_EQ(run.last.kind, ReceiveEvent::Kind::Failed) << static_cast<int>(c.how);
        EXPECT_EQ(run.last.failure.kind, c.kind) << static_cast<int>(c.how);
        EXPECT_EQ(run.last.failure.text, c.text);
        EXPECT_FALSE(std::filesystem::exists(dir / "incoming.part")) << static_cast<int>(c.how);
        // What was there before stays until a checked file replaces it.
        std::ifstream earlier(dir / "incoming.orvantis");
        std::string kept((std::istreambuf_iterator<char>(earlier)), {});
        EXPECT_EQ(kept, "earlier import");
    }
}

// The pairing as a receiving device scripts it, then its name sent: the keys
// it seals with and opens the sender's frames with, or none when the pairing failed.
template <class Conn>
std::optional<std::pair<FrameCipher, FrameCipher>> pair_as_receiver(Conn& conn, const std::string& code,
                                                                    std::string_view device_name) {
    // The receiving device is side A and speaks first; HostileSender takes side B. Both must use
    // the same code, or the keys derived below won't match.
    auto spake = Spake2::start(Spake2::Side::A, code);
    const std::string_view tag = "ORVANTIS-TRANSFER/1";
    Bytes f1(tag.begin(), tag.end());
    f1.insert(f1.end(), spake->message().begin(), spake->message().end());
    (void)write_frame(conn, f1);
    auto f2 = read_frame(conn, 256);
    // An empty frame is turned away here so that dropping the marker byte below stays within the
    // data. The value of the marker isn't examined.
    if (!f2 || f2->empty()) return std::nullopt;
    auto shared = spake->finish(std::span(*f2).subspan(1));
    if (!shared) return std::nullopt;
    // The first cipher seals what this device sends, the second opens what the sender sends.
    // Callers depend on that order.
    std::pair<FrameCipher, FrameCipher> keys{transfer_key(*shared, Role::Receiving),
                                             transfer_key(*shared, Role::Sending)};
    (void)write_frame(conn, seal_frame(keys.first, std::span(reinterpret_cast<const std::uint8_t*>(device_name.data()),
                                                             device_name.size())));
    return keys;
}

// A receiving device scripted up to the file's header, which then reads
// nothing more, so the sender is held mid-file by a full connection.
struct StalledReceiver {
    // Kept open until the destructor, and that is what stalls the sender: the connection stays up
    // while nobody reads from it.
    int fd = -1;
    // True only when the header arrived and opened with the derived key, so the test knows that
    // the pairing worked and the body comes next.
    bool has_header = false;

    StalledReceiver(std::uint16_t port, const std::string& code) {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(kLoopback);
        sa.sin_port = htons(port);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) return;
        // The connection object gets a duplicate of the descriptor, so whatever becomes of it when
        // the constructor returns, `fd` still holds the connection open.
        auto conn = transfer_conn(::dup(fd), std::make_shared<std::atomic<bool>>(false));
        if (!conn) return;
        auto keys = pair_as_receiver(*conn, code, "Stall");
        if (!keys) return;
        auto header = read_frame(*conn, 4096);
        has_header = header && open_frame(keys->second, *header).has_value();
    }
    ~StalledReceiver() { ::close(fd); }
};

// A cancel in the middle of a file ends either side's session, its workers
// joined, with nothing sent on and no file, part or whole, left behind.
TEST(TransferSessions, ACancelMidFileEndsEitherSideAndLeavesNoFile) {
    enum class Side { Receiving, Sending };
    // Both directions need a peer that stops at a known point: a sender that goes quiet after one
    // chunk, and a receiver that stops reading after the header.
    for (Side side : {Side::Receiving, Side::Sending}) {
        test::TempDir dir;
        if (side == Side::Receiving) {
            HostileSender peer(Misbehaviour::PauseMidFile, "314159");
            Events<ReceiveEvent> events;
            ReceiveSessionArgs a;
            a.post = events.sink();
            a.code = "314159";
            a.device_name = "Laptop";
            a.incoming = dir / "incoming.orvantis";
            a.target = loopback(peer.port);
            a.cancel = std::make_shared<std::atomic<bool>>(false);
            // Takes its own reference to the flag before the arguments are moved into the thread;
            // afterwards a.cancel is no longer usable here.
            auto cancel = a.cancel;
            std::atomic<bool> done{false};
            std::thread t([&, a = std::move(a)]() mutable {
                receive_session_thread(std::move(a));
                done = true;
            });
            // The first chunk has reached the part file: the receiver is mid-file.
            EXPECT_TRUE(test::wait_until([&] {
                std::error_code ec;
                // While the part file doesn't exist yet, the error_code overload returns the
                // largest possible value instead of throwing, so the poll simply goes on.
                return std::filesystem::file_size(dir / "incoming.part", ec) == 262'144u;
            }));
            cancel->store(true);
            EXPECT_TRUE(test::wait_until([&] { return done.load(); }));
            t.join();
            // The user asked for the end, so the session must report neither success nor failure.
            for (const auto& e : events.copy()) {
                EXPECT_NE(e.kind, ReceiveEvent::Kind::Received);
                EXPECT_NE(e.kind, ReceiveEvent::Kind::Failed);
            }
            EXPECT_FALSE(std::filesystem::exists(dir / "incoming.part"));
            EXPECT_FALSE(std::filesystem::exists(dir / "incoming.orvantis"));
        } else {
            // 64 MiB is meant to be far more than a connection nobody reads from will buffer, so
            // the sender can't finish before the cancel.
            write_file(dir / "outgoing.orvantis", 64u << 20);
            // Declared before the stalled peer and so destroyed after it.
            Sender sender(dir / "outgoing.orvantis", "271828");
            StalledReceiver peer(sender.port, "271828");
            ASSERT_TRUE(peer.has_header);
            // Sending is posted once the peer is accepted; without this wait the cancel could land
            // earlier, in a state another test covers.
            ASSERT_TRUE(test::wait_until([&] { return sender.count(SendEvent::Kind::Sending) == 1; }));
            sender.cancel->store(true);
            EXPECT_TRUE(test::wait_until([&] { return sender.ended.load(); }));
            EXPECT_EQ(sender.count(SendEvent::Kind::Sent), 0);
            // Ended by the cancel, not by giving up on the stalled peer (which reports the drop).
            EXPECT_EQ(sender.count(SendEvent::Kind::Dropped), 0);
        }
    }
}

// A receiving device scripted to take the body's bytes off the wire as they
// come and set beside them the file's chunks sealed one after another on one
// thread, each after its length, with the key the header opened with.
struct WireReceiver {
    // Stays empty if connecting, pairing or opening the header failed, so the test checks it
    // before the rest.
    std::optional<Meta> meta;
    // What arrived after the header, byte for byte, frame lengths included. It stays empty if the
    // connection ended before all the expected bytes came.
    Bytes body;
    Bytes one_thread;

    WireReceiver(std::uint16_t port, const std::string& code, const std::filesystem::path& file) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(kLoopback);
        sa.sin_port = htons(port);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
            ::close(fd);
            return;
        }
        auto conn = transfer_conn(fd, std::make_shared<std::atomic<bool>>(false));
        if (!conn) return;
        conn->deadline.reset();
        conn->idle_limit = std::chrono::seconds(60);
        auto keys = pair_as_receiver(*conn, code, "Wire");
        if (!keys) return;
        FrameCipher& seal = keys->first;
        FrameCipher& peer = keys->second;
        auto header = read_frame(*conn, 4096);
        if (!header) return;
        auto text = open_frame(peer, *header);
        if (!text) return;
        meta = read_transfer_meta(std::string_view(reinterpret_cast<const char*>(text->data()), text->size()));
        std::ifstream in(file, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        for (std::size_t at = 0; at < bytes.size(); at += 262'144) {
            const std::size_t n = std::min<std::size_t>(262'144, bytes.size() - at);
            // Seals with the very cipher that opened the header, so its numbering stands where the
            // sender's stood before the first chunk. A newly derived cipher would start again and
            // no frame would match.
            auto sealed = seal_frame(peer, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()) + at, n));
            // The offset is remembered, not a pointer, because resize may move the buffer. The
            // sealed length goes into the four new bytes, then the frame behind them.
            const std::size_t from = one_thread.size();
            one_thread.resize(from + 4);
            put_frame_length(one_thread.data() + from, static_cast<std::uint32_t>(sealed.size()));
            one_thread.insert(one_thread.end(), sealed.begin(), sealed.end());
        }
        // Asks for exactly as many bytes as the expected stream has; for an empty file that is
        // none, and the exchange goes straight to the answer.
        auto got = read_exact_until(*conn, one_thread.size());
        if (!got) return;
        body = std::move(*got);
        // The sealed "ok" tells the sender that the file arrived; the test then expects its last
        // event to be Sent.
        const std::uint8_t ok[] = {'o', 'k'};
        (void)write_frame(*conn, seal_frame(seal, ok));
    }
};

// The sending side reads and seals the body on several threads; what goes on
// the wire is still each chunk in order, sealed with its own number.
TEST(TransferSessions, TheBodySealedOnSeveralThreadsIsTheOneThreadSealingByteForByte) {
    constexpr std::size_t kChunk = 262'144;
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, kChunk, kChunk + 1, 16 * kChunk, 53 * kChunk + 123}) {
        test::TempDir dir;
        write_file(dir / "outgoing.orvantis", size);
        Sender sender(dir / "outgoing.orvantis", "161803");
        WireReceiver peer(sender.port, "161803", dir / "outgoing.orvantis");
        ASSERT_TRUE(peer.meta) << size;
        auto digest = sha256_file_hex(dir / "outgoing.orvantis");
        ASSERT_TRUE(digest);
        EXPECT_EQ(peer.meta->size, size);
        EXPECT_EQ(peer.meta->sha256, digest->second) << size;
        // Each chunk costs 20 bytes on the wire, 4 for the length and 16 added by sealing, and the
        // division rounds up. With 262,145 bytes: two chunks, 40 bytes extra, 262,185 in all. An
        // empty file has no chunks and no body.
        EXPECT_EQ(peer.body.size(), size + (size + kChunk - 1) / kChunk * 20) << size;
        // Compared inside EXPECT_TRUE so that a mismatch doesn't print megabytes of bytes.
        EXPECT_TRUE(peer.body == peer.one_thread) << size;
        ASSERT_TRUE(test::wait_until([&] { return sender.ended.load(); })) << size;
        EXPECT_EQ(sender.events.copy().back().kind, SendEvent::Kind::Sent) << size;
    }
}

// The export keeps the file's digest with it, so the sender does not hash
// the file again. A file changed in place afterwards, its size and time kept,
// still goes out under the old digest: the receiver's check of what arrived
// refuses it, and the next try hashes the file afresh and delivers it. A
// change that moves the time is seen before the header and sent as it is.
TEST(TransferSessions, AFileChangedAfterItsDigestWasKeptIsRefusedThenSentAfresh) {
    for (bool same_time : {true, false}) {
        test::TempDir dir;
        const auto file = dir / "outgoing.orvantis";
        write_file(file, 3u << 20);
        {
            // One descriptor serves for keeping the digest, changing the content and setting the
            // time, so all of it happens to the same file before the sender opens it.
            const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            if (!core::remember_file_digest(fd)) {
                ::close(fd);
                GTEST_SKIP() << "this file system keeps no extended attributes";
            }
            struct stat st {};
            // The time must be read before the write below, which would move it; the case with the
            // same time puts this value back.
            ASSERT_EQ(::fstat(fd, &st), 0);
            // Seven bytes are overwritten inside the 3 MiB file, so its size stays the same and
            // only the content differs from what was hashed.
            ASSERT_EQ(::pwrite(fd, "changed", 7, 1'000'000), 7);
            // Set either way: a write within the clock's last tick may leave the time as it was.
            timespec moved = st.st_mtim;
            moved.tv_sec -= 100;
            // The first entry is the access time, left alone by UTIME_OMIT; the second is the
            // modification time, either as it was or 100 seconds earlier.
            const timespec times[2] = {{0, UTIME_OMIT}, same_time ? st.st_mtim : moved};
            ASSERT_EQ(::futimens(fd, times), 0);
            ::close(fd);
        }
        Sender sender(file, "577215");
        auto run = receive("577215", dir / "in" / "incoming.orvantis", loopback(sender.port));
        if (same_time) {
            ASSERT_EQ(run.last.kind, ReceiveEvent::Kind::Failed);
            EXPECT_EQ(run.last.failure.kind, ReceiveError::Dropped);
            EXPECT_FALSE(std::filesystem::exists(dir / "in" / "incoming.part"));
            EXPECT_FALSE(std::filesystem::exists(dir / "in" / "incoming.orvantis"));
            // The refusal must not end the sender's session: it reports one Dropped and goes on
            // listening with the same code, so the second receive can succeed.
            ASSERT_TRUE(test::wait_until([&] { return sender.count(SendEvent::Kind::Dropped) == 1; }));
            run = receive("577215", dir / "in" / "incoming.orvantis", loopback(sender.port));
        }
        // Covers both cases: the second try when the time was kept, and the only try when it was
        // moved.
        ASSERT_EQ(run.last.kind, ReceiveEvent::Kind::Received)
            << same_time << " " << receive_failure_text(run.last.failure);
        auto sent = sha256_file_hex(file);
        auto got = sha256_file_hex(dir / "in" / "incoming.orvantis");
        ASSERT_TRUE(sent && got);
        EXPECT_EQ(*got, *sent);
        ASSERT_TRUE(test::wait_until([&] { return sender.ended.load(); }));
        EXPECT_EQ(sender.events.copy().back().kind, SendEvent::Kind::Sent);
    }
}

// The control for the table of misbehaving senders: the same script with nothing altered is
// accepted, so those failures aren't caused by the script itself.
TEST(TransferSessions, AnHonestScriptedSenderIsReceived) {
    test::TempDir dir;
    HostileSender peer(Misbehaviour::None, "314159");
    auto run = receive("314159", dir / "incoming.orvantis", loopback(peer.port));
    ASSERT_EQ(run.last.kind, ReceiveEvent::Kind::Received) << receive_failure_text(run.last.failure);
    EXPECT_EQ(std::filesystem::file_size(dir / "incoming.orvantis"), 600'000u);
}

}  // namespace
}  // namespace orv::data::transfer
