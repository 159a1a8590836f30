// What the voice mixer's units share (sdk internal): the voice table and the two
// steps of a frame that ax_voice.cpp provides to ax.cpp.
#pragma once
#include "sdk/ax.h"

namespace axinternal {

// With interrupts disabled: every voice freed and cleared, the speaker outputs emptied.
void ResetVoices();
// With interrupts disabled: mixes every running voice's next frame into `block`
// (interleaved stereo, AX_SAMPLES_PER_FRAME pairs) and the speaker outputs.
void MixVoices(s16* block);

}  // namespace axinternal
