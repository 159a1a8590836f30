// The demo game's dialogs, their font and texts, and the fader that covers the map
// under the title: written with the interface writers the tests share.
#include "tools/lib/DemoInterface.h"

#include "tools/lib/ControllerValueWriter.h"
#include "tools/lib/DemoDisc.h"
#include "tools/lib/DemoFont.h"
#include "tools/lib/DemoGame.h"
#include "tools/lib/DemoMaterial.h"
#include "tools/lib/FontWriter.h"
#include "tools/lib/MaterialWriter.h"
#include "tools/lib/ScriptNodeWriter.h"
#include "tools/lib/StateMachineWriter.h"
#include "tools/lib/SystemNodeWriter.h"
#include "tools/lib/TextureEncoder.h"
#include "tools/lib/TextureWriter.h"
#include "tools/lib/UIDialogNodeWriter.h"
#include "tools/lib/UIPropertyWriter.h"
#include "tools/lib/UIValueNodeWriter.h"
#include "tools/lib/UIWidgetNodeWriter.h"
#include "tools/lib/UIWriter.h"

namespace demo {

const char16_t* const kUITexts[kNumUITexts] = {u"BELL WALK", u"Play",   u"Quit",           u"Bells {number:0}",
                                               u"Paused",    u"Resume", u"Load saved game",
                                               u"Ring the bell, walker."};

namespace uifiles {

using fixture::DataFileWriter;
using fixture::Node;
using fixture::Nodes;
using fixture::ObjRef;

constexpr uint32_t kMaterialTypeId = 16;
constexpr uint32_t kRendererGuid = 0xDE300000u;
constexpr uint32_t kOpaqueMaterialType = 3;
constexpr uint32_t kStringTableGroupType = 136;
constexpr uint32_t kEnumerationTypeId = 171;
// The game globals' system messages (GUID 1, 2; entry n has sub-handle n | 1 << 16).
constexpr ObjRef kSystemMessages{kEnumerationTypeId, 1, 2};
constexpr uint32_t Message(int index) { return fixture::SubHandle(index, 1); }
constexpr int kMsgInitialUpdate = 12;
constexpr int kMsgConfirm = 20;
constexpr int kMsgBack = 21;
constexpr int kMsgAppearance = 26;

// Dialog flags.
constexpr uint32_t kOneChild = 0x1;
constexpr uint32_t kPausesGame = 0x2;
constexpr uint32_t kQuietEvents = 0x8 | 0x10 | 0x20 | 0x40 | 0x80;  // no fallback game events
constexpr uint32_t kNeverFocused = 0x800;
// The block each open dialog takes from the game's dynamic-instance pool: the title,
// the HUD and the pause dialog are open together at most (the title while it closes).
constexpr uint32_t kMenuInstanceBytes = 0x2000;
constexpr uint32_t kHudInstanceBytes = 0x1000;
// Widget flags: enabled and visible, and focusable.
constexpr uint32_t kShown = 0x3;
constexpr uint32_t kFocusable = 0x4;
constexpr uint32_t kManagesFocus = 0x1;  // list flag: the stick moves the selection

// Script codes.
constexpr int kNamed = 7;
constexpr int kParticipant1 = 1;
constexpr int kSetAssign = 0;
constexpr int kEqual = 4;
constexpr int kListSelect = 0, kListSetSize = 4;
constexpr int kListSelected = 1;
constexpr int kTextParam = 6;
constexpr int kHideDialog = 0;
constexpr int kShowFullscreen = 2, kShowUnderParent = 0;
constexpr int kPressedEdge = 0;
constexpr int kLocalController = 0;
constexpr int kPauseButton = 32;  // the plus button
constexpr int kConfirmButton = 30;  // A
constexpr int kConsoleQuit = 1;
constexpr int kScreenFader = 0;
constexpr uint32_t kFadeIn = 0x2, kFadeRestart = 0x4;
constexpr int kFullscreenLayer = 1;

ObjRef DialogRef(uint32_t guid) { return {129, kGameGuid, guid}; }
fixture::StringRef Text(UIText t) {
    return {{fixture::string_id::kStringTable, kGameGuid, kUITextsGuid}, fixture::SubHandle(t, 1)};
}
ObjRef StyleRef() { return {render::kFontStyleTypeId, kGameGuid, kUIStyleGuid}; }
Node N(float v) { return fixture::Num(v); }

// A widget of the dialog, named in the instance of the event's first participant.
fixture::UIWidgetRef Widget(uint32_t dialog, int index) {
    fixture::UIWidgetRef r;
    r.primary = kNamed;
    r.widgetTemplate = DialogRef(dialog);
    r.widgetSub = UIWidgetSub(index);
    r.instancePrimary = kParticipant1;
    return r;
}
fixture::ValueWidget ValueOf(uint32_t dialog, int index) {
    fixture::ValueWidget v;
    v.primary = kNamed;
    v.widgetTemplate = DialogRef(dialog);
    v.widgetSub = UIWidgetSub(index);
    v.instancePrimary = kParticipant1;
    return v;
}

fixture::WidgetData TextBox(const char* name, int index, UIText text, float x, float z) {
    fixture::WidgetData d;
    d.kind = fixture::ui_id::kTextBox;
    d.name = name;
    d.sub = UIWidgetSub(index);
    d.flags = kShown;
    d.position = {x, 0.0f, z};
    d.fontStyle = StyleRef();
    d.text = Text(text).table;
    d.textSub = Text(text).sub;
    return d;
}

// A dialog of a heading over a list box of two rows; the list is focused first and
// selects its first row as the dialog first updates.
fixture::DialogData MenuDialog(uint32_t guid, const char* name, UIText heading, UIText first, UIText second,
                               uint32_t flags, const Nodes& onConfirm, const Nodes& onBack) {
    fixture::WidgetData list;
    list.kind = fixture::ui_id::kListBox;
    list.name = "Menu";
    list.sub = UIWidgetSub(kListWidget);
    list.flags = kShown | kFocusable;
    list.position = {0.0f, 0.0f, kListZ};
    list.listFlags = kManagesFocus;
    list.listSource = fixture::GenericSubscriber(0);
    for (auto [row, index, z] : {std::tuple{first, kFirstRowWidget, kRowZ}, {second, kSecondRowWidget, -kRowZ}}) {
        fixture::WidgetData r = TextBox(row == first ? "First" : "Second", index, row, 0.0f, z);
        r.flags = kShown | kFocusable;
        list.children.push_back(r);
    }
    fixture::DialogData d;
    d.base.name = name;
    d.base.root.kind = fixture::ui_id::kGroup;
    d.base.root.name = "Root";
    d.base.root.sub = fixture::ui_id::kRootHandle;
    d.base.root.children = {TextBox("Heading", kHeadingWidget, heading, 0.0f, kHeadingZ), list};
    d.base.tableSize = kSecondRowWidget + 1;
    d.base.instanceSize = kMenuInstanceBytes;
    // Two items, 0 and 1: the rows; the first is selected.
    d.base.handlers.push_back(fixture::UIHandler(
        kSystemMessages, Message(kMsgInitialUpdate),
        {fixture::UIListBoxOp(Widget(guid, kListWidget), kListSetSize, N(2)),
         fixture::UIListBoxOp(Widget(guid, kListWidget), kListSelect, N(0))}));
    d.base.handlers.push_back(fixture::UIHandler(kSystemMessages, Message(kMsgConfirm), onConfirm));
    if (!onBack.empty()) d.base.handlers.push_back(fixture::UIHandler(kSystemMessages, Message(kMsgBack), onBack));
    d.flags = flags | kQuietEvents;
    d.firstFocus = UIWidgetSub(kListWidget);
    return d;
}

Node Selected(uint32_t dialog, int item) {
    return fixture::Binary(kEqual, fixture::UIListBoxInfo(ValueOf(dialog, kListWidget), kListSelected, N(0)),
                           N(static_cast<float>(item)));
}

Node HideSelf() {
    fixture::HideDialogData d;
    d.target = kHideDialog;
    d.dialog = fixture::InstanceSel(kParticipant1);
    return fixture::UIHideDialog(d);
}

Node Show(uint32_t dialog, int placement) {
    fixture::ShowDialogData d;
    d.placement = placement;
    d.dialogTemplate = fixture::UITemplateSel(kNamed, DialogRef(dialog));
    d.parent = fixture::InstanceSel(kParticipant1);
    return fixture::UIShowDialog(d);
}

// The start's uncovering fade restarts from black. The end's covering fade goes on
// from where the fader stands: a map that has ended stays covered when minus comes
// again, and one ended while it was still being uncovered darkens from there.
Node Fade(bool cover, float seconds) {
    fixture::FadeData d;
    d.fader = kScreenFader;
    d.flags = cover ? kFadeIn : kFadeRestart;
    d.placement = kFullscreenLayer;
    d.material = {kMaterialTypeId, kGameGuid, kUIFaderMaterialGuid};
    d.duration = N(seconds);
    return fixture::UIFade(d);
}

// Before the map: "Play" closes the title, which ends the front end and starts the
// map; "Quit" closes it and leaves.
fixture::DialogData TitleDialog() {
    fixture::ConsoleOpData quit;
    quit.operation = kConsoleQuit;
    const Nodes confirm = {fixture::If(Selected(kTitleGuid, 0), {HideSelf()}, {HideSelf(), fixture::ConsoleOp(quit)})};
    return MenuDialog(kTitleGuid, "Title", kTitleText, kPlayText, kQuitText, 0, confirm, {});
}

// "Resume" (or B) closes it; "Load saved game" closes it and asks the memory-card
// machine for the load. One at a time under the HUD, pausing the map while open.
fixture::DialogData PauseDialog(const ObjRef& loadRequest) {
    const Nodes confirm = {fixture::If(
        Selected(kPauseGuid, 0), {HideSelf()},
        {HideSelf(), fixture::Set(kSetAssign, fixture::ValVariable(loadRequest, fixture::machine_id::kValExternalVariable),
                                  N(1.0f))})};
    return MenuDialog(kPauseGuid, "Pause", kPausedText, kResumeText, kLoadText, kOneChild | kPausesGame, confirm,
                      {HideSelf()});
}

// The count in the top left: every update its number parameter takes the external
// variable, and the plus button opens the pause dialog under it.
fixture::DialogData HudDialog(const ObjRef& bells) {
    fixture::WidgetData count = TextBox("Count", kHeadingWidget, kBellsText, kHudX, kHudZ);
    count.paramCount = 1;
    fixture::DialogData d;
    d.base.name = "HUD";
    d.base.root.kind = fixture::ui_id::kGroup;
    d.base.root.name = "Root";
    d.base.root.sub = fixture::ui_id::kRootHandle;
    d.base.root.children = {count};
    d.base.tableSize = kHeadingWidget + 1;
    d.base.instanceSize = kHudInstanceBytes;
    d.base.handlers.push_back(fixture::UIHandler(
        kSystemMessages, Message(kMsgAppearance),
        {fixture::Set(kSetAssign, fixture::UITextInfo(ValueOf(kHudGuid, kHeadingWidget), kTextParam, N(0)),
                      fixture::ValVariable(bells, fixture::machine_id::kValExternalVariable)),
         fixture::If(fixture::ControllerState(kLocalController, kPressedEdge, kPauseButton, fixture::EntitySel(0)),
                     {Show(kPauseGuid, kShowUnderParent)}),
         fixture::If(fixture::ControllerState(kLocalController, kPressedEdge, kEndButton, fixture::EntitySel(0)),
                     {Fade(true, kCoverSeconds)})}));
    d.flags = kNeverFocused | kQuietEvents;
    return d;
}

// The line a cinematic speaks, low in the middle: the cinematic sets its text. Never
// focused, so A reaches no list through it; while it is up, A runs `skip`.
fixture::DialogData SubtitleDialog(const Nodes& skip) {
    fixture::WidgetData line;
    line.kind = fixture::ui_id::kTextBox;
    line.name = "Line";
    line.sub = UIWidgetSub(kHeadingWidget);
    line.flags = kShown;
    line.position = {0.0f, 0.0f, kSubtitleZ};
    line.fontStyle = StyleRef();
    fixture::DialogData d;
    d.base.name = "Subtitle";
    d.base.root.kind = fixture::ui_id::kGroup;
    d.base.root.name = "Root";
    d.base.root.sub = fixture::ui_id::kRootHandle;
    d.base.root.children = {line};
    d.base.tableSize = kHeadingWidget + 1;
    d.base.instanceSize = kHudInstanceBytes;
    if (!skip.empty())
        d.base.handlers.push_back(fixture::UIHandler(
            kSystemMessages, Message(kMsgAppearance),
            {fixture::If(fixture::ControllerState(kLocalController, kPressedEdge, kConfirmButton, fixture::EntitySel(0)),
                         skip)}));
    d.flags = kNeverFocused | kQuietEvents;
    return d;
}

using Files = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

std::vector<uint8_t> File(uint32_t type, uint32_t guid, const std::string& name,
                          const std::function<void(DataFileWriter&)>& body) {
    return fixture::ObjectFileBytes(false, type, kGameGuid, guid, name, 0, body);
}

// The blended material template both the font page and the fader use: its texture on
// stage 0, alpha blended, drawn over everything.
void BlendTemplate(Files& files) {
    render::PropertyDesc texture;
    texture.type = render::kPropertyTextureTypeId;
    texture.ref = {render::kTextureMapTypeId, kGameGuid, kUIFontPageGuid, true};
    render::RenderStateDesc state;
    state.blend = 1;
    state.cull = 2;
    state.depth = 0;
    render::TemplateDesc t;
    t.name = "Interface";
    t.state = render::RenderStateRecord(state);
    t.materialType = {render::kMaterialTypeTypeId, kRendererGuid, kOpaqueMaterialType, true};
    t.properties = {render::PropertyRecord(texture)};
    files.emplace_back(FileName("MaterialTemplates", kGameGuid, kUIBlendTemplateGuid, "mtt"),
                       File(render::kMaterialTemplateTypeId, kUIBlendTemplateGuid, t.name,
                            [&](DataFileWriter& w) { render::WriteMaterialTemplate(w, t); }));
}

// The font: the host typeface at kFontPixels, white with its coverage as alpha.
void FontFiles(Files& files) {
    FontPage page;
    if (!RenderFontPage(HostFontPath(), kFontPixels, &page, nullptr)) return;
    std::vector<texenc::Rgba> texels;
    for (uint8_t c : page.coverage) texels.push_back({255, 255, 255, c});
    render::TextureMapDesc t;
    t.texture.name = "InterfaceFont";
    t.texture.width = static_cast<int16_t>(page.width);
    t.texture.height = static_cast<int16_t>(page.height);
    t.format = 3;
    t.mipMapped = false;
    t.width = static_cast<uint32_t>(page.width);
    t.height = static_cast<uint32_t>(page.height);
    t.image = texenc::EncodeRGBA8(page.width, page.height, texels);
    files.emplace_back(FileName("Textures", kGameGuid, kUIFontPageGuid, "txr"),
                       File(render::kTextureMapTypeId, kUIFontPageGuid, t.texture.name,
                            [t](DataFileWriter& w) { render::WriteTextureMap(w, t); }));
    const render::MaterialDesc m =
        TexturedMaterial("InterfaceFont", {render::kMaterialTemplateTypeId, kGameGuid, kUIBlendTemplateGuid, true},
                         {render::kTextureMapTypeId, kGameGuid, kUIFontPageGuid, true});
    files.emplace_back(FileName("Materials", kGameGuid, kUIFontMaterialGuid, "mtl"),
                       File(kMaterialTypeId, kUIFontMaterialGuid, m.name,
                            [m](DataFileWriter& w) { render::WriteMaterial(w, m); }));
    render::FontDesc f;
    f.name = "Interface";
    f.pages = {{kMaterialTypeId, kGameGuid, kUIFontMaterialGuid, true}};
    f.lineHeight = page.lineHeight;
    f.baselineShift = page.baselineShift;
    f.glyphs = page.glyphs;
    f.fallback = '?';
    files.emplace_back(FileName("Fonts", kGameGuid, kUIFontGuid, "fnt"),
                       File(render::kFontTypeId, kUIFontGuid, f.name, [f](DataFileWriter& w) { WriteFont(w, f); }));
    render::FontStyleDesc s;
    s.name = "Interface";
    s.fonts = {{render::kFontTypeId, kGameGuid, kUIFontGuid, true}};
    s.scales = {kTextScale};
    // Normal, disabled, pointer over, focused, shadow.
    s.colours = {kTextNormal, 0xFF808080u, kTextNormal, kTextFocused, 0xFF000000u};
    files.emplace_back(FileName("FontStyles", kGameGuid, kUIStyleGuid, "fst"),
                       File(render::kFontStyleTypeId, kUIStyleGuid, s.name,
                            [s](DataFileWriter& w) { render::WriteFontStyle(w, s); }));
}

// The fader's material: one black texel-square on the blended template.
void FaderFiles(Files& files) {
    const render::TextureMapDesc t = ColourTexture("Black", 0x000000, true);
    files.emplace_back(FileName("Textures", kGameGuid, kUIBlackGuid, "txr"),
                       File(render::kTextureMapTypeId, kUIBlackGuid, t.texture.name,
                            [t](DataFileWriter& w) { render::WriteTextureMap(w, t); }));
    const render::MaterialDesc m =
        TexturedMaterial("Fader", {render::kMaterialTemplateTypeId, kGameGuid, kUIBlendTemplateGuid, true},
                         {render::kTextureMapTypeId, kGameGuid, kUIBlackGuid, true});
    files.emplace_back(FileName("Materials", kGameGuid, kUIFaderMaterialGuid, "mtl"),
                       File(kMaterialTypeId, kUIFaderMaterialGuid, m.name,
                            [m](DataFileWriter& w) { render::WriteMaterial(w, m); }));
}

}  // namespace uifiles

using uifiles::Files;

Files InterfaceFiles(const fixture::ObjRef& bells, const fixture::ObjRef& loadRequest, const fixture::Nodes& skip) {
    Files files;
    uifiles::BlendTemplate(files);
    uifiles::FontFiles(files);
    uifiles::FaderFiles(files);
    fixture::StringTableData table;
    table.name = "InterfaceTexts";
    for (int i = 0; i < kNumUITexts; ++i) {
        fixture::StringData s;
        s.text = kUITexts[i];
        s.sub = uifiles::Text(static_cast<UIText>(i)).sub;
        table.strings.push_back(s);
    }
    for (const char* language : kLanguageShortNames)
        files.emplace_back(FileName((std::string("StringTables/") + language).c_str(), kGameGuid, kUITextsGuid, "stb"),
                           fixture::StringTableFile(kGameGuid, kUITextsGuid, table));
    const std::pair<uint32_t, fixture::DialogData> dialogs[] = {
        {kTitleGuid, uifiles::TitleDialog()},
        {kHudGuid, uifiles::HudDialog(bells)},
        {kPauseGuid, uifiles::PauseDialog(loadRequest)},
        {kSubtitleGuid, uifiles::SubtitleDialog(skip)}};
    for (const auto& [guid, d] : dialogs)
        files.emplace_back(FileName("UITemplates", kGameGuid, guid, "ui"),
                           uifiles::File(129, guid, d.base.name, [d](fixture::DataFileWriter& w) { fixture::WriteDialog(w, d); }));
    return files;
}

std::vector<fixture::InlineObject> InterfaceAssets() {
    std::vector<fixture::InlineObject> out;
    auto add = [&](uint32_t type, uint32_t guid) { out.push_back({type, {kGameGuid, guid}, "Asset", nullptr}); };
    add(render::kTextureMapTypeId, kUIFontPageGuid);
    add(render::kTextureMapTypeId, kUIBlackGuid);
    add(render::kMaterialTemplateTypeId, kUIBlendTemplateGuid);
    add(uifiles::kMaterialTypeId, kUIFontMaterialGuid);
    add(uifiles::kMaterialTypeId, kUIFaderMaterialGuid);
    add(render::kFontTypeId, kUIFontGuid);
    add(render::kFontStyleTypeId, kUIStyleGuid);
    // Each after the dialogs it opens: a reference finds only what is loaded.
    for (uint32_t guid : {kPauseGuid, kHudGuid, kTitleGuid, kSubtitleGuid}) add(129, guid);
    return out;
}

fixture::InlineObject InterfaceTexts() {
    return {fixture::string_id::kStringTable, {kGameGuid, kUITextsGuid}, "InterfaceTexts", nullptr};
}

fixture::Nodes InterfaceGameStartActions() { return {uifiles::Show(kTitleGuid, uifiles::kShowFullscreen)}; }

fixture::Nodes InterfaceMapStartActions() {
    return {uifiles::Fade(false, kUncoverSeconds), uifiles::Show(kHudGuid, uifiles::kShowFullscreen)};
}

}  // namespace demo
