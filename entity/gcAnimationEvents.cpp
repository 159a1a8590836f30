// Animation events of entities: their blocks and what they do to the entity.
#include "entity/gcAnimationEvents.h"

#include <cstdio>
#include <cstring>

#include "audio/eSound.h"
#include "core/cBlockReaders.h"
#include "core/cReadBlock.h"
#include "core/cReferenceVisitor.h"
#include "entity/gcEntity.h"
#include "physics/eDynamicModel.h"
#include "script/gcFunction.h"
#include "script/gcScriptUtil.h"

// Reads, copies, names and applies two kinds of animation event. Read takes the base event's data
// and then the fields of its own, and skips the block and returns false when the version, the base
// or the data fails. Apply starts from the owner of the animated model, does nothing when that is
// not an entity, and passes the entity to the script side as the event's parameters, so that
// expressions, selectors and functions work on it.
cDEFINE_TYPE(gcAnimationEventSound, eAnimationEvent, 771, "Sound", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcAnimationEventFunction, eAnimationEvent, 767, "Function", nullptr, nullptr, 4, 0);

namespace {

gcEntity* AnimatedEntity(const eDynamicModel* model) { return model ? dcast<gcEntity*>(model->GetOwner()) : nullptr; }

}  // namespace

// --- Sound -------------------------------------------------------------------------------------

bool gcAnimationEventSound::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 2);
    const unsigned int version = block.GetVersion();
    // The version is tested first, so the base event is not read at all from a block of an unknown
    // version.
    if (version < 1 || version > 2 || !eAnimationEvent::Read(file, pool)) {
        block.Skip();
        return false;
    }
    block.Read(m_sound);
    m_soundChannel.Read(block);
    // Version 1 has no stop switch, so it is cleared here; otherwise an event read a second time
    // would keep its old value.
    m_bStopSound = false;
    if (version >= 2) block.Read(m_bStopSound);
    if (block.IsDamaged()) {
        block.Skip();
        return false;
    }
    return true;
}

void gcAnimationEventSound::AssignCopy(const cBase* source) {
    const gcAnimationEventSound* o = dcast<const gcAnimationEventSound*>(source);
    if (!o || o == this) return;
    eAnimationEvent::operator=(*o);
    m_sound = o->m_sound;
    m_soundChannel = o->m_soundChannel;
    m_bStopSound = o->m_bStopSound;
}

void gcAnimationEventSound::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*),
                                            void* user, unsigned int options) {
    // The base passes on the caller's from, while the members below name this event as the holder
    // of their references.
    eAnimationEvent::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_sound, mask, this, callback, user, options);
    m_soundChannel.VisitReferences(mask, this, callback, user, options);
}

void gcAnimationEventSound::GetName(char* out) const {
    // Terminated first because strcat needs a valid string even if neither branch writes one. The
    // buffer must have room for eight more characters and the terminator.
    out[0] = '\0';
    if (const gcObjectRelationship* source = m_sound.GetSource())
        source->GetName(out);
    else
        m_sound.m_selection.GetText(out, this);
    std::strcat(out, " <Sound>");
}

void gcAnimationEventSound::Apply(const eDynamicModel* model) const {
    gcEntity* e = AnimatedEntity(model);
    if (!e) return;
    // The selector and the channel resolve against this entity.
    const gcEventParams params(e, nullptr, nullptr);
    const gcEventStackData data;
    // Stays in scope to the end, as both the channel here and the sound selector further down are
    // resolved under it.
    gcEvent::gcStack frame(params, data, gcEvent::gcStack::GetCurEvent());
    const int channel = gcTruncate(m_soundChannel.Evaluate());
    // Stopping needs just the channel, so it returns before the sound is looked up.
    if (m_bStopSound) {
        e->StopSound(channel);
        return;
    }
    if (eSoundEffect* effect = m_sound.Get(true))
        e->PlaySound(channel, eSound::ePlayInfo(cHandleT<eSoundEffect>(effect), 0));
}

eColor gcAnimationEventSound::GetDisplayColor() const { return eColor(192, 255, 0, 128); }

// --- Function ----------------------------------------------------------------------------------

bool gcAnimationEventFunction::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (block.GetVersion() != 1 || !eAnimationEvent::Read(file, pool)) {
        block.Skip();
        return false;
    }
    block.Read(m_function);
    if (block.IsDamaged()) {
        block.Skip();
        return false;
    }
    return true;
}

void gcAnimationEventFunction::AssignCopy(const cBase* source) {
    const gcAnimationEventFunction* o = dcast<const gcAnimationEventFunction*>(source);
    if (!o || o == this) return;
    eAnimationEvent::operator=(*o);
    m_function = o->m_function;
}

void gcAnimationEventFunction::VisitReferences(unsigned int mask, cBase* from,
                                               void (*callback)(cBase*, cBase*, void*), void* user,
                                               unsigned int options) {
    eAnimationEvent::VisitReferences(mask, from, callback, user, options);
    cVisitReference(m_function, mask, this, callback, user, options);
}

void gcAnimationEventFunction::GetName(char* out) const {
    // Starts empty so that an event without a function gives " <Function>". The suffix takes 11 of
    // the 63 characters that fit, so names over 52 characters cut into it.
    char name[64] = "";
    if (const cBase* f = m_function.Get()) f->GetName(name);
    std::snprintf(out, 64, "%s <Function>", name);
}

void gcAnimationEventFunction::Apply(const eDynamicModel* model) const {
    gcEntity* e = AnimatedEntity(model);
    if (!e) return;
    // Has to be a named local: a temporary would be gone before the function's event is applied.
    const gcEventForceEnable on;
    // The handle is untyped, so what it holds is checked here; anything but a function is ignored.
    if (const gcFunction* f = dcast<const gcFunction*>(m_function.Get()))
        f->m_event.Apply(gcEventParams(e, nullptr, nullptr), gcEventStackData());
}

eColor gcAnimationEventFunction::GetDisplayColor() const { return eColor(35, 255, 220, 110); }
