/*
 * Checks what each end of a channel sees across threads: the order of values, the answers once the
 * other side is gone, and refusal when full. Several tests drop an end by moving it into a block
 * that destroys it at once. The rest cover a waker shared by two receivers, thread names and
 * faults reported through join, and a mutex poisoned by an exception.
 */
#include "base/channel.hpp"
#include "base/fault.hpp"
#include "base/mutex.hpp"
#include "base/thread.hpp"

#include <gtest/gtest.h>

#include <atomic>

namespace orv::base {
namespace {

using namespace std::chrono_literals;

TEST(Channel, ManyProducersDrainInOrderPerProducer) {
    auto [tx, rx] = make_channel<std::pair<int, int>>();
    std::vector<NamedThread> threads;
    for (int p = 0; p < 8; ++p)
        threads.emplace_back("producer-" + std::to_string(p), [tx = tx, p] {
            for (int i = 0; i < 1000; ++i) tx.send({p, i});
        });
    for (auto& t : threads) EXPECT_TRUE(t.join());
    auto all = rx.drain();
    ASSERT_EQ(all.size(), 8000u);
    std::vector<int> next(8, 0);
    // Producers may interleave freely, so only each one's own count is checked: its values must
    // come as 0, 1, 2 and so on.
    for (auto [p, i] : all) EXPECT_EQ(i, next[p]++);
    EXPECT_FALSE(rx.try_recv());
}

TEST(Channel, ReceiverLearnsWhenEverySenderIsGone) {
    auto [tx, rx] = make_channel<int>();
    auto tx2 = tx;
    tx.send(1);
    { auto drop = std::move(tx); }
    std::optional<int> v;
    EXPECT_EQ(rx.recv_for(10ms, v), RecvStatus::Value);
    // Empty but still connected, since tx2 is a second sender.
    EXPECT_EQ(rx.recv_for(10ms, v), RecvStatus::Timeout);
    { auto drop = std::move(tx2); }
    EXPECT_EQ(rx.recv_for(10s, v), RecvStatus::Disconnected);
    EXPECT_FALSE(rx.recv());
    EXPECT_TRUE(rx.disconnected());
}

TEST(Channel, SendFailsOnceReceiverIsGone) {
    auto [tx, rx] = make_channel<int>();
    EXPECT_TRUE(tx.send(1));
    { auto drop = std::move(rx); }
    EXPECT_FALSE(tx.send(2));
    EXPECT_FALSE(tx.connected());
}

// A stream that falls behind refuses new values instead of piling them up or waiting.
TEST(Channel, AFullChannelRefusesWithoutWaiting) {
    auto [tx, rx] = make_channel<int>(2);
    EXPECT_TRUE(tx.send(1));
    EXPECT_TRUE(tx.send(2));
    EXPECT_FALSE(tx.send(3));
    EXPECT_TRUE(tx.connected());
    EXPECT_EQ(rx.try_recv(), 1);
    EXPECT_TRUE(tx.send(4));
    // The refused 3 is gone for good; taking 1 made room for 4.
    EXPECT_EQ(rx.drain(), (std::vector<int>{2, 4}));
}

TEST(Channel, OneshotAndWaitingOnSeveral) {
    auto [a_tx, a_rx] = make_channel<int>();
    auto [b_tx, b_rx] = make_oneshot<std::string>();
    auto waker = std::make_shared<Waker>();
    a_rx.attach(waker);
    b_rx.attach(waker);
    NamedThread t("oneshot-sender", [tx = std::move(b_tx)]() mutable {
        std::this_thread::sleep_for(20ms);
        std::move(tx).send("done");
    });
    std::optional<std::string> got;
    // The waker also serves a_rx, so a wake proves nothing by itself and b_rx is asked after each
    // one.
    for (int i = 0; i < 100 && !got; ++i) {
        waker->wait_for(1s);
        got = b_rx.try_recv();
    }
    EXPECT_EQ(got, "done");
    t.join();
    std::optional<std::string> v;
    EXPECT_EQ(b_rx.recv_for(1s, v), RecvStatus::Disconnected);
    EXPECT_TRUE(a_tx.send(5));
}

TEST(NamedThread, KeepsFullNameAndReportsFaults) {
    std::string seen;
    // At 26 characters the name exceeds the 15 that Linux keeps for a thread.
    NamedThread ok("data-fetch-worker-number-0", [&] { seen = std::string(current_thread_name()); });
    EXPECT_TRUE(ok.join());
    EXPECT_EQ(seen, "data-fetch-worker-number-0");
    NamedThread bad("faulty", [] { panic("bug"); });
    EXPECT_FALSE(bad.join());
}

TEST(Mutex, UnwindingThroughGuardPoisons) {
    Mutex<int> m;
    try {
        auto g = m.lock();
        *g = 5;
        throw std::runtime_error("x");
    } catch (...) {}
    // Poison does not block locking, and the 5 written before the throw remains.
    auto g = m.lock();
    EXPECT_TRUE(g.poisoned());
    EXPECT_EQ(*g, 5);
    g.clear_poison();
    EXPECT_FALSE(m.poisoned());
}

}  // namespace
}  // namespace orv::base
