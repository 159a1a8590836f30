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
