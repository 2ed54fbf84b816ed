// The Python script kit (the `orvantis` package) as the program ships it.
#pragma once

#include <array>
#include <string_view>

namespace orv::script::python {

struct KitFile {
    std::string_view name;  // "__init__.py", "ta.py", "_runner.py"
    std::string_view text;
};

const std::array<KitFile, 3>& kit_files();

}  // namespace orv::script::python
