// libFuzzer target: the fuzzer's bytes as a generated Pine script
// (tests/pine/script_gen.hpp), which must compile and give the same plots
// and errors on every bar through every form the interpreter picks as
// through its general walk (tests/pine/forms_check.hpp). A script that
// doesn't compile or a difference stops the fuzzer with the script.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/pine/forms_check.hpp"
#include "tests/pine/script_gen.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string src = orv::pine::test_gen::script_of(orv::pine::test_gen::chunks_of(data, size));
    const orv::pine::test_gen::FormsCheck c = orv::pine::test_gen::forms_check(src);
    if (!c.compiled) {
        std::fprintf(stderr, "the generated script does not compile: %s\n%s", c.compile_error.c_str(), src.c_str());
        std::abort();
    }
    if (c.mismatch) {
        std::fprintf(stderr, "%s\n%s", c.mismatch->c_str(), src.c_str());
        std::abort();
    }
    return 0;
}
