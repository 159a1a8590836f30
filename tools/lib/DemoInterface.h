// The demo game's interface: a title dialog before the map starts (a heading and a
// list of "Play" and "Quit"), a HUD that counts the bell's rings, a pause dialog on
// the plus button ("Resume" and "Load saved game"), and the screen fader that
// uncovers the map as it starts. Everything is data: interface templates, a font of
// the host's typeface, a font style and a string table, driven by the templates' own
// message handlers and the game's and map's start events.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/lib/MapWriter.h"
#include "tools/lib/ScriptWriter.h"

namespace demo {

// The interface objects' GUIDs (second word; the first is kGameGuid).
constexpr uint32_t kUIFontGuid = 0xC000;
constexpr uint32_t kUIFontPageGuid = 0xC001;
constexpr uint32_t kUIBlendTemplateGuid = 0xC002;
constexpr uint32_t kUIFontMaterialGuid = 0xC003;
constexpr uint32_t kUIStyleGuid = 0xC004;
constexpr uint32_t kUITextsGuid = 0xC005;
constexpr uint32_t kUIBlackGuid = 0xC006;
constexpr uint32_t kUIFaderMaterialGuid = 0xC007;
constexpr uint32_t kTitleGuid = 0xC010;
constexpr uint32_t kHudGuid = 0xC011;
constexpr uint32_t kPauseGuid = 0xC012;
constexpr uint32_t kSubtitleGuid = 0xC013;

// The widgets' sub-handles: index | salt 1 << 16. In every dialog 1 is the heading
// (the HUD's count), 2 the list box and 3 and 4 its two rows.
constexpr uint32_t UIWidgetSub(int index) { return (1u << 16) | static_cast<uint32_t>(index); }
constexpr int kHeadingWidget = 1, kListWidget = 2, kFirstRowWidget = 3, kSecondRowWidget = 4;

// The texts, in the table's order.
enum UIText : int {
    kTitleText,
    kPlayText,
    kQuitText,
    kBellsText,
    kPausedText,
    kResumeText,
    kLoadText,
    kLineText,  // the opening cinematic's spoken line
    kNumUITexts
};
extern const char16_t* const kUITexts[kNumUITexts];

// Where the widgets stand on the 640 x 480 screen layer (origin at the centre, z up):
// the title's heading, its list, the rows within a list, the HUD's count.
constexpr float kHeadingZ = 80.0f;
constexpr float kListZ = -40.0f;
constexpr float kRowZ = 24.0f;  // the first row above the list's centre, the second as far below
constexpr float kHudX = -200.0f, kHudZ = 200.0f;
// The subtitle's line, centred low on the screen.
constexpr float kSubtitleZ = -170.0f;
// The font's pixel size and the style's scale: text is drawn kFontPixels x kTextScale high.
constexpr int kFontPixels = 16;
constexpr float kTextScale = 2.0f;
// The style's colours (0xAARRGGBB): normal white, focused yellow.
constexpr uint32_t kTextNormal = 0xFFFFFFFFu;
constexpr uint32_t kTextFocused = 0xFFFFE000u;

// The screen fader's fades, in seconds: the one that uncovers the map as it starts,
// and the one that covers it at its end.
constexpr float kUncoverSeconds = 1.0f;
constexpr float kCoverSeconds = 1.0f;
// What ends the map: the minus button.
constexpr int kEndButton = 21;

// The interface's files: the font, its page and material, the style, the fader's
// black material, the texts (in every language's folder) and the four dialogs.
// `bells` is the external variable the HUD shows; `loadRequest` the one the pause
// dialog's "Load saved game" sets for the memory-card machine; `skip` what A does
// while the subtitle box is up (it stops the cinematic that speaks).
std::vector<std::pair<std::string, std::vector<uint8_t>>> InterfaceFiles(const fixture::ObjRef& bells,
                                                                        const fixture::ObjRef& loadRequest,
                                                                        const fixture::Nodes& skip = {});
// What the game loads of them, leaves first (a group of the game after its texts).
std::vector<fixture::InlineObject> InterfaceAssets();
// The texts' table, for the game's string-table group.
fixture::InlineObject InterfaceTexts();
// Game start: the title dialog opens; the game's front end runs while it is open.
fixture::Nodes InterfaceGameStartActions();
// Map start: the screen fader uncovers the map from black and the HUD opens.
fixture::Nodes InterfaceMapStartActions();

}  // namespace demo
