// The game camera's frame: reset, the state stack's motion and blends, shake, zoom,
// environment and renderer variables, the script setters, pause mode and the save form.
#include "game/gcCamera.h"

#include <cmath>

#include "audio/eSound.h"
#include "core/cFloatBits.h"
#include "core/cMemPool.h"
#include "core/cRandom.h"
#include "core/cStream.h"
#include "entity/gcEntity.h"
#include "game/gcInterfaceHooks.h"
#include "game/gcMap.h"
#include "game/gcPlayer.h"
#include "game/gcScriptNodeHooks.h"
#include "game/gcStreamedCinematic.h"
#include "math/mMath.h"
#include "platform/eConfigBase.h"
#include "render/eEnvironment.h"
#include "render/eRendererConfig.h"
#include "render/eSky.h"
#include "render/eTexture.h"
#include "script/gcEvent.h"
#include "script/gcStateMessages.h"

// Turns a stack of camera states into one view per Update, then pushes that view and the smoothed
// projection, fog, colours and sun into m_updateCamera. NewState adds to the stack; UpdateMotion
// runs the states from the oldest up, blends each started one into the result so far and drops the
// older ones once a blend is complete. HandlePausedState comes first in a frame because it can
// change whether the rest runs. m_bCut, set by Reset, Read and an immediate NewState, marks a jump
// in the view and is cleared near the end of Update.
gcCamera* gcCamera::s_pCurCamera = nullptr;
bool gcCamera::s_bPauseModeEnabled = false;
// Kept just short of 90 degrees, because looking straight up or down makes heading and roll turn
// about the same axis.
float gcCamera::s_fMinPitch = -89.9f;
float gcCamera::s_fMaxPitch = 89.9f;
// The three interface hooks are optional: each caller tests for null first.
void (*gcCamera::s_writeUI)(const gcCamera* camera, cOutStream& out) = nullptr;
void (*gcCamera::s_readUI)(gcCamera* camera, cInStream& in) = nullptr;
void (*gcCamera::s_updateUI)(gcCamera* camera, cTimeValue dt, bool mapPaused) = nullptr;

namespace {

constexpr float kPitchLimit = 89.9f;
constexpr float kEnvironmentLimitTime = 0.2f;

// Pause-mode inputs: controller-state indices and the buttons read with them.
constexpr int kStatePressed = 0, kStateHeld = 1, kStateAxis = 5;
constexpr int kButtonSnap = 8, kButtonUpdateWhilePaused = 10, kButtonFast = 11, kButtonFlyA = 12, kButtonFlyB = 13,
              kButtonVertical = 14, kButtonToggle = 21;

// SendMessage casts these to gcSystemMessage, so the numbers must stay equal to that enum's
// values.
enum : int { kMsgStateStarted = 45, kMsgFrame = 46, kMsgSnapped = 55, kMsgPause = 64 };

// Gives each direction one number: a result of -180 from mAdjustHeading comes out as 180.
float CameraWrap(float degrees) {
    const float h = mAdjustHeading(degrees);
    return h <= -180.0f ? h + 360.0f : h;
}

// The three defaults work before a config exists by falling back on eCamera's constants.
float DefaultFOV() { return eConfigBase::s_pInstance ? eConfigBase::s_pInstance->fDefaultFOV : eCamera::kDefaultFOV; }
float DefaultNear() {
    return eConfigBase::s_pInstance ? eConfigBase::s_pInstance->fDefaultNear : eCamera::kDefaultNear;
}
float DefaultFar() { return eConfigBase::s_pInstance ? eConfigBase::s_pInstance->fDefaultFar : eCamera::kDefaultFar; }

// A 0..1 channel as 8 bits, and through 8 bits and back.
// Any float: NaN is none of the channel, infinities its ends.
unsigned char Channel8(float v) {
    // Converting NaN to an integer is undefined, and a clamp built on comparisons may let NaN
    // through.
    if (cIsNaN(v)) return 0;
    // Adding 0.5 rounds to nearest: 0.5 gives 127.5 + 0.5 = 128, which Quantise8 turns back into
    // 128 / 255, about 0.502.
    return static_cast<unsigned char>(mClamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
}
float Quantise8(float v) { return static_cast<float>(Channel8(v)) / 255.0f; }

mVec4 ColorToVec(const eColor& c) {
    return mVec4(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
}

// hpr carries heading, pitch and roll in x, y and z, in degrees.
mOCS FrameFromHPR(const mVec3& position, const mVec3& hpr) {
    mOCS ocs;
    ocs.basis.SetHPR(hpr);
    ocs.position = position;
    return ocs;
}

void LimitTimes(gcMotionLimits& limits) {
    limits.m_fAccelTime = kEnvironmentLimitTime;
    limits.m_fDecelTime = kEnvironmentLimitTime;
}

}  // namespace

gcCamera::gcCamera() { Reset(); }

gcEntity* gcCamera::GetEntity() const { return m_messageEntity.Get(); }
void gcCamera::SetEntity(const gcEntity* entity) { m_messageEntity = cHandleT<gcEntity>(entity); }

void gcCamera::SetState(int mode, const gcEntity* target) {
    gcState* s = GetCurrentState();
    // The mode later indexes the per-mode function tables, so a number outside 1 to 11 falls back
    // to looking from a point. The rest of the state, its timing included, is left as it was.
    s->m_mode = mode >= 1 && mode < kNumModes ? static_cast<gcMode>(mode) : kModeLookFromPoint;
    s->m_follow.m_followed = cHandle(target);
}

gcEntity* gcCamera::MessageTarget(gcEntity* fallback) const {
    gcEntity* e = m_messageEntity.Get();
    return e ? e : fallback;
}

void gcCamera::SendMessage(gcEntity* entity, int message, float number, mOCS* transform) {
    if (!entity) return;
    // Makes this camera current while the receiver handles the message; the previous one comes
    // back when the scope ends, so nested sends unwind correctly.
    gcCameraSetCurrent current(this);
    gcEventParams params(entity, nullptr, transform);
    gcEventStackData data(number);
    entity->Send(static_cast<gcStateMessages::gcSystemMessage>(message), params, data);
}

// --- Reset and frame -------------------------------------------------------------------------

void gcCamera::InitializeFixedState(gcState* state, const mVec3& position, const mVec3& rotation) {
    *state = gcState();
    // The listener starts where the view does, until an update or a listener entity moves it.
    state->m_desiredPosition = state->m_listenerPosition = position;
    state->m_desiredRotation = state->m_listenerRotation = rotation;
    state->m_mode = kModeLookFromPoint;
}

// Also the recovery path of Read, so it has to set whatever a half-read stream may have changed in
// the motions and the stack.
void gcCamera::Reset() {
    const float farDist = m_updateCamera.GetFar();
    m_fov.Set(DefaultFOV(), 0);
    m_zoom.Set(1.0f, 0);
    // Equal start and end mean no fog, since UpdateEnvironment enables it only while start < end.
    m_fogStart.Set(farDist, 0);
    m_fogEnd.Set(farDist, 0);
    m_fogColor.Set(mVec3(0.0f, 0.0f, 0.0f), 0);
    m_fogAlpha.Set(1.0f, 0);
    m_envColors[0].Set(mVec4(0.2f, 0.2f, 0.2f, 1.0f), 0);
    m_envColors[1].Set(mVec4(0.2f, 0.2f, 0.2f, 1.0f), 0);
    m_envColors[2].Set(mVec4(0.0f, 0.0f, 0.0f, 1.0f), 0);
    m_sunHeading.Set(0.0f, 0);
    m_sunPitch.Set(-90.0f, 0);
    m_sunIntensity.Set(0.0f, 0);
    m_sunColor.Set(mVec3(1.0f, 1.0f, 1.0f), 0);
    // The renderer variable motions are not in this list and keep their own acceleration and
    // deceleration times.
    for (gcMotionLimits* l : {&m_fov.m_limits, &m_zoom.m_limits, &m_fogStart.m_limits, &m_fogEnd.m_limits,
                              &m_fogColor.m_limits, &m_fogAlpha.m_limits, &m_envColors[0].m_limits,
                              &m_envColors[1].m_limits, &m_envColors[2].m_limits, &m_sunHeading.m_limits,
                              &m_sunPitch.m_limits, &m_sunIntensity.m_limits, &m_sunColor.m_limits})
        LimitTimes(*l);

    m_nSunEnabled = 0;
    m_nCollisionMask = m_nAvoidanceMask = 0xFFFFFFFFu;
    m_fShake = 0.0f;
    m_bPaused = m_bUpdateWhilePaused = m_bUpdatingMotion = m_bScriptControlled = m_bOrtho = false;
    // The first motion update after a reset counts as a jump, so the listener gets no velocity
    // from it.
    m_bCut = true;

    m_viewPosition.Set(0.0f, 0.0f, 0.0f);
    m_viewRotation.Set(0.0f, 0.0f, 0.0f);
    InitializeFixedState(&m_states[0], m_viewPosition, m_viewRotation);
    // The stack is never empty: GetCurrentState indexes m_nStates - 1 without a check.
    m_nStates = 1;

    m_listenerFrame.MakeIdentity();
    m_listenerVelocity.Set(0.0f, 0.0f, 0.0f);
    m_flown.MakeIdentity();

    m_updateCamera.Reset(0);
    m_drawCamera = m_updateCamera;

    const eRendererConfig* config = eRendererConfig::s_pRendererConfig;
    // Variables past the config's count start at 0. With 5 configured, 5 to 15 are zero; with no
    // config, all of them are.
    const int n = config ? mMin(config->GetNumRendererVariables(), kNumRendererVariables) : 0;
    for (int i = 0; i < kNumRendererVariables; ++i) {
        m_rendererVariables[i] = i < n ? config->GetRendererVariableDefault(i) : 0.0f;
        m_rendererVariableMotions[i].Set(m_rendererVariables[i], 0);
    }
    m_updateCamera.SetRendererVariables(m_rendererVariables, kNumRendererVariables);
}

void gcCamera::Update(cTimeValue dt) {
    // The helpers below divide by the step, so a zero or negative one must stop here.
    if (dt <= 0) return;
    // Must come before the IsPaused test, so that a toggle pressed this frame takes effect this
    // frame.
    HandlePausedState();
    if (IsPaused()) return;
    const bool mapPaused = gcMap::s_pMap && gcMap::s_pMap->IsPaused();
    // A paused map freezes motion, environment and zoom, unless the camera itself is paused with
    // update-while-paused on. Renderer variables and camera effects advance below in either case.
    if ((!m_bPaused && !mapPaused) || (m_bPaused && m_bUpdateWhilePaused)) {
        UpdateMotion(dt);
        UpdateEnvironment(dt);
        UpdateZoomAndFoV(dt);
    }
    UpdateRenderVariables(dt);
    m_updateCamera.GetCameraEffects().Update(dt);
    m_updateCamera.Update(dt);
    // Cleared after the motion update has used it. The early returns above leave a pending cut set
    // for a later frame.
    m_bCut = false;
    UpdateUI(dt, mapPaused);
}

void gcCamera::UpdateUI(cTimeValue dt, bool mapPaused) {
    if (s_updateUI) s_updateUI(this, dt, mapPaused);
}

bool gcCamera::IsPaused() const {
    // The paused flag alone does not stop the frame; pause mode has to be enabled as well.
    if (!m_bPaused || !s_bPauseModeEnabled) return false;
    // Holding either fly input on any controller lets the frame run.
    return gcScriptNodeHooks::ControllerState(kStateHeld, kButtonFlyA, -1) == 0.0f &&
           gcScriptNodeHooks::ControllerState(kStatePressed, kButtonFlyB, -1) == 0.0f;
}

// Advances the states from oldest to newest, folding each into a running blend, then adds shake
// and derives the camera and listener frames from the result.
void gcCamera::UpdateMotion(cTimeValue dt) {
    gcCameraSetCurrent current(this);
    const float seconds = dt.GetSeconds();
    const float nearDist = GetNear();
    gcState blended;
    m_bUpdatingMotion = true;
    for (int i = 0; i < m_nStates; ++i) {
        gcState& state = m_states[i];
        state.m_elapsed += dt;
        // NewState gives a delayed state a negative elapsed time. It counts up here and joins the
        // blend once it reaches 0.
        if (state.m_elapsed < 0) break;  // waiting to start
        // Only the newest state reports the frame, and it does so before its own update, so what
        // the receiver changes in the state is used at once. Script control turns the message off.
        if (i == m_nStates - 1 && !m_bScriptControlled)
            if (gcEntity* e = MessageTarget(state.GetEntity())) SendMessage(e, kMsgFrame, 0.0f, nullptr);
        if (const gcUpdateFn update = s_Update[state.m_mode]) update(this, &state, dt);
        // The mode's update sets the desired values; these two turn them into the final ones that
        // Blend and the view use, so they must follow it.
        gcCameraModes::UpdateFinalRotation(&state, seconds);
        gcCameraModes::UpdateFinalPosition(&state, nearDist, seconds);
        // Comes after the mode's update so that a listener entity overrides the listener placement
        // the mode chose.
        if (const gcEntity* listener = state.m_follow.m_listenerEntity.Get()) {
            mOCS node;
            listener->GetModel().GetSubObjectToWorld(state.m_follow.m_nListenerNode, &node);
            state.m_listenerPosition = node.position;
            node.basis.GetHPR(&state.m_listenerRotation);
        }
        // The oldest state is the base of the blend, so its own blend length plays no part.
        if (i == 0) {
            blended = state;
            continue;
        }
        blended = gcState::Blend(blended, state, nearDist);
        if (state.m_elapsed >= state.m_blendLength) {
            // The blend into this state is done: the older ones go.
            m_nStates -= i;
            for (int k = 0; k < m_nStates; ++k) m_states[k] = m_states[k + i];
            i = 0;
        }
    }
    m_bUpdatingMotion = false;

    // Shake goes on the blended result and not into a state, so it does not build up in the states
    // from frame to frame.
    UpdateShake(&blended.m_finalRotation);
    m_viewPosition = blended.m_finalPosition;
    m_viewRotation = blended.m_finalRotation;
    m_updateCamera.SetCameraToWorld(FrameFromHPR(m_viewPosition, m_viewRotation), m_bCut, true);

    // Uses the previous listener frame, so it must run before that frame is replaced below. Moving
    // 0.5 units in 0.05 seconds gives 10 units a second; a cut gives zero, since the jump is not
    // real movement.
    if (seconds == 0.0f || m_bCut)
        m_listenerVelocity.Set(0.0f, 0.0f, 0.0f);
    else
        m_listenerVelocity = (blended.m_listenerPosition - m_listenerFrame.position) * (1.0f / seconds);
    m_listenerFrame = FrameFromHPR(blended.m_listenerPosition, blended.m_listenerRotation);
}

// Picks a slot, fills it from the present view and returns it for the caller to finish. The
// pointer is into m_states, whose contents shift when blends end or the stack is full, so it
// should not be kept.
gcCamera::gcState* gcCamera::NewState(gcMode mode, cTimeValue time, bool fromView, const cHandle& entity,
                                      bool notify) {
    gcCameraSetCurrent current(this);
    int slot;
    // No blend time means an immediate switch: the whole stack is dropped and the state takes slot
    // 0.
    if (time <= 0) {
        m_nStates = 1;
        slot = 0;
        m_bCut = true;
    } else if (fromView) {
        // Freezes the present view as the only state, so the new one blends from what is on screen
        // and not from states that keep moving. It passes notify as false, so one request sends at
        // most one message.
        NewState(kModeLookFromPoint, 0, false, cHandle(), false);
        slot = m_nStates++;
    } else if (GetCurrentState()->m_elapsed < 0) {
        slot = m_nStates - 1;  // still waiting: replaced
    } else if (m_nStates >= kMaxStates) {
        // A full stack makes room by merging its two oldest states into one. With six states, 2 to
        // 5 move down to 1 to 4 and slot 5 is free.
        m_states[0] = gcState::Blend(m_states[0], m_states[1], GetNear());
        for (int k = 1; k < m_nStates - 1; ++k) m_states[k] = m_states[k + 1];
        slot = m_nStates - 1;
    } else {
        slot = m_nStates++;
    }

    gcState& s = m_states[slot];
    // Clears what an earlier state left in the slot before the fields below are set.
    s = gcState();
    s.m_mode = mode;
    s.m_blendLength = time;
    // Starting from the view gives the state a sensible place even if its entity does not resolve
    // or the caller sets no position.
    s.m_desiredPosition = s.m_listenerPosition = m_viewPosition;
    s.m_desiredRotation = s.m_listenerRotation = m_viewRotation;
    s.m_follow.m_followed = entity;
    s.m_follow.m_vertical.m_fCurrent = m_viewPosition.z;
    s.m_follow.m_orbit.m_target.x = m_viewRotation.x;
    s.m_follow.m_orbit.m_target.y = m_viewRotation.y;

    // Keeps starts at least 300 ticks apart. If the state below has run 100 ticks, this one starts
    // at -200 and waits 200; if it has run 500, the result is capped at 0 and it starts at once.
    // States blended from the view skip the wait.
    if (m_nStates > 1 && !fromView && slot > 0)
        s.m_elapsed = mMin(static_cast<int>(m_states[slot - 1].m_elapsed) - kStateDelayTicks, 0);

    if (notify) {
        // Sent before the caller has the pointer, so the receiver does not see settings the caller
        // makes afterwards. The number is 1 for a switch with zero blend time.
        if (gcEntity* e = MessageTarget(s.GetEntity())) SendMessage(e, kMsgStateStarted, time == 0 ? 1.0f : 0.0f, nullptr);
    }
    return &s;
}

void gcCamera::CollapseToTop() {
    if (m_nStates > 1) {
        m_states[0] = m_states[m_nStates - 1];
        m_nStates = 1;
    }
}

void gcCamera::OnEntitySnapped() {
    // An entity that jumps would otherwise be blended with views from before the jump. After this
    // the newest state is in slot 0, which is what the handler gets.
    CollapseToTop();
    if (const gcStateFn f = s_EntitySnapped[m_states[0].m_mode]) f(this, &m_states[0]);
}

void gcCamera::OnEntityPathChanged() {
    if (const gcStateFn f = s_EntityPathChanged[m_states[0].m_mode]) f(this, &m_states[0]);
}

void gcCamera::UpdateShake(mVec3* rotation) {
    if (m_fShake == 0.0f) return;
    mVec3 d;
    // Each call draws a new direction and strength. The factor runs from 4 to -4 times m_fShake as
    // u goes from 0 to 1, so a shake of 0.5 scales the direction by 2 to -2.
    d.IRandDir(180.0f);
    const float u = static_cast<float>(cIRand() & 0xFFFFFu) / 1048575.0f;
    d = d * (4.0f * m_fShake * (1.0f - 2.0f * u));
    rotation->x = CameraWrap(rotation->x + d.x);
    // Pitch is clamped and not wrapped, so shake cannot tip the view over the top.
    rotation->y = mClamp(rotation->y + d.y, s_fMinPitch, s_fMaxPitch);
    rotation->z = CameraWrap(rotation->z + d.z);
    // One request shakes one frame; a longer shake has to be requested again each frame.
    m_fShake = 0.0f;
}

void gcCamera::UpdateZoomAndFoV(cTimeValue dt) {
    const float seconds = dt.GetSeconds();
    // Only the motion of the active projection advances; the other holds its value until the
    // projection is switched.
    if (m_bOrtho) {
        m_zoom.Update(seconds, 1.0f / seconds, true);
        m_updateCamera.SetOrtho(m_zoom.m_fCurrent);
    } else {
        m_fov.Update(seconds, 1.0f / seconds, true);
        m_updateCamera.SetFOV(m_fov.m_fCurrent, m_updateCamera.GetNear(), m_updateCamera.GetFar());
    }
}

void gcCamera::UpdateRenderVariables(cTimeValue dt) {
    const float seconds = dt.GetSeconds();
    for (int i = 0; i < kNumRendererVariables; ++i) {
        m_rendererVariableMotions[i].Update(seconds, 1.0f / seconds, false);
        m_rendererVariables[i] = m_rendererVariableMotions[i].m_fCurrent;
    }
    // A copied camera still pointed at its source's values.
    m_updateCamera.SetRendererVariables(m_rendererVariables, kNumRendererVariables);
}

// --- Environment -----------------------------------------------------------------------------

void gcCamera::SetEnvironment(cHandleT<eEnvironment> handle, cTimeValue time) {
    // A handle that does not resolve leaves the present environment untouched.
    const eEnvironment* env = handle.Get();
    if (!env) return;
    // Sky, textures and sun type change at once; the values given a time blend toward the new
    // environment.
    m_updateCamera.SetSky(env->m_sky);
    for (int i = 0; i < eCamera::kNumEnvTextures; ++i) m_updateCamera.SetEnvTexture(i, env->m_textures[i]);
    m_envColors[0].Set(ColorToVec(env->m_envColor1), time);
    m_envColors[1].Set(ColorToVec(env->m_envColor2), time);
    m_envColors[2].Set(ColorToVec(env->m_envColor3), time);
    m_sunHeading.Set(env->m_fSunHeading, time);
    m_sunPitch.Set(env->m_fSunPitch, time);
    // An environment without a sun fades the intensity to 0 rather than needing a separate off
    // state.
    m_sunIntensity.Set(env->m_sunType != eEnvironment::kSunNone ? env->m_fSunIntensity : 0.0f, time);
    const mVec4 sun = ColorToVec(env->m_sunColor);
    m_sunColor.Set(mVec3(sun.x, sun.y, sun.z), time);
    const float farDist = m_updateCamera.GetFar();
    // Without fog both distances head for the far plane. Fog lasts while start is still below end
    // and goes off when they meet.
    m_fogStart.Set(env->m_bFogEnabled ? env->m_fFogNear : farDist, time);
    m_fogEnd.Set(env->m_bFogEnabled ? env->m_fFogFar : farDist, time);
    const mVec4 fog = ColorToVec(env->m_fogColor);
    m_fogColor.Set(mVec3(fog.x, fog.y, fog.z), time);
    m_fogAlpha.Set(fog.w, time);
    m_nSunEnabled = static_cast<unsigned int>(env->m_sunType);
}

void gcCamera::SetDefaultEnvironment(cTimeValue time) {
    cHandleT<eEnvironment> env;
    // The map's environment comes first, then the renderer's default; if neither resolves,
    // SetEnvironment does nothing.
    if (gcMap::s_pMap && gcMap::s_pMap->GetEnvironment().Get())
        env = gcMap::s_pMap->GetEnvironment();
    else if (eRendererConfig::s_pRendererConfig && eRendererConfig::s_pRendererConfig->GetDefaultEnvironment().Get())
        env = eRendererConfig::s_pRendererConfig->GetDefaultEnvironment();
    SetEnvironment(env, time);
}

// Advances the motions first, then hands their current values to m_updateCamera, so drawing gets
// this frame's values.
void gcCamera::UpdateEnvironment(cTimeValue dt) {
    const float seconds = dt.GetSeconds();
    const float inv = 1.0f / seconds;
    for (gcScalarMotion* m : {&m_fogStart, &m_fogEnd, &m_fogAlpha, &m_sunHeading, &m_sunPitch, &m_sunIntensity})
        m->Update(seconds, inv, false);
    m_fogColor.Update(seconds, inv, false);
    m_sunColor.Update(seconds, inv, false);
    for (gcXYZWMotion& c : m_envColors) c.Update(seconds, inv, false);

    const float start = m_fogStart.m_fCurrent, end = m_fogEnd.m_fCurrent;
    const mVec3& fc = m_fogColor.m_current;
    const eColor fogColor(Channel8(m_fogAlpha.m_fCurrent), Channel8(fc.x), Channel8(fc.y), Channel8(fc.z));
    m_updateCamera.SetFog(start < end, start, end, fogColor);
    float range = end - start;
    // Avoids dividing by zero when fog is off and start equals end. Normally a start of 10 and an
    // end of 110 give 1 / 100 = 0.01.
    if (mAbs(range) <= 0.00001f) range = 0.00001f;
    m_updateCamera.SetFogParams(mVec4(start, 1.0f / range, 0.0f, 0.0f));

    for (int i = 0; i < 3; ++i) {
        const mVec4& c = m_envColors[i].m_current;
        // Rounds to the steps of an 8-bit colour, so blended colours move in 1 / 255 steps.
        m_updateCamera.SetEnvColor(i, mVec4(Quantise8(c.x), Quantise8(c.y), Quantise8(c.z), Quantise8(c.w)));
    }

    m_updateCamera.SetSunType(static_cast<int>(m_nSunEnabled));
    m_updateCamera.SetSunIntensity(m_sunIntensity.m_fCurrent);
    const mVec3& sc = m_sunColor.m_current;
    const mVec3 sunColor(Quantise8(sc.x), Quantise8(sc.y), Quantise8(sc.z));
    m_updateCamera.SetSun(m_sunHeading.m_fCurrent, m_sunPitch.m_fCurrent, sunColor);
    mVec3 direction;
    direction.SetHP(m_sunHeading.m_fCurrent, m_sunPitch.m_fCurrent);
    m_updateCamera.SetSunLight(direction, sunColor * m_sunIntensity.m_fCurrent);
}

// --- Setters ---------------------------------------------------------------------------------

void gcCamera::SetMinPitch(float pitch) { s_fMinPitch = mClamp(pitch, -kPitchLimit, kPitchLimit); }
// Both limits are static, so a change applies to all cameras. The setters do not compare the two,
// so the caller must keep the minimum at or below the maximum.
void gcCamera::SetMaxPitch(float pitch) { s_fMaxPitch = mClamp(pitch, -kPitchLimit, kPitchLimit); }

void gcCamera::EnableOrthoProjection(bool on) {
    if (on == m_bOrtho) return;
    m_bOrtho = on;
    if (on && !m_updateCamera.IsOrtho())
        m_updateCamera.SetOrtho(m_zoom.m_fCurrent);
    else if (!on && m_updateCamera.IsOrtho())
        m_updateCamera.SetFOV(m_fov.m_fCurrent, DefaultNear(), DefaultFar());
}

void gcCamera::SetFarClip(float farDist) { m_updateCamera.SetNearFar(m_updateCamera.GetNear(), farDist); }

void gcCamera::EnableNearFade(bool on) {
    m_updateCamera.SetFlags(on ? eCamera::kFlagNearFade : 0u, on ? 0u : eCamera::kFlagNearFade);
}

void gcCamera::EnableCameraEffect(int slot, bool on, cTimeValue fadeTime, cHandleT<eCameraEffect> effect) {
    m_updateCamera.GetCameraEffects().EnableEffect(slot, on, fadeTime, effect);
}

// Drops references into the pool's memory so that later frames do not follow pointers to deleted
// objects.
void gcCamera::OnMemPoolReset(const cMemPool* pool, unsigned int) {
    if (const eRoom* room = m_updateCamera.GetRoom(); room && cMemPool::GetPoolFromPtr(room) == pool)
        m_updateCamera.SetRoom(nullptr);
    auto lives = [pool](const cObject* o) { return o && cMemPool::GetPoolFromPtr(o) == pool; };
    if (lives(m_messageEntity.Get())) m_messageEntity.Empty();
    // Slots from m_nStates up are not in use, and NewState clears a slot before filling it.
    for (int i = 0; i < m_nStates; ++i) {
        gcState& s = m_states[i];
        if (lives(s.m_follow.m_followed.Get())) s.m_follow.m_followed.Empty();
        if (lives(s.m_follow.m_listenerEntity.Get())) s.m_follow.m_listenerEntity.Empty();
        if (lives(s.m_path.m_tracked.Get())) s.m_path.m_tracked.Empty();
    }
}

// --- Pause mode ------------------------------------------------------------------------------

void gcCamera::HandlePausedState() {
    if (!s_bPauseModeEnabled) return;
    // Only the camera of viewport 0 reads the pause inputs, or any camera while that viewport has
    // none.
    if (const gcCamera* main = gcInterfaceHooks::ViewportCamera(0); main && main != this) return;
    const gcPlayer* player = gcPlayer::GetPlayerForCamera(this);
    const int c = player ? player->GetController() : 0;
    auto input = [c](int state, int button) { return gcScriptNodeHooks::ControllerState(state, button, c); };

    if (input(kStatePressed, kButtonToggle) != 0.0f) {
        // Pausing during a fullscreen cinematic turns update-while-paused on, so the camera's
        // motion continues.
        if (!m_bPaused && gcStreamedCinematic::IsFullscreenPlaying()) m_bUpdateWhilePaused = true;
        m_bPaused = !m_bPaused;
        eSound::MuteAll3D(m_bPaused);
        if (gcEntity* e = m_messageEntity.Get()) SendMessage(e, kMsgPause, m_bPaused ? 1.0f : 0.0f, nullptr);
        m_flown = m_updateCamera.GetCameraToWorld();
    }
    if (!m_bPaused) return;

    mOCS fly = m_updateCamera.GetCameraToWorld();
    // Axis 2 feeds both y and z, and the button test below keeps one of them: z while the vertical
    // button is held, y otherwise. Steps are per call, not per second: full axis 0 moves 0.1
    // units, or 1 with the fast button.
    mVec3 move(input(kStateAxis, 0), input(kStateAxis, 2), input(kStateAxis, 2));
    move = move * 0.1f;
    if (input(kStateHeld, kButtonVertical) != 0.0f)
        move.y = 0.0f;
    else
        move.z = 0.0f;
    mVec3 turn(-2.0f * input(kStateAxis, 1), -1.0f * input(kStateAxis, 3), 0.0f);
    if (input(kStateHeld, kButtonFast) != 0.0f) {
        move = move * 10.0f;
        turn = turn * 2.0f;
    }
    // Moves along the camera's own axes, so forward follows where it looks, pitch included.
    fly.position = fly.position + fly.basis.X * move.x + fly.basis.Y * move.y + fly.basis.Z * move.z;
    mVec3 hpr;
    fly.basis.GetHPR(&hpr);
    hpr = hpr + turn;
    // Clamped before the basis is rebuilt, because heading and roll cannot be told apart at
    // exactly 90 degrees.
    hpr.y = mClamp(hpr.y, -kPitchLimit, kPitchLimit);
    fly.basis.SetHPR(hpr);
    m_flown = fly;

    if (input(kStatePressed, kButtonUpdateWhilePaused) != 0.0f) m_bUpdateWhilePaused = !m_bUpdateWhilePaused;
    // With update-while-paused on, UpdateMotion places the camera later in the frame, so the flown
    // view is kept only in m_flown.
    if (!m_bUpdateWhilePaused) m_updateCamera.SetCameraToWorld(fly, false, true);

    if (input(kStatePressed, kButtonSnap) != 0.0f && player) {
        gcEntity* e = player->GetEntity().Get();
        if (!e) return;
        while (e->GetAttachParent()) e = e->GetAttachParent();
        // Takes the heading from the Y axis alone, so pitch and roll are left out and the entity
        // lands level. Y along (0, 1) gives 0 and Y along (-1, 0) gives 90.
        float heading = mATan2(-fly.basis.Y.x, fly.basis.Y.y);
        if (heading <= -180.0f) heading += 360.0f;
        mOCS level;
        level.basis.SetH(heading);
        level.position = fly.position;
        e->SnapTo(level, true, true, false);
        m_bPaused = false;
        // Snapping ends the pause without the toggle, so the mute set there has to be lifted here.
        eSound::MuteAll3D(false);
        SendMessage(e, kMsgSnapped, 0.0f, &level);
    }
}

// --- Save form -------------------------------------------------------------------------------

void gcCamera::Write(cOutStream& out) const {
    // The fields carry no tags, so Read must take them in exactly this order and with the same
    // widths.
    out.Write(m_nCollisionMask, 32, false);
    out.Write(m_nAvoidanceMask, 32, false);
    out.Write(m_fShake, false);
    m_fov.Write(out);
    m_zoom.Write(out);
    m_fogStart.Write(out);
    m_fogEnd.Write(out);
    m_fogColor.Write(out);
    m_fogAlpha.Write(out);
    for (const gcXYZWMotion& c : m_envColors) c.Write(out);
    m_sunHeading.Write(out);
    m_sunPitch.Write(out);
    m_sunIntensity.Write(out);
    m_sunColor.Write(out);
    out.Write(m_nSunEnabled, 32, false);
    out.Write(m_updateCamera.GetSky());
    for (int i = 0; i < eCamera::kNumEnvTextures; ++i) out.Write(m_updateCamera.GetEnvTexture(i));
    for (const gcScalarMotion& m : m_rendererVariableMotions) m.Write(out);
    out.Write(m_updateCamera.GetFar(), false);
    out.Write(m_bScriptControlled);
    out.Write(m_bOrtho);
    m_updateCamera.GetCameraEffects().Write(out);
    out.Write(m_nStates, 32, false);
    for (int i = 0; i < m_nStates; ++i) m_states[i].Write(out);
    out.Write(m_messageEntity);
    // Writes nothing without a hook. The reading side must have its hook set in the same cases, or
    // everything after this point is read from the wrong place.
    if (s_writeUI) s_writeUI(this, out);
    m_viewPosition.Write(out, 0, 0, false);
    m_viewRotation.Write(out, 0, 0, false);
}

// Reads straight into the live members and checks them at the end, so a failure has to go through
// Reset.
bool gcCamera::Read(cInStream& in) {
    in.Read(m_nCollisionMask, 32, false);
    in.Read(m_nAvoidanceMask, 32, false);
    in.Read(m_fShake, false);
    m_fov.Read(in);
    m_zoom.Read(in);
    m_fogStart.Read(in);
    m_fogEnd.Read(in);
    m_fogColor.Read(in);
    m_fogAlpha.Read(in);
    for (gcXYZWMotion& c : m_envColors) c.Read(in);
    m_sunHeading.Read(in);
    m_sunPitch.Read(in);
    m_sunIntensity.Read(in);
    m_sunColor.Read(in);
    in.Read(m_nSunEnabled, 32, false);
    cHandleT<eSky> sky;
    in.Read(sky);
    m_updateCamera.SetSky(sky);
    for (int i = 0; i < eCamera::kNumEnvTextures; ++i) {
        cHandleT<eTexture> t;
        in.Read(t);
        m_updateCamera.SetEnvTexture(i, t);
    }
    for (gcScalarMotion& m : m_rendererVariableMotions) m.Read(in);
    float farDist = 0.0f;
    in.Read(farDist, false);
    in.Read(m_bScriptControlled);
    // Only the flag is restored here; UpdateZoomAndFoV applies the matching projection when it
    // next runs.
    in.Read(m_bOrtho);
    m_updateCamera.GetCameraEffects().Read(in);

    // Six states fit; more are read past, and a count of none keeps the stack.
    int count = 0;
    in.Read(count, 32, false);
    gcState scratch;
    // With a count of 8, states 0 to 5 are stored and 6 and 7 go to scratch, which keeps the
    // stream in step for the fields after them. The underflow test stops a damaged, huge count
    // from looping on.
    for (int i = 0; i < count && !in.IsUnderflow(); ++i) (i < kMaxStates ? m_states[i] : scratch).Read(in);
    if (count > 0) m_nStates = mMin(count, kMaxStates);
    in.Read(m_messageEntity);
    if (s_readUI) s_readUI(this, in);
    m_viewPosition.Read(in, 0, 0, false);
    m_viewRotation.Read(in, 0, 0, false);

    // Checked by component: squaring a damaged huge value would overflow.
    auto sane = [](const mVec3& v) {
        // The limit of 1e18 squares to 1e36, so even three squares added stay below the float
        // maximum of about 3.4e38.
        return cIsFinite(v.x) && cIsFinite(v.y) && cIsFinite(v.z) && std::fabs(v.x) < 1e18f &&
               std::fabs(v.y) < 1e18f && std::fabs(v.z) < 1e18f;
    };
    const bool finite = sane(m_viewPosition) && sane(m_viewRotation);
    // Motion values feed the next update and its 8-bit colours.
    bool motions = m_fov.IsFinite() && m_zoom.IsFinite() && m_fogStart.IsFinite() && m_fogEnd.IsFinite() &&
                   m_fogColor.IsFinite() && m_fogAlpha.IsFinite() && m_sunHeading.IsFinite() &&
                   m_sunPitch.IsFinite() && m_sunIntensity.IsFinite() && m_sunColor.IsFinite() &&
                   cIsFinite(m_fShake);
    for (const gcXYZWMotion& c : m_envColors) motions = motions && c.IsFinite();
    for (const gcScalarMotion& m : m_rendererVariableMotions) motions = motions && m.IsFinite();
    // The far distance must be finite and beyond the near one. It starts at 0, so a value that was
    // not read does not pass for a real distance.
    if (in.IsUnderflow() || !finite || !motions || !cIsFinite(farDist) ||
        !(farDist > m_updateCamera.GetNear())) {
        // A short or damaged save leaves a fresh camera, never a half-read one.
        Reset();
        return false;
    }
    m_updateCamera.SetNearFar(m_updateCamera.GetNear(), farDist);
    // The restored view is a jump, so the next motion update reports no listener velocity from the
    // old place.
    m_bCut = true;
    m_updateCamera.SetCameraToWorld(FrameFromHPR(m_viewPosition, m_viewRotation), true, true);
    return true;
}
