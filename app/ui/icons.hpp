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
inline constexpr char32_t kArrowRight = 0xE06C;     // a key cap of the shortcuts list
inline constexpr char32_t kCamera = 0xE10E;
inline constexpr char32_t kFloppyDisk = 0xE248;  // save
inline constexpr char32_t kStar = 0xE46A;        // outline star
inline constexpr char32_t kTrash = 0xE4A6;       // delete
inline constexpr char32_t kWallet = 0xE68A;      // paper trading
inline constexpr char32_t kRewind = 0xE6A8;      // replay
inline constexpr char32_t kPushPin = 0xE3E2;     // the pin drawing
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
inline constexpr char32_t kCheck = 0xE182;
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

// The drawing toolbar, the drawing bar and the object tree (the tools' own
// glyphs come from their table and are baked beside these).
inline constexpr char32_t kMagnet = 0xE680;
inline constexpr char32_t kPencilSimple = 0xE3B4;
inline constexpr char32_t kPencilSimpleSlash = 0xECF6;
inline constexpr char32_t kLockSimple = 0xE308;
inline constexpr char32_t kLockSimpleOpen = 0xE30A;
inline constexpr char32_t kEye = 0xE220;
inline constexpr char32_t kEyeSlash = 0xE224;
inline constexpr char32_t kArrowCounterClockwise = 0xE038;
inline constexpr char32_t kArrowLineLeft = 0xE062;
inline constexpr char32_t kArrowLineRight = 0xE064;
inline constexpr char32_t kTag = 0xE478;
inline constexpr char32_t kStack = 0xE466;
inline constexpr char32_t kX = 0xE4F6;

// The dialogs' glyphs: the picker's categories, insert, and the chart settings pages.
inline constexpr char32_t kDialogMovingAverages = 0xEA9A;
inline constexpr char32_t kDialogBands = 0xE536;
inline constexpr char32_t kDialogOscillators = 0xE000;
inline constexpr char32_t kDialogVolume = 0xE150;
inline constexpr char32_t kDialogInsert = 0xE044;
inline constexpr char32_t kDialogStatusLine = 0xE2F2;
inline constexpr char32_t kDialogScales = 0xE1CE;
inline constexpr char32_t kDialogCanvas = 0xE656;
inline constexpr char32_t kDialogScale = 0xE2D8;
// The script editor's glyphs.
inline constexpr std::array<char32_t, 31> kEditorIcons{0xEC24, 0xE1FE, 0xE1CA, 0xE3D0, 0xE1BC, 0xE13A, 0xE25A, 0xE1DA,
                                                       0xE308, 0xE4F6, 0xE136, 0xE13C, 0xE4F8, 0xE156, 0xE248, 0xE5DE,
                                                       0xE256, 0xE30C, 0xE258, 0xE236, 0xE3B4, 0xE4A6, 0xE434, 0xE860,
                                                       0xEC7C, 0xE6DC, 0xEB2C, 0xE330, 0xEB24, 0xEB26, 0xE1FE};

// The watchlist panel's glyphs: add, add section, collapsed section, empty list.
inline constexpr char32_t kPlus = 0xE3D4;
inline constexpr char32_t kRowsPlusBottom = 0xE5A2;
inline constexpr char32_t kCaretRight = 0xE13A;
inline constexpr char32_t kListDashes = 0xE2F8;
inline constexpr char32_t kArrowLineUp = 0xE066;

// The seasonality tab's failure placeholder and the calendar widget's rail button.
inline constexpr char32_t kCalendarX = 0xE10C;
inline constexpr char32_t kCalendarDots = 0xE7B4;

// The screener's "Add filter".
inline constexpr char32_t kFilterAdd = 0xE266;
// The refresh button's circular arrows.
inline constexpr char32_t kRefreshArrows = 0xE094;

// The two devices of a device transfer.
inline constexpr char32_t kLaptop = 0xE586;
// The two sources of an import: a file, another device.
inline constexpr char32_t kImportFromFile = 0xE61E;
inline constexpr char32_t kImportFromDevice = 0xE4EA;
// Stands in for "→" in sentences: the text faces have no arrows.
inline constexpr char32_t kArrowRightText = 0xE06C;

// The first-run screen's markets and check mark, and the index and commodity badges.
inline constexpr char32_t kCurrencyBtc = 0xE618;
inline constexpr char32_t kCurrencyDollar = 0xE550;
inline constexpr char32_t kCurrencyInr = 0xE558;
inline constexpr char32_t kDrop = 0xE210;
inline constexpr char32_t kBank = 0xE0B4;
inline constexpr char32_t kBarn = 0xEC72;

// The what's-new window: its gift badge and the release items' glyphs.
inline constexpr char32_t kGift = 0xE276;
inline constexpr std::array<char32_t, 33> kReleaseIcons{
    0xE6A2, 0xE30C, 0xE6C8, 0xE168, 0xE156, 0xE6EE, 0xE2CA, 0xE244, 0xE288, 0xE1EC, 0xE40C,
    0xE4EA, 0xE108, 0xE2DE, 0xE094, 0xE464, 0xE472, 0xE4E2, 0xE17E, 0xE15A, 0xE332, 0xEAE0,
    0xE32E, 0xE006, 0xE150, 0xE154, 0xE344, 0xE4D6, 0xE3B6, 0xE6A8, 0xE692, 0xE2D8, 0xE7B4};

inline constexpr std::array kInterfaceIcons{
    kGift,
    kReleaseIcons[0],
    kReleaseIcons[1],
    kReleaseIcons[2],
    kReleaseIcons[3],
    kReleaseIcons[4],
    kReleaseIcons[5],
    kReleaseIcons[6],
    kReleaseIcons[7],
    kReleaseIcons[8],
    kReleaseIcons[9],
    kReleaseIcons[10],
    kReleaseIcons[11],
    kReleaseIcons[12],
    kReleaseIcons[13],
    kReleaseIcons[14],
    kReleaseIcons[15],
    kReleaseIcons[16],
    kReleaseIcons[17],
    kReleaseIcons[18],
    kReleaseIcons[19],
    kReleaseIcons[20],
    kReleaseIcons[21],
    kReleaseIcons[22],
    kReleaseIcons[23],
    kReleaseIcons[24],
    kReleaseIcons[25],
    kReleaseIcons[26],
    kReleaseIcons[27],
    kReleaseIcons[28],
    kReleaseIcons[29],
    kReleaseIcons[30],
    kCurrencyBtc,
    kCurrencyDollar,
    kCurrencyInr,
    kDrop,
    kBank,
    kBarn,
    kFilterAdd,
    kLaptop,
    kImportFromFile,
    kImportFromDevice,
    kArrowRightText,
    kRefreshArrows,
    kCalendarX,
    kCalendarDots,
    kPlus,
    kRowsPlusBottom,
    kCaretRight,
    kListDashes,
    kX,
    kArrowLineUp,
    kDialogMovingAverages,
    kDialogBands,
    kDialogOscillators,
    kDialogVolume,
    kDialogInsert,
    kDialogStatusLine,
    kDialogScales,
    kDialogCanvas,
    kDialogScale,
    kWarningCircle,
    kArrowLeft,
    kArrowRight,
    kCamera,
    kFloppyDisk,
    kStar,
    kTrash,
    kWallet,
    kRewind,
    kMagnifier,
    kPlusCircle,
    kCaretDown,
    kCaretUp,
    kFunction,
    kSquaresFour,
    kUndo,
    kRedo,
    kGear,
    kCornersOut,
    kCornersIn,
    kFolderSimple,
    kLayout,
    kRestore,
    kMaximize,
    kCaretDoubleRight,
    kCaretDoubleLeft,
    kSun,
    kMoon,
    kKeyboard,
    kChartLine,
    kTable,
    kImportDone,
    kCheck,
    kImportFailed,
    kListBullets,
    kBellSimple,
    kTreeStructure,
    kFire,
    kBookOpen,
    kCalendarBlank,
    kNewspaper,
    kChatCircle,
    kRobot,
    kLegendCaretDown,
    kLegendCaretUp,
    kLegendSun,
    kLegendMoon,
    kLegendWarningCircle,
    kLegendWifiSlash,
    kLegendInfo,
    kLegendEye,
    kLegendEyeSlash,
    kLegendGear,
    kLegendCode,
    kLegendRemove,
    kLegendMore,
    kReplaySelect,
    kReplayPause,
    kReplayPlay,
    kReplayStep,
    kReplaySpeed,
    kReplayLive,
    kNewestBar,
    kCopy,
    kFilePlus,
    kSlidersPage,
    kDatabasePage,
    kArrowsPage,
    kMagnet,
    kPencilSimple,
    kPencilSimpleSlash,
    kLockSimple,
    kLockSimpleOpen,
    kArrowCounterClockwise,
    kArrowLineLeft,
    kArrowLineRight,
    kTag,
    kStack,
    kPushPin,
    kDrawingIcons[1],
    kDrawingIcons[2],
    kDrawingIcons[3],
    kDrawingIcons[4],
    kDrawingIcons[5],
    kDrawingIcons[6],
    kDrawingIcons[7],
    kDrawingIcons[8],
    kDrawingIcons[9],
    kDrawingIcons[10],
    kDrawingIcons[11],
    kDrawingIcons[12],
    kDrawingIcons[13],
    kDrawingIcons[14],
    kDrawingIcons[15],
    kEditorIcons[0],
    kEditorIcons[1],
    kEditorIcons[2],
    kEditorIcons[4],
    kEditorIcons[5],
    kEditorIcons[7],
    kEditorIcons[8],
    kEditorIcons[12],
    kEditorIcons[13],
    kEditorIcons[15],
    kEditorIcons[16],
    kEditorIcons[18],
    kEditorIcons[19],
    kEditorIcons[20],
    kEditorIcons[22],
    kEditorIcons[23],
    kEditorIcons[24],
    kEditorIcons[25],
    kEditorIcons[26],
    kEditorIcons[28],
    kEditorIcons[29],
};

// The drawing tools' glyphs, in the order of DrawTool (chart/mod/drawing.hpp):
// the toolbar draws them, so the atlas bakes them.
inline constexpr std::array kDrawingToolIcons{
    char32_t(0xE1D8), char32_t(0xE21E), char32_t(0xE310), char32_t(0xE6B8), char32_t(0xE6D2), char32_t(0xE092),
    char32_t(0xEB06), char32_t(0xE092), char32_t(0xE32A), char32_t(0xE06C), char32_t(0xED70), char32_t(0xE3D4),
    char32_t(0xECC6), char32_t(0xE5A2), char32_t(0xE2F4), char32_t(0xE27E), char32_t(0xE6D4), char32_t(0xE4B0),
    char32_t(0xE4AE), char32_t(0xE4AC), char32_t(0xEB04), char32_t(0xEB06), char32_t(0xE6B8), char32_t(0xE3F0),
    char32_t(0xE18A), char32_t(0xE6F0), char32_t(0xE48A), char32_t(0xE52E), char32_t(0xE518), char32_t(0xE5D8),
    char32_t(0xE152), char32_t(0xE50E), char32_t(0xE156), char32_t(0xE478), char32_t(0xEC76), char32_t(0xE546),
    char32_t(0xE2CE), char32_t(0xE34C), char32_t(0xE154), char32_t(0xE802), char32_t(0xEA9A), char32_t(0xECC6),
    char32_t(0xE27E), char32_t(0xE150), char32_t(0xE8B6), char32_t(0xEAA0), char32_t(0xE7BC), char32_t(0xE278),
    char32_t(0xEAA0), char32_t(0xE6D4), char32_t(0xE27E), char32_t(0xE27E), char32_t(0xE6D4), char32_t(0xE27E),
    char32_t(0xE546), char32_t(0xECC6), char32_t(0xE278), char32_t(0xE6D4), char32_t(0xE546), char32_t(0xE192),
    char32_t(0xE6D4), char32_t(0xE598), char32_t(0xE16C), char32_t(0xEC8C), char32_t(0xE6D0), char32_t(0xEB58),
    char32_t(0xE9FA), char32_t(0xE462), char32_t(0xEAA0), char32_t(0xE18C), char32_t(0xEB00), char32_t(0xEA9A),
    char32_t(0xE492), char32_t(0xEA9A), char32_t(0xE598), char32_t(0xE62A), char32_t(0xE6D0), char32_t(0xE18A),
    char32_t(0xE318), char32_t(0xE4AE), char32_t(0xE462), char32_t(0xE18C), char32_t(0xE52E), char32_t(0xE34C),
    char32_t(0xE3E2), char32_t(0xE178), char32_t(0xEC5E), char32_t(0xE476), char32_t(0xE2CA), char32_t(0xE2E6)};

// The agent panel's glyphs: the composer's buttons, the attachment kinds and the tools' lines.
inline constexpr char32_t kArrowUp = 0xE08E;
inline constexpr char32_t kPaperclip = 0xE39A;
inline constexpr char32_t kCaretLeft = 0xE138;
inline constexpr char32_t kNotePencil = 0xE34C;
inline constexpr char32_t kChatsCircle = 0xE17E;
inline constexpr std::array kAgentPanelIcons{
    kArrowUp,         kPaperclip,       kCaretLeft,       kNotePencil,      kChatsCircle,     char32_t(0xE2CA),
    char32_t(0xE914), char32_t(0xEB1C), char32_t(0xE702), char32_t(0xE23A), char32_t(0xE230), char32_t(0xE156),
    char32_t(0xE19A), char32_t(0xE710), char32_t(0xE606), char32_t(0xE32C), char32_t(0xE150), char32_t(0xE3B2),
    char32_t(0xE79E), char32_t(0xE006), char32_t(0xE15A), char32_t(0xEAE8), char32_t(0xE256), char32_t(0xE288),
    char32_t(0xEADC), char32_t(0xE5D4), char32_t(0xE182), char32_t(0xE3DE), char32_t(0xE57E), char32_t(0xE610),
    char32_t(0xE4C4),
};

// The glyph as UTF-8 text.
std::string text(char32_t glyph);

}  // namespace orv::app::icon
