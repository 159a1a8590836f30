// The demo's start-up loading screen: its texture, material template, material, sprite
// and dialog in files of their own, listed in the screen's group so that they load
// with it, and the event that opens the dialog full screen.
#include "tools/lib/DemoLoadingScreen.h"

#include "tools/lib/DemoMaterial.h"
#include "tools/lib/FontWriter.h"
#include "tools/lib/GameWriter.h"
#include "tools/lib/MapWriter.h"
#include "tools/lib/MaterialWriter.h"
#include "tools/lib/ScriptWriter.h"
#include "tools/lib/UIDialogNodeWriter.h"
#include "tools/lib/UIWriter.h"

namespace demo {

namespace {

using fixture::DataFileWriter;

// The ids run on from kLoadingAssetBase in load order: texture 0xC000, template 0xC001, material
// 0xC002, sprite 0xC003, dialog 0xC004. They share kGameGuid with the game's other objects, so a
// new one must not land on an id in use; the load request in DemoPlay.cpp, for one, has 0xC008.
constexpr uint32_t kScreenTexture = kLoadingAssetBase, kScreenTemplate = kLoadingAssetBase + 1,
                   kScreenMaterial = kLoadingAssetBase + 2, kScreenSprite = kLoadingAssetBase + 3,
                   kScreenDialog = kLoadingAssetBase + 4;
// The renderer configuration's opaque material type (tools/lib/DemoDisc.cpp).
constexpr uint32_t kScreenRendererGuid = 0xDE300000u, kScreenMaterialType = 3;

// Wraps what the body writes as an object file under kGameGuid. The result is finished bytes, so
// the body has run by the time this returns and the callers' lambdas may capture their locals by
// reference.
std::vector<uint8_t> ScreenFile(uint32_t type, uint32_t b, const std::string& name,
                          const std::function<void(DataFileWriter&)>& body) {
    return fixture::ObjectFileBytes(false, type, kGameGuid, b, name, 0, body);
}

}  // namespace

// Builds each description in memory, writes it to a file of its own, then writes the screen's
// file, which lists the five assets and holds the event. The pieces find each other by GUID alone,
// so an id has to be the same in the file's path, its contents, the references to it and the
// group's row.
std::vector<std::pair<std::string, std::vector<uint8_t>>> LoadingScreenFiles(const GameSpec& spec) {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    const GameLoading& l = spec.loading;
    if (!l.present) return files;
    const render::Ref texture{render::kTextureMapTypeId, kGameGuid, kScreenTexture, false};
    const render::Ref materialTemplate{render::kMaterialTemplateTypeId, kGameGuid, kScreenTemplate, false};
    const render::Ref material{render::kMaterialTypeId, kGameGuid, kScreenMaterial, false};

    // The mask drops the byte above the colour, since ColourTexture takes 0xRRGGBB: 0xFF204060
    // becomes 0x204060. The false asks for the checker rather than one flat colour.
    const render::TextureMapDesc tex = ColourTexture("Loading", l.colour.Argb() & 0xFFFFFFu, false);
    files.emplace_back(FileName("Textures", kGameGuid, kScreenTexture, "txr"),
                       ScreenFile(render::kTextureMapTypeId, kScreenTexture, "Loading",
                                  [&](DataFileWriter& w) { render::WriteTextureMap(w, tex); }));
    // Drawn over the cleared frame as it is: no depth test, no culling, no blending.
    render::PropertyDesc property;
    // The template's single property is the same texture that the material puts on stage 0 below,
    // so a change of texture has to reach both.
    property.type = render::kPropertyTextureTypeId;
    property.ref = texture;
    render::RenderStateDesc state;
    state.cull = 2;
    state.depth = 0;
    render::TemplateDesc t;
    t.name = "Loading";
    t.state = render::RenderStateRecord(state);
    // The material type is the renderer configuration's object, under its own GUID rather than the
    // game's, so it gets neither a file nor a row in the group here.
    t.materialType = {render::kMaterialTypeTypeId, kScreenRendererGuid, kScreenMaterialType, true};
    t.properties = {render::PropertyRecord(property)};
    files.emplace_back(FileName("MaterialTemplates", kGameGuid, kScreenTemplate, "mtt"),
                       ScreenFile(render::kMaterialTemplateTypeId, kScreenTemplate, t.name,
                                  [&](DataFileWriter& w) { render::WriteMaterialTemplate(w, t); }));
    const render::MaterialDesc m = TexturedMaterial("Loading", materialTemplate, texture);
    files.emplace_back(FileName("Materials", kGameGuid, kScreenMaterial, "mtl"),
                       ScreenFile(render::kMaterialTypeId, kScreenMaterial, m.name,
                                  [&](DataFileWriter& w) { render::WriteMaterial(w, m); }));

    // The sprite shows the whole texture once; the widget gives it the panel's size.
    render::SpriteSimpleDesc sprite;
    sprite.sprite.name = "Loading";
    // The sprite and the panel both take their size from the loading section; keep the two in
    // step.
    sprite.sprite.size[0] = l.width;
    sprite.sprite.size[1] = l.height;
    sprite.material = material;
    fixture::WidgetData panel;
    panel.kind = fixture::ui_id::kSprite;
    panel.name = "Panel";
    panel.sub = (1u << 16) | 1u;
    // Names the sprite by type and GUID; its file is written further down under the same id.
    panel.sprite = {render::kSpriteSimpleTypeId, kGameGuid, kScreenSprite};
    panel.size = {l.width, l.height};
    fixture::DialogData dialog;
    dialog.base.name = "Loading";
    dialog.base.root.kind = fixture::ui_id::kGroup;
    dialog.base.root.name = "Main";
    dialog.base.root.sub = fixture::ui_id::kRootHandle;
    // The root takes a copy of the panel, so the panel has to be filled in before this line.
    dialog.base.root.children = {panel};

    files.emplace_back(FileName("Sprites", kGameGuid, kScreenSprite, "spr"),
                       ScreenFile(render::kSpriteSimpleTypeId, kScreenSprite, sprite.sprite.name,
                                  [&](DataFileWriter& w) { render::WriteSpriteSimple(w, sprite); }));
    files.emplace_back(FileName("UITemplates", kGameGuid, kScreenDialog, "ui"),
                       ScreenFile(fixture::ui_id::kDialog, kScreenDialog, dialog.base.name,
                                  [&](DataFileWriter& w) { fixture::WriteDialog(w, dialog); }));

    // Leaves first: each reference finds what it names loaded.
    std::vector<fixture::GroupRecord> groups = {{render::kTextureMapTypeId, {}}};
    // The order follows the references: the material names the template and the texture, the
    // sprite names the material, and the dialog names the sprite. All five go in the one group,
    // whatever their type. The null body leaves the contents to the asset's own file, so a new
    // asset needs both a file above and a row here. The first row spells out std::pair because the
    // bare braces after it take their type from it.
    for (const auto& [type, b] : {std::pair{render::kTextureMapTypeId, kScreenTexture},
                                  {render::kMaterialTemplateTypeId, kScreenTemplate},
                                  {render::kMaterialTypeId, kScreenMaterial},
                                  {render::kSpriteSimpleTypeId, kScreenSprite},
                                  {fixture::ui_id::kDialog, kScreenDialog}})
        groups[0].objects.push_back({type, {kGameGuid, b}, "Asset", nullptr});

    fixture::ShowDialogData show;
    show.placement = 2;  // full screen
    show.dialogTemplate = fixture::UITemplateSel(7, {fixture::ui_id::kDialog, kGameGuid, kScreenDialog});  // named
    // The event's whole action list is this one node, which finds the dialog by its GUID.
    const fixture::Nodes started = {fixture::UIShowDialog(show)};
    // The start-up screen: the game's own GUID.
    files.emplace_back("LoadingScreens/0000000100000001.ls",
                       fixture::LoadingScreenFile(
                           1, 1, 3, [&](DataFileWriter& w) { fixture::Event(w, 2, started); },
                           [&](DataFileWriter& w) { fixture::WriteGroups(w, groups); }));
    return files;
}

}  // namespace demo
