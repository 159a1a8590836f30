// Cinematic data: the events and their blocks, the voice-over text lookup, the
// cinematic with its instance ring, and the external cinematic.
#include "game/gcCinematic.h"

#include "audio/eSoundEffect.h"
#include "audio/eSoundTrack.h"
#include "core/cBlockReaders.h"
#include "core/cEnumeration.h"
#include "core/cMemAllocator.h"
#include "core/cMemPool.h"
#include "core/cReadBlock.h"
#include "core/cReferenceVisitor.h"
#include "entity/gcEntity.h"
#include "game/gcCinematicInstance.h"
#include "game/gcCinematicUIHooks.h"
#include "game/gcGame.h"
#include "game/gcStreamedCinematic.h"
#include "game/gcVoiceOver.h"
#include "script/gcStringTable.h"

// Loads, copies and walks cinematic data, and makes and frees the instances that play it. Readers
// check the block's version first, skip the block and fail on an unknown one, and step over or
// leave alone fields that differ between versions. An event finds its text in its own string or in
// the first voice-over reachable through its sound effect. A cinematic creates instances from the
// game's pool and, when destroyed, must free both its ring and its stopped plays, since those
// point back to it as owner. An external cinematic wraps one cinematic and passes its own name
// down to it.
cDEFINE_TYPE(gcCinematicEvent, cBase, 356, "Cinematic Event", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcCinematic, cObject, 355, "Cinematic", "Cinematics", "cin", 4, cType::kExternal);
cDEFINE_TYPE(gcCinematicGroup, cGroup, 360, nullptr, nullptr, nullptr, 4, cGroup::GetGroupTypeFlags(gcCinematic::Type()));
cDEFINE_TYPE(gcExternalCinematic, cObject, 521, "External Cinematic", "Cinematics", "ecn", 4, cType::kExternal);
cDEFINE_TYPE(gcExternalCinematicGroup, cGroup, 522, nullptr, nullptr, nullptr, 4,
             cGroup::GetGroupTypeFlags(gcExternalCinematic::Type()));

namespace {
const cType* CinematicUITemplateType() { return cType::GetTypeFromId(gcGame::kUITemplateTypeId); }
}  // namespace

// --- Event ----------------------------------------------------------------------------------

gcCinematicEvent::gcCinematicEvent(cBase* owner)
    : cBase(owner), m_event(this, "OnCinematicEvent"), m_soundSlot(this) {}

gcCinematicEvent::~gcCinematicEvent() {}

// Returns false for a version outside the supported range or for a damaged block. After damage,
// members may already hold part of what was read, so the event should not be used.
bool gcCinematicEvent::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, kVersion);
    const unsigned int version = block.GetVersion();
    if (version < kMinVersion || version > kVersion) {
        block.Skip();
        return false;
    }
    block.Read(m_note);
    int ticks = 0;
    block.Read(ticks);
    m_time = cTimeValue(ticks);
    block.Read(m_event);
    // Blocks before version 7 hold this reference in an older form. It is read past to keep the
    // stream aligned, and the sound effect keeps the value it had.
    if (version >= 7)
        m_soundEffect.Read(block);
    else
        cHandle::SkipRead(block, pool);
    m_displayText.Read(block);
    m_speaker.Read(block);
    m_speakerRelationship.Read(block);
    m_soundSlot.Read(block);
    block.Read(m_bPlay2D);
    // This flag came with version 8 and the next with version 9; for older blocks both keep the
    // values they had.
    if (version >= 8) block.Read(m_bSpeakerIsManager);
    if (version >= 9) block.Read(m_bAttachToSpeaker);
    // Taken before the skip below, so the result reflects only the reads above.
    const bool damaged = block.IsDamaged();
    // A version 5 block may go on after the last field read here; the rest is skipped without
    // counting as damage.
    if (version == 5 || damaged) block.Skip();
    return !damaged;
}

// Copies field by field, so a new member has to be added here as well. A source of another type,
// or the event itself, changes nothing.
void gcCinematicEvent::AssignCopy(const cBase* source) {
    const gcCinematicEvent* s = dcast<const gcCinematicEvent*>(source);
    if (!s || s == this) return;
    m_note = s->m_note;
    m_time = s->m_time;
    m_event = s->m_event;
    m_soundEffect = s->m_soundEffect;
    m_displayText = s->m_displayText;
    m_speaker = s->m_speaker;
    m_speakerRelationship = s->m_speakerRelationship;
    m_soundSlot = s->m_soundSlot;
    m_bPlay2D = s->m_bPlay2D;
    m_bSpeakerIsManager = s->m_bSpeakerIsManager;
    m_bAttachToSpeaker = s->m_bAttachToSpeaker;
}

// The base class is told who refers to this event, while the members are reported with the event
// itself as the referrer.
void gcCinematicEvent::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*),
                                       void* user, unsigned int options) {
    cBase::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_event, mask, this, callback, user, options);
    m_soundSlot.VisitReferences(mask, this, callback, user, options);
    cVisitReference(m_soundEffect, mask, this, callback, user, options);
    cVisitReference(m_displayText.GetHandle(), mask, this, callback, user, options);
    cVisitReference(m_speaker, mask, this, callback, user, options);
}

// The event's own text wins if it resolves; otherwise the subtitle of the first voice-over is
// used, and failing that an empty pair. *vo is written only when the own text does not resolve, so
// a caller must set it beforehand. It is then filled in, possibly with null, even if the
// voice-over has no subtitle.
gcCinematicEvent::StringPair gcCinematicEvent::GetDisplayText(const gcVoiceOver** vo) const {
    if (m_displayText.GetSubObject(0)) return m_displayText;
    const gcVoiceOver* found = FindFirstVO();
    if (vo) *vo = found;
    if (found && found->m_subtitle.GetSubObject(0)) return found->m_subtitle;
    return StringPair();
}

const gcVoiceOver* gcCinematicEvent::FindFirstVO() const { return FindFirstVO(m_soundEffect.Get(), 0); }

// Searches the tracks in order, going down into nested effects before moving to the next track,
// and returns the first voice-over found. The depth limit ends the search when effects contain
// each other in a loop.
const gcVoiceOver* gcCinematicEvent::FindFirstVO(const eSoundEffect* effect, int depth) {
    if (!effect || depth > kMaxVODepth) return nullptr;
    for (int i = 0; i < effect->aTracks.GetSize(); ++i)
        if (const gcVoiceOver* vo = FindFirstVO(effect->aTracks.Get(i), depth)) return vo;
    return nullptr;
}

// Only a step into a nested effect adds to the depth: the event's own effect is at 0, an effect
// inside one of its tracks at 1. A data track holding something other than a voice-over gives
// null, and the caller tries the next track.
const gcVoiceOver* gcCinematicEvent::FindFirstVO(const eSoundTrack* track, int depth) {
    if (!track) return nullptr;
    if (const eSoundTrackData* data = dcast<const eSoundTrackData*>(track))
        return dcast<const gcVoiceOver*>(data->hData.Get());
    if (const eSoundTrackEffect* nested = dcast<const eSoundTrackEffect*>(track))
        return FindFirstVO(nested->hEffect.Get(), depth + 1);
    return nullptr;
}

// --- Cinematic ------------------------------------------------------------------------------

gcCinematic::gcCinematic(cBase* owner) : cObject(owner), m_events(this), m_ended(this, "OnEnded") {}

gcCinematic::~gcCinematic() {
    // Each instance unlinks itself from the ring as it goes.
    while (m_pFirstInstance) {
        gcCinematicInstance* first = m_pFirstInstance;
        FreeDynamicInstance(first);
        // If the head has not changed, the instance did not unlink, and going on would free it a
        // second time.
        if (m_pFirstInstance == first) break;
    }
    // Stopped plays of this cinematic waiting for the end of the frame go now: their
    // owner would be gone.
    for (bool again = true; again;) {
        again = false;
        gcCinematicInstance* first = gcCinematicInstance::GetFirstDestroyed();
        for (gcCinematicInstance* i = first; i;) {
            gcCinematicInstance* next = i->GetNextInRing();
            if (i->GetOwner() == this) {
                FreeDynamicInstance(i);
                again = true;
                break;
            }
            // The list is circular, so coming back to the first entry marks its end, not a null
            // pointer.
            i = next == first ? nullptr : next;
        }
    }
}

// The base object's data lies inside this block, after the version, and is read only if the
// version is supported. Damage is checked once at the end, so a false result can leave fields
// already changed.
bool gcCinematic::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, kVersion);
    const unsigned int version = block.GetVersion();
    if (version < kMinVersion || version > kVersion || !cObject::Read(file, pool)) {
        block.Skip();
        return false;
    }
    m_events.Read(block);
    block.Read(m_bSkippable);
    block.Read(m_bCancellable);
    // Version 5 has one more flag here. It is read and dropped so that the text boxes after it
    // start at the right place.
    if (version == 5) {
        bool dropped = false;
        block.Read(dropped);
    }
    m_voTextBox.ReadAs(block, CinematicUITemplateType());
    m_voSpeakerBox.ReadAs(block, CinematicUITemplateType());
    block.Read(m_ended);
    if (block.IsDamaged()) {
        block.Skip();
        return false;
    }
    return true;
}

gcCinematic& gcCinematic::operator=(const gcCinematic& other) {
    if (this == &other) return *this;
    cObject::operator=(other);
    m_events = other.m_events;
    m_bSkippable = other.m_bSkippable;
    m_bCancellable = other.m_bCancellable;
    m_voTextBox = other.m_voTextBox;
    m_voSpeakerBox = other.m_voSpeakerBox;
    m_ended = other.m_ended;
    m_pFirstInstance = other.m_pFirstInstance;
    return *this;
}

void gcCinematic::AssignCopy(const cBase* source) {
    if (const gcCinematic* other = dcast<const gcCinematic*>(source)) *this = *other;
}

// Empty event slots are passed over, and whatever is reported here names this cinematic as the
// referrer, not the caller's from.
void gcCinematic::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                                  unsigned int options) {
    cObject::VisitReferences(mask, from, callback, user, options);
    for (int i = 0; i < m_events.GetSize(); ++i)
        if (gcCinematicEvent* e = m_events.Get(i)) cVisitReference(e, mask, this, callback, user, options);
    cVisitReference(m_voTextBox.GetHandle(), mask, this, callback, user, options);
    cVisitReference(m_voSpeakerBox.GetHandle(), mask, this, callback, user, options);
    cVisitReference(&m_ended, mask, this, callback, user, options);
}

// Returns a new instance, already reset, or null when there is no game, too many are playing or
// the allocation fails. Callers must expect null.
gcCinematicInstance* gcCinematic::CreateDynamicInstance() {
    gcGame* game = gcGame::s_pGame;
    // The snapshots of the playing ring hold 128: a 129th would be left out of them.
    if (!game || gcCinematicInstance::GetNumPlaying() >= gcCinematicInstance::kMaxPlaying) return nullptr;
    cMemPool* pool = &game->GetDynamicInstancesPool();
    cMemAllocator* a = pool->GetAllocator();
    // Remembers whether failure was already tolerated, since the allocator belongs to the shared
    // pool and its setting must be the same afterwards.
    const bool tolerated = (a->GetFlags() & cMemAllocator::kTolerateFailure) != 0;
    // Lets the allocation below come back as null when the pool is full, which the check before
    // Reset relies on.
    a->SetFlagsOnOff(cMemAllocator::kTolerateFailure, 0);
    cBase* made = gcCinematicInstance::New(pool, this);
    // Cleared only if it was not set on entry; otherwise a caller that had asked for tolerance
    // would lose it.
    if (!tolerated) a->SetFlagsOnOff(0, cMemAllocator::kTolerateFailure);
    gcCinematicInstance* instance = static_cast<gcCinematicInstance*>(made);
    if (instance) instance->Reset(pool, true);
    return instance;
}

void gcCinematic::FreeDynamicInstance(gcCinematicInstance* instance) { delete instance; }

// Decided by the owner's type alone; it selects which of the game's default text boxes are used.
bool gcCinematic::IsStreamed() const { return dcast<const gcStreamedCinematic*>(GetOwner()) != nullptr; }

// The cinematic's own box comes first, but only if it resolves to a widget. Otherwise the game's
// default for streamed or ordinary cinematics is used, or an empty pair when there is no game.
gcCinematic::WidgetPair gcCinematic::GetVOTextBox() const {
    if (gcCinematicUIHooks::WidgetResolves(m_voTextBox)) return m_voTextBox;
    const gcGame* game = gcGame::s_pGame;
    if (!game) return WidgetPair();
    return IsStreamed() ? game->GetStreamedVoiceOverTextBox() : game->GetVoiceOverTextBox();
}

// Same order of choice as for the text box, but decided separately, so a cinematic may set one box
// and leave the other to the game.
gcCinematic::WidgetPair gcCinematic::GetVOSpeakerTextBox() const {
    if (gcCinematicUIHooks::WidgetResolves(m_voSpeakerBox)) return m_voSpeakerBox;
    const gcGame* game = gcGame::s_pGame;
    if (!game) return WidgetPair();
    return IsStreamed() ? game->GetStreamedVoiceOverSpeakerTextBox() : game->GetVoiceOverSpeakerTextBox();
}

// --- External cinematic ---------------------------------------------------------------------

bool gcExternalCinematic::Read(cFile& file, cMemPool* pool) {
    // This block encloses that of the inner cinematic, which checks its own version.
    cReadBlock block(file, 1);
    if (block.GetVersion() != 1 || !cObject::Read(file, pool)) {
        block.Skip();
        return false;
    }
    // The result is kept so that a failure inside also skips the rest of the outer block.
    const bool ok = m_cinematic.Read(file, pool);
    if (!ok || block.IsDamaged()) {
        block.Skip();
        return false;
    }
    // Done last, once the object's own name has been read, so that the inner cinematic receives
    // it.
    Reset(pool, true);
    return true;
}

// Gives the inner cinematic the name of this object. It has to run again after a rename, or the
// two names differ.
void gcExternalCinematic::Reset(cMemPool*, bool) {
    // Zeroed and one longer than the longest name, so a name of full length still ends in a zero.
    char name[cName::kSize + 1] = {};
    GetName(name);
    m_cinematic.SetName(name);
}

void gcExternalCinematic::AssignCopy(const cBase* source) {
    const gcExternalCinematic* s = dcast<const gcExternalCinematic*>(source);
    if (!s || s == this) return;
    cObject::operator=(*s);
    m_cinematic = s->m_cinematic;
}

// The inner cinematic is a part of this object, so it is not reported as a reference itself; only
// what it refers to is visited.
void gcExternalCinematic::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*),
                                          void* user, unsigned int options) {
    cObject::VisitReferences(mask, from, callback, user, options);
    m_cinematic.VisitReferences(mask, this, callback, user, options);
}
