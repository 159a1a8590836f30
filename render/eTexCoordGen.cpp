// Texture-coordinate generators: reading, channel evaluation and the two matrix forms.
#include "render/eTexCoordGen.h"

#include <cmath>

#include "core/cBlockReaders.h"
#include "core/cReferenceVisitor.h"
#include "math/eGraph.h"
#include "math/eGraphObject.h"
#include "math/mMath.h"
#include "math/mMatrix4.h"

// Computes a texture matrix from a time, either by combining five animated channels or by picking
// one cell of a sheet. Read fills the mode, the sheet layout and the channels; GetTextureMatrix
// then branches on the mode and, for the transform, asks Evaluate for each channel. Evaluation
// changes no member, so the same time gives the same matrix while the data and curves stay the
// same.
cDEFINE_TYPE(eTexCoordGen, cBase, 3205281654u, "Texture Coordinate Generator", nullptr, nullptr, 4, 0);

eTexCoordGen::eTexCoordGen(cBase* owner) : cBase(owner) {
    // Channels start at 0, and a scale of 0 would shrink the texture to a single point.
    m_channels[kScaleU].value = 1.0f;
    m_channels[kScaleV].value = 1.0f;
}

eTexCoordGen::~eTexCoordGen() {}

bool eTexCoordGen::Read(cFile& file, cMemPool*) {
    cReadBlock block(file);
    const unsigned int version = block.GetVersion();
    if (version < 1 || version > 2) {
        block.Skip();
        return false;
    }
    block.Read(m_nMode);
    block.Read(m_nColumns);
    block.Read(m_nRows);
    block.Read(m_nFirstFrame);
    // Version 1 lacks these three fields, so they keep their present values.
    if (version >= 2) {
        block.Read(m_nStartFrame);
        block.Read(m_nLastFrame);
        block.Read(m_nFramesPerSecond);
    }
    for (eChannel& c : m_channels) {
        int wave = 0;
        block.Read(wave);
        c.wave = static_cast<eWaveGen>(wave);
        block.Read(c.value);
        block.Read(c.curve);
    }
    return !block.IsDamaged();
}

void eTexCoordGen::AssignCopy(const cBase* source) {
    if (const eTexCoordGen* other = dcast<const eTexCoordGen*>(source)) {
        m_nMode = other->m_nMode;
        for (int i = 0; i < kNumChannels; ++i) m_channels[i] = other->m_channels[i];
        m_nColumns = other->m_nColumns;
        m_nRows = other->m_nRows;
        m_nFirstFrame = other->m_nFirstFrame;
        m_nStartFrame = other->m_nStartFrame;
        m_nLastFrame = other->m_nLastFrame;
        m_nFramesPerSecond = other->m_nFramesPerSecond;
    }
}

void eTexCoordGen::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*),
                                   void* user, unsigned int options) {
    // Passes on the caller's from instead of this, so the curves are reported under that object.
    for (eChannel& c : m_channels) cVisitReference(c.curve, mask, from, callback, user, options);
}

float eTexCoordGen::Evaluate(float t, eWaveGen wave, float value, cHandleT<eDataGraphObject> curve) const {
    switch (wave) {
        case kWaveConstant: return value;
        case kWaveScroll: {
            const float x = t * value;
            // Truncation keeps the sign: 1.25 gives 0.25 and -1.25 gives -0.25.
            return x - std::trunc(x);
        }
        case kWaveCurve: {
            const eDataGraphObject* object = curve.Get();
            if (!object) return value;
            const eDataGraph& graph = object->GetDataGraph();
            if (graph.GetNumPoints() == 0) return value;
            // A remainder by a zero length has no value: such a curve is read at 0.
            const float length = graph.GetMaxX();
            return graph.Evaluate(length != 0.0f ? mMod(t, length) : 0.0f);
        }
        default: return 0.0f;
    }
}

void eTexCoordGen::GetTextureMatrix(float t, mMatrix4* m) const {
    if (!m) return;
    if (m_nMode == kModeTransform) {
        auto channel = [&](int i) { return Evaluate(t, m_channels[i].wave, m_channels[i].value, m_channels[i].curve); };
        const float su = channel(kScaleU), sv = channel(kScaleV);
        const float ou = channel(kOffsetU), ov = channel(kOffsetV);
        // The rotation channel counts full turns, so 0.25 is 90 degrees.
        const float angle = 360.0f * channel(kRotation) * kDegToRad;
        const float c = std::cos(angle), s = std::sin(angle);
        m->row[0] = mVec4(c * su, s * su, 0.0f, 0.0f);
        m->row[1] = mVec4(-s * sv, c * sv, 0.0f, 0.0f);
        m->row[2] = mVec4(0.0f, 0.0f, 0.0f, 0.0f);
        // Scale comes first, then rotation, then offset. The 0.5 terms keep the centre fixed:
        // (0.5, 0.5) maps to (0.5 + ou, 0.5 + ov). With a scale of 2 alone, u from 0 to 1 becomes
        // -0.5 to 1.5.
        m->row[3] = mVec4(0.5f + ou - 0.5f * su * c + 0.5f * sv * s, 0.5f + ov - 0.5f * su * s - 0.5f * sv * c, 1.0f,
                          1.0f);
        return;
    }
    if (m_nMode != kModeFlipBook) {
        *m = mMatrix4::Identity();
        return;
    }
    // A sheet of no columns or rows is read as one: data should never hold it.
    const int columns = m_nColumns ? m_nColumns : 1;
    const int rows = m_nRows ? m_nRows : 1;
    // The first and last frames may come in either order; sorting them keeps count at 1 or more,
    // so the remainder below never divides by zero.
    const int lo = m_nFirstFrame < m_nLastFrame ? m_nFirstFrame : m_nLastFrame;
    const int hi = m_nFirstFrame < m_nLastFrame ? m_nLastFrame : m_nFirstFrame;
    const long long count = hi - lo + 1;
    // Frames since time 0, truncated toward zero; far times are kept in range.
    double frames = std::trunc(static_cast<double>(t) * m_nFramesPerSecond);
    // The negated test also catches NaN, whose conversion to an integer would be undefined.
    if (!(frames > -1e15)) frames = -1e15;
    if (frames > 1e15) frames = 1e15;
    const long long n = static_cast<long long>(frames);
    // With frames 2 to 5, start 3, 10 frames per second and t = 0.35, n is 3 and (3 + 3 - 2) % 4
    // is 0, so frame 2 shows.
    const int frame = static_cast<int>(lo + (m_nStartFrame + n - lo) % count);
    // Cells are numbered along each row: frame 5 in 4 columns is row 1, column 1, which gives a u
    // offset of 0.25.
    const int row = frame / columns;
    const int column = frame - row * columns;
    m->row[0] = mVec4(1.0f / static_cast<float>(columns), 0.0f, 0.0f, 0.0f);
    m->row[1] = mVec4(0.0f, 1.0f / static_cast<float>(rows), 0.0f, 0.0f);
    m->row[2] = mVec4(0.0f, 0.0f, 0.0f, 0.0f);
    m->row[3] = mVec4(static_cast<float>(column) / static_cast<float>(columns),
                      static_cast<float>(row) / static_cast<float>(rows), 1.0f, 1.0f);
}
