// The right to write the workspace's stored state. Every call that writes it
// takes one, and only app::StoreWriteOrigin makes one: a function that was
// handed none (a panel while it draws) cannot write and still compile.
#pragma once

namespace orv::app {
struct StoreWriteOrigin;
}

namespace orv::core {

class StoreWrite {
public:
    StoreWrite(const StoreWrite&) = default;
    StoreWrite& operator=(const StoreWrite&) = default;

private:
    StoreWrite() = default;
    friend struct app::StoreWriteOrigin;
};

}  // namespace orv::core
