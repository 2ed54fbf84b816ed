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

// The shell's bars and menus.
inline constexpr char32_t kMagnifier = 0xE30C;
inline constexpr char32_t kPlusCircle = 0xE3D6;
inline constexpr char32_t kCaretDown = 0xE136;
inline constexpr char32_t kCaretUp = 0xE13C;
inline constexpr char32_t kFunction = 0xEBE4;
inline constexpr char32_t kSquaresFour = 0xE464;
inline constexpr char32_t kUndo = 0xE08A;
inline constexpr char32_t kRedo = 0xE08C;
inline constexpr char32_t kGear = 0xE272;
inline constexpr char32_t kCornersOut = 0xE1D0;
inline constexpr char32_t kCornersIn = 0xE1CE;
inline constexpr char32_t kFolderSimple = 0xE25A;
inline constexpr char32_t kLayout = 0xE6D6;
inline constexpr char32_t kRestore = 0xE09E;
inline constexpr char32_t kMaximize = 0xE0A6;
inline constexpr char32_t kCaretDoubleRight = 0xE12A;
inline constexpr char32_t kCaretDoubleLeft = 0xE128;
inline constexpr char32_t kSun = 0xE472;
inline constexpr char32_t kMoon = 0xE330;
inline constexpr char32_t kKeyboard = 0xE2D8;
inline constexpr char32_t kChartLine = 0xE154;
inline constexpr char32_t kTable = 0xE476;
inline constexpr char32_t kImportDone = 0xE184;
inline constexpr char32_t kImportFailed = 0xE4E0;

// The icon rail's sidebar widgets.
inline constexpr char32_t kListBullets = 0xE2F2;
inline constexpr char32_t kBellSimple = 0xE0D0;
inline constexpr char32_t kTreeStructure = 0xE67C;
inline constexpr char32_t kFire = 0xE242;
inline constexpr char32_t kBookOpen = 0xE0E6;
inline constexpr char32_t kCalendarBlank = 0xE10A;
inline constexpr char32_t kNewspaper = 0xE344;
inline constexpr char32_t kChatCircle = 0xE168;
inline constexpr char32_t kRobot = 0xE762;

// The chart legend's glyphs.
inline constexpr char32_t kLegendCaretDown = 0xE136;
inline constexpr char32_t kLegendCaretUp = 0xE13C;
inline constexpr char32_t kLegendSun = 0xE472;
inline constexpr char32_t kLegendMoon = 0xE330;
inline constexpr char32_t kLegendWarningCircle = 0xE4E2;
inline constexpr char32_t kLegendWifiSlash = 0xE4F2;
inline constexpr char32_t kLegendInfo = 0xE2CE;
inline constexpr char32_t kLegendEye = 0xE220;
inline constexpr char32_t kLegendEyeSlash = 0xE224;
inline constexpr char32_t kLegendGear = 0xE272;
inline constexpr char32_t kLegendCode = 0xE1BC;
inline constexpr char32_t kLegendRemove = 0xE4F6;
inline constexpr char32_t kLegendMore = 0xE1FE;

// The replay bar's and the newest-bar button's glyphs.
inline constexpr char32_t kReplaySelect = 0xEAE0;
inline constexpr char32_t kReplayPause = 0xE39E;
inline constexpr char32_t kReplayPlay = 0xE3D0;
inline constexpr char32_t kReplayStep = 0xE5A6;
inline constexpr char32_t kReplaySpeed = 0xE628;
inline constexpr char32_t kReplayLive = 0xE6A6;
inline constexpr char32_t kNewestBar = 0xE12A;
// The layouts menu.
inline constexpr char32_t kCopy = 0xE1CA;
inline constexpr char32_t kFilePlus = 0xE236;
// The settings pages' tabs (the others share the chart, keyboard and info glyphs).
inline constexpr char32_t kSlidersPage = 0xE434;
inline constexpr char32_t kDatabasePage = 0xE1DE;
inline constexpr char32_t kArrowsPage = 0xE0A0;

inline constexpr std::array kInterfaceIcons{
    kWarningCircle, kArrowLeft, kCamera, kFloppyDisk, kStar, kTrash, kWallet, kRewind, kMagnifier,
    kPlusCircle, kCaretDown, kCaretUp, kFunction, kSquaresFour, kUndo, kRedo, kGear, kCornersOut, kCornersIn,
    kFolderSimple, kLayout, kRestore, kMaximize, kCaretDoubleRight, kCaretDoubleLeft, kSun, kMoon, kKeyboard,
    kChartLine, kTable, kImportDone, kImportFailed, kListBullets, kBellSimple, kTreeStructure, kFire,
    kBookOpen, kCalendarBlank, kNewspaper, kChatCircle, kRobot, kLegendCaretDown, kLegendCaretUp, kLegendSun,
    kLegendMoon, kLegendWarningCircle, kLegendWifiSlash, kLegendInfo, kLegendEye, kLegendEyeSlash,
    kLegendGear, kLegendCode, kLegendRemove, kLegendMore, kReplaySelect, kReplayPause, kReplayPlay,
    kReplayStep, kReplaySpeed, kReplayLive, kNewestBar, kCopy, kFilePlus, kSlidersPage, kDatabasePage, kArrowsPage,
    kPushPin, kDrawingIcons[1], kDrawingIcons[2], kDrawingIcons[3], kDrawingIcons[4], kDrawingIcons[5], kDrawingIcons[6], kDrawingIcons[7], kDrawingIcons[8], kDrawingIcons[9], kDrawingIcons[10], kDrawingIcons[11], kDrawingIcons[12], kDrawingIcons[13], kDrawingIcons[14], kDrawingIcons[15],
};

// The glyph as UTF-8 text.
std::string text(char32_t glyph);

}  // namespace orv::app::icon
