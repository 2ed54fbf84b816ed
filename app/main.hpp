// The program entry: command line, start sequence, exit status.
#pragma once

namespace orv::app {

int main(int argc, char** argv);

}  // namespace orv::app
