// The demo game's opening cinematic: as the map starts the camera flies south along a
// path over B and A to the player, and the player speaks a line (a voice-over of the
// player's sound channel) whose subtitle shows in the interface's subtitle box. A
// skips it; at its end, skipped or not, player 0 takes the player and the camera
// follows. Everything is data: the voice-over, its effect, the path and the cinematic.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/lib/MapWriter.h"
#include "tools/lib/ScriptWriter.h"

namespace demo {

// The objects' GUIDs (second word; the first is kGameGuid).
constexpr uint32_t kCinematicGuid = 0xC100;
constexpr uint32_t kVoiceOverGuid = 0xC101;
constexpr uint32_t kVoiceEffectGuid = 0xC102;
constexpr uint32_t kCameraPathGuid = 0xC103;

// The line's voice: a hum of kVoiceHz at kVoiceAmplitude, kVoiceSeconds long, at the
// tone's sample rate.
constexpr float kVoiceHz = 330.0f;
constexpr float kVoiceSeconds = 5.0f;
constexpr int kVoiceAmplitude = 10000;
std::vector<int16_t> VoiceSamples();

// The camera's path, a polyline: over B looking south down the walk to the player, in
// front of it, round its west side and to behind it, where the follow camera takes
// over. Each point's frame (rows X, Y, Z: right, view direction, up) faces its
// heading (degrees, 0 north, 90 west), pitched down by kCameraPitch degrees.
struct CameraPoint {
    std::array<float, 3> position;
    float heading;
};
constexpr CameraPoint kCameraPath[] = {
    {{0.0f, 38.0f, 7.0f}, 180.0f}, {{0.0f, 9.0f, 3.0f}, 180.0f}, {{-5.0f, 2.0f, 2.5f}, 270.0f},
    {{0.0f, -1.0f, 1.8f}, 360.0f}};
constexpr int kCameraPoints = 4;
constexpr float kCameraPitch = 15.0f;
std::array<float, 9> CameraBasis(float heading);

// The files: the voice-over (its subtitle the interface's line text), its effect
// (in the sound group `group`, heard alike wherever the listener is), the camera's path
// and the cinematic, whose one event at 0 starts the camera on the path and has
// `speaker` speak the line on its sound channel 0; `ended` runs when it ends.
std::vector<std::pair<std::string, std::vector<uint8_t>>> CinematicFiles(const fixture::ObjRef& speaker,
                                                                        const fixture::ObjRef& group,
                                                                        const fixture::Nodes& ended);
// What the map loads of them before its entities (the voice-over, effect and path), and
// the cinematic, which names the speaker and so loads after the entities.
std::vector<fixture::InlineObject> CinematicAssets();
fixture::InlineObject CinematicObject();
// Map start: the cinematic plays.
fixture::Nodes CinematicStartActions();
// The camera put at the path's end, behind the player, where a follow camera takes
// over without swinging round (for the end, skipped or not).
fixture::Nodes CinematicEndCamera();
// The skip: every playing cinematic of the map stops (its end runs as if it had ended).
fixture::Nodes CinematicSkipActions();

}  // namespace demo
