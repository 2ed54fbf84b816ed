// libFuzzer target: any bytes as one reply line of a Python script's runner
// process (script/python/protocol.cpp): it decodes into its fields or into
// the error the run shows, never crashes or runs away.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "script/python/protocol.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    (void)orv::script::python::decode_reply(line);
    return 0;
}
