# Whether clang and its libFuzzer runtime are here: sets orv_fuzz_ok for the
# fuzz tests, probed once however many of them include this.
include_guard(GLOBAL)
find_program(ORV_CLANGXX NAMES clang++ clang++-14)
set(orv_fuzz_ok FALSE)
if(ORV_CLANGXX)
  set(probe ${CMAKE_BINARY_DIR}/fuzz_probe.cpp)
  file(WRITE ${probe} "#include <cstdint>\n#include <cstddef>\nextern \"C\" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }\n")
  execute_process(COMMAND ${ORV_CLANGXX} -fsanitize=fuzzer,address ${probe} -o ${CMAKE_BINARY_DIR}/fuzz_probe
                  RESULT_VARIABLE probe_rc OUTPUT_QUIET ERROR_QUIET)
  if(probe_rc EQUAL 0)
    set(orv_fuzz_ok TRUE)
  endif()
endif()
