// The demo game's world: the game section's lines read into a GameSpec, and the
// world's files written from it. Every mesh is a box computed here; every texture a
// checker in its box's colour.
#include "tools/lib/DemoGame.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "tools/lib/CollisionMaskWriter.h"
#include "tools/lib/DemoMaterial.h"
#include "tools/lib/DemoVehicle.h"
#include "tools/lib/EnvironmentWriter.h"
#include "tools/lib/GameWriter.h"
#include "tools/lib/LightWriter.h"
#include "tools/lib/MaterialWriter.h"
#include "tools/lib/MeshWriter.h"
#include "tools/lib/RoomWriter.h"
#include "tools/lib/ScriptWriter.h"
#include "tools/lib/ShapeWriter.h"
#include "tools/lib/StateMachineWriter.h"
#include "tools/lib/TextureWriter.h"

namespace demo {

const char* const kTriggerActions[4] = {"load-set", "bell", "save", "drive"};

namespace {

using fixture::DataFileWriter;
using Files = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

// Type ids of what the world's files hold.
constexpr uint32_t kStaticMeshType = 20;
constexpr uint32_t kStaticModelTemplateType = 30;
constexpr uint32_t kStaticModelType = 29;
constexpr uint32_t kMaterialType = 16;
constexpr uint32_t kTriggerType = 155;
constexpr uint32_t kTriggerGroupType = 156;
constexpr uint32_t kExternalVariableGroupType = 359;
// The opaque material type of the disc's renderer configuration.
constexpr uint32_t kRendererGuid = 0xDE300000u;
constexpr uint32_t kOpaqueMaterialType = 3;

constexpr uint32_t kOmniTemplateGuid = 0x11;
constexpr uint32_t kSkyGuid = 0x12;
constexpr uint32_t kMaskGuid = 0x13;
constexpr uint32_t kSurfaceTableGuid = 0x15;
constexpr uint32_t kSurfaceTableType = 696;
// Half the sky box's side: it holds every region (whose coordinates stay within
// kLimit) and stays within the 16-bit positions.
constexpr float kSkyHalf = 120.0f;
constexpr uint32_t kLightTemplateBase = 0x9000;
constexpr uint32_t kPrefabTemplateBase = 0xA000;

// Coordinates and sizes stay within the mesh's 16-bit positions at this scale.
constexpr float kPositionScale = 256.0f;
// The console draws texture coordinates with twelve fraction bits whatever the mesh
// says, so the mesh's scale is that one: a coordinate stays below 8.
constexpr float kTexCoordScale = 4096.0f;
constexpr float kTexCoordLimit = 32767.0f / kTexCoordScale;
constexpr float kLimit = 100.0f;
// Floors are slabs this thick with their top at height 0.
constexpr float kFloorThickness = 0.25f;

bool Number(const std::string& text, float* out) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const double v = strtod(text.c_str(), &end);
    if (*end || errno || !std::isfinite(v)) return false;
    *out = static_cast<float>(v);
    return true;
}

bool ParseColour(const std::string& text, Colour* out) {
    if (text.size() != 6) return false;
    for (char c : text)
        if (!isxdigit(static_cast<unsigned char>(c))) return false;
    const unsigned long v = strtoul(text.c_str(), nullptr, 16);
    out->r = static_cast<uint8_t>(v >> 16);
    out->g = static_cast<uint8_t>(v >> 8);
    out->b = static_cast<uint8_t>(v);
    return true;
}

int FindRegion(const GameSpec& s, const std::string& name) {
    for (size_t i = 0; i < s.regions.size(); ++i)
        if (s.regions[i].name == name) return static_cast<int>(i);
    return -1;
}

int FindSet(const GameSpec& s, const std::string& name) {
    for (size_t i = 0; i < s.sets.size(); ++i)
        if (s.sets[i].name == name) return static_cast<int>(i);
    return -1;
}

// Reads the words from `at` as numbers into each pointer in turn.
class Words {
public:
    Words(const std::vector<std::string>& words, std::string* why) : m_words(words), m_why(why) {}
    bool Count(size_t least, size_t most, const char* form) {
        if (m_words.size() < least || m_words.size() > most) {
            *m_why = std::string("expected \"") + form + "\"";
            return false;
        }
        return true;
    }
    bool Num(size_t at, float* out, float low = -kLimit, float high = kLimit) {
        if (!Number(m_words[at], out)) {
            *m_why = "\"" + m_words[at] + "\" is not a number";
            return false;
        }
        if (*out < low || *out > high) {
            char text[96];
            snprintf(text, sizeof text, "%s is outside %g to %g", m_words[at].c_str(), low, high);
            *m_why = text;
            return false;
        }
        return true;
    }
    bool Vec(size_t at, Vec3* out, float low = -kLimit, float high = kLimit) {
        return Num(at, &(*out)[0], low, high) && Num(at + 1, &(*out)[1], low, high) &&
               Num(at + 2, &(*out)[2], low, high);
    }
    bool Col(size_t at, Colour* out) {
        if (!ParseColour(m_words[at], out)) {
            *m_why = "\"" + m_words[at] + "\" is not a colour (six hexadecimal digits RRGGBB)";
            return false;
        }
        return true;
    }
    bool Region(size_t at, const GameSpec& s, int* out) {
        *out = FindRegion(s, m_words[at]);
        if (*out < 0) {
            *m_why = "no region \"" + m_words[at] + "\" declared before this line";
            return false;
        }
        return true;
    }

private:
    const std::vector<std::string>& m_words;
    std::string* m_why;
};

bool Inside(const GameRegion& r, float x, float y) { return x >= r.x0 && x <= r.x1 && y >= r.y0 && y <= r.y1; }

// What a region holds stands on its floor: it comes and goes with the region.
bool InRegion(const GameSpec& s, int region, const Vec3& p, std::string* why) {
    const GameRegion& r = s.regions[static_cast<size_t>(region)];
    if (Inside(r, p[0], p[1])) return true;
    *why = "the position lies outside region \"" + r.name + "\"";
    return false;
}

}  // namespace

bool ParseGameLine(const std::vector<std::string>& words, GameSpec* s, std::string* why) {
    if (words.empty()) return true;
    Words w(words, why);
    const std::string& key = words[0];
    s->present = true;
    if (key == "gravity") {
        return w.Count(4, 4, "gravity X Y Z") && w.Vec(1, &s->gravity);
    } else if (key == "sky") {
        return w.Count(2, 2, "sky RRGGBB") && w.Col(1, &s->sky);
    } else if (key == "sun") {
        return w.Count(5, 5, "sun HEADING PITCH INTENSITY RRGGBB") && w.Num(1, &s->sunHeading, -360, 360) &&
               w.Num(2, &s->sunPitch, -90, 90) && w.Num(3, &s->sunIntensity, 0, 16) && w.Col(4, &s->sun);
    } else if (key == "region") {
        GameRegion r;
        if (!w.Count(7, 7, "region NAME X0 Y0 X1 Y1 RRGGBB") || !w.Num(2, &r.x0) || !w.Num(3, &r.y0) ||
            !w.Num(4, &r.x1) || !w.Num(5, &r.y1) || !w.Col(6, &r.colour))
            return false;
        r.name = words[1];
        if (FindRegion(*s, r.name) >= 0) return *why = "region \"" + r.name + "\" is declared twice", false;
        if (r.x1 <= r.x0 || r.y1 <= r.y0) return *why = "a region's extent needs X0 < X1 and Y0 < Y1", false;
        s->regions.push_back(r);
        return true;
    } else if (key == "box") {
        GameBox b;
        if (!w.Count(9, 9, "box REGION SX SY SZ RRGGBB X Y Z") || !w.Region(1, *s, &b.region) ||
            !w.Vec(2, &b.size, 0.01f, kLimit) || !w.Col(5, &b.colour) || !w.Vec(6, &b.position) ||
            !InRegion(*s, b.region, b.position, why))
            return false;
        s->boxes.push_back(b);
        return true;
    } else if (key == "mark") {
        GameBox b;
        b.marking = true;
        float size[2] = {};
        if (!w.Count(7, 7, "mark REGION SX SY RRGGBB X Y") || !w.Region(1, *s, &b.region) ||
            !w.Num(2, &size[0], 0.01f, kLimit) || !w.Num(3, &size[1], 0.01f, kLimit) || !w.Col(4, &b.colour) ||
            !w.Num(5, &b.position[0], -kLimit, kLimit) || !w.Num(6, &b.position[1], -kLimit, kLimit))
            return false;
        b.size = {size[0], size[1], kMarkHeight};
        b.position[2] = 0.0f;
        if (!InRegion(*s, b.region, b.position, why)) return false;
        s->boxes.push_back(b);
        return true;
    } else if (key == "light") {
        GameLight l;
        if (!w.Count(7, 7, "light REGION X Y Z RADIUS RRGGBB") || !w.Region(1, *s, &l.region) ||
            !w.Vec(2, &l.position) || !w.Num(5, &l.radius, 0.01f, kLimit) || !w.Col(6, &l.colour) ||
            !InRegion(*s, l.region, l.position, why))
            return false;
        s->lights.push_back(l);
        return true;
    } else if (key == "set") {
        // set NAME REGION [REGION] [start]
        GameSet set;
        size_t n = words.size();
        const bool start = n >= 3 && words[n - 1] == "start";
        if (start) --n;
        if (n < 3 || n > 4) return *why = "expected \"set NAME REGION [REGION] [start]\"", false;
        set.name = words[1];
        if (FindSet(*s, set.name) >= 0) return *why = "set \"" + set.name + "\" is declared twice", false;
        for (size_t i = 2; i < n; ++i) {
            int region = -1;
            if (!w.Region(i, *s, &region)) return false;
            for (int r : set.regions)
                if (r == region) return *why = "a set names region \"" + words[i] + "\" twice", false;
            set.regions.push_back(region);
        }
        if (start) s->startSet = static_cast<int>(s->sets.size());
        s->sets.push_back(set);
        return true;
    } else if (key == "trigger") {
        // trigger REGION NAME X Y Z SX SY SZ ACTION [SET]
        GameTrigger t;
        if (words.size() < 10 || words.size() > 11)
            return *why = "expected \"trigger REGION NAME X Y Z SX SY SZ ACTION [SET]\"", false;
        if (!w.Region(1, *s, &t.region) || !w.Vec(3, &t.position) || !w.Vec(6, &t.size, 0.01f, kLimit) ||
            !InRegion(*s, t.region, t.position, why))
            return false;
        t.name = words[2];
        t.action = words[9];
        bool known = false;
        for (const char* a : kTriggerActions) known = known || t.action == a;
        if (!known) return *why = "unknown trigger action \"" + t.action + "\" (load-set, bell, save or drive)", false;
        if (t.action == "load-set") {
            if (words.size() != 11) return *why = "load-set names the set it loads", false;
            t.set = FindSet(*s, words[10]);
            if (t.set < 0) return *why = "no set \"" + words[10] + "\" declared before this line", false;
        } else if (words.size() != 10) {
            return *why = t.action + " takes no argument", false;
        }
        for (const GameTrigger& o : s->triggers)
            if (o.name == t.name) return *why = "trigger \"" + t.name + "\" is declared twice", false;
        s->triggers.push_back(t);
        return true;
    } else if (key == "player") {
        return w.Count(7, 7, "player X Y Z HEADING SPEED RRGGBB") && w.Vec(1, &s->player.position) &&
               w.Num(4, &s->player.heading, -360, 360) && w.Num(5, &s->player.speed, 0.01f, 50) &&
               w.Col(6, &s->player.colour);
    } else if (key == "tone") {
        return w.Count(3, 3, "tone FREQUENCY SECONDS") && w.Num(1, &s->tone.frequency, 20, 16000) &&
               w.Num(2, &s->tone.seconds, 0.01f, 10);
    } else if (key == "loading") {
        // The panel stays on the screen: its full-screen layer is 640 units across.
        GameLoading l;
        l.present = true;
        if (!w.Count(4, 4, "loading RRGGBB WIDTH HEIGHT") || !w.Col(1, &l.colour) || !w.Num(2, &l.width, 8, 640) ||
            !w.Num(3, &l.height, 8, 480))
            return false;
        s->loading = l;
        return true;
    }
    bool known = false;
    bool read = ParseWorldLine(words, s, why, &known);
    if (!known) read = ParseVehicleLine(words, s, why, &known);
    if (known) return read;
    *why = "unknown game key \"" + key + "\"";
    return false;
}

bool CheckGameSpec(const GameSpec& s, std::string* why) {
    if (s.regions.empty()) return *why = "the game has no region", false;
    if (s.sets.empty()) return *why = "the game has no region set", false;
    // The player starts on the floor of a region of the start set.
    bool placed = false;
    for (int r : s.sets[static_cast<size_t>(s.startSet)].regions)
        placed = placed || Inside(s.regions[static_cast<size_t>(r)], s.player.position[0], s.player.position[1]);
    if (!placed) return *why = "the player does not start in a region of the start set", false;
    // A vehicle stands until the player enters its region's drive trigger.
    for (const GameVehicle& v : s.vehicles) {
        bool drive = false;
        for (const GameTrigger& t : s.triggers) drive = drive || (t.action == "drive" && t.region == v.region);
        if (!drive)
            return *why = "no drive trigger in region \"" + s.regions[static_cast<size_t>(v.region)].name +
                          "\" to start its vehicle",
                   false;
    }
    return true;
}

std::string FileName(const char* dir, uint32_t a, uint32_t b, const char* ext) {
    char text[96];
    snprintf(text, sizeof text, "%s/%08X%08X.%s", dir, a, b, ext);
    return text;
}

namespace {

// One static of the world: a floor or a box, each with assets of its own. The sky
// is a box too, seen from inside, in one colour and without collision.
struct Static {
    int region = 0;
    Vec3 size{1, 1, 1};
    Vec3 centre{0, 0, 0};
    Colour colour;
    bool sky = false;
    bool solid = true;  // has a collision shape and the world's mask set
};

int16_t Fixed(float v, float scale) { return static_cast<int16_t>(std::lround(v * scale)); }

// The index of the graphics layer's fixed normal palette (256 unit vectors on a
// spiral from -Z to +Z, six fraction bits) nearest the axis direction.
uint16_t PaletteNormal(int axis, float sign) {
    const double pi = 3.14159265358979323846;
    int best = 0;
    double bestDot = -2.0;
    for (int i = 0; i < 256; ++i) {
        const double z = -1.0 + 2.0 * i / 255.0;
        const double a = 2.0 * pi * 16.0 * i / 255.0;
        const double r = std::sqrt(1.0 - z * z);
        const double v[3] = {r * std::cos(a), r * std::sin(a), z};
        const double dot = v[axis] * sign;
        if (dot > bestDot) bestDot = dot, best = i;
    }
    return static_cast<uint16_t>(best);
}

// A box of the half sizes about its centre: four vertices a face with
// counter-clockwise triangles seen from outside (from inside when `inward`), texture
// coordinates in metres over two (a checker square a metre), one white colour; the
// mesh shape of the same twelve triangles unless inward.
fixture::StaticMeshData BoxMesh(const Vec3& half, uint32_t meshId, bool inward, bool solid) {
    fixture::StaticMeshData m;
    m.mesh.name = "Box";
    m.mesh.materialSlots = 1;
    m.mesh.positionScale = kPositionScale;
    m.mesh.positionInvScale = 1.0f / kPositionScale;
    m.mesh.texCoordInvScale[0] = m.mesh.texCoordInvScale[1] = 1.0f / kTexCoordScale;
    m.mesh.meshId = meshId;
    m.mesh.sourceName = "box";
    const float radius = std::sqrt(half[0] * half[0] + half[1] * half[1] + half[2] * half[2]);
    m.mesh.originRadius = radius;
    m.mesh.originCentred = true;
    const std::array<float, 6> box{-half[0], -half[1], -half[2], half[0], half[1], half[2]};
    m.nodes = {{0, 1, 0}};
    m.nodeBoxes = {box};
    m.groupWords = {0x8000};
    m.groupBoxes = {box};
    m.nodeLists = {{0, 1}};
    m.sphere[0] = m.sphere[1] = m.sphere[2] = 0.0f;
    m.sphere[3] = radius;
    m.colours = {0xFFFF};

    std::vector<fixture::ListVertex> list;
    std::vector<fixture::MeshSourceTriangle> triangles;
    for (int face = 0; face < 6; ++face) {
        const int a = face / 2;
        const float sign = face % 2 == 0 ? 1.0f : -1.0f;
        // (u, v) with u x v along the outward normal.
        int u = (a + 1) % 3, v = (a + 2) % 3;
        if ((sign < 0) != inward) std::swap(u, v);
        const float du[4] = {-1, 1, 1, -1}, dv[4] = {-1, -1, 1, 1};
        std::array<std::array<float, 3>, 4> corners;
        const uint16_t first = static_cast<uint16_t>(m.positions.size() / 3);
        for (int c = 0; c < 4; ++c) {
            std::array<float, 3> p{};
            p[static_cast<size_t>(a)] = sign * half[static_cast<size_t>(a)];
            p[static_cast<size_t>(u)] = du[c] * half[static_cast<size_t>(u)];
            p[static_cast<size_t>(v)] = dv[c] * half[static_cast<size_t>(v)];
            corners[static_cast<size_t>(c)] = p;
            for (float q : p) m.positions.push_back(Fixed(q, kPositionScale));
            // The sky is one colour: its coordinates stay at 0. A face too large
            // for a metre a square takes squares of 2, 4 ... metres.
            float scale = inward ? 0.0f : 0.5f;
            while (scale * std::max(half[static_cast<size_t>(u)], half[static_cast<size_t>(v)]) > kTexCoordLimit)
                scale *= 0.5f;
            m.texCoords.push_back(Fixed(p[static_cast<size_t>(u)] * scale, kTexCoordScale));
            m.texCoords.push_back(Fixed(p[static_cast<size_t>(v)] * scale, kTexCoordScale));
        }
        // Seen from inside, the face's normal points inward.
        const uint16_t normal = PaletteNormal(a, inward ? -sign : sign);
        for (int t : {0, 1, 2, 0, 2, 3}) {
            const uint16_t i = static_cast<uint16_t>(first + t);
            list.push_back({i, normal, 0, i});
        }
        triangles.push_back({corners[0], corners[1], corners[2]});
        triangles.push_back({corners[0], corners[2], corners[3]});
    }
    m.lists = {{0, 0, fixture::TriangleList(list, false)}};
    if (inward || !solid) return m;
    const fixture::MeshShapeData shape = fixture::BuildMeshShape(triangles);
    m.shape = [shape](DataFileWriter& w) { fixture::WriteMeshShapeRecord(w, shape); };
    return m;
}

std::vector<uint8_t> ObjectFile(uint32_t type, uint32_t b, const std::string& name,
                                const std::function<void(DataFileWriter&)>& body, uint32_t userData = 0) {
    return fixture::ObjectFileBytes(false, type, kGameGuid, b, name, 0, body, 2, 0, userData);
}

// The files of one static's assets: mesh, model template, material set, material and
// texture.
void StaticAssets(const Static& s, uint32_t index, Files& files) {
    const Vec3 half{s.size[0] / 2, s.size[1] / 2, s.size[2] / 2};
    const fixture::StaticMeshData mesh = BoxMesh(half, 0xDE310000u + index, s.sky, s.solid);
    files.emplace_back(FileName("Meshes", kGameGuid, kMeshBase + index, "msh"),
                       ObjectFile(kStaticMeshType, kMeshBase + index, "Box",
                                  [&](DataFileWriter& w) { fixture::WriteStaticMesh(w, mesh); }));
    fixture::StaticModelTemplateData t;
    t.mesh[0] = t.materialSet[0] = kGameGuid;
    t.mesh[1] = kMeshBase + index;
    t.materialSet[1] = kMaterialSetBase + index;
    if (!s.sky && s.solid) t.maskSet[0] = kGameGuid, t.maskSet[1] = kMaskSetGuid;
    t.loadReferences = true;
    files.emplace_back(FileName("GeomTemplates", kGameGuid, kTemplateBase + index, "gt"),
                       ObjectFile(kStaticModelTemplateType, kTemplateBase + index, "Box",
                                  [&](DataFileWriter& w) { fixture::WriteStaticModelTemplate(w, t); }));
    const render::Ref material{kMaterialType, kGameGuid, kMaterialBase + index, true};
    files.emplace_back(FileName("MaterialSets", kGameGuid, kMaterialSetBase + index, "ms"),
                       ObjectFile(render::kMaterialSetTypeId, kMaterialSetBase + index, "Box",
                                  [&](DataFileWriter& w) { render::WriteMaterialSet(w, "Box", {material}); }));
    const render::MaterialDesc m =
        TexturedMaterial("Checker", {render::kMaterialTemplateTypeId, kGameGuid, kMaterialTemplateGuid, true},
                         {render::kTextureMapTypeId, kGameGuid, kTextureBase + index, true});
    files.emplace_back(FileName("Materials", kGameGuid, kMaterialBase + index, "mtl"),
                       ObjectFile(kMaterialType, kMaterialBase + index, m.name,
                                  [&](DataFileWriter& w) { render::WriteMaterial(w, m); }));
    // The sky is one colour.
    const render::TextureMapDesc tex = ColourTexture("Checker", s.colour.Argb() & 0xFFFFFFu, s.sky);
    files.emplace_back(FileName("Textures", kGameGuid, kTextureBase + index, "txr"),
                       ObjectFile(render::kTextureMapTypeId, kTextureBase + index, tex.texture.name,
                                  [&](DataFileWriter& w) { render::WriteTextureMap(w, tex); }));
}

// The material template every checker shares: opaque, its texture on stage 0.
std::vector<uint8_t> CheckerTemplate() {
    render::PropertyDesc texture;
    texture.type = render::kPropertyTextureTypeId;
    texture.ref = {render::kTextureMapTypeId, kGameGuid, kTextureBase, true};
    render::TemplateDesc t;
    t.name = "Checker";
    t.state = render::RenderStateRecord(render::RenderStateDesc{});
    t.materialType = {render::kMaterialTypeTypeId, kRendererGuid, kOpaqueMaterialType, true};
    t.properties = {render::PropertyRecord(texture)};
    return ObjectFile(render::kMaterialTemplateTypeId, kMaterialTemplateGuid, t.name,
                      [&](DataFileWriter& w) { render::WriteMaterialTemplate(w, t); });
}

fixture::InlineObject StaticInstance(const Static& s, uint32_t index) {
    fixture::StaticInstanceBlock b;
    b.name = "Box";
    b.templateType = kStaticModelTemplateType;
    b.templateGuid = {kGameGuid, kTemplateBase + index};
    b.loadTemplate = true;
    b.geomType = kStaticModelType;
    const fixture::Frame frame = fixture::IdentityFrame(s.centre[0], s.centre[1], s.centre[2]);
    b.geomBody = [frame](DataFileWriter& w) { fixture::WriteStaticModel(w, 4, frame); };
    return {fixture::kStaticInstanceTypeId, {kGameGuid, kStaticBase + index}, "Box",
            [b](DataFileWriter& w) { fixture::WriteStaticInstance(w, b); }};
}

fixture::InlineObject Trigger(const GameTrigger& t, uint32_t index, const GameHooks& hooks) {
    return {kTriggerType, {kGameGuid, TriggerGuid(static_cast<int>(index))}, t.name, [t, hooks](DataFileWriter& w) {
                w.Begin(5).ObjectBlock(t.name);
                w.U8(1);  // initially active
                if (hooks.triggerEnter)
                    hooks.triggerEnter(w, t);
                else
                    fixture::Event(w, 2, {});
                fixture::Event(w, 2, {});  // inside
                fixture::Event(w, 2, {});  // exit
                // The volume: a box of the full size, centred above its base.
                const float radius =
                    0.5f * std::sqrt(t.size[0] * t.size[0] + t.size[1] * t.size[1] + t.size[2] * t.size[2]);
                w.Begin(1).S32(1).F32(radius).Vec3({t.size[0], t.size[1], t.size[2]});
                w.Vec3({t.position[0], t.position[1], t.position[2] + t.size[2] / 2});
                w.Vec3({1, 0, 0}).Vec3({0, 1, 0}).Vec3({0, 0, 1}).End();
                // Found by player-controlled entities only, the bell by every entity
                // that sets off triggers (the creature rings it too); no categories.
                w.S32(t.action == "bell" ? 2 : 4).Reference(0, 0, 0).S32(0).U32(0xFFFFFFFFu).U32(0);
                w.End();
            }};
}

// A light is placed by a prefab of the region: its template (a light template kept
// in its own file, loaded with the entry) at the light's position.
void Light(const GameLight& l, uint32_t index, Files& files, fixture::GroupRecord& templates,
           fixture::GroupRecord& prefabs) {
    light::Params p;
    p.typeTemplate = {light::kOmniTemplateId, kGameGuid, kOmniTemplateGuid, true};
    p.argb = l.colour.Argb();
    p.floats[1] = p.floats[4] = l.radius;
    const uint32_t lightTemplate = kLightTemplateBase + index;
    files.emplace_back(FileName("GeomTemplates", kGameGuid, lightTemplate, "gt"),
                       ObjectFile(light::kLightTemplateId, lightTemplate, "Lamp",
                                  [&](DataFileWriter& w) { light::WriteLightTemplateBlock(w, p); }));
    fixture::PrefabEntryRecord entry;
    entry.objectType = light::kLightTemplateId;
    entry.object = {kGameGuid, lightTemplate};
    entry.loadObject = true;
    entry.transform = fixture::IdentityFrame(l.position[0], l.position[1], l.position[2]);
    const fixture::GUIDWords arrangement{kGameGuid, kPrefabTemplateBase + index};
    templates.objects.push_back({fixture::kPrefabTemplateTypeId, arrangement, "Lamp", [entry](DataFileWriter& w) {
                                     fixture::WritePrefabTemplate(w, "Lamp", {entry});
                                 }});
    fixture::PrefabBlock prefab;
    prefab.name = "Lamp";
    prefab.templateGuid = arrangement;
    prefabs.objects.push_back({fixture::kPrefabTypeId, {kGameGuid, LightGuid(static_cast<int>(index))}, "Lamp",
                               [prefab](DataFileWriter& w) { fixture::WritePrefab(w, prefab); }});
}

// The map's list of what its regions share, each loaded from its own file as the
// map loads: leaves first, so that every reference finds its object loaded and no
// load opens a file inside another's (open files are few).
std::vector<fixture::GroupRecord> SharedAssets(const Files& files) {
    struct Kind {
        const char* dir;
        uint32_t type;
    };
    const Kind kinds[] = {{"CollisionMasks/", fixture::kCollisionMaskTypeId},
                          {"CollisionMaskSets/", fixture::kCollisionMaskSetTypeId},
                          {"Textures/", render::kTextureMapTypeId},
                          {"MaterialTemplates/", render::kMaterialTemplateTypeId},
                          {"Materials/", kMaterialType},
                          {"MaterialSets/", render::kMaterialSetTypeId},
                          {"Meshes/", kStaticMeshType},
                          {"GeomTemplates/", 0},  // by GUID below
                          {"Skies/", render::kSkyTypeId},
                          {"Environments/", render::kEnvironmentTypeId},
                          {"SurfaceProperties/", kSurfaceTableType},
                          {"Rooms/", fixture::kRoomTypeId},
                          {"RoomSets/", fixture::kRoomSetTypeId}};
    fixture::GroupRecord list{render::kTextureMapTypeId, {}};
    for (const Kind& k : kinds) {
        // Light templates after the light kinds they name.
        for (int pass = 0; pass < 2; ++pass)
            for (const auto& [name, bytes] : files) {
                if (name.rfind(k.dir, 0) != 0) continue;
                const size_t at = name.find('/') + 1;
                const uint32_t a = static_cast<uint32_t>(strtoul(name.substr(at, 8).c_str(), nullptr, 16));
                const uint32_t b = static_cast<uint32_t>(strtoul(name.substr(at + 8, 8).c_str(), nullptr, 16));
                if (a != kGameGuid) continue;
                uint32_t type = k.type;
                if (!type)
                    type = b == kOmniTemplateGuid                                        ? light::kOmniTemplateId
                           : b >= kLightTemplateBase && b < kPrefabTemplateBase ? light::kLightTemplateId
                                                                                         : kStaticModelTemplateType;
                if ((type == light::kLightTemplateId) != (pass == 1)) continue;
                list.objects.push_back({type, {a, b}, "Asset", nullptr});
            }
    }
    return {list};
}

// The map's room and the room set of it alone: one leaf over the room's box.
void RoomFiles(const GameSpec& spec, Files& files) {
    const std::array<float, 6> box = RoomBox(spec);
    fixture::RoomDesc room;
    room.flags = 0;  // outdoor: the sky shows and the world's own geoms are drawn
    for (int i = 0; i < 6; ++i) room.bounds[i] = room.volume[i] = box[static_cast<size_t>(i)];
    files.emplace_back(FileName("Rooms", kGameGuid, kRoomGuid, "rm"),
                       ObjectFile(fixture::kRoomTypeId, kRoomGuid, "World",
                                  [&](DataFileWriter& w) { fixture::WriteRoom(w, room); }));
    fixture::RoomSetDesc set;
    fixture::RoomSetDesc::Node leaf{0, 1, {}};
    for (int i = 0; i < 6; ++i) leaf.box[i] = box[static_cast<size_t>(i)];
    set.nodes = {leaf};
    set.rooms = {fixture::RoomRef{fixture::kRoomTypeId, kGameGuid, kRoomGuid, 0, "World", true}};
    files.emplace_back(FileName("RoomSets", kGameGuid, kRoomSetGuid, "rst"),
                       ObjectFile(fixture::kRoomSetTypeId, kRoomSetGuid, "World",
                                  [&](DataFileWriter& w) { fixture::WriteRoomSet(w, set); }));
}

}  // namespace

std::array<float, 6> RoomBox(const GameSpec& spec) {
    std::array<float, 6> box{kLimit, kLimit, -kRoomMargin, -kLimit, -kLimit, 0.0f};
    for (const GameRegion& r : spec.regions) {
        box[0] = std::min(box[0], r.x0);
        box[1] = std::min(box[1], r.y0);
        box[3] = std::max(box[3], r.x1);
        box[4] = std::max(box[4], r.y1);
    }
    float top = 0.0f;
    for (const GameBox& b : spec.boxes) top = std::max(top, b.position[2] + b.size[2]);
    for (const GameTrigger& t : spec.triggers) top = std::max(top, t.position[2] + t.size[2]);
    for (const GameLight& l : spec.lights) top = std::max(top, l.position[2]);
    top = std::max(top, spec.player.position[2]);
    for (int i = 0; i < 2; ++i) {
        box[static_cast<size_t>(i)] = std::max(box[static_cast<size_t>(i)] - kRoomMargin, -kLimit);
        box[static_cast<size_t>(i + 3)] = std::min(box[static_cast<size_t>(i + 3)] + kRoomMargin, kLimit);
    }
    box[5] = std::min(top + kRoomHeadroom, kLimit);
    return box;
}

Files GameFiles(const GameSpec& spec, const GameHooks& hooks) {
    Files files;
    // The statics: each region's floor, then the boxes in source order.
    std::vector<Static> statics;
    for (size_t r = 0; r < spec.regions.size(); ++r) {
        const GameRegion& g = spec.regions[r];
        statics.push_back({static_cast<int>(r),
                           {g.x1 - g.x0, g.y1 - g.y0, kFloorThickness},
                           {(g.x0 + g.x1) / 2, (g.y0 + g.y1) / 2, -kFloorThickness / 2},
                           g.colour});
    }
    for (const GameBox& b : spec.boxes)
        statics.push_back({b.region, b.size, {b.position[0], b.position[1], b.position[2] + b.size[2] / 2}, b.colour,
                           false, !b.marking});
    files.emplace_back(FileName("MaterialTemplates", kGameGuid, kMaterialTemplateGuid, "mtt"), CheckerTemplate());
    // Every box's one surface is of the world's kind.
    files.emplace_back(FileName("CollisionMasks", kGameGuid, kMaskGuid, "srf"),
                       ObjectFile(fixture::kCollisionMaskTypeId, kMaskGuid, "World", [](DataFileWriter& w) {
                           fixture::WriteCollisionMask(w, 10, "World", kWorldCollisionBits, 0);
                       }));
    files.emplace_back(FileName("CollisionMaskSets", kGameGuid, kMaskSetGuid, "ss"),
                       ObjectFile(fixture::kCollisionMaskSetTypeId, kMaskSetGuid, "World", [](DataFileWriter& w) {
                           fixture::WriteCollisionMaskSet(w, 1, "World", {[](DataFileWriter& r) {
                               r.Reference(fixture::kCollisionMaskTypeId, kGameGuid, kMaskGuid, false, "", true);
                           }});
                       }));
    // Contacts take their restitution and friction from the surface table: without
    // one nothing stands on anything. No surfaces of its own; its default pair (the
    // engine's, made when none is stored) serves every contact.
    files.emplace_back(FileName("SurfaceProperties", kGameGuid, kSurfaceTableGuid, "spt"),
                       ObjectFile(kSurfaceTableType, kSurfaceTableGuid, "Surfaces", [](DataFileWriter& w) {
                           w.Begin(3).ObjectBlock("Surfaces");
                           w.S32(0).NoObject().S32(0);  // surfaces, default pair, pairs
                           w.End();
                       }));
    // The sky: a box reaching past every region, its assets after the statics'.
    const uint32_t skyIndex = static_cast<uint32_t>(statics.size());
    {
        Static sky;
        sky.size = {2 * kSkyHalf, 2 * kSkyHalf, 2 * kSkyHalf};
        sky.colour = spec.sky;
        sky.sky = true;
        StaticAssets(sky, skyIndex, files);
        files.emplace_back(FileName("Skies", kGameGuid, kSkyGuid, "sky"),
                           ObjectFile(render::kSkyTypeId, kSkyGuid, "Sky", [&](DataFileWriter& w) {
                               render::WriteSky(w, 6, "Sky",
                                                {kStaticModelTemplateType, kGameGuid, kTemplateBase + skyIndex, true},
                                                1.0f);
                           }));
    }
    if (!spec.lights.empty()) {
        // The lights' kind: a point light without shadows.
        light::TypeTemplate omni;
        omni.name = "Omni";
        files.emplace_back(FileName("GeomTemplates", kGameGuid, kOmniTemplateGuid, "gt"),
                           ObjectFile(light::kOmniTemplateId, kOmniTemplateGuid, omni.name,
                                      [&](DataFileWriter& w) { light::WriteTypeTemplateBlock(w, omni); }));
    }
    for (size_t i = 0; i < statics.size(); ++i) StaticAssets(statics[i], static_cast<uint32_t>(i), files);

    // The regions.
    for (size_t r = 0; r < spec.regions.size(); ++r) {
        fixture::RegionContent content;
        fixture::GroupRecord instances{fixture::kStaticInstanceGroupTypeId, {}};
        fixture::GroupRecord triggers{kTriggerGroupType, {}};
        fixture::GroupRecord prefabTemplates{fixture::kPrefabTemplateGroupTypeId, {}};
        fixture::GroupRecord prefabs{fixture::kPrefabGroupTypeId, {}};
        for (size_t i = 0; i < statics.size(); ++i)
            if (statics[i].region == static_cast<int>(r))
                instances.objects.push_back(StaticInstance(statics[i], static_cast<uint32_t>(i)));
        for (size_t i = 0; i < spec.triggers.size(); ++i)
            if (spec.triggers[i].region == static_cast<int>(r))
                triggers.objects.push_back(Trigger(spec.triggers[i], static_cast<uint32_t>(i), hooks));
        for (size_t i = 0; i < spec.lights.size(); ++i)
            if (spec.lights[i].region == static_cast<int>(r))
                Light(spec.lights[i], static_cast<uint32_t>(i), files, prefabTemplates, prefabs);
        // What the hook adds (the vehicles) before the triggers, which may name it (a
        // reference finds only what is loaded); the prefabs' templates before the
        // prefabs that name them.
        if (!instances.objects.empty()) content.groups.push_back(instances);
        if (hooks.regionContent) hooks.regionContent(static_cast<int>(r), content);
        for (fixture::GroupRecord* g : {&triggers, &prefabTemplates, &prefabs})
            if (!g->objects.empty()) content.groups.push_back(*g);
        const int region = static_cast<int>(r);
        if (hooks.regionHasNavMesh && hooks.regionHasNavMesh(region))
            content.navMesh = [&hooks, region](DataFileWriter& w) { hooks.regionNavMesh(w, region); };
        const uint32_t b = RegionGuid(static_cast<int>(r));
        files.emplace_back(FileName("Regions", kGameGuid, b, "rgn"), fixture::RegionFile(kGameGuid, b, 4, 11, content));
    }

    // The environment: the sky and the sun.
    render::EnvironmentDesc env;
    env.name = "Demo";
    env.sky = {render::kSkyTypeId, kGameGuid, kSkyGuid, true};
    env.sunType = 1;
    env.sunHeading = spec.sunHeading;
    env.sunPitch = spec.sunPitch;
    env.sunIntensity = spec.sunIntensity;
    env.sunColour = spec.sun.Argb();
    files.emplace_back(FileName("Environments", kGameGuid, kEnvironmentGuid, "env"),
                       ObjectFile(render::kEnvironmentTypeId, kEnvironmentGuid, env.name,
                                  [&](DataFileWriter& w) { render::WriteEnvironment(w, env); }));

    RoomFiles(spec, files);

    // The map: preset 1, its sets in the group "Main", its room set.
    fixture::MapBlock map;
    fixture::RegionSetGroupRecord group;
    group.name = "Main";
    for (size_t i = 0; i < spec.sets.size(); ++i) {
        fixture::RegionSetRecord set;
        set.id = RegionSetId(static_cast<int>(i));
        for (int r : spec.sets[i].regions) set.regions.push_back({kGameGuid, RegionGuid(r)});
        group.sets.push_back(set);
    }
    map.groups = {group};
    map.startRegionSet = RegionSetId(spec.startSet);
    map.gravity = spec.gravity;
    map.environment = {kGameGuid, kEnvironmentGuid};
    map.event = hooks.mapEvent;
    map.roomSet = {kGameGuid, kRoomSetGuid};
    map.objectGroups = SharedAssets(files);
    if (hooks.mapGroups) hooks.mapGroups(map.objectGroups);
    files.emplace_back(FileName("Maps", kGameGuid, kMapGuid, "map"), fixture::MapFile(kGameGuid, kMapGuid, map, 1));

    // The game: the map as its default, the settings, the bell counter.
    fixture::GameBlock game;
    game.maps = {{kGameGuid, kMapGuid}};
    game.defaultMap = {kGameGuid, kMapGuid};
    game.settings = [](DataFileWriter& w) { fixture::WriteGameSettings(w, fixture::GameSettingsRecord{}); };
    // The counter is stored in its own file; saved games carry it, and the server's
    // game state carries it to the clients of a network game.
    files.emplace_back(FileName("External Variables", kGameGuid, kBellsGuid, "ekv"),
                       ObjectFile(fixture::machine_id::kExternalVariable, kBellsGuid, kBellsVariable,
                                  [](DataFileWriter& w) { fixture::WriteExternalVariable(w, kBellsVariable, 0.0f, true); }));
    game.event = hooks.gameEvent;
    game.groups = [&hooks](DataFileWriter& w) {
        fixture::GroupRecord variables{kExternalVariableGroupType, {}};
        variables.objects.push_back(
            {fixture::machine_id::kExternalVariable, {kGameGuid, kBellsGuid}, kBellsVariable, nullptr});
        std::vector<fixture::GroupRecord> groups{variables};
        if (hooks.gameGroups) hooks.gameGroups(groups);
        fixture::WriteGroups(w, groups);
    };
    files.emplace_back("Games/0000000100000001.gam", fixture::GameFile(game));
    return files;
}

}  // namespace demo
