// Process entry: everything lives in orv::app::main.
#include "app/main/main.hpp"

int main(int argc, char** argv) { return orv::app::main(argc, argv); }
