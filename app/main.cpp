// The program entry. The full start sequence grows here as its pieces land.
#include "app/main.hpp"

#include <cstdio>
#include <cstring>

namespace orv::app {

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-V") == 0 || std::strcmp(argv[i], "--version") == 0) {
            std::puts("orvantis 0.3.4");
            return 0;
        }
    }
    std::puts("orvantis: the window is not built yet; nothing to start.");
    return 0;
}

}  // namespace orv::app
