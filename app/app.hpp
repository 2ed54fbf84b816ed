// The application object the window drives: its state and the operations the
// window calls (frame, save, exit, clear colour, raw input).
#pragma once

#include "app/frame_wrapper.hpp"
#include "app/theme.hpp"
#include "app/window.hpp"
#include "platform/lock_file.hpp"

#include <filesystem>
#include <optional>
#include <string>

namespace orv::app {

class App final : public WindowApp {
public:
    struct Options {
        std::filesystem::path workspace_folder;
        bool demo = false;
        std::string theme_name = "Orvantis Dark";
        std::string font_name = "Inter";
    };

    // Builds the application: fonts, theme and style first.
    App(CreationContext& context, Options options);

    void update(WindowFrame& frame) override;
    void save(WindowStore& store) override;
    void on_exit() override;
    std::array<float, 4> clear_color() const override;
    void raw_input_hook(RawInput& input) override;

    // The lock on orvantis-app.lock while this window owns the workspace.
    std::optional<platform::LockFile> app_lock;

    ThemeState theme;
    bool demo_mode = false;
    std::filesystem::path workspace_folder;
    bool restart = false;

    // Open pieces of the interface that a broken frame closes.
    std::optional<std::string> modal;
    std::optional<std::string> study_menu;
    std::optional<std::string> compare_menu;

    const FrameWrapper& frames() const { return frame_wrapper_; }

private:
    void frame_update(WindowFrame& frame);
    void recover_from_panic();

    FrameWrapper frame_wrapper_;
};

// The clear colour of a palette: its window background, channel / 255.
std::array<float, 4> clear_color_of(const ThemePalette& palette);

}  // namespace orv::app
