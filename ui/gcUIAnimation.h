// Interface animations: keyed changes of one template's widgets over time. An
// animation holds a node per animated widget; a node holds tracks; each track drives
// one value of its widget (its key type) through keys placed in time. The key
// accessors read and write those values on live widgets.
#pragma once
#include "core/cArray.h"
#include "core/cBaseArray.h"
#include "core/cGroup.h"
#include "core/cHandle.h"
#include "core/cObject.h"
#include "core/cSubHandle.h"
#include "core/cTimeValue.h"
#include "math/eGraph.h"
#include "script/gcStringTable.h"

class gcStringValue;
class gcUIWidget;
class gcUIWidgetInstance;
class gcUITemplateInstance;

class gcUIAnimationTrack : public cBase {
    cDECLARE_TYPE(gcUIAnimationTrack)

    enum gcKeyType : int {
        kPositionX = 0, kPositionY, kPositionZ,
        kRotation0 = 3, kRotation1, kRotation2,
        kScaleX = 6, kScaleY, kScaleZ,
        kPivotX = 9, kPivotY, kPivotZ,
        kLocalSizeX = 12, kLocalSizeY,
        kOpacity = 14,
        kDrawOrder = 15,
        kText = 16,
        kFontStyle = 17,
        kSprite = 18,
        kVisible = 19,
        kDrawPositionX = 20, kDrawPositionY, kDrawPositionZ,
        kDrawRotation0 = 23, kDrawRotation1, kDrawRotation2,
        kDrawScaleX = 26, kDrawScaleY, kDrawScaleZ,
        kSound = 29,
        kLocalMaxSizeX = 30, kLocalMaxSizeY,
        kEnabled = 32,
        kNumKeyTypes = 33,
    };
    // Which playing direction a track applies in.
    enum gcDirection : int { kBothWays = 0, kForwardOnly = 1, kReverseOnly = 2 };

    struct gcFindOrCreate {
        int key = -1;
        bool created = false;
    };

    explicit gcUIAnimationTrack(cBase* owner) : cBase(owner) {}
    // The track block (versions 1 and 2) of every kind.
    bool Read(cFile& file, cMemPool* pool) override;
    void GetName(char* out) const override;

    // The virtual interface added here, in slot order.
    virtual int FindKey(cTimeValue t) const = 0;
    virtual gcFindOrCreate FindOrCreateKey(cTimeValue t) = 0;
    virtual int GetNumKeys() const = 0;
    virtual void RemoveKey(int i) = 0;
    // Drives the widget's value at the time with the weight (float tracks only).
    virtual void Apply(cTimeValue t, bool loop, bool reverse, float weight, gcUIWidgetInstance* widget) const = 0;
    virtual eDataGraph* GetGraph() = 0;

    gcKeyType GetKeyType() const { return m_nKeyType; }
    cTimeValue GetLength() const { return m_length; }
    int GetDirection() const { return m_nDirection; }
    // Whether a state playing that way applies the track.
    bool AppliesTo(bool reverse) const { return reverse ? m_nDirection != kForwardOnly : m_nDirection != kReverseOnly; }

    // The previous and next key around the time; answers the fraction between them.
    float FindLerpKeys(const cArray<cTimeValue>& times, cTimeValue t, cTimeValue length, bool loop, int* prev,
                       int* next) const;
    // The state's time on this track: wrapped by its length when looping, else held
    // at its end.
    cTimeValue GetTrackTime(cTimeValue t, bool loop) const;

    // Ticks of a float time, truncated; saturated outside the int range, 0 for NaN
    // (positions and speeds come from data and scripts).
    static int TicksOf(float ticks);

    // --- Key accessors ---
    static const cType* GetTrackType(gcKeyType type);
    static const cType* GetWidgetInstanceType(gcKeyType type);
    static float GetValueDefault(gcKeyType type);
    static float GetFloat(gcKeyType type, gcUIWidgetInstance* widget);
    static bool SetFloat(gcKeyType type, gcUIWidgetInstance* widget, float value);
    static cHandle GetHandle(gcKeyType type, gcUIWidgetInstance* widget);
    static bool SetHandle(gcKeyType type, gcUIWidgetInstance* widget, cHandle object, cTimeValue time, int key);
    static bool GetString(gcKeyType type, gcUIWidgetInstance* widget, wchar_t* out, int count);
    static bool GetString(gcKeyType type, gcUIWidgetInstance* widget, gcStringHandle* out);
    static bool SetString(gcKeyType type, gcUIWidgetInstance* widget, const wchar_t* text);
    static bool SetString(gcKeyType type, gcUIWidgetInstance* widget, const gcStringValue* value);
    static bool SetString(gcKeyType type, gcUIWidgetInstance* widget, const gcStringHandle& ref);

    gcKeyType m_nKeyType = kPositionX;
    cTimeValue m_length{0};
    int m_nDirection = kBothWays;

protected:
    void AssignTrack(const gcUIAnimationTrack& other);
    // The key a keyed track holds in effect at the time, and the time since it.
    bool FindKeyInEffect(const cArray<cTimeValue>& times, cTimeValue t, bool loop, bool reverse, int* key,
                         cTimeValue* since) const;
    // Key index at exactly t by binary search, -1 when none.
    static int FindTimeKey(const cArray<cTimeValue>& times, cTimeValue t);
    // Where a key at t goes among the times: the existing one, else the first later.
    static int FindTimeInsert(const cArray<cTimeValue>& times, cTimeValue t, bool* exists);
    // A keyed track's length: its last key plus one update step, 0 without keys.
    static cTimeValue KeyedLength(const cArray<cTimeValue>& times);
};

class gcUIAnimationTrackFloat : public gcUIAnimationTrack {
    cDECLARE_TYPE(gcUIAnimationTrackFloat)

    explicit gcUIAnimationTrackFloat(cBase* owner);
    bool Read(cFile& file, cMemPool* pool) override;
    void Reset(cMemPool* pool, bool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;

    int FindKey(cTimeValue t) const override;
    gcFindOrCreate FindOrCreateKey(cTimeValue t) override;
    int GetNumKeys() const override { return m_graph.GetNumPoints(); }
    void RemoveKey(int i) override;
    void Apply(cTimeValue t, bool loop, bool reverse, float weight, gcUIWidgetInstance* widget) const override;
    eDataGraph* GetGraph() override { return &m_graph; }
    // The curve's value at a track time; 0 without keys.
    float Evaluate(cTimeValue t) const;

    eDataGraph m_graph;
};

class gcUIAnimationTrackHandle : public gcUIAnimationTrack {
    cDECLARE_TYPE(gcUIAnimationTrackHandle)

    explicit gcUIAnimationTrackHandle(cBase* owner) : gcUIAnimationTrack(owner) {}
    bool Read(cFile& file, cMemPool* pool) override;
    void Reset(cMemPool* pool, bool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;

    int FindKey(cTimeValue t) const override { return FindTimeKey(m_times, t); }
    gcFindOrCreate FindOrCreateKey(cTimeValue t) override;
    int GetNumKeys() const override { return m_times.GetSize(); }
    void RemoveKey(int i) override;
    void Apply(cTimeValue t, bool loop, bool reverse, float weight, gcUIWidgetInstance* widget) const override;
    eDataGraph* GetGraph() override { return nullptr; }

    cArray<cTimeValue> m_times;
    cArray<cHandle> m_objects;
};

class gcUIAnimationTrackStringHandle : public gcUIAnimationTrack {
    cDECLARE_TYPE(gcUIAnimationTrackStringHandle)

    explicit gcUIAnimationTrackStringHandle(cBase* owner) : gcUIAnimationTrack(owner) {}
    bool Read(cFile& file, cMemPool* pool) override;
    void Reset(cMemPool* pool, bool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;

    int FindKey(cTimeValue t) const override { return FindTimeKey(m_times, t); }
    gcFindOrCreate FindOrCreateKey(cTimeValue t) override;
    int GetNumKeys() const override { return m_times.GetSize(); }
    void RemoveKey(int i) override;
    void Apply(cTimeValue t, bool loop, bool reverse, float weight, gcUIWidgetInstance* widget) const override;
    eDataGraph* GetGraph() override { return nullptr; }

    cArray<cTimeValue> m_times;
    cArray<gcStringHandle> m_strings;
};

class gcUIAnimationNode : public cBase {
    cDECLARE_TYPE(gcUIAnimationNode)

    explicit gcUIAnimationNode(cBase* owner) : cBase(owner), m_tracks(this) {}
    // Version 1: the widget's sub-handle and the tracks.
    bool Read(cFile& file, cMemPool* pool) override;
    // The length: the longest track's, each track reset first.
    void Reset(cMemPool* pool, bool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;

    int GetNumTracks() const { return m_tracks.GetSize(); }
    gcUIAnimationTrack* GetTrack(int i) const { return m_tracks.Get(i); }

    cSubHandleT<gcUIWidget> m_widget;
    cBaseArrayT<gcUIAnimationTrack> m_tracks;
    cTimeValue m_length{0};
};

class gcUIAnimation : public cObject {
    cDECLARE_TYPE(gcUIAnimation)

    enum gcFlags : unsigned int { kLoop = 0x1 };

    explicit gcUIAnimation(cBase* owner);
    // Version 1: the object block, flags, time step and nodes; reset after.
    bool Read(cFile& file, cMemPool* pool) override;
    // Drops nodes without tracks and measures the rest.
    void Reset(cMemPool* pool, bool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;

    bool IsLooping() const { return (m_nFlags & kLoop) != 0; }
    int GetNumNodes() const { return m_nodes.GetSize(); }
    gcUIAnimationNode* GetNode(int i) const { return m_nodes.Get(i); }
    // The longest node whose widget the instance has (every node without one).
    cTimeValue ComputeLength(const gcUITemplateInstance* instance) const;

    unsigned int m_nFlags = 0;
    cTimeValue m_timeStep;
    cBaseArrayT<gcUIAnimationNode> m_nodes;
};

class gcUIAnimationGroup : public cGroupT<gcUIAnimation> {
    cDECLARE_TYPE(gcUIAnimationGroup)
    explicit gcUIAnimationGroup(cBase* owner) : cGroupT<gcUIAnimation>(owner) {}
};
