// Entity rumble: what one rumble config of an entity adds to a player's controller
// and camera in one frame, installed for the entities as gcEntityHooks::s_rumble.
#include "entity/gcEntity.h"
#include "entity/gcEntityConfigs.h"
#include "entity/gcEntityHooks.h"
#include "game/gcCamera.h"
#include "game/gcPlayer.h"
#include "platform/eInputJoystick.h"

namespace {

// One frame of the config's rumble for the player (its controller 0 to 3 and its
// camera), faded by the entity's age and by the distance to the player.
void CalcRumble(const gcEntity& entity, const gcEntityRumbleConfig* config, const gcPlayer* player) {
    if (!config || !player) return;
    const int controller = player->GetController();
    if (controller < 0 || controller > 3) return;
    // The distance is divided by the range: a range of 0 or less would divide by zero
    // or turn the fade inside out, so such a config rumbles nothing.
    const float range = config->m_fRumbleRange;
    if (!(range > 0.0f)) return;

    float strength = config->m_fControllerStrength;
    float shake = config->m_fCameraShake;
    const int duration = config->m_rumbleDuration;
    if (duration != 0) {
        float t = static_cast<float>(static_cast<int>(entity.GetAge()) - static_cast<int>(config->m_rumbleStart)) /
                  static_cast<float>(duration);
        t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
        strength *= 1.0f - t;
        shake *= 1.0f - t;
    }

    gcCamera* camera = player->GetCamera();
    float d = 0.0f;
    const gcEntity* own = player->GetEntity().Get();
    if (own && own->IsActive())
        d = (own->GetLocalToWorld().position - entity.GetLocalToWorld().position).Length();
    else if (camera)
        d = (camera->GetPosition() - entity.GetLocalToWorld().position).Length();
    float part = d / range;
    part = part < 0.0f ? 0.0f : (part > 1.0f ? 1.0f : part);
    const float f = (1.0f - part) * player->GetRumbleScale();

    eInputJoystick::s_state[controller].rumbleIntensity += strength * f;
    if (camera) {
        const float amount = camera->GetShake() + shake * f;
        camera->SetShake(amount < 1.0f ? amount : 1.0f);
    }
}

// Every locally controlled player feels the rumble.
void RumbleForPlayers(const gcEntity* entity, const gcEntityRumbleConfig* config) {
    for (int i = 0; i < gcPlayer::kMaxPlayers; ++i) {
        const gcPlayer* p = gcPlayer::Get(i);
        if (p && p->IsLocallyControlled()) CalcRumble(*entity, config, p);
    }
}

struct gcEntityRumbleHook {
    gcEntityRumbleHook() { gcEntityHooks::s_rumble = &RumbleForPlayers; }
};
const gcEntityRumbleHook s_entityRumbleHook;

}  // namespace
