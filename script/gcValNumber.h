// Numeric value nodes: constants, arrays of values, random numbers and the run's own
// parameters and locals.
#pragma once
#include "core/cBaseArray.h"
#include "script/gcExpression.h"

class gcValNumber : public gcValue {
    cDECLARE_TYPE(gcValNumber)

    explicit gcValNumber(cBase* owner) : gcValue(owner) {}
    // Readers of old node versions turn a stored constant into a number node.
    gcValNumber(cBase* owner, float value) : gcValue(owner), m_fValue(value) {}

    bool Read(cFile& file, cMemPool* pool) override;
    float Evaluate() const override { return m_fValue; }
    void AssignCopy(const cBase* source) override;

private:
    float m_fValue = 0.0f;
};

// Value i of its values, with i the index parameter truncated; 0.0 outside them or
// at an empty one.
class gcValNumberArray : public gcValue {
    cDECLARE_TYPE(gcValNumberArray)

    explicit gcValNumberArray(cBase* owner) : gcValue(owner), m_index(this), m_values(this) {}

    bool Read(cFile& file, cMemPool* pool) override;
    float Evaluate() const override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;

private:
    gcDesiredValue m_index;
    cBaseArrayT<gcExpression> m_values;
};

// A number from the shared random stream: mode 1 between the two parameters, mode 2
// around the first by the second; whole numbers when asked. Every evaluation takes
// exactly one draw, whatever the mode.
class gcValRandomNumber : public gcValue {
    cDECLARE_TYPE(gcValRandomNumber)

    enum gcMode { kRange = 1, kSpread = 2 };

    explicit gcValRandomNumber(cBase* owner) : gcValue(owner), m_first(this), m_second(this) {}

    bool Read(cFile& file, cMemPool* pool) override;
    float Evaluate() const override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;

    // The number for the parameters u and w and the draw r in [0, 1].
    static float Compute(int mode, bool whole, float u, float w, float r);

private:
    int m_nMode = kRange;
    gcDesiredValue m_first;
    gcDesiredValue m_second;
    bool m_bWholeNumbers = false;
};

// A parameter (kind 0, index 0-5) or local (kind 1, index 0-8) of the running
// record. Other kinds and indices read 0.0 and are not written.
class gcValEventVar : public gcLValue {
    cDECLARE_TYPE(gcValEventVar)

    enum gcKind { kParameter, kLocal };

    explicit gcValEventVar(cBase* owner) : gcLValue(owner) {}

    bool Read(cFile& file, cMemPool* pool) override;
    float Evaluate() const override;
    void Set(float value) override;
    void AssignCopy(const cBase* source) override;

private:
    // The addressed number of the running record, or null.
    float* Target() const;

    int m_nKind = kLocal;
    int m_nIndex = 0;
};
