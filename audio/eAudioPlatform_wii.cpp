// Console half of audio start-up: brings up the audio interface and the voice
// mixer, whose DMA callback produces the game's output (the movie player mixes
// over it).
#include "audio/eAudio.h"
#include "sdk/ai.h"
#include "sdk/ax.h"

cStaticMemPool eAudioPlatform::s_streamPool("Audio Stream Pool", 0, 1);
bool eAudioPlatform::s_bInitialized = false;

bool eAudioPlatform::Initialize() {
    AIInit(nullptr);
    AXInit();
    s_bInitialized = AXIsInit() != 0;
    return s_bInitialized;
}

void eAudioPlatform::Uninitialize() {
    eAudio::StopAllSounds(true);
    // The mixer stays up, as its DMA callback may still be chained by the movie player.
    s_bInitialized = false;
}
