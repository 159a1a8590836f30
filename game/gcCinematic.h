// Cinematics: scripted sequences of timed events (each may run actions, play a
// voice-over on a speaker and show a subtitle), the external form kept in files of
// its own, and the groups that hold them.
#pragma once
#include "core/cArray.h"
#include "core/cBaseArray.h"
#include "core/cGroup.h"
#include "core/cHandle.h"
#include "core/cObject.h"
#include "core/cSubHandle.h"
#include "core/cTimeValue.h"
#include "script/gcEvent.h"
#include "script/gcExpression.h"

class cEnumeration;
class cEnumerationEntry;
class eSoundEffect;
class eSoundTrack;
class gcCinematicInstance;
class gcEntity;
class gcString;
class gcStringTable;
class gcUITemplate;
class gcUIWidget;
class gcVoiceOver;

class gcCinematicEvent : public cBase {
    cDECLARE_TYPE(gcCinematicEvent)

    using StringPair = cHandlePairT<gcStringTable, cSubHandleT<gcString>>;
    using EnumPair = cHandlePairT<cEnumeration, cSubHandleT<cEnumerationEntry>>;
    static constexpr unsigned int kVersion = 9;
    static constexpr unsigned int kMinVersion = 5;
    // Effect tracks may play effects that play effects; data that loops back on
    // itself must not recurse for ever.
    static constexpr int kMaxVODepth = 8;

    explicit gcCinematicEvent(cBase* owner);
    ~gcCinematicEvent() override;

    // Versions 5 to 9; before 7 the sound effect's record is read and dropped.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;

    // The display text when it names a string; else the text of the first voice-over
    // in the sound effect (stored in `vo`); else an empty pair.
    StringPair GetDisplayText(const gcVoiceOver** vo) const;
    const gcVoiceOver* FindFirstVO() const;
    // Depth first, tracks in order; null beyond kMaxVODepth nested effects.
    static const gcVoiceOver* FindFirstVO(const eSoundEffect* effect, int depth = 0);
    static const gcVoiceOver* FindFirstVO(const eSoundTrack* track, int depth = 0);

    cArray<char> m_note;  // carried, never read
    cTimeValue m_time;
    gcEvent m_event;
    cHandleT<eSoundEffect> m_soundEffect;
    StringPair m_displayText;
    cHandleT<gcEntity> m_speaker;
    EnumPair m_speakerRelationship;
    gcDesiredValue m_soundSlot;
    bool m_bPlay2D = false;
    bool m_bSpeakerIsManager = false;
    bool m_bAttachToSpeaker = false;
};

class gcCinematic : public cObject {
    cDECLARE_TYPE(gcCinematic)

    using WidgetPair = cHandlePairT<gcUITemplate, cSubHandleT<gcUIWidget>>;
    static constexpr unsigned int kVersion = 6;
    static constexpr unsigned int kMinVersion = 5;

    explicit gcCinematic(cBase* owner);
    // Every instance still playing it goes first.
    ~gcCinematic() override;

    // Versions 5 and 6; another version (or a broken block) leaves it unloaded.
    bool Read(cFile& file, cMemPool* pool) override;
    void Reset(cMemPool*, bool) override {}
    gcCinematic& operator=(const gcCinematic& other);
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;

    // A new instance in the game's "Dynamic Instances" pool, reset; null when the
    // pool has no room, there is no game, or the playing ring is full.
    gcCinematicInstance* CreateDynamicInstance();
    static void FreeDynamicInstance(gcCinematicInstance* instance);
    // Owned by a streamed cinematic.
    bool IsStreamed() const;
    // The own box when it names a widget, else the game's default for the kind.
    WidgetPair GetVOTextBox() const;
    WidgetPair GetVOSpeakerTextBox() const;

    int GetNumEvents() const { return m_events.GetSize(); }
    gcCinematicEvent* GetEvent(int i) const { return i >= 0 && i < m_events.GetSize() ? m_events.Get(i) : nullptr; }
    bool IsSkippable() const { return m_bSkippable; }
    bool IsCancellable() const { return m_bCancellable; }
    gcEvent& GetEndedEvent() { return m_ended; }

    cBaseArrayT<gcCinematicEvent> m_events;
    bool m_bSkippable = false;
    bool m_bCancellable = false;
    WidgetPair m_voTextBox;
    WidgetPair m_voSpeakerBox;
    gcEvent m_ended;
    // Ring of the instances playing it.
    gcCinematicInstance* m_pFirstInstance = nullptr;
};

class gcCinematicGroup : public cGroupT<gcCinematic> {
    cDECLARE_TYPE(gcCinematicGroup)
    explicit gcCinematicGroup(cBase* owner) : cGroupT<gcCinematic>(owner) {}
};

// A file that wraps one cinematic, so that scripts can name one kept outside maps.
class gcExternalCinematic : public cObject {
    cDECLARE_TYPE(gcExternalCinematic)

    explicit gcExternalCinematic(cBase* owner) : cObject(owner), m_cinematic(this) {}
    // Version 1 only.
    bool Read(cFile& file, cMemPool* pool) override;
    // The embedded cinematic takes this one's name.
    void Reset(cMemPool* pool, bool base) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;

    gcCinematic& GetCinematic() { return m_cinematic; }

private:
    gcCinematic m_cinematic;
};

class gcExternalCinematicGroup : public cGroupT<gcExternalCinematic> {
    cDECLARE_TYPE(gcExternalCinematicGroup)
    explicit gcExternalCinematicGroup(cBase* owner) : cGroupT<gcExternalCinematic>(owner) {}
};
