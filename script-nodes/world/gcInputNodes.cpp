// The mouse and keyboard values and the input and mouse actions.
#include "script-nodes/world/gcInputNodes.h"

#include "core/cReferenceVisitor.h"
#include "game/gcPlayer.h"
#include "platform/eInputJoystick.h"
#include "platform/eInputKeyboard.h"
#include "platform/eInputMouse.h"
#include "math/mBlockForms.h"
#include "render/eMaterial.h"
#include "script-nodes/entity/gcScriptNode.h"
#include "script-nodes/world/gcValControllerState.h"
#include "script/gcScriptUtil.h"

// Lets scripts read the mouse and keyboard and change how controllers and the mouse behave. The
// two value nodes choose a button or key, from an expression if there is one and from a stored
// number otherwise, and turn one aspect of the shared device state into a float. gcDoInputOp works
// out which controller it means and then calls into eInputJoystick, apart from two global switches
// handled first. gcDoMouseOp drives mouse 0 alone. Both actions return 0.0, so their effect shows
// only in the device state.
cDEFINE_TYPE(gcValMouseState, gcValue, 526, "Mouse State", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcValKeyboardState, gcValue, 525, "Keyboard State", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcDoInputOp, gcAction, 529, "Input Op", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcDoMouseOp, gcAction, 524, "Mouse Operation", nullptr, nullptr, 4, 0);

namespace input_nodes {

float Flag(bool v) { return v ? 1.0f : 0.0f; }

// The mouse a node names: 0 when it names none.
int MouseNumber(const gcDesiredValue& mouse) { return mouse.IsEmpty() ? 0 : gcTruncate(mouse.Evaluate()); }

}  // namespace input_nodes

// --- Mouse State ------------------------------------------------------------------------------

bool gcValMouseState::Read(cFile& file, cMemPool* pool) {
    return gcReadNode<gcValue>(*this, file, pool, 1, 3, [&](cReadBlock& block, unsigned int version) {
        // A version 1 block names no mouse; the value stays empty and MouseNumber then gives 0,
        // the one mouse that is supported.
        bool ok = version < 2 || m_mouse.Read(block);
        block.Read(m_nState);
        block.Read(m_nButton);
        if (version >= 3) ok = m_buttonExpression.Read(block) && ok;
        return ok;
    });
}

void gcValMouseState::AssignCopy(const cBase* source) {
    const gcValMouseState* other = dcast<const gcValMouseState*>(source);
    if (!other) return;
    m_mouse = other->m_mouse;
    m_nState = other->m_nState;
    m_nButton = other->m_nButton;
    m_buttonExpression = other->m_buttonExpression;
}

void gcValMouseState::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                      unsigned int options) {
    gcValue::VisitReferences(mask, from, callback, user, options);
    m_mouse.VisitReferences(mask, this, callback, user, options);
    m_buttonExpression.VisitReferences(mask, this, callback, user, options);
}

float gcValMouseState::Evaluate() const {
    using input_nodes::Flag;
    // The number is truncated first, so 0.9 still means mouse 0, while 1 reads 0.0 for every
    // state.
    if (input_nodes::MouseNumber(m_mouse) != 0) return 0.0f;
    const eInputMouse::eInputState& s = eInputMouse::s_state;
    // An expression, when present, takes the place of the stored button completely; m_nButton is
    // then not looked at.
    const int button = m_buttonExpression.IsEmpty() ? m_nButton : gcTruncate(m_buttonExpression.Evaluate());
    // A button out of range becomes null instead of ending the call, because states 6 to 16
    // concern the whole mouse and must still answer. The states that need a button test the
    // pointer themselves.
    const eInput::eButtonState* b = button >= 0 && button < eInputMouse::kButtons ? &s.buttons[button] : nullptr;
    switch (m_nState) {
    case 0: return b ? Flag(b->m_bPressed) : 0.0f;
    case 1:
    // States 1 and 4 both read the button's float value, not an on/off flag.
    case 4: return b ? b->m_fValue : 0.0f;
    case 2: return b ? Flag(b->m_bReleased) : 0.0f;
    case 3: return b ? Flag(b->m_bDoubleTap) : 0.0f;
    // Held and idle times are given to the script in seconds.
    case 5: return b ? b->m_heldTime.GetSeconds() : 0.0f;
    case 6: return eInputMouse::GetIdleTime(0).GetSeconds();
    case 7: return Flag(eInputMouse::IsPresent(0));
    case 8: return Flag(s.changed);
    case 9: return s.position[0];
    case 10: return s.position[1];
    case 11: return Flag(s.dragging);
    case 12: return Flag(eInputMouse::IsDragEmpty(0));
    case 13: return Flag(s.moved);
    case 14: return s.delta[0];
    case 15: return s.delta[1];
    case 16: return Flag(eInputMouse::IsTrapped(0));
    case 17: return b ? Flag(b->m_bRepeat) : 0.0f;
    default: return 0.0f;
    }
}

// --- Keyboard State ---------------------------------------------------------------------------

bool gcValKeyboardState::Read(cFile& file, cMemPool* pool) {
    return gcReadNode<gcValue>(*this, file, pool, 1, 2, [&](cReadBlock& block, unsigned int version) {
        block.Read(m_nState);
        block.Read(m_nKey);
        // Version 1 ends after the key, so success is reported without a read and the expression
        // stays empty.
        return version < 2 || m_keyExpression.Read(block);
    });
}

void gcValKeyboardState::AssignCopy(const cBase* source) {
    const gcValKeyboardState* other = dcast<const gcValKeyboardState*>(source);
    if (!other) return;
    m_nState = other->m_nState;
    m_nKey = other->m_nKey;
    m_keyExpression = other->m_keyExpression;
}

void gcValKeyboardState::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                         unsigned int options) {
    gcValue::VisitReferences(mask, from, callback, user, options);
    m_keyExpression.VisitReferences(mask, this, callback, user, options);
}

float gcValKeyboardState::Evaluate() const {
    using input_nodes::Flag;
    // The same rule as for mouse buttons: the expression wins, and the stored key counts only
    // without one.
    const int key = m_keyExpression.IsEmpty() ? m_nKey : gcTruncate(m_keyExpression.Evaluate());
    const eInput::eButtonState* k =
        key >= 0 && key < eInputKeyboard::kKeys ? &eInputKeyboard::s_state.keys[key] : nullptr;
    // States 0 to 8 have the same meaning as for the mouse. After that the numbers part: repeat is
    // 9 here but 17 there, so a state number cannot be carried over blindly between the nodes.
    // States 6 to 8 ignore the key.
    switch (m_nState) {
    case 0: return k ? Flag(k->m_bPressed) : 0.0f;
    case 1:
    case 4: return k ? k->m_fValue : 0.0f;
    case 2: return k ? Flag(k->m_bReleased) : 0.0f;
    case 3: return k ? Flag(k->m_bDoubleTap) : 0.0f;
    case 5: return k ? k->m_heldTime.GetSeconds() : 0.0f;
    case 6: return eInputKeyboard::GetIdleTime().GetSeconds();
    case 7: return Flag(eInputKeyboard::IsPresent());
    case 8: return Flag(eInputKeyboard::s_state.changed);
    case 9: return k ? Flag(k->m_bRepeat) : 0.0f;
    default: return 0.0f;
    }
}

// --- Input Op ---------------------------------------------------------------------------------

bool gcDoInputOp::Read(cFile& file, cMemPool* pool) {
    const bool ok = gcReadNode<gcAction>(*this, file, pool, 2, 6, [&](cReadBlock& block, unsigned int version) {
        m_entity.Read(file, pool);
        // Blocks before version 5 store no source and keep the one the node was constructed with,
        // unless the conversion below changes it.
        if (version >= 5) block.Read(m_nSource);
        block.Read(m_nOperation);
        block.Read(m_nAnalog);
        block.Read(m_nAxis);
        block.Read(m_nAxisElement);
        block.Read(m_nButton);
        bool fields = version < 5 || m_number.Read(block);
        if (version >= 3) fields = m_first.Read(block) && m_second.Read(block) && fields;
        if (version >= 6) fields = m_third.Read(block) && fields;
        if (version >= 4) m_sprite.Read(file, pool);
        // The version test matters because 11 and 13 are in use again with other meanings:
        // Evaluate takes them for ZeroMpls and EnableMpls. Converting newer blocks would turn
        // those into pointer operations. Blocks whose values failed to read are not converted.
        if (fields && version < 5) {
            // Old per-controller operations named the controller in their first parameter.
            if (m_nOperation == 11) {
                // An old 11 with parameters 2 and 1 becomes operation 9 with number 2 and first 1,
                // which enables the pointer of controller 2.
                m_nOperation = 9;
                m_nSource = kNumber;
                // The controller number must be moved out before the next line overwrites m_first
                // with the on/off value.
                m_number = m_first;
                m_first = m_second;
                m_second = nullptr;
            } else if (m_nOperation == 13) {
                m_nOperation = 12;
                m_nSource = kNumber;
                m_number = m_first;
                // Operation 12 sets a sprite and has no use for a first parameter, so the old
                // controller number is cleared once it has been moved.
                m_first = nullptr;
            }
        }
        return fields;
    });
    return ok;
}

void gcDoInputOp::AssignCopy(const cBase* source) {
    const gcDoInputOp* other = dcast<const gcDoInputOp*>(source);
    if (!other) return;
    AssignAction(*other);
    m_entity = other->m_entity;
    m_nSource = other->m_nSource;
    m_nOperation = other->m_nOperation;
    m_nAnalog = other->m_nAnalog;
    m_nAxis = other->m_nAxis;
    m_nAxisElement = other->m_nAxisElement;
    m_nButton = other->m_nButton;
    m_number = other->m_number;
    m_first = other->m_first;
    m_second = other->m_second;
    m_third = other->m_third;
    m_sprite = other->m_sprite;
}

void gcDoInputOp::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                  unsigned int options) {
    gcAction::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_entity, mask, this, callback, user, options);
    m_number.VisitReferences(mask, this, callback, user, options);
    m_first.VisitReferences(mask, this, callback, user, options);
    m_second.VisitReferences(mask, this, callback, user, options);
    m_third.VisitReferences(mask, this, callback, user, options);
    cVisitReference(&m_sprite, mask, this, callback, user, options);
}

// Turns the source setting into a controller number without limiting it, apart from the player
// slot; Evaluate deals with numbers that are too high or negative.
int gcDoInputOp::ResolveController() const {
    switch (m_nSource) {
    case kLocal: return gcPlayer::s_nLocalControllerId[0];
    case kEntity: return gcValControllerState::GetEntityControllerId(m_entity.Get(true));
    case kNumber: return gcTruncate(m_number.Evaluate());
    case kPlayerSlot: {
        const int slot = gcTruncate(m_number.Evaluate());
        // A slot is an index into the player table, not a controller number. One outside the table
        // gives -1, which Evaluate takes as all four controllers.
        return slot >= 0 && slot < gcPlayer::kMaxPlayers ? gcPlayer::s_players[slot].GetController() : -1;
    }
    default: return gcPlayer::s_nLocalControllerId[0];
    }
}

float gcDoInputOp::Evaluate() const {
    // The first parameter serves many operations as a switch: anything other than 0.0, negative
    // numbers included, means on.
    const bool firstOn = m_first.Evaluate() != 0.0f;
    // Operations 14 and 15 set global switches. They come before the controller is resolved, so an
    // unusable controller number cannot hold them back.
    if (m_nOperation == 14) {
        eInputJoystick::s_bSimulatedPointerEnabled = firstOn;
        return 0.0f;
    }
    if (m_nOperation == 15) {
        eInputKeyboard::SetEnabled(firstOn);
        return 0.0f;
    }
    int c = ResolveController();
    // Scripts can name any number: past the four controllers nothing is done; a
    // negative one stands for all four.
    if (c > 3) return 0.0f;
    // Brings all negative numbers to one value: -7 becomes -1, the single number the calls below
    // get for "all four".
    if (c < 0) c = -1;
    // Some operations index s_state themselves, and -1 would point before the array, so they need
    // to know that one real controller is meant.
    const bool single = c >= 0;
    using J = eInputJoystick;
    switch (m_nOperation) {
    case 0: J::PlatformCapture(c); break;
    case 1:
        J::BindAnalog(c, static_cast<J::eAnalog>(m_nAnalog), static_cast<J::eAxis>(m_nAxis),
                      static_cast<J::eAxisElement>(m_nAxisElement));
        break;
    case 2: J::BindButton(c, static_cast<J::eButton>(m_nButton), false); break;
    case 3: J::BindButton(c, static_cast<J::eButton>(m_nButton), true); break;
    case 4: J::BindReset(c); break;
    // Here the first parameter is a quantity, so it is evaluated as a number again instead of
    // using firstOn.
    case 5: J::SetAccelParam(c, m_first.Evaluate(), m_second.Evaluate()); break;
    case 6: J::SetPointerParam(c, m_first.Evaluate(), m_second.Evaluate()); break;
    case 7: J::ZeroMainAccelPosVel(c); break;
    case 8: J::ZeroExtAccelPosVel(c); break;
    case 9: J::EnablePointer(c, firstOn); break;
    case 10: J::EnableAimingMode(c, firstOn); break;
    case 11: J::ZeroMpls(c); break;
    case 12:
        // A direct write to one controller's state; with -1 nothing happens, unlike in the
        // operations that pass c on.
        if (single) J::s_state[c].pointerSprite = cHandleT<eSprite>(m_sprite.Get(true));
        break;
    case 13: J::EnableMpls(c, firstOn); break;
    case 16: J::Calibrate(c); break;
    case 17: J::StopCalibration(c); break;
    case 18: J::EnableMplsZeroPlay(c, firstOn, m_second.Evaluate()); break;
    case 19: J::EnableMplsAttitudeCorrection(c, firstOn, m_second.Evaluate()); break;
    case 20: J::EnableMplsAccelCorrection(c, firstOn, m_second.Evaluate(), m_third.Evaluate()); break;
    case 21: J::EnableMplsPointerCorrection(c, firstOn, m_second.Evaluate()); break;
    case 22:
        // The pulse time is assigned, not added, so repeated pulses do not pile up. It too needs
        // one real controller.
        if (single) J::s_state[c].rumblePulse = cTimeValue(kRumblePulse);
        break;
    case 23: J::SetExtensionEnabled(c, firstOn); break;
    default: break;
    }
    return 0.0f;
}

// --- Mouse Operation --------------------------------------------------------------------------

bool gcDoMouseOp::Read(cFile& file, cMemPool* pool) {
    return gcReadNode<gcAction>(*this, file, pool, 1, 3, [&](cReadBlock& block, unsigned int version) {
        // Version 3 put the mouse at the front of the block, so it has to be read before the
        // operation.
        const bool mouse = version < 3 || m_mouse.Read(block);
        block.Read(m_nOperation);
        block.Read(m_colour);
        m_material.Read(block);
        if (version >= 2) m_sprite.Read(file, pool);
        return mouse;
    });
}

void gcDoMouseOp::AssignCopy(const cBase* source) {
    const gcDoMouseOp* other = dcast<const gcDoMouseOp*>(source);
    if (!other) return;
    AssignAction(*other);
    m_mouse = other->m_mouse;
    m_nOperation = other->m_nOperation;
    m_colour = other->m_colour;
    m_material = other->m_material;
    m_sprite = other->m_sprite;
}

void gcDoMouseOp::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                  unsigned int options) {
    gcAction::VisitReferences(mask, from, callback, user, options);
    m_mouse.VisitReferences(mask, this, callback, user, options);
    cVisitReference(m_material, mask, this, callback, user, options);
    cVisitReference(&m_sprite, mask, this, callback, user, options);
}

float gcDoMouseOp::Evaluate() const {
    if (input_nodes::MouseNumber(m_mouse) != 0) return 0.0f;
    const eInputMouse::eInputState& s = eInputMouse::s_state;
    // The cursor position is taken from the mouse state when the action runs; the drag operations
    // use this and have no position of their own.
    const mVec2 cursor(s.position[0], s.position[1]);
    switch (m_nOperation) {
    // Operations 0, 1 and 2 are the steps of one drag. The colour and material are passed only at
    // the start, so later updates move the corner but do not restyle the box.
    case 0: eInputMouse::BeginDrag(0, cursor, m_colour, m_material); break;
    case 1: eInputMouse::UpdateDrag(0, cursor); break;
    case 2: eInputMouse::EndDrag(0); break;
    // The cursor is written straight into the mouse state; operation 4 goes back to the default
    // one.
    case 3: eInputMouse::s_state.cursor = cHandleT<eSprite>(m_sprite.Get(true)); break;
    case 4: eInputMouse::SetDefaultCursor(0); break;
    case 5: eInputMouse::Trap(0, true); break;
    case 6: eInputMouse::Trap(0, false); break;
    case 7: eInputMouse::SetEnabled(0, true); break;
    case 8: eInputMouse::SetEnabled(0, false); break;
    default: break;
    }
    return 0.0f;
}
