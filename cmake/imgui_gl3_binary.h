// What the window adds to the toolkit's OpenGL 3 renderer
// (cmake/imgui_gl3_binary.cpp): its shader program made from, and handed
// out as, the driver's own binary. Both need the renderer set up
// (ImGui_ImplOpenGL3_Init) on the current context.
#pragma once

#include <string>

// Makes the renderer's program and buffers from a program binary an earlier
// start was given, as ImGui_ImplOpenGL3_CreateDeviceObjects makes them
// (the fonts' texture left to the caller); false, with nothing made, when
// the driver gives out no binaries or does not take this one.
bool ImGui_ImplOpenGL3_CreateDeviceObjectsFromBinary(unsigned format, const void* data, int size);
// The renderer's linked program as the driver's binary; false when it gives none.
bool ImGui_ImplOpenGL3_GetProgramBinary(unsigned& format, std::string& binary);
