// Animation tests' fixture: the mesh tests' pools and data set with groups for
// clips, blend-node configurations, transition tables and enumerations as well.
#pragma once
#include "tests/scene/MeshFixture.h"
#include "tools/lib/AnimationWriter.h"

class eAnimationClip;

namespace animtest {

using fixture::DataFileWriter;
using meshtest::Bytes;

int AddAnimationGroups(const cType** out);

// Sub-handle checks of the two containers of named places (blend-node entries,
// transition categories), over places 0, 1 and 3 with salts 3, 5 and 7 and an empty
// place 2. `tableValid` is the transition table's answer where it differs: it takes
// no negative offset.
struct SubHandleCase {
    const char* what;
    uint32_t sub;
    int offset;
    bool valid;
    int object;  // the place GetSubObject answers, -1 for null
    bool tableValid;
};
inline constexpr SubHandleCase kSubHandleCases[] = {
    {"the named place", 0x00030000u, 0, true, 0, true},
    {"the next place", 0x00030000u, 1, true, 1, true},
    {"an empty place", 0x00030000u, 2, false, -1, false},
    {"the last place", 0x00030000u, 3, true, 3, true},
    {"past the end", 0x00030000u, 4, false, -1, false},
    {"back one place", 0x00050001u, -1, true, -1, false},
    {"back before the first", 0x00030000u, -1, false, -1, false},
    {"another salt", 0x00090001u, 0, false, -1, false},
    {"the null sub-handle", 0, 0, false, -1, false},
    {"an index past the end brought back", 0x00030005u, -2, false, -1, false},
    {"an index naming an empty place", 0x00030002u, 1, false, -1, false},
};

class AnimationTest : public meshtest::MeshTest {
protected:
    AnimationTest();

    // Reads one block written by `write` into an object the data set holds, so
    // that references to its GUID resolve.
    template <typename T, typename F>
    T* ReadRegistered(const cGUID& guid, F write, bool* ok) {
        T* object = Create<T>(guid);
        DataFileWriter w;
        write(w);
        Open(w.Finish());
        *ok = object->Read(file, &pool);
        return object;
    }
    eAnimationClip* ReadClip(const fixture::AnimationClipData& c, bool* ok);
};

}  // namespace animtest
