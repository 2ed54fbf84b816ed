# Writes the C++ source that carries the Python script kit (the files under
# KIT_DIR) into the program, at build time, so the .py files stay the only copy.
set(files __init__.py ta.py _runner.py)
set(out "// Generated at build time from assets/python/orvantis/.\n#include \"script/python/kit_files.hpp\"\n\nnamespace orv::script::python {\n\nnamespace {\n\n")
set(i 0)
foreach(name ${files})
  file(READ ${KIT_DIR}/${name} text)
  string(FIND "${text}" ")PY\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${name} holds the raw-string end marker )PY\"")
  endif()
  string(APPEND out "constexpr std::string_view kFile${i} = R\"PY(${text})PY\";\n\n")
  math(EXPR i "${i} + 1")
endforeach()
string(APPEND out "}  // namespace\n\nconst std::array<KitFile, 3>& kit_files() {\n"
  "    static const std::array<KitFile, 3> files = {{{\"__init__.py\", kFile0}, {\"ta.py\", kFile1}, {\"_runner.py\", kFile2}}};\n"
  "    return files;\n}\n\n}  // namespace orv::script::python\n")
file(WRITE ${OUT}.tmp "${out}")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
