// The toolkit's OpenGL 3 renderer, compiled here with what the window adds
// to it (cmake/imgui_gl3_binary.h): it reads the renderer's private state,
// so it is built in the renderer's own file.
#include "imgui_impl_opengl3.cpp"

#include "imgui_gl3_binary.h"

namespace {

// Not in the renderer's table of GL functions: asked of the driver.
constexpr GLenum kNumProgramBinaryFormats = 0x87FE;
constexpr GLenum kProgramBinaryLength = 0x8741;
constexpr GLenum kNoError = 0;
using ProgramBinaryFn = void (*)(GLuint, GLenum, const void*, GLsizei);
using GetProgramBinaryFn = void (*)(GLuint, GLsizei, GLsizei*, GLenum*, void*);

// The errors a query left, so none is taken for a later call's (a lost
// context may report one on every call: a few are taken at most).
void clear_errors() {
    for (int i = 0; i < 8 && glGetError() != kNoError; ++i) {}
}

bool driver_keeps_binaries() {
    GLint formats = 0;
    glGetIntegerv(kNumProgramBinaryFormats, &formats);
    clear_errors();
    return formats > 0;
}

}  // namespace

bool ImGui_ImplOpenGL3_CreateDeviceObjectsFromBinary(unsigned format, const void* data, int size) {
    ImGui_ImplOpenGL3_Data* bd = ImGui_ImplOpenGL3_GetBackendData();
    if (!bd || bd->ShaderHandle != 0 || size <= 0 || !driver_keeps_binaries()) return false;
    auto program_binary = reinterpret_cast<ProgramBinaryFn>(imgl3wGetProcAddress("glProgramBinary"));
    if (!program_binary) return false;
    const GLuint program = glCreateProgram();
    program_binary(program, GLenum(format), data, GLsizei(size));
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    clear_errors();
    const GLint tex = glGetUniformLocation(program, "Texture");
    const GLint proj = glGetUniformLocation(program, "ProjMtx");
    const GLint pos = glGetAttribLocation(program, "Position");
    const GLint uv = glGetAttribLocation(program, "UV");
    const GLint color = glGetAttribLocation(program, "Color");
    if (linked != GL_TRUE || tex < 0 || proj < 0 || pos < 0 || uv < 0 || color < 0) {
        glDeleteProgram(program);
        return false;
    }
    // As ImGui_ImplOpenGL3_CreateDeviceObjects ends its link.
    bd->ShaderHandle = program;
    bd->AttribLocationTex = tex;
    bd->AttribLocationProjMtx = proj;
    bd->AttribLocationVtxPos = GLuint(pos);
    bd->AttribLocationVtxUV = GLuint(uv);
    bd->AttribLocationVtxColor = GLuint(color);
    glGenBuffers(1, &bd->VboHandle);
    glGenBuffers(1, &bd->ElementsHandle);
    return true;
}

bool ImGui_ImplOpenGL3_GetProgramBinary(unsigned& format, std::string& binary) {
    ImGui_ImplOpenGL3_Data* bd = ImGui_ImplOpenGL3_GetBackendData();
    if (!bd || bd->ShaderHandle == 0 || !driver_keeps_binaries()) return false;
    auto get_program_binary = reinterpret_cast<GetProgramBinaryFn>(imgl3wGetProcAddress("glGetProgramBinary"));
    if (!get_program_binary) return false;
    GLint length = 0;
    glGetProgramiv(bd->ShaderHandle, kProgramBinaryLength, &length);
    if (length <= 0) {
        clear_errors();
        return false;
    }
    binary.assign(std::size_t(length), '\0');
    GLsizei written = 0;
    GLenum got = 0;
    get_program_binary(bd->ShaderHandle, length, &written, &got, binary.data());
    const bool ok = glGetError() == kNoError && written > 0 && written <= length;
    clear_errors();
    if (!ok) return false;
    binary.resize(std::size_t(written));
    format = unsigned(got);
    return true;
}
