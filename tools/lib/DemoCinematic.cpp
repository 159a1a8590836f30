// The demo's opening cinematic, written with the cinematic, sound and camera-node
// writers the tests share.
#include "tools/lib/DemoCinematic.h"

#include <cmath>

#include "tools/lib/CameraNodeWriter.h"
#include "tools/lib/CinematicWriter.h"
#include "tools/lib/DemoGame.h"
#include "tools/lib/DemoInterface.h"
#include "tools/lib/DemoPlayer.h"
#include "tools/lib/ScriptNodeWriter.h"
#include "tools/lib/SoundWriter.h"
#include "tools/lib/WorldNodeWriter.h"

namespace demo {

namespace {

using fixture::DataFileWriter;

constexpr uint32_t kPathTypeId = 24;
constexpr int kNamedObject = 7;       // the typed selectors' named object
constexpr int kViewportCamera = 1;    // the camera selector's viewport 0
constexpr int kPlayCinematic = 0;
constexpr int kStopNonStreamed = 10;  // every playing cinematic that is not streamed
constexpr int kFromPath = 0;          // the look-from-path node's kind: a named path
// The effect is heard alike wherever the listener is, as the tone is.
constexpr uint32_t kEverywhere = 0x2;

fixture::ObjRef CinematicRef() { return {fixture::kCinematicId, kGameGuid, kCinematicGuid}; }
fixture::ObjRef PathRef() { return {kPathTypeId, kGameGuid, kCameraPathGuid}; }

std::vector<uint8_t> File(uint32_t type, uint32_t guid, const std::string& name,
                          const std::function<void(DataFileWriter&)>& body) {
    return fixture::ObjectFileBytes(false, type, kGameGuid, guid, name, 0, body);
}

// The polyline on channel 0, each point's distance summed along it.
void WriteCameraPath(DataFileWriter& w) {
    w.Begin(3);
    fixture::WriteObjectBlock(w, "CameraPath");
    w.S32(1);  // channels
    w.S32(kCameraPoints);
    float distance = 0.0f;
    for (int i = 0; i < kCameraPoints; ++i) {
        const CameraPoint& p = kCameraPath[i];
        if (i > 0) {
            float d2 = 0.0f;
            for (int k = 0; k < 3; ++k) {
                const float d = p.position[k] - kCameraPath[i - 1].position[k];
                d2 += d * d;
            }
            distance += std::sqrt(d2);
        }
        w.Vec3(p.position);
        for (float f : CameraBasis(p.heading)) w.F32(f);
        w.F32(distance).F32(0.0f);  // distance, width
    }
    w.S32(0);  // no spline segments
    w.S32(1).F32(distance);
    w.S32(1).S32(0);  // a polyline
    w.End();
}

// The camera looks from the path, from the distance along it to its end.
constexpr float kEndOfPath = 1000.0f;  // clamped to the path's length
fixture::Node Flight(float from) {
    fixture::LookFromPathData look;
    look.mode.camera = fixture::CameraSel(kViewportCamera);
    look.path = fixture::PathSel(kNamedObject, PathRef());
    look.kind = kFromPath;
    look.start = fixture::Num(from);
    look.end = fixture::Num(kEndOfPath);
    look.channel = fixture::Num(0.0f);
    look.startAtClosest = false;
    return fixture::CameraLookFromPath(look);
}

}  // namespace

std::vector<int16_t> VoiceSamples() {
    // Faded in and out over 2 ms, as the tone, so it starts and stops without a click.
    const int n = static_cast<int>(kVoiceSeconds * kToneRate), fade = kToneRate / 500;
    std::vector<int16_t> out(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double ramp = std::min(1.0, std::min(i, n - 1 - i) / static_cast<double>(fade));
        const double v = kVoiceAmplitude * ramp * std::sin(2.0 * 3.14159265358979 * kVoiceHz * i / kToneRate);
        out[static_cast<size_t>(i)] = static_cast<int16_t>(std::lround(v));
    }
    return out;
}

std::array<float, 9> CameraBasis(float heading) {
    const float h = heading * 3.14159265358979f / 180.0f, p = kCameraPitch * 3.14159265358979f / 180.0f;
    const float sh = std::sin(h), ch = std::cos(h), sp = std::sin(p), cp = std::cos(p);
    // Right, the view direction, and up = right x view.
    return {ch, sh, 0.0f, -sh * cp, ch * cp, -sp, -sh * sp, ch * sp, cp};
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> CinematicFiles(const fixture::ObjRef& speaker,
                                                                        const fixture::ObjRef& group,
                                                                        const fixture::Nodes& ended) {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    // The voice-over: the hum, and the line's text as its subtitle.
    sound::SoundData voice;
    voice.name = "Line";
    voice.lengthTicks = static_cast<int32_t>(std::lround(kVoiceSeconds * 600.0f));
    voice.waves = {sound::Encode(VoiceSamples())};
    const fixture::CinPair subtitle{{fixture::string_id::kStringTable, kGameGuid, kUITextsGuid}, fixture::SubHandle(kLineText, 1)};
    files.emplace_back(FileName("VoiceOvers", kGameGuid, kVoiceOverGuid, "vo"),
                       File(fixture::kVoiceOverId, kVoiceOverGuid, voice.name, [voice, subtitle](DataFileWriter& w) {
                           fixture::WriteVoiceOverBlock(
                               w, 4, [&](DataFileWriter& s) { sound::WriteSoundDataBlock(s, voice); }, subtitle);
                       }));
    sound::SoundEffect effect;
    effect.name = "Line";
    effect.flags = kEverywhere;
    sound::SoundTrack track;
    track.target = {fixture::kVoiceOverId, kGameGuid, kVoiceOverGuid};
    effect.tracks = {track};
    effect.group = {group.type, group.a, group.b};
    files.emplace_back(FileName("SoundEffects", kGameGuid, kVoiceEffectGuid, "sfx"),
                       File(sound::kSoundEffectId, kVoiceEffectGuid, effect.name,
                            [effect](DataFileWriter& w) { sound::WriteSoundEffectBlock(w, effect); }));
    files.emplace_back(FileName("Paths", kGameGuid, kCameraPathGuid, "pth"),
                       File(kPathTypeId, kCameraPathGuid, "CameraPath", WriteCameraPath));

    // One event at 0: the camera flies the path from its start to its end, and the
    // speaker speaks the line (its text the voice-over's, as the event has none).
    const fixture::Nodes actions = {Flight(0.0f)};
    fixture::CinematicEventData line;
    line.event = [actions](DataFileWriter& w) { fixture::Event(w, 2, actions); };
    line.soundEffect = {sound::kSoundEffectId, kGameGuid, kVoiceEffectGuid};
    line.speaker = {speaker.type, speaker.a, speaker.b};
    line.soundSlot = fixture::Num(0.0f);
    fixture::CinematicData cinematic;
    cinematic.name = "Opening";
    cinematic.events = {line};
    cinematic.textBox = {{129, kGameGuid, kSubtitleGuid}, UIWidgetSub(kHeadingWidget)};
    cinematic.ended = [ended](DataFileWriter& w) { fixture::Event(w, 2, ended); };
    files.emplace_back(FileName("Cinematics", kGameGuid, kCinematicGuid, "cin"),
                       fixture::CinematicFile(kGameGuid, kCinematicGuid, cinematic));
    return files;
}

std::vector<fixture::InlineObject> CinematicAssets() {
    return {{fixture::kVoiceOverId, {kGameGuid, kVoiceOverGuid}, "Asset", nullptr},
            {sound::kSoundEffectId, {kGameGuid, kVoiceEffectGuid}, "Asset", nullptr},
            {kPathTypeId, {kGameGuid, kCameraPathGuid}, "Asset", nullptr}};
}

fixture::InlineObject CinematicObject() { return {fixture::kCinematicId, {kGameGuid, kCinematicGuid}, "Asset", nullptr}; }

fixture::Nodes CinematicStartActions() {
    fixture::PlayCinematicData d;
    d.operation = kPlayCinematic;
    d.cinematicPrimary = kNamedObject;
    d.cinematic = CinematicRef();
    return {fixture::PlayCinematic(d)};
}

fixture::Nodes CinematicEndCamera() { return {Flight(kEndOfPath)}; }

fixture::Nodes CinematicSkipActions() {
    fixture::PlayCinematicData d;
    d.operation = kStopNonStreamed;
    return {fixture::PlayCinematic(d)};
}

}  // namespace demo
