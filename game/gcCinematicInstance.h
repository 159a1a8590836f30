// One play of a cinematic: runs its events on time, plays their voice-overs,
// keeps the subtitle, raises the game's cinematic events, and on its end either
// continues with a chained cinematic or waits in the destroy ring for the end of
// the frame. Playing instances form one ring; the map updates it once a frame.
#pragma once
#include "audio/eSound.h"
#include "core/cBase.h"
#include "core/cHandle.h"
#include "core/cSubHandle.h"
#include "core/cTimeValue.h"

class cInStream;
class cOutStream;
class eDrawContext;
class gcCinematic;
class gcCinematicEvent;
class gcEntity;
class gcReplicationVisitor;
class gcString;
class gcStringTable;
class gcUI;
class gcUITemplate;
class gcUIWidget;

class gcCinematicInstance : public cBase {
    cDECLARE_TYPE(gcCinematicInstance)

    using StringPair = cHandlePairT<gcStringTable, cSubHandleT<gcString>>;
    using WidgetPair = cHandlePairT<gcUITemplate, cSubHandleT<gcUIWidget>>;
    enum gcCinematicEventType : int { kStarted = 0, kEnding = 1, kEnded = 2 };
    // The snapshots of the playing ring hold this many; no more play at once.
    static constexpr int kMaxPlaying = 128;
    // The ending event comes this long before the end.
    static constexpr int kEndingTicks = 300;

    // The owner is the cinematic played; an embedded cinematic of a streamed one
    // gives that streamed cinematic its instance.
    explicit gcCinematicInstance(cBase* owner);
    ~gcCinematicInstance() override;
    void AssignCopy(const cBase* source) override;

    void Play(const cHandle& initiator, float parameter, bool fullscreen);
    void Chain(const cHandleT<gcCinematic>& cinematic, const cHandle& initiator, float parameter);
    // False once the instance stopped.
    bool Update(cTimeValue dt);
    // True when it goes on with the chained cinematic.
    bool Stop(bool destroyNow);

    static void StopAll(bool destroyNow);
    static void StopAllNonStreamed();
    static void UpdateAll(cTimeValue dt);
    static void FreeAllDestroyed();
    static gcCinematicInstance* FindPlayingCinematic(const cHandle& initiator, bool streamed);
    static gcCinematicInstance* FindPlayingCinematic(const gcCinematic* cinematic, const cHandle& initiator);
    static gcCinematicInstance* GetFirstActive() { return s_pFirstActive; }
    static gcCinematicInstance* GetFirstDestroyed() { return s_pFirstDestroy; }
    static int GetNumPlaying() { return s_nPlaying; }
    gcCinematicInstance* GetNextActive() const { return m_pNext == s_pFirstActive ? nullptr : m_pNext; }
    // The next link of whichever ring holds it.
    gcCinematicInstance* GetNextInRing() const { return m_pNext; }

    eSound* GetCurVOSound() const;
    void PlayVoiceOver(int event);
    void StopVoiceOver();
    bool UpdateText(const gcCinematicEvent* event);
    void CloseDialogs();
    void OnCinematicEvent(gcCinematicEventType kind);
    static void OnSoundEvent(eSound::eEventType type, eSound* sound, const eSoundTrackData* track, void* instance,
                             int event, int);

    // The movie overlay's interface.
    void SetUI(gcUI* ui);
    void UpdateUI(cTimeValue dt);
    void DrawUI(eDrawContext& dc) const;
    // Each streamed-cinematic slot whose instance this is forgets it and is marked
    // for deletion.
    void HandleStreamedCinematicDelete();

    // The stream form of the save game and the streamed cinematic's replication. A
    // next-event index outside 0..events reads as the event count.
    using cBase::Read;
    void Write(cOutStream& out) const;
    void Read(cInStream& in);
    // The playing non-streamed instances, by their cinematic's handle (an external
    // cinematic's when it has one), in a saved game.
    static void MemCardReplicate(gcReplicationVisitor& visitor);

    gcCinematic* GetCinematic() const;
    const cHandle& GetInitiator() const { return m_initiator; }
    float GetParameter() const { return m_fParameter; }
    cTimeValue GetTime() const { return m_time; }
    cTimeValue GetVOEnd() const { return m_voEnd; }
    int GetNextEvent() const { return m_nNextEvent; }
    const StringPair& GetCurrentText() const { return m_currentText; }
    int GetSpeakerSoundSlot() const { return m_nSpeakerSoundSlot; }
    const cHandle& GetSpeaker() const { return m_speaker; }
    gcUI* GetUI() const { return m_pUI; }
    bool IsStopping() const { return m_bStopping; }
    bool IsDestroyed() const { return m_bDestroyed; }
    bool IsFullscreen() const { return m_bFullscreen; }
    bool IsChainedStart() const { return m_bChainedStart; }
    const cHandleT<gcCinematic>& GetChainedCinematic() const { return m_chainedCinematic; }

private:
    void LinkActive();
    void UnlinkActive();
    void LinkDestroyed();
    void UnlinkDestroyed();
    void LinkCinematic();
    void UnlinkCinematic();
    // The entity that speaks the event's line: the map's manager or the event's own,
    // through the event's relationship when it names one; null when none resolves.
    static gcEntity* FindSpeaker(const gcCinematicEvent& e);
    // The event's sound-slot expression run for the speaker with this play's parameter.
    int EvaluateSoundSlot(const gcCinematicEvent& e, gcEntity* speaker) const;
    // A copy of the playing ring, at most kMaxPlaying.
    static int Snapshot(gcCinematicInstance** out);

    cHandle m_initiator;
    float m_fParameter = 0.0f;
    cTimeValue m_time;
    cTimeValue m_voEnd;
    int m_nNextEvent = -1;
    StringPair m_currentText;
    cHandle m_speaker;
    int m_nSpeakerSoundSlot = -1;
    eSound2DHandle m_vo2D;
    WidgetPair m_textBox;
    WidgetPair m_speakerBox;
    gcUI* m_pUI = nullptr;
    bool m_bStopping = false;
    bool m_bDestroyed = false;
    bool m_bFullscreen = false;
    bool m_bChainedStart = false;
    cHandleT<gcCinematic> m_chainedCinematic;
    cHandle m_chainedInitiator;
    float m_fChainedParameter = 0.0f;
    // Counts plays, so that an update notices a stop or a chain made by an event's
    // own actions.
    unsigned int m_nPlayCount = 0;
    gcCinematicInstance* m_pCinPrev = nullptr;
    gcCinematicInstance* m_pCinNext = nullptr;
    gcCinematicInstance* m_pPrev = nullptr;
    gcCinematicInstance* m_pNext = nullptr;
    // In the active ring (or the destroy ring when destroyed).
    bool m_bLinked = false;
    bool m_bCinLinked = false;

    static gcCinematicInstance* s_pFirstActive;
    static gcCinematicInstance* s_pFirstDestroy;
    static int s_nPlaying;
    // The instance whose events run now; cleared if their actions free it.
    static gcCinematicInstance* s_pUpdating;
};
