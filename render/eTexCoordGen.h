// Texture-coordinate generators: a 4x4 texture matrix for one texture stage from a
// time in seconds, as a transform (scroll, scale and rotation about the texture
// centre) or as a flip-book stepping through the cells of a sheet.
#pragma once
#include "core/cBase.h"
#include "core/cHandle.h"

class eDataGraphObject;
struct mMatrix4;

class eTexCoordGen : public cBase {
    cDECLARE_TYPE(eTexCoordGen)

    enum eMode : int {
        kModeTransform = 0,
        kModeFlipBook = 1,
    };
    enum eWaveGen : int {
        kWaveConstant = 0,
        kWaveScroll = 1,
        kWaveCurve = 2,
    };
    struct eChannel {
        eWaveGen wave = kWaveConstant;
        float value = 0.0f;
        cHandleT<eDataGraphObject> curve;
    };
    enum eChannelIndex : int {
        kOffsetU = 0,
        kOffsetV,
        kScaleU,
        kScaleV,
        kRotation,
        kNumChannels,
    };

    explicit eTexCoordGen(cBase* owner = nullptr);
    ~eTexCoordGen() override;
    // Versions 1 and 2.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;

    // A channel's value at t: the constant, the fractional part of t x value, or the
    // curve at t wrapped into its length (the constant when the curve is missing or
    // has no points; a curve ending at 0 gives its value at 0).
    float Evaluate(float t, eWaveGen wave, float value, cHandleT<eDataGraphObject> curve) const;
    // The matrix for row vectors (u, v, w, 1) at t seconds. A mode other than the
    // two gives the identity.
    void GetTextureMatrix(float t, mMatrix4* matrix) const;

    int m_nMode = kModeTransform;
    eChannel m_channels[kNumChannels];
    unsigned char m_nColumns = 1;
    unsigned char m_nRows = 1;
    unsigned char m_nFirstFrame = 0;
    unsigned char m_nStartFrame = 0;
    unsigned char m_nLastFrame = 0;
    unsigned char m_nFramesPerSecond = 1;
};
