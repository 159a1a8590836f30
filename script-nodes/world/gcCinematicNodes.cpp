// The cinematic, movie, interface-sound and sound-group actions.
#include "script-nodes/world/gcCinematicNodes.h"

#include "audio/eAudio.h"
#include "audio/eAudioDSPBus.h"
#include "audio/eSound.h"
#include "core/cBlockReaders.h"
#include "core/cReferenceVisitor.h"
#include "game/gcCinematic.h"
#include "game/gcCinematicInstance.h"
#include "game/gcGame.h"
#include "game/gcMap.h"
#include "game/gcStreamedCinematic.h"
#include "script-nodes/entity/gcScriptNode.h"
#include "script-nodes/world/gcWorldFlowHooks.h"
#include "script/gcScriptUtil.h"
#include "script/gcNetAuthority.h"

cDEFINE_TYPE(gcDoPlayCinematic, gcAction, 362, "Play Cinematic", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcDoPlayMovie, gcAction, 338, "Play Movie", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcDoPlay2dSound, gcAction, 249, "Play 2D Sound", nullptr, nullptr, 4, 0x80);
cDEFINE_TYPE(gcDoAudioBusOp, gcAction, 780, "Sound Group Op", nullptr, nullptr, 4, 0x80);

namespace {

// The flag is stored as one byte and any value but zero counts as set, so 2 reads as true. The
// byte starts at zero so that a read which leaves it untouched gives false.
bool ReadCineFlag(cReadBlock& block) {
    unsigned char b = 0;
    block.Read(b);
    return b != 0;
}

// Parses a value into a temporary without an owner and drops it. Blocks have no field names, so a
// value the node no longer keeps must still be consumed, or the fields after it would be read from
// the wrong place.
void SkipCineValue(cReadBlock& block) {
    gcDesiredValue unused(nullptr);
    unused.SkipRead(block);
}

// The owner handle a cinematic gets: the object the selector names, when it is one.
cHandle CineOwnerHandle(const cBasePtrT<gcDesiredObject>& selector) {
    // The handle is empty both when there is no selector and when the selector yields something
    // other than a cObject, and callers cannot tell these apart. StopPlayingCinematic takes an
    // empty handle as any owner.
    const gcDesiredObject* s = selector.Get();
    cObject* object = s ? dcast<cObject*>(s->GetObject(true)) : nullptr;
    return object ? cHandle(object) : cHandle();
}

// A streamed-cinematic configuration by its group and entry numbers in a context.
const gcStreamedCinematicConfig* CineConfigByIndex(const gcDesiredValue& group, const gcDesiredValue& entry,
                                               gcGame::gcFindStreamedCinematicContext context, const cBase* node) {
    // Both numbers come from float expressions and are cut to integers, so 2.9 selects 2. The
    // result can be null, which both callers test before they read the configuration.
    return gcGame::FindStreamedCinematic(gcTruncate(group.Evaluate()), gcTruncate(entry.Evaluate()), context, node);
}

// Stops every playing instance of the cinematic for the owner (any owner for a null
// handle). An instance whose end starts the same cinematic again is found again; the
// stops are bounded by what can play at once so such a script cannot hang the frame.
void StopPlayingCinematic(const gcCinematic* cinematic, const cHandle& owner) {
    // The bound is inclusive, so the loop makes kMaxPlaying + 1 passes: with a limit of 4 it would
    // stop at most five instances. Normally it leaves earlier, on the first search that finds
    // nothing.
    for (int n = 0; n <= gcCinematicInstance::kMaxPlaying; ++n) {
        // The search starts over on each pass because Stop can run script that changes what is
        // playing, so no position or pointer from an earlier pass may be kept.
        gcCinematicInstance* instance = gcCinematicInstance::FindPlayingCinematic(cinematic, owner);
        if (!instance) return;
        instance->Stop(false);
    }
}

void VisitCineArray(const cBaseArrayT<gcExpression>& array, unsigned int mask, cBase* from, gcVisitCallback callback,
                void* user, unsigned int options) {
    // Slots may be empty, so null expressions are passed over instead of being handed to the
    // visitor.
    for (int i = 0; i < array.GetSize(); ++i)
        if (gcExpression* e = array.Get(i)) cVisitReference(e, mask, from, callback, user, options);
}

}  // namespace

// --- Play Cinematic ---------------------------------------------------------------------------

gcDoPlayCinematic::~gcDoPlayCinematic() {}

// Accepts versions 5 and 6, which differ only in how the two cinematics are stored; the fields
// from the streamed id onward are read alike. The order of the reads is the file format and must
// not change.
bool gcDoPlayCinematic::Read(cFile& file, cMemPool* pool) {
    return gcReadNode<gcAction>(*this, file, pool, 5, 6, [&](cReadBlock& block, unsigned int version) {
        block.Read(m_nOperation);
        // Version 6 holds complete selectors, which read themselves from the file with the pool.
        // Version 5 holds two bare handles, which are read from the block into the named slot of
        // each selector.
        if (version >= 6) {
            m_cinematic.Read(file, pool);
            m_external.Read(file, pool);
        } else {
            // The old form named its cinematics directly.
            m_cinematic.m_selection.m_named.Read(block);
            // Filling the named slot is not enough: the selector must also be told to use it, or
            // it would resolve by whatever primary it was constructed with and ignore the handle
            // just read.
            m_cinematic.m_selection.m_primary = gcDesiredObjectHelper::kNamed;
            m_external.m_selection.m_named.Read(block);
            m_external.m_selection.m_primary = gcDesiredObjectHelper::kNamed;
        }
        block.Read(m_streamed);
        m_owner.Read(block);
        bool ok = m_parameters.Read(block);
        gcExpression::TrimExpressionArray(m_parameters);
        // The read stands to the left of && so that it runs even after an earlier failure. Written
        // the other way round, a failed parameter list would skip this read and the next would
        // start at the wrong place.
        ok = m_group.Read(block) && ok;
        ok = m_entry.Read(block) && ok;
        return ok;
    });
}

// A source of another type, or the node itself, leaves everything as it was. A member added to the
// node has to be copied here as well as read in Read, and visited in VisitReferences if it refers
// to other objects.
void gcDoPlayCinematic::AssignCopy(const cBase* source) {
    const gcDoPlayCinematic* other = dcast<const gcDoPlayCinematic*>(source);
    if (!other || other == this) return;
    AssignAction(*other);
    m_nOperation = other->m_nOperation;
    m_cinematic = other->m_cinematic;
    m_external = other->m_external;
    m_streamed = other->m_streamed;
    m_owner = other->m_owner;
    m_parameters = other->m_parameters;
    m_group = other->m_group;
    m_entry = other->m_entry;
}

// The base part is visited with the caller's `from`, while the node's own members name this node
// as the one that refers to them. The streamed cinematic is held as an id and looked up on use, so
// it is not visited.
void gcDoPlayCinematic::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                        unsigned int options) {
    gcAction::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_cinematic, mask, this, callback, user, options);
    cVisitReference(&m_external, mask, this, callback, user, options);
    cVisitReference(m_owner.Get(), mask, this, callback, user, options);
    VisitCineArray(m_parameters, mask, this, callback, user, options);
    m_group.VisitReferences(mask, this, callback, user, options);
    m_entry.VisitReferences(mask, this, callback, user, options);
}

// Only the first expression of the list counts; further ones are not evaluated here. An empty list
// gives 0.0.
float gcDoPlayCinematic::GetParameter() const {
    return m_parameters.GetSize() > 0 ? gcEvaluate(m_parameters.Get(0)) : 0.0f;
}

cHandle gcDoPlayCinematic::GetOwnerHandle() const { return CineOwnerHandle(m_owner); }

// The result is 0.0 for every operation, so a script cannot learn from it whether something was
// played or stopped. The map may be null, so the operations that queue through it test it first.
// Operation numbers without a case do nothing.
float gcDoPlayCinematic::Evaluate() const {
    gcMap* map = gcMap::s_pMap;
    switch (m_nOperation) {
        case kPlay:
        case kPlayExternal: {
            gcCinematic* cinematic = nullptr;
            if (m_nOperation == kPlay) {
                cinematic = m_cinematic.Get(true);
            } else if (gcExternalCinematic* external = m_external.Get(true)) {
                cinematic = &external->GetCinematic();
            }
            // The owner and the parameter are evaluated only once a cinematic has been found, so
            // their expressions do not run when the selector comes up empty.
            if (cinematic) gcMap::PlayCinematic(cinematic, GetOwnerHandle(), GetParameter(), false, false);
            break;
        }
        case kQueueStreamed: {
            if (!m_streamed.IsValid() || !map) break;
            const gcStreamedCinematicConfig* config = gcGame::FindStreamedCinematicAll(m_streamed);
            // A fullscreen cinematic may be queued only with full authority. The test needs the
            // configuration; when none is found for the id, the request still goes on to the map.
            if (config && config->m_bFullscreen && !gcHasFullAuthority()) break;
            map->QueueStreamedCinematic(m_streamed);
            break;
        }
        case kStopStreamed: {
            const gcStreamedCinematic* current = gcStreamedCinematic::Get();
            gcCinematicInstance* instance = current ? current->GetInstance() : nullptr;
            if (!instance) break;
            // Stopping follows the same rule as queueing: without full authority a fullscreen
            // instance is left running, while one that is not fullscreen can be stopped.
            if (instance->IsFullscreen() && !gcHasFullAuthority()) break;
            instance->Stop(false);
            break;
        }
        case kQueueByIndexOwner:
        case kQueueByIndexMap:
        case kQueueByIndexGame: {
            if (!map) break;
            // The operation chooses where the group and entry numbers are looked up. Only the
            // three labels above reach this line, so the last branch stands for kQueueByIndexGame
            // alone; a new label here would need a branch of its own.
            const gcGame::gcFindStreamedCinematicContext context = m_nOperation == kQueueByIndexOwner ? gcGame::kFindInOwner
                                                                   : m_nOperation == kQueueByIndexMap ? gcGame::kFindInMap
                                                                                                      : gcGame::kFindInGame;
            if (const gcStreamedCinematicConfig* config = CineConfigByIndex(m_group, m_entry, context, this))
                map->QueueStreamedCinematic(config->m_streamedCinematic);
            break;
        }
        case kStop:
        case kStopExternal: {
            const gcCinematic* cinematic = nullptr;
            if (m_nOperation == kStop) {
                cinematic = m_cinematic.Get(true);
            } else if (gcExternalCinematic* external = m_external.Get(true)) {
                cinematic = &external->GetCinematic();
            }
            // An instance must match both the cinematic and the owner to be stopped, and the
            // stopping repeats until no match is left or the bound is reached.
            if (cinematic) StopPlayingCinematic(cinematic, GetOwnerHandle());
            break;
        }
        case kStopAll: gcCinematicInstance::StopAll(false); break;
        case kStopAllNonStreamed: gcCinematicInstance::StopAllNonStreamed(); break;
        default: break;
    }
    return 0.0f;
}

// --- Play Movie -------------------------------------------------------------------------------
// Version 1 holds the name and the skippable flag; 2 adds the kind, the cinematics,
// the owner and the parameter; 3 the entry index and the name text; 4 the group index
// (before the entry index). Version 5 alone carries a value and a handle after the
// text, read past.

gcDoPlayMovie::~gcDoPlayMovie() {}

// Fields that an older version lacks keep their constructed values. Version 3, for example, reads
// the name through the parameter, then the entry index and the text, and leaves the group as made.
// Versions 4 and 6 read the same fields.
bool gcDoPlayMovie::Read(cFile& file, cMemPool* pool) {
    return gcReadNode<gcAction>(*this, file, pool, 1, 6, [&](cReadBlock& block, unsigned int version) {
        bool ok = true;
        block.Read(m_movie);
        m_bSkippable = ReadCineFlag(block);
        if (version >= 2) {
            block.Read(m_nKind);
            m_cinematic.Read(block);
            m_external.Read(block);
            block.Read(m_streamed);
            m_owner.Read(block);
            ok = m_parameter.Read(block) && ok;
        }
        // This test comes before the one for version 3, although it is the later addition, because
        // the group index lies ahead of the entry index in the block.
        if (version >= 4) ok = m_group.Read(block) && ok;
        if (version >= 3) {
            ok = m_entry.Read(block) && ok;
            m_nameText.Read(block);
        }
        // The comparison is for equality, as version 6 no longer has these two fields. They are
        // consumed in stored order, the value first and then the handle.
        if (version == 5) {
            SkipCineValue(block);
            cHandle::SkipRead(block, pool);
        }
        return ok;
    });
}

void gcDoPlayMovie::AssignCopy(const cBase* source) {
    const gcDoPlayMovie* other = dcast<const gcDoPlayMovie*>(source);
    if (!other || other == this) return;
    AssignAction(*other);
    m_movie = other->m_movie;
    m_bSkippable = other->m_bSkippable;
    m_nKind = other->m_nKind;
    m_cinematic = other->m_cinematic;
    m_external = other->m_external;
    m_streamed = other->m_streamed;
    m_owner = other->m_owner;
    m_parameter = other->m_parameter;
    m_group = other->m_group;
    m_entry = other->m_entry;
    m_nameText = other->m_nameText;
}

// The movie name and the streamed id are not visited; only the selectors, the value expressions
// and the name text can lead to other objects.
void gcDoPlayMovie::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                    unsigned int options) {
    gcAction::VisitReferences(mask, from, callback, user, options);
    cVisitReference(m_cinematic, mask, this, callback, user, options);
    cVisitReference(m_external, mask, this, callback, user, options);
    cVisitReference(m_owner.Get(), mask, this, callback, user, options);
    m_parameter.VisitReferences(mask, this, callback, user, options);
    m_group.VisitReferences(mask, this, callback, user, options);
    m_entry.VisitReferences(mask, this, callback, user, options);
    cVisitReference(m_nameText.Get(), mask, this, callback, user, options);
}

float gcDoPlayMovie::Evaluate() const {
    // The clients play with the number the server plays with.
    const float parameter = m_parameter.Evaluate();
    // The message is sent before the authority test and before any selector is resolved, so it
    // does not depend on how the steps below turn out.
    if (gcNetAuthority::IsServer()) gcWorldFlowHooks::SendPlayMovie(m_movie, m_bSkippable, parameter);
    if (!gcHasFullAuthority()) return 0.0f;
    const cHandle owner = CineOwnerHandle(m_owner);
    gcMap* map = gcMap::s_pMap;
    // At most one of these two is filled. A kind that asks for a cinematic gives up without
    // playing the movie when that cinematic is missing, while a kind without a case leaves both
    // empty and the movie is played with neither.
    gcCinematic* overlay = nullptr;
    cGUIDT<gcStreamedCinematic> streamed;
    switch (m_nKind) {
        case kCinematic:
            overlay = m_cinematic.Get();
            if (!overlay) return 0.0f;
            break;
        case kExternal: {
            gcExternalCinematic* external = m_external.Get();
            if (!external) return 0.0f;
            overlay = &external->GetCinematic();
            break;
        }
        case kStreamed:
            if (!m_streamed.IsValid() || !map) return 0.0f;
            streamed = m_streamed;
            break;
        case kByIndexOwner:
        case kByIndexMap:
        case kByIndexGame: {
            if (!map) return 0.0f;
            const gcGame::gcFindStreamedCinematicContext context = m_nKind == kByIndexOwner ? gcGame::kFindInOwner
                                                                   : m_nKind == kByIndexMap ? gcGame::kFindInMap
                                                                                            : gcGame::kFindInGame;
            const gcStreamedCinematicConfig* config = CineConfigByIndex(m_group, m_entry, context, this);
            if (!config) return 0.0f;
            // A lookup by number ends in the same local as a directly named streamed cinematic, so
            // the PlayMovie call below need not know which kind it came from.
            streamed = config->m_streamedCinematic;
            break;
        }
        default: break;
    }
    // The buffer is declared at this level because `name` may point into it until PlayMovie has
    // been called; inside the if block it would be gone too early. A name text, when there is one,
    // replaces the fixed name even if it produces an empty string.
    char text[kMaxNameText];
    const char* name = m_movie.Get();
    if (const gcStringValue* value = m_nameText.Get()) {
        value->Get(text, kMaxNameText);
        name = text;
    }
    if (gcGame* game = gcGame::s_pGame) game->PlayMovie(name, m_bSkippable, overlay, streamed, owner, parameter);
    return 0.0f;
}

// --- Play 2D Sound ----------------------------------------------------------------------------
// Versions 8 and 9 end after the effect; 10 adds the handle number, the parameter
// index and value and the by-effect flag; 11 the time before them; 12 the channel.

bool gcDoPlay2dSound::Read(cFile& file, cMemPool* pool) {
    return gcReadNode<gcAction>(*this, file, pool, 8, 12, [&](cReadBlock& block, unsigned int version) {
        block.Read(m_nOperation);
        m_effect.Read(file, pool);
        // An old block is finished here: whatever is left in it is skipped and the read counts as
        // good. Time, handle, parameter, flag and channel keep their constructed values.
        if (version < 10) {
            block.Skip();
            return true;
        }
        bool ok = true;
        // The time was added in version 11 but lies before the fields of version 10, so a version
        // 10 block goes straight from the effect to the handle number.
        if (version >= 11) ok = m_time.Read(block) && ok;
        ok = m_handle.Read(block) && ok;
        ok = m_paramIndex.Read(block) && ok;
        ok = m_paramValue.Read(block) && ok;
        m_bByEffect = ReadCineFlag(block);
        if (version >= 12) ok = m_channel.Read(block) && ok;
        return ok;
    });
}

void gcDoPlay2dSound::AssignCopy(const cBase* source) {
    const gcDoPlay2dSound* other = dcast<const gcDoPlay2dSound*>(source);
    if (!other || other == this) return;
    AssignAction(*other);
    m_nOperation = other->m_nOperation;
    m_effect = other->m_effect;
    m_time = other->m_time;
    m_handle = other->m_handle;
    m_paramIndex = other->m_paramIndex;
    m_paramValue = other->m_paramValue;
    m_bByEffect = other->m_bByEffect;
    m_channel = other->m_channel;
}

void gcDoPlay2dSound::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                      unsigned int options) {
    gcAction::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_effect, mask, this, callback, user, options);
    m_time.VisitReferences(mask, this, callback, user, options);
    m_handle.VisitReferences(mask, this, callback, user, options);
    m_paramIndex.VisitReferences(mask, this, callback, user, options);
    m_paramValue.VisitReferences(mask, this, callback, user, options);
    m_channel.VisitReferences(mask, this, callback, user, options);
}

// Works on either a sound effect or one playing sound found by its handle number. Playing returns
// that number as a float, and a later node can feed it back through m_handle: a result of 513.0 is
// cut to 513 and finds the same sound. Sixteen-bit numbers fit a float exactly, so nothing is lost
// on the way.
float gcDoPlay2dSound::Evaluate() const {
    eSoundEffect* effect = nullptr;
    eSound* sound = nullptr;
    // The switch uses `effect` or `sound` without testing it again. This test must therefore hold
    // for kPlay and kStreamedStatus, and for stop, pause, resume, set-parameter and is-playing
    // whenever m_bByEffect is set; otherwise a null pointer would be used.
    if (NeedSoundEffect()) {
        effect = m_effect.Get(true);
        if (!effect) return 0.0f;
    } else {
        eSound2DHandle handle;
        handle.nValue = static_cast<unsigned short>(gcTruncate(m_handle.Evaluate()));
        sound = handle.Get();
        if (!sound || !sound->IsPlaying()) return 0.0f;
    }
    float t = 0.0f;
    if (m_nOperation == kPlay || m_nOperation == kSetParam) {
        t = m_time.Evaluate();
        // The negated comparison also catches NaN, which fails every ordering test. A time of -2.0
        // or NaN becomes 0.0, and the sound is still played or the parameter still set.
        if (!(t >= 0.0f)) t = 0.0f;
    }
    switch (m_nOperation) {
        case kPlay: {
            eSound::ePlayInfo info(cHandleT<eSoundEffect>(effect), cTimeValue::FromSeconds(t));
            // An empty channel expression is passed as -1 rather than evaluated, so that leaving
            // it out stays distinct from choosing channel 0.
            info.nController = m_channel.IsEmpty() ? -1 : gcTruncate(m_channel.Evaluate());
            return static_cast<float>(eSound::Play2D(info).nValue);
        }
        case kStop:
            if (m_bByEffect) {
                eSound::Stop2D(effect);
            } else {
                sound->Stop(false);
            }
            return 0.0f;
        case kPause:
            if (m_bByEffect) {
                eSound::Pause2D(effect);
            } else {
                sound->Pause();
            }
            return 0.0f;
        case kResume:
            if (m_bByEffect) {
                eSound::Resume2D(effect);
            } else {
                sound->Resume();
            }
            return 0.0f;
        case kSetParam: {
            const int index = gcTruncate(m_paramIndex.Evaluate());
            const float value = m_paramValue.Evaluate();
            if (m_bByEffect) {
                eSound::SetParam2D(effect, index, value, t);
            } else {
                sound->SetParam(index, value, t);
            }
            return 0.0f;
        }
        case kStreamedStatus: return effect->QueryStreamedStatus();
        // The condition groups as (not by effect, or effect playing) ? 1.0 : 0.0. Without
        // m_bByEffect the answer is already known, because a sound that is missing or not playing
        // has returned 0.0 near the top.
        case kIsPlaying: return !m_bByEffect || eSound::IsPlaying2D(effect) ? 1.0f : 0.0f;
        default: return 0.0f;
    }
}

// --- Sound Group Op ---------------------------------------------------------------------------
// Version 2 holds one DSP handle, 3 on a counted list; 4 adds the bus; 5 holds the
// group selector where older blocks hold a value that is read past; versions 3 to 5
// hold an unused value between the level and the time.

bool gcDoAudioBusOp::Read(cFile& file, cMemPool* pool) {
    // Version 2 reads operation, one DSP, a dropped value, level and time. Version 4 reads
    // operation, DSP list, bus, a dropped value, level, another dropped value and time. Version 6
    // has the group selector in place of the first dropped value and nothing in place of the
    // second.
    return gcReadNode<gcAction>(*this, file, pool, 2, 6, [&](cReadBlock& block, unsigned int version) {
        bool ok = true;
        block.Read(m_nOperation);
        if (version >= 3) {
            block.Read(m_dsps);
        } else {
            cHandleT<eSoundDSP> dsp;
            dsp.Read(block, pool);
            // The single handle becomes a list of one even when it is empty. Evaluate then stops
            // at the unresolved entry, instead of seeing an empty list, which would mean taking
            // the chain off the bus.
            m_dsps.SetSize(1, dsp);
        }
        if (version >= 4) block.Read(m_nBus);
        if (version >= 5) {
            m_group.Read(file, pool);
        } else {
            SkipCineValue(block);
        }
        ok = m_level.Read(block) && ok;
        if (version >= 3 && version <= 5) SkipCineValue(block);
        ok = m_time.Read(block) && ok;
        return ok;
    });
}

void gcDoAudioBusOp::AssignCopy(const cBase* source) {
    const gcDoAudioBusOp* other = dcast<const gcDoAudioBusOp*>(source);
    if (!other || other == this) return;
    AssignAction(*other);
    m_nOperation = other->m_nOperation;
    m_dsps = other->m_dsps;
    m_nBus = other->m_nBus;
    m_group = other->m_group;
    m_level = other->m_level;
    m_time = other->m_time;
}

void gcDoAudioBusOp::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                     unsigned int options) {
    gcAction::VisitReferences(mask, from, callback, user, options);
    for (int i = 0; i < m_dsps.GetSize(); ++i) cVisitReference(m_dsps[i], mask, this, callback, user, options);
    cVisitReference(&m_group, mask, this, callback, user, options);
    m_level.VisitReferences(mask, this, callback, user, options);
    m_time.VisitReferences(mask, this, callback, user, options);
}

float gcDoAudioBusOp::Evaluate() const {
    const gcOp op = static_cast<gcOp>(m_nOperation);
    eAudioDSPBus* bus = nullptr;
    // The operations fall into two halves, those on a bus and those on a sound group, and this
    // same test picks the lookup for both. It must hold for kAttachDSPs and kSetDSPLevel, which
    // use the bus pointer without a further check.
    if (UsesDSPBus(op)) {
        bus = eAudio::GetDSPBus(m_nBus);
        if (!bus) return 0.0f;
    }
    // The range test leans on the numeric order of gcOp, so a new operation must be placed with
    // care. Operations outside the range need every listed DSP to resolve, and a single missing
    // one cancels the run. An empty list passes, since there is nothing to check.
    if (op < kSetDSPLevel || op > kGroupPlayingSounds) {
        for (int i = 0; i < m_dsps.GetSize(); ++i)
            if (!m_dsps[i].Get()) return 0.0f;
    }
    float level = 0.0f;
    if (op == kSetDSPLevel || op == kSetGroupVolume || op == kSetGroupReverb) {
        level = m_level.Evaluate();
        // A level outside 0.0 to 1.0 cancels the operation and is not clamped: 1.2 changes
        // nothing, while 0.0 and 1.0 themselves are accepted. NaN fails the comparison and is
        // refused too.
        if (!(level >= 0.0f && level <= 1.0f)) return 0.0f;
    }
    cHandleT<eSoundGroup> group;
    if (!UsesDSPBus(op)) {
        eSoundGroup* found = m_group.Get(true);
        if (!found) return 0.0f;
        group = cHandleT<eSoundGroup>(found);
    }
    cTimeValue time;
    if (op == kSetGroupVolume || op == kPauseGroup || op == kResumeGroup) {
        time.SetSeconds(m_time.Evaluate());
        // A negative time cancels the operation, unlike in the 2D sound action, where it is raised
        // to zero. The check is made on the converted time rather than on the float.
        if (static_cast<int>(time) < 0) return 0.0f;
    }
    switch (op) {
        case kAttachDSPs:
            // A bus that has its chain keeps it; only an empty list takes it off.
            if (bus->nDSPs > 0 && m_dsps.GetSize() > 0) break;
            // Reached when the bus has no chain or the list is empty. With two DSPs on the bus and
            // one in the list nothing changes; a script that wants another chain must first run
            // the operation with an empty list. The address of the first element is taken only
            // when there is one.
            bus->AttachDSPs(m_dsps.GetSize(), m_dsps.GetSize() > 0 ? &m_dsps[0] : nullptr);
            break;
        case kSetDSPLevel: bus->SetDSPLevel(level); break;
        case kSetGroupVolume: eAudio::SetGroupVolume(group, level, time); break;
        case kPauseGroup: eAudio::PauseGroup(group, time); break;
        case kResumeGroup: eAudio::ResumeGroup(group, time); break;
        case kSetGroupReverb: eAudio::SetGroupReverbLevel(group, level); break;
        // The one operation with a result of its own. A group that cannot be found has already
        // returned 0.0, which looks the same as a group with nothing playing.
        case kGroupPlayingSounds: return static_cast<float>(eAudio::GetGroupPlayingSounds(group));
        default: break;
    }
    return 0.0f;
}
