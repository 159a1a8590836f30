// Game and loading-screen files, field by field in file order.
#include "tools/lib/GameWriter.h"

#include "tools/lib/ScriptWriter.h"

namespace fixture {

namespace {

constexpr uint32_t kGameType = 100;
constexpr uint32_t kLoadingScreenType = 399;

void Guid(DataFileWriter& w, const GUIDWords& g) { w.U32(g.first).U32(g.second); }
void NullRef(DataFileWriter& w) { w.Reference(0, 0, 0); }
// A pair is a reference followed by a 32-bit word, so a null one needs the extra zero after the
// null reference.
void NullPair(DataFileWriter& w) {
    NullRef(w);
    w.U32(0);
}
// The object block sits inside a version 1 block of its own, which closes before the caller's
// fields begin.
void FactoryPart(DataFileWriter& w, const char* name) {
    w.Begin(1);
    WriteObjectBlock(w, name);
    w.End();
}

}  // namespace

// Each entry gives an event index and the first version that holds it. The order is that of the
// file, not of the indices: 27 comes after 30, 46 after 47, and 34 to 37 come last. Sorting the
// table would put events in the wrong slots. The list is built once, on the first call.
const std::vector<GameEventSlot>& GameEventFileOrder() {
    static const std::vector<GameEventSlot> order = {
        {0, 30},  {1, 30},  {2, 30},  {3, 52},  {4, 51},  {5, 39},  {6, 39},  {7, 30},  {8, 30},  {9, 30},
        {10, 42}, {11, 42}, {12, 30}, {13, 36}, {14, 30}, {15, 30}, {16, 30}, {17, 30}, {18, 30}, {19, 45},
        {20, 33}, {21, 33}, {22, 30}, {23, 30}, {24, 30}, {25, 30}, {26, 30}, {28, 30}, {29, 30}, {30, 30},
        {27, 30}, {31, 30}, {32, 30}, {33, 30}, {38, 30}, {39, 30}, {40, 30}, {41, 30}, {42, 35}, {43, 46},
        {44, 48}, {45, 30}, {47, 30}, {46, 30}, {34, 41}, {35, 41}, {36, 41}, {37, 41},
    };
    return order;
}

void WriteGameBlock(DataFileWriter& w, const GameBlock& g) {
    const uint32_t v = g.version;
    w.Begin(v);
    FactoryPart(w, "Game");
    if (g.groups)
        g.groups(w);
    else
        w.S32(0);  // no groups
    w.S32(static_cast<int32_t>(g.maps.size()));
    for (const GUIDWords& m : g.maps) Guid(w, m);
    Guid(w, g.defaultMap);
    if (v >= 31) Guid(w, g.spareLoadingScreen);
    Guid(w, g.defaultLoadingScreen);
    w.S32(static_cast<int32_t>(g.loadingScreens.size()));
    for (const GUIDWords& l : g.loadingScreens) Guid(w, l);
    // The two references exist up to version 33; from 34 the text box pair follows the loading
    // screens directly.
    if (v < 34) {
        NullRef(w);
        NullRef(w);
    }
    NullPair(w);  // voice-over text box
    // From version 50 each of the two text boxes has a second pair right behind it, making four
    // pairs in place of two.
    if (v >= 50) NullPair(w);
    NullPair(w);  // streamed voice-over text box
    if (v >= 50) NullPair(w);
    if (v >= 44) {
        if (g.cinematicConfigGroups)
            g.cinematicConfigGroups(w);
        else
            w.S32(0);  // no streamed-cinematic configuration groups
    }
    NullRef(w);             // disc-error template
    // These checks drop references one range at a time: version 48 writes five null references
    // from the disc-error template to the settings, version 49 four, and version 52 two.
    if (v < 52) {
        NullRef(w);
        NullRef(w);
    }
    NullRef(w);  // cinematic-skip template
    if (v < 49) NullRef(w);
    if (g.settings)
        g.settings(w);
    else
        w.Begin(1).U32(0x5E771165u).End();  // the settings' block, stepped over by its end
    for (const GameEventSlot& e : GameEventFileOrder()) {
        // Skipped events leave no gap or marker. In version 40, for example, index 9 is followed
        // directly by 12, since 10 and 11 start at 42.
        if (v < e.since) continue;
        if (g.event)
            g.event(w, e.index);
        else
            Event(w, 2, {});
    }
    // The count and the number of null references must agree: with three camera effects, a 3 is
    // followed by three references. From version 38 the field is ignored.
    if (v < 38) {
        w.S32(g.cameraEffects);
        for (int i = 0; i < g.cameraEffects; ++i) NullRef(w);
    }
    // One slot has three forms: a small block up to version 36, a null reference from 37 to 42,
    // and nothing from 43. Versions 40 to 42 therefore write two null references in a row, this
    // one and the kept one.
    if (v <= 36)
        w.Begin(1).U32(0).U32(0).End();
    else if (v <= 42)
        NullRef(w);
    if (v >= 40) NullRef(w);  // kept reference
    if (v >= 47) {
        if (g.excludedEntityTemplate)
            g.excludedEntityTemplate(w);
        else
            NullRef(w);
    }
    w.End();
}

// Only the three numbers come from the record; the nine zeros are empty list counts and must all
// be present. It can be called from the settings callback of WriteGameBlock.
void WriteGameSettings(DataFileWriter& w, const GameSettingsRecord& s) {
    w.Begin(11);
    w.S32(s.profiles).S32(s.saveGames).S32(s.captureBuffers);
    w.S32(0).S32(0).S32(0);  // profile float sets, string sets, tables
    w.S32(0).S32(0).S32(0);  // save-game float sets, string sets, tables
    w.S32(0).S32(0).S32(0);  // profile and save-game header values, region titles
    w.End();
}

std::vector<uint8_t> GameFile(const GameBlock& g) {
    return ObjectFileBytes(false, kGameType, 1, 1, "Game", 0, [&](DataFileWriter& w) { WriteGameBlock(w, g); });
}

// The event parameter comes before the groups, yet the groups are written first. Both have the
// same type, so swapped arguments would still compile.
void WriteLoadingScreenBlock(DataFileWriter& w, uint32_t version, const std::function<void(DataFileWriter&)>& event,
                             const std::function<void(DataFileWriter&)>& groups) {
    w.Begin(version);
    FactoryPart(w, "Loading");
    // Version 1 has only the factory part and a null reference, version 2 puts the groups between
    // them, and version 3 replaces the reference with an event.
    if (version >= 2) {
        if (groups)
            groups(w);
        else
            w.S32(0);
    }
    if (version >= 3) {
        if (event)
            event(w);
        else
            Event(w, 2, {});
    } else {
        NullRef(w);
    }
    w.End();
}

// The two guid words go where GameFile passes 1 and 1, so each loading screen can have its own
// identity, which a GameBlock can then list in loadingScreens.
std::vector<uint8_t> LoadingScreenFile(uint32_t guidA, uint32_t guidB, uint32_t version,
                                       const std::function<void(DataFileWriter&)>& event,
                                       const std::function<void(DataFileWriter&)>& groups) {
    return ObjectFileBytes(false, kLoadingScreenType, guidA, guidB, "Loading", 0,
                           [&](DataFileWriter& w) { WriteLoadingScreenBlock(w, version, event, groups); });
}

}  // namespace fixture
