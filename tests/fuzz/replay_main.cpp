// Drives a fuzz target without libFuzzer, as part of the ordinary test build:
// every seed of the corpus folders, then a given number of mutations of them
// (bit flips, byte changes, cuts, repeats and splices) from a fixed seed: the
// same inputs on every machine and every run, so a failure found once is
// found again, and the work does not grow on a fast machine or shrink on a
// slow one.
// No coverage guidance and no sanitizers: the libFuzzer builds (`make fuzz`)
// hunt; this keeps every target's hostile inputs running in `make test`.
// One program holds every target, so the test build links the libraries once.
//
//   fuzz_replay <target> <mutations> <corpus folder>...
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/fuzz/replay_targets.hpp"

namespace {

struct ReplayTarget {
    std::string name;
    orv::fuzz::OneInput one_input;
    orv::fuzz::Initialize initialize;
};

// Filled by the targets' initialisers before main().
std::vector<ReplayTarget>& replay_targets() {
    static std::vector<ReplayTarget> targets;
    return targets;
}

using Input = std::vector<std::uint8_t>;
constexpr std::size_t kMaxLen = 16384;

std::vector<Input> read_corpus(int argc, char** argv) {
    std::vector<Input> out;
    for (int i = 2; i < argc; ++i) {
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(argv[i], ec)) {
            if (!e.is_regular_file(ec)) continue;
            std::ifstream in(e.path(), std::ios::binary);
            Input bytes((std::istreambuf_iterator<char>(in)), {});
            if (bytes.size() > kMaxLen) bytes.resize(kMaxLen);
            out.push_back(std::move(bytes));
        }
    }
    std::sort(out.begin(), out.end());  // a fixed order whatever the folder's
    if (out.empty()) out.push_back({});
    return out;
}

Input mutate(const std::vector<Input>& corpus, std::mt19937_64& rng) {
    Input x = corpus[rng() % corpus.size()];
    const int steps = 1 + int(rng() % 4);
    for (int s = 0; s < steps; ++s) {
        const std::size_t n = x.size();
        switch (rng() % 6) {
            case 0:
                if (n) x[rng() % n] ^= std::uint8_t(1u << (rng() % 8));
                break;
            case 1:
                if (n) x[rng() % n] = std::uint8_t(rng());
                break;
            case 2:
                if (n) x.resize(rng() % n);
                break;
            case 3: {  // repeat a piece
                if (!n) break;
                const std::size_t at = rng() % n, len = 1 + rng() % std::min<std::size_t>(n - at, 64);
                Input piece(x.begin() + long(at), x.begin() + long(at + len));
                const int times = 1 + int(rng() % 8);
                for (int t = 0; t < times && x.size() < kMaxLen; ++t)
                    x.insert(x.begin() + long(at), piece.begin(), piece.end());
                break;
            }
            case 4: {  // splice another seed in
                const Input& other = corpus[rng() % corpus.size()];
                if (other.empty()) break;
                const std::size_t from = rng() % other.size();
                x.insert(x.begin() + long(n ? rng() % n : 0), other.begin() + long(from), other.end());
                break;
            }
            default: x.insert(x.begin() + long(n ? rng() % (n + 1) : 0), std::uint8_t(rng()));
        }
        if (x.size() > kMaxLen) x.resize(kMaxLen);
    }
    return x;
}

}  // namespace

bool orv::fuzz::add_replay_target(const char* name, OneInput one_input, Initialize initialize) {
    replay_targets().push_back({name, one_input, initialize});
    return true;
}

int main(int argc, char** argv) {
    const ReplayTarget* target = nullptr;
    for (const ReplayTarget& t : replay_targets())
        if (argc >= 2 && t.name == argv[1]) target = &t;
    if (argc < 4 || !target) {
        std::fprintf(stderr, "usage: %s <target> <mutations> <corpus folder>...\ntargets:", argv[0]);
        for (const ReplayTarget& t : replay_targets()) std::fprintf(stderr, " %s", t.name.c_str());
        std::fprintf(stderr, "\n");
        return 2;
    }
    // From here on the target's arguments: <mutations> <corpus folder>...
    --argc;
    ++argv;
    if (target->initialize) target->initialize(&argc, &argv);
    const orv::fuzz::OneInput one_input = target->one_input;
    const long mutations = std::atol(argv[1]);
    const std::vector<Input> corpus = read_corpus(argc, argv);
    // One input that never ends is a hang: say which and stop.
    std::atomic<long> started{0};
    std::atomic<std::size_t> current_size{0};
    std::atomic<bool> done{false};
    Input current;
    std::thread watchdog([&] {
        long seen = -1;
        auto since = std::chrono::steady_clock::now();
        while (!done) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            const long now = started.load();
            if (now != seen) {
                seen = now;
                since = std::chrono::steady_clock::now();
            } else if (std::chrono::steady_clock::now() - since > std::chrono::seconds(60)) {
                std::fprintf(stderr, "input %ld ran for more than 60 s (%zu bytes)\n", now, current_size.load());
                std::_Exit(3);
            }
        }
    });
    long runs = 0;
    for (const Input& x : corpus) {
        current_size = x.size();
        started = ++runs;
        one_input(x.data(), x.size());
    }
    std::mt19937_64 rng(20261217);
    for (long m = 0; m < mutations; ++m) {
        current = mutate(corpus, rng);
        current_size = current.size();
        started = ++runs;
        one_input(current.data(), current.size());
    }
    done = true;
    watchdog.join();
    std::printf("%ld inputs, %zu seeds\n", runs, corpus.size());
    return 0;
}
