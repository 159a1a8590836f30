// Debug shapes: throw-away boxes, rays and triangle lists that debugging code
// builds on its stack and queues with Add. The queue keeps its own copies; every
// draw context's EndFrame draws them once and lets them go.
#pragma once
#include "core/cVector.h"
#include "math/mBox.h"
#include "math/mOCS.h"
#include "math/mRay.h"

class eCamera;
class eDrawContext;

class eGeomHelper {
public:
    enum : unsigned int {
        kWireframe = 0x1,      // a box as its edges
        kWideTriangles = 0x10  // triangles in the wider vertex format
    };

    // Where a shape's vertices go, in the frame's space: two a line, three a
    // triangle.
    class eVertexSink {
    public:
        virtual void Add(const mVec3& position, unsigned int color) = 0;

    protected:
        ~eVertexSink() = default;
    };

    eGeomHelper(const mOCS& frame, unsigned int color, unsigned int flags);
    eGeomHelper(const eGeomHelper&) = default;
    eGeomHelper& operator=(const eGeomHelper&) = delete;
    virtual ~eGeomHelper();

    // A heap copy of the same kind.
    virtual eGeomHelper* Clone() const = 0;
    // Emits the shape as one vertex chunk at its frame.
    virtual void DrawHelper(eDrawContext& dc, const eCamera& camera) const = 0;

    // Queues a copy; the caller keeps its own shape. Any thread may add.
    void Add() const;

    // Draws every queued shape into the context, frees them and empties the queue,
    // all under the queue's lock. A null camera stands for an unset one.
    static void DrawQueue(eDrawContext& dc, const eCamera* camera);
    static int GetNumQueued();
    static int GetQueueCapacity();
    // The queued copy at i; only while no other thread adds.
    static const eGeomHelper* GetQueued(int i);

    unsigned int GetFlags() const { return m_nFlags; }
    const mOCS& GetFrame() const { return m_frame; }
    unsigned int GetColor() const { return m_nColor; }

protected:
    // Begins a chunk of the primitives in the vertex format the shape asks for,
    // loads the frame and has the shape emit into it; nothing when the chunk is
    // refused.
    template <typename Shape>
    void DrawChunk(eDrawContext& dc, bool lines, int count, const Shape& shape) const;

    unsigned int m_nFlags;
    mOCS m_frame;
    unsigned int m_nColor;
};

class eBoxHelper : public eGeomHelper {
public:
    eBoxHelper(const mOCS& frame, unsigned int color, unsigned int flags, const mBox& box);

    eGeomHelper* Clone() const override;
    void DrawHelper(eDrawContext& dc, const eCamera& camera) const override;
    // 12 edges as lines with the wireframe flag, else 12 triangles.
    void Emit(eVertexSink& sink) const;

    const mBox& GetBox() const { return m_box; }

private:
    mBox m_box;
};

class eRayHelper : public eGeomHelper {
public:
    // The arrow head's size as a part of the drawn length.
    static constexpr float kArrowFraction = 0.1f;

    eRayHelper(const mOCS& frame, unsigned int color, unsigned int flags, const mRay& ray, unsigned int endColor);

    eGeomHelper* Clone() const override;
    void DrawHelper(eDrawContext& dc, const eCamera& camera) const override;
    // Five lines: start to end, then four lines of the arrow head into the end.
    void Emit(eVertexSink& sink) const;

    const mRay& GetRay() const { return m_ray; }
    unsigned int GetEndColor() const { return m_nEndColor; }

private:
    mRay m_ray;
    unsigned int m_nEndColor;
};

class eTriangleListHelper : public eGeomHelper {
public:
    struct eTriangle {
        mVec3 points[3];
        unsigned int color;
        unsigned int colors[3];
        float values[3];
    };

    eTriangleListHelper(const mOCS& frame, unsigned int color, unsigned int flags);

    eGeomHelper* Clone() const override;
    void DrawHelper(eDrawContext& dc, const eCamera& camera) const override;
    // One triangle a record, corners in stored order, in the record's colour.
    void Emit(eVertexSink& sink) const;

    void AddTriangle(const eTriangle& triangle) { m_triangles.Add(triangle); }
    const cVector<eTriangle>& GetTriangles() const { return m_triangles; }

private:
    cVector<eTriangle> m_triangles;
};
