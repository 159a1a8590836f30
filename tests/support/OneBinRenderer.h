// Drawing set-ups shared by frame tests: a renderer whose one render bin draws the
// infos of one material type and pass into buffer 1, and a screen filled with one
// colour.
#pragma once
#include <cstdint>

#include "core/cMemPool.h"

class eDrawContext;
class eMaterialType;
class eRenderPass;
class eRenderer;

namespace fixture {

// Registered under GUIDs (guidHigh, 1 to 3); deleted with this.
class OneBinRenderer {
public:
    OneBinRenderer(cMemPool* pool, uint32_t guidHigh);
    ~OneBinRenderer();
    OneBinRenderer(const OneBinRenderer&) = delete;
    OneBinRenderer& operator=(const OneBinRenderer&) = delete;

    eMaterialType* type = nullptr;
    eRenderPass* pass = nullptr;
    eRenderer* renderer = nullptr;
};

// The normalised full-screen quad in one colour (0xRRGGBB) through a vertex chunk,
// unlit and untextured: the viewport and scissor decide what is written.
void FillScreen(eDrawContext& dc, unsigned int rgb);

}  // namespace fixture
