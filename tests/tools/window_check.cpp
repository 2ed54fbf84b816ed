// The window tests' driver: `window_check <check> <orvantis> [<arguments>]`
// runs the program under the display it is given (the tests run it under
// Xvfb) and checks what it drew. The checks share one program so the test
// build compiles and links them once.
#include "window_checks.hpp"

#include <cstdio>
#include <string_view>

namespace {

struct NamedWindowCheck {
    std::string_view name;
    int (*run)(int, char**);
};

constexpr NamedWindowCheck kWindowChecks[] = {
    {"app", orv::tools::app_window_check},
    {"chart", orv::tools::chart_window_check},
    {"indices", orv::tools::indices_window_check},
    {"lab", orv::tools::lab_window_check},
    {"offline", orv::tools::offline_window_check},
    {"offline-idle", orv::tools::offline_idle_window_check},
    {"offline-notice", orv::tools::offline_notice_window_check},
    {"offline-loading", orv::tools::offline_loading_window_check},
    {"paper", orv::tools::paper_window_check},
    {"scene", orv::tools::scene_window_check},
    {"screener", orv::tools::screener_window_check},
    {"signal", orv::tools::signal_window_check},
#ifdef ORV_X_INPUT_CHECK
    {"x_input", orv::tools::x_input_check},
#endif
};

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2)
        for (const NamedWindowCheck& c : kWindowChecks)
            if (c.name == argv[1]) return c.run(argc - 1, argv + 1);
    std::fprintf(stderr, "usage: window_check <check> <orvantis> [<arguments>]\nchecks:");
    for (const NamedWindowCheck& c : kWindowChecks) std::fprintf(stderr, " %.*s", int(c.name.size()), c.name.data());
    std::fprintf(stderr, "\n");
    return 2;
}
