// The checks of the program's window that window_check runs, one per test
// family. Each takes the arguments after the check's name: argv[0] is the
// name, argv[1] the program.
#pragma once

namespace orv::tools {

int app_window_check(int argc, char** argv);
int chart_window_check(int argc, char** argv);
int indices_window_check(int argc, char** argv);
int lab_window_check(int argc, char** argv);
int offline_window_check(int argc, char** argv);
int offline_idle_window_check(int argc, char** argv);
int offline_notice_window_check(int argc, char** argv);
int offline_loading_window_check(int argc, char** argv);
int paper_window_check(int argc, char** argv);
int scene_window_check(int argc, char** argv);
int screener_window_check(int argc, char** argv);
int signal_window_check(int argc, char** argv);
// Built where the XTest library is (ORV_X_INPUT_CHECK).
int x_input_check(int argc, char** argv);

}  // namespace orv::tools
