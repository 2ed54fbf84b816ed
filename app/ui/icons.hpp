// Glyphs of the Phosphor icon font (regular weight) that the interface draws,
// written inside ordinary text. Only the glyphs listed in kInterfaceIcons are
// baked into the font atlas, which keeps start-up fast: add a glyph there
// when a panel starts drawing it.
#pragma once

#include <array>
#include <string>

namespace orv::app::icon {

inline constexpr char32_t kWarningCircle = 0xE006;  // alert pop-ups
inline constexpr char32_t kArrowLeft = 0xE058;      // the onboarding "Back" button
inline constexpr char32_t kCamera = 0xE10E;
inline constexpr char32_t kFloppyDisk = 0xE248;     // save
inline constexpr char32_t kStar = 0xE46A;           // outline star
inline constexpr char32_t kTrash = 0xE4A6;          // delete
inline constexpr char32_t kWallet = 0xE68A;         // paper trading
inline constexpr char32_t kRewind = 0xE6A8;         // replay
inline constexpr char32_t kPushPin = 0xE3E2;        // the pin drawing
// The icons of the icon drawing, in the order of DrawIcon.
inline constexpr std::array<char32_t, 16> kDrawingIcons{0xE46A, 0xE244, 0xE47C, 0xE184, 0xE4E2, 0xE2DE, 0xE242, 0xE2A8,
                                                        0xE0CE, 0xE0EA, 0xE1EC, 0xE436, 0xE4AE, 0xE4AC, 0xE2CE, 0xE4F6};

inline constexpr std::array kInterfaceIcons{
    kWarningCircle, kArrowLeft, kCamera, kFloppyDisk, kStar, kTrash, kWallet, kRewind, kPushPin,
    kDrawingIcons[1], kDrawingIcons[2], kDrawingIcons[3], kDrawingIcons[4], kDrawingIcons[5], kDrawingIcons[6],
    kDrawingIcons[7], kDrawingIcons[8], kDrawingIcons[9], kDrawingIcons[10], kDrawingIcons[11], kDrawingIcons[12],
    kDrawingIcons[13], kDrawingIcons[14], kDrawingIcons[15],
};

// The glyph as UTF-8 text.
std::string text(char32_t glyph);

}  // namespace orv::app::icon
