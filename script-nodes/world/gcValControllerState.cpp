// Controller states as numbers, and the script value that reads them.
#include "script-nodes/world/gcValControllerState.h"

#include "core/cReferenceVisitor.h"
#include "entity/gcEntity.h"
#include "game/gcPlayer.h"
#include "game/gcScriptNodeHooks.h"
#include "game/gcStreamedCinematic.h"
#include "script-nodes/entity/gcScriptNode.h"
#include "script/gcScriptUtil.h"
#include "ui/gcUITemplateInstance.h"

// Turns one controller state into a float, either for a script value or for game code that calls
// through a hook. The member Evaluate first resolves the source to a controller index, then passes
// it to the static Evaluate, which sends 0 to 3 to EvaluateController and negative indices to
// EvaluateAll. EvaluateAll calls EvaluateController for each controller it takes and combines the
// results. Button data comes from the shared eInputJoystick::s_state table, so nothing is cached
// here and the same value can read differently on the next call.
cDEFINE_TYPE(gcValControllerState, gcValue, 137, "Controller State", nullptr, nullptr, 4, 0);

namespace controller_state {

int LocalController() { return gcPlayer::s_nLocalControllerId[0]; }

}  // namespace controller_state

// The read order is the stored layout: the source comes first and the number last, both only from
// version 3 on. A version 2 record leaves both as they were, so a newly built value keeps the
// kEntity source.
bool gcValControllerState::Read(cFile& file, cMemPool* pool) {
    return gcReadNode<gcValue>(*this, file, pool, 2, 3, [&](cReadBlock& block, unsigned int version) {
        if (version >= 3) block.Read(m_nSource);
        block.Read(m_nState);
        block.Read(m_nButton);
        m_entity.Read(file, pool);
        return version < 3 || m_number.Read(block);
    });
}

// A source of another type leaves this value unchanged.
void gcValControllerState::AssignCopy(const cBase* source) {
    const gcValControllerState* other = dcast<const gcValControllerState*>(source);
    if (!other) return;
    m_nSource = other->m_nSource;
    m_nState = other->m_nState;
    m_nButton = other->m_nButton;
    m_entity = other->m_entity;
    m_number = other->m_number;
}

void gcValControllerState::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                           unsigned int options) {
    gcValue::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_entity, mask, this, callback, user, options);
    m_number.VisitReferences(mask, this, callback, user, options);
}

int gcValControllerState::GetEntityControllerId(gcEntity* entity) {
    if (!entity) return controller_state::LocalController();
    const gcPlayer* player = entity->GetPlayer();
    return player ? player->GetController() : -1;
}

// The source picks an index c, where -1 stands for every controller and -2 for every player's. The
// dialog and entity sources fall back to the local controller when there is no dialog or no entity
// selected.
float gcValControllerState::Evaluate() const {
    int c = -1;
    switch (m_nSource) {
    case kLocal: c = controller_state::LocalController(); break;
    case kEntity: {
        // During a fullscreen cinematic the selected entity is not looked up at all; the local
        // controller answers for it.
        if (m_entity.m_selection.m_primary == gcDesiredEntityHelper::kNone ||
            gcStreamedCinematic::IsFullscreenPlaying()) {
            c = controller_state::LocalController();
            break;
        }
        gcEntity* e = m_entity.Get(true);
        const gcPlayer* player = e ? e->GetPlayer() : nullptr;
        if (!player || !player->IsLocallyControlled()) return 0.0f;
        c = GetEntityControllerId(e);
        break;
    }
    // The number is passed on unchecked, so a script can give -1 or -2 to ask for a whole group; 4
    // or more reads 0.0, as does -3 or less.
    case kNumber: c = gcTruncate(m_number.Evaluate()); break;
    case kPlayer:
        c = gcPlayer::GetPlayerController(gcTruncate(m_number.Evaluate()));
        // A player without a controller must stop here: a c of -1 passed on would be taken as
        // every controller and report other people's input.
        if (c < 0) return m_nState == kIndex ? -1.0f : 0.0f;
        break;
    case kCurrentDialog: {
        const gcUIDialogInstance* d = gcUIDialogInstance::s_pCurrent;
        c = d ? d->GetControllerId() : controller_state::LocalController();
        break;
    }
    case kPlayers: c = -2; break;
    default: c = -1; break;
    }
    // Answered before the static Evaluate, which would add up the indices of a group. With c at -1
    // the script gets -1.0, not the sum 0 + 1 + 2 + 3.
    if (m_nState == kIndex) return static_cast<float>(c);
    return Evaluate(static_cast<gcState>(m_nState), static_cast<eInputJoystick::eButton>(m_nButton), c);
}

float gcValControllerState::Evaluate(gcState state, eInputJoystick::eButton button, int controller) {
    if (controller > 3) return 0.0f;
    if (controller >= 0) return EvaluateController(controller, state, button);
    return EvaluateAll(state, button, controller);
}

float gcValControllerState::EvaluateController(int c, gcState state, eInputJoystick::eButton button) {
    if (!eInputJoystick::ValidController(c)) return 0.0f;
    const eInputJoystick::eInputState& s = eInputJoystick::s_state[c];
    // A button outside the controller's inputs reads 0.0 in every state that names one.
    const bool validButton = button >= 0 && button < eInputJoystick::kNumButtons;
    // Stays null for a button out of range, so the array is never indexed with it; the cases below
    // test b before using it.
    const eInputJoystick::eButtonState* b = validButton ? &s.buttons[button] : nullptr;
    auto flag = [](bool v) { return v ? 1.0f : 0.0f; };
    switch (state) {
    case kPressed: return b ? flag(b->m_bPressed) : 0.0f;
    // Any nonzero value counts as held, so a slightly moved analog input is enough.
    case kHeld: return b ? flag(b->m_fValue != 0.0f) : 0.0f;
    case kReleased: return b ? flag(b->m_bReleased) : 0.0f;
    case kDoubleTap: return b ? flag(b->m_bDoubleTap) : 0.0f;
    case kLastPressed: return b ? flag(s.lastPressed == button) : 0.0f;
    case kValue: return b ? b->m_fValue : 0.0f;
    case kHeldTime: return b ? b->m_heldTime.GetSeconds() : 0.0f;
    case kIdleTime: return eInputJoystick::GetIdleTime(c).GetSeconds();
    case kPresent: return flag(s.present);
    case kPresenceChanged: return flag(s.changed);
    case kIndex: return static_cast<float>(c);
    case kNone: return 0.0f;
    case kBinding: return b ? static_cast<float>(eInputJoystick::GetButtonBinding(c, button)) : 0.0f;
    case kBatteryLow: return flag(s.batteryLow);
    case kBatteryReminder: {
        // Fires on the update the reminder countdown restarts at the full interval.
        const float interval = eInputJoystick::GetTuning().batteryInterval;
        // Written as a negated comparison so that a NaN interval is rejected along with zero and
        // negative ones.
        if (!s.batteryLow || !(interval > 0.0f)) return 0.0f;
        const float ticks = interval * 600.0f;
        // Keeps the cast below within int range, since converting a larger float is undefined.
        if (ticks >= 2147483647.0f) return 0.0f;
        // Both sides are cut to whole ticks before comparing: an interval of 2.5 gives 1500, and
        // the state is 1.0 only while the timer's whole part is 1500.
        return flag(static_cast<int>(s.batteryWarningTimer) == static_cast<int>(ticks));
    }
    case kExtension: return static_cast<float>(eInputJoystick::GetControllerExtension(c));
    case kCalibrating: return flag(eInputJoystick::IsControllerCalibrating(c));
    case kExtensionChanged: return flag(s.extensionChanged);
    case kPointerEnabled: return flag(s.present && eInputJoystick::IsPointerEnabled(c));
    case kRepeat: return b ? flag(b->m_bRepeat) : 0.0f;
    }
    return 0.0f;
}

float gcValControllerState::EvaluateAll(gcState state, eInputJoystick::eButton button, int controller) {
    // Sized by players but also filled by the loop over controllers, so kMaxControllers must not
    // exceed kMaxPlayers.
    int taken[gcPlayer::kMaxPlayers];
    int n = 0;
    if (controller == -1) {
        for (int c = 0; c < eInputJoystick::kMaxControllers; ++c) taken[n++] = c;
    } else if (controller == -2) {
        // A controller shared by two players counts twice.
        for (int p = 0; p < gcPlayer::kMaxPlayers; ++p) {
            const int c = gcPlayer::GetPlayerController(p);
            if (c >= 0 && c <= 3) taken[n++] = c;
        }
    } else {
        return 0.0f;
    }
    if (state == kIdleTime) {
        // The group is only as idle as its most recently used controller: idle times of 12, 3 and
        // 40 seconds give 3. The first entry seeds the minimum, and an empty group gives 0.0.
        float least = 0.0f;
        for (int i = 0; i < n; ++i) {
            const float v = EvaluateController(taken[i], state, button);
            if (i == 0 || v < least) least = v;
        }
        return least;
    }
    // Flags add up to a count, so two controllers holding the button give 2.0; callers should test
    // for nonzero rather than for 1.0.
    float sum = 0.0f;
    for (int i = 0; i < n; ++i) sum += EvaluateController(taken[i], state, button);
    return sum;
}

namespace {
float ControllerStateForGame(int state, int button, int controller) {
    return gcValControllerState::Evaluate(static_cast<gcValControllerState::gcState>(state),
                                          static_cast<eInputJoystick::eButton>(button), controller);
}
// The comma expression stores the function in the hook during static initialization and yields
// true; the flag exists only to make that assignment run.
[[maybe_unused]] const bool s_bControllerStateHooked = (gcScriptNodeHooks::s_controllerState = &ControllerStateForGame, true);
}  // namespace
