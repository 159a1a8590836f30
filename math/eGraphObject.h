// Curve assets: data and colour curves stored one per file, and the group that
// keeps them in a data set.
#pragma once
#include "core/cGroup.h"
#include "core/cObject.h"
#include "math/eGraph.h"

// The base of the curve assets; each holds exactly one curve.
class eGraphObject : public cObject {
    cDECLARE_TYPE(eGraphObject)

    explicit eGraphObject(cBase* owner);
    ~eGraphObject() override;

    // Versions 1 and 2: the cObject block; version 1 also holds the curve's keys,
    // curve types (as s32) and loop regions, read into the embedded curve.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override = 0;

    // The embedded curve.
    virtual eGraph* GetGraph() = 0;
    virtual const eGraph* GetGraph() const = 0;
};

class eDataGraphObject : public eGraphObject {
    cDECLARE_TYPE(eDataGraphObject)

    explicit eDataGraphObject(cBase* owner);
    ~eDataGraphObject() override;

    // Versions 1 and 2: the eGraphObject block, then the values (version 1) or the
    // curve's own block (version 2).
    bool Read(cFile& file, cMemPool* pool) override;
    // The cObject part, then the curve, from an asset of this class.
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;

    eGraph* GetGraph() override { return &m_graph; }
    const eGraph* GetGraph() const override { return &m_graph; }
    eDataGraph& GetDataGraph() { return m_graph; }
    const eDataGraph& GetDataGraph() const { return m_graph; }

private:
    eDataGraph m_graph;
};

class eColorGraphObject : public eGraphObject {
    cDECLARE_TYPE(eColorGraphObject)

    explicit eColorGraphObject(cBase* owner);
    ~eColorGraphObject() override;

    // As eDataGraphObject's, with colours.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;

    eGraph* GetGraph() override { return &m_graph; }
    const eGraph* GetGraph() const override { return &m_graph; }
    eColorGraph& GetColorGraph() { return m_graph; }
    const eColorGraph& GetColorGraph() const { return m_graph; }

private:
    eColorGraph m_graph;
};

// The curve assets of a data set.
class eGraphObjectGroup : public cGroupT<eGraphObject> {
    cDECLARE_TYPE(eGraphObjectGroup)

    explicit eGraphObjectGroup(cBase* owner);
    ~eGraphObjectGroup() override;
};
