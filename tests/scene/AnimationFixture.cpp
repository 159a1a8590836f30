// The animation tests' fixture.
#include "tests/scene/AnimationFixture.h"

#include "core/cEnumeration.h"
#include "scene/eAnimationBlendNodeConfig.h"
#include "scene/eAnimationClip.h"
#include "scene/eAnimationTransitionTable.h"

namespace animtest {

// Continues the mesh tests' group list at the index AddMeshGroups returns. The base constructor
// has already made the mesh groups, so AnimationTest's constructor calls CreateGroups on the same
// set again. Clips are read through ReadBlock, which also records whether the sentinel block
// follows.
int AddAnimationGroups(const cType** out) {
    int n = meshtest::AddMeshGroups(out);
    out[n++] = eAnimationClipGroup::Type();
    out[n++] = eAnimationBlendNodeConfigGroup::Type();
    out[n++] = eAnimationTransitionTableGroup::Type();
    out[n++] = cEnumerationGroup::Type();
    return n;
}

AnimationTest::AnimationTest() { set->CreateGroups(false, false, false, AddAnimationGroups); }

eAnimationClip* AnimationTest::ReadClip(const fixture::AnimationClipData& c, bool* ok) {
    return ReadBlock<eAnimationClip>([&](DataFileWriter& w) { fixture::WriteAnimationClip(w, c); }, ok);
}

}  // namespace animtest
