// Sprite grids: reading, the even grid and the border frame, and the border sizes a
// frame needs around a content.
#include "render/eSpriteGrid.h"

#include <cmath>

#include "core/cBlockReaders.h"
#include "core/cReferenceVisitor.h"
#include "math/mBlockForms.h"
#include "render/eSpriteSimple.h"

// Draws a sprite made of other sprites, either as equal cells or as a frame whose outer pieces
// keep their size. Reset settles the row and column counts and the length of the piece list, which
// the lookups by cell index rely on. Draw picks one of two paths, and both hand a piece its size
// and centre through DrawGridPiece. GetBorderSizes feeds both the border drawing and BorderAxis,
// which measures the frame a content needs. Rows count from the top while y grows upwards, so the
// drawing loops run from the last row to the first.
cDEFINE_TYPE(eSpriteGrid, eSprite, 77, "Sprite Grid", nullptr, nullptr, 4, 0);

eSpriteGrid::eSpriteGrid(cBase* owner) : eSprite(owner) {}

eSpriteGrid::~eSpriteGrid() {}

void eSpriteGrid::AssignCopy(const cBase* source) {
    const eSpriteGrid* other = dcast<const eSpriteGrid*>(source);
    if (!other) return;
    eSprite::operator=(*other);
    m_nFlags = other->m_nFlags;
    m_nRows = other->m_nRows;
    m_nColumns = other->m_nColumns;
    m_innerMarginLow = other->m_innerMarginLow;
    m_innerMarginHigh = other->m_innerMarginHigh;
    m_centreExtLow = other->m_centreExtLow;
    m_centreExtHigh = other->m_centreExtHigh;
    m_pieces = other->m_pieces;
}

bool eSpriteGrid::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, kVersion);
    const unsigned int version = block.GetVersion();
    if (version < 1 || version > kVersion || !ReadSprite(file, pool)) {
        block.Skip();
        return false;
    }
    block.Read(m_nRows);
    block.Read(m_nColumns);
    block.Read(m_pieces);
    // Each later version appends fields. Those an older block lacks keep their present values,
    // which in a new grid mean even drawing and zero margins and extensions.
    if (version >= 2) {
        unsigned int flags = m_nFlags;
        block.Read(flags);
        // Only the low eight bits are kept: 0x101 would be stored as 0x01.
        m_nFlags = static_cast<unsigned char>(flags);
    }
    if (version >= 3) {
        block.Read(m_innerMarginLow);
        block.Read(m_innerMarginHigh);
    }
    if (version >= 4) {
        block.Read(m_centreExtLow);
        block.Read(m_centreExtHigh);
    }
    if (block.IsDamaged()) return false;
    // The counts and the piece list are stored separately and may disagree, so Reset brings them
    // into line before anything looks up a cell.
    Reset(pool, false);
    return true;
}

void eSpriteGrid::Reset(cMemPool*, bool) {
    // Zero counts are raised before the resize, because DrawNonBorder divides by them and the list
    // needs at least one cell.
    if (m_nRows == 0) m_nRows = 1;
    if (m_nColumns == 0) m_nColumns = 1;
    m_pieces.SetSize(m_nRows * m_nColumns, cHandleT<eSprite>());
}

void eSpriteGrid::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*),
                                  void* user, unsigned int options) {
    cObject::VisitReferences(mask, from, callback, user, options);
    for (int i = 0; i < m_pieces.GetSize(); ++i) cVisitReference(m_pieces[i], mask, this, callback, user, options);
}

const eSprite* eSpriteGrid::GetPiece(int row, int column) const {
    // Only the flat index is checked, so a column past the end of its row finds a piece of the
    // next one: with three columns, (0, 3) is index 3, the same as (1, 0). Callers must keep the
    // column below m_nColumns.
    const int i = row * m_nColumns + column;
    return i >= 0 && i < m_pieces.GetSize() ? m_pieces[i].Get() : nullptr;
}

bool eSpriteGrid::IsBorderMode() const {
    // The width and height tables have three entries; a larger grid draws evenly.
    return (m_nFlags & kBorderMode) && m_nRows >= 1 && m_nRows <= kMaxBorderCells && m_nColumns >= 1 &&
           m_nColumns <= kMaxBorderCells;
}

void eSpriteGrid::GetBorderSizes(float widths[kMaxBorderCells], float heights[kMaxBorderCells]) const {
    for (int i = 0; i < kMaxBorderCells; ++i) widths[i] = heights[i] = 0.0f;
    // The caller's arrays have three entries, while a grid may have up to 255 rows or columns.
    const int rows = mMin(static_cast<int>(m_nRows), kMaxBorderCells);
    const int columns = mMin(static_cast<int>(m_nColumns), kMaxBorderCells);
    // With three rows, left corners 16 wide and a left edge 24 wide give widths[0] = 16, since row
    // 1 is left out. With one or two rows every piece counts. Missing pieces add nothing, so a
    // column without any stays at 0.
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const eSprite* piece = GetPiece(r, c);
            if (!piece) continue;
            // The middle row does not size the columns, nor the middle column the rows.
            if (!(rows == 3 && r == 1)) widths[c] = mMax(widths[c], piece->GetSize().x);
            if (!(columns == 3 && c == 1)) heights[r] = mMax(heights[r], piece->GetSize().y);
        }
    }
}

void eSpriteGrid::BorderAxis(int axis, float requested, float* content, float* outer, float* low,
                             float* high) const {
    const int n = axis == 0 ? m_nColumns : m_nRows;
    const float own = GetSize()[axis];
    const float P = m_innerMarginLow[axis], Q = m_innerMarginHigh[axis];
    // A grid beyond the three-entry tables measures as one piece on both axes.
    if (n == 3 && m_nRows <= kMaxBorderCells && m_nColumns <= kMaxBorderCells) {
        float widths[kMaxBorderCells], heights[kMaxBorderCells];
        GetBorderSizes(widths, heights);
        const float* E = axis == 0 ? widths : heights;
        // The margins widen the stretch between the outer pieces. Negative ones may narrow it, but
        // not below 0.
        float middle = mMax(requested + P + Q, 0.0f);
        // A tiled edge is sized in whole tiles.
        const eSpriteSimple* edge = dcast<const eSpriteSimple*>(axis == 0 ? GetPiece(0, 1) : GetPiece(1, 0));
        // The top edge decides for the width and the left edge for the height. A missing piece, or
        // one that is not an eSpriteSimple, leaves the middle unrounded.
        if (edge && (axis == 0 ? edge->IsTiledH() : edge->IsTiledV())) {
            const float tile = edge->GetSize()[axis];
            if (tile > 0.0f) middle = std::ceil(middle / tile) * tile;
        }
        *outer = E[0] + middle + E[2];
        *content = middle;
        // The slack, middle minus requested, is shared in proportion to the margins, or evenly
        // when they sum to 0 and cannot be divided by. With outer pieces of 16, a request of 50,
        // margins 4 and 12 and tiles of 32, middle goes from 66 to 96 and outer is 128. The slack
        // of 46 splits into 11.5 and 34.5, so low is 27.5 and high 50.5, and low + 50 + high is
        // again 128.
        const float lowShare = P + Q != 0.0f ? P / (P + Q) : 0.5f;
        const float highShare = P + Q != 0.0f ? Q / (P + Q) : 0.5f;
        *low = E[0] + (middle - requested) * lowShare;
        *high = E[2] + (middle - requested) * highShare;
        return;
    }
    // Two halves, or one piece; grids of more than three measure as one piece.
    *content = *outer = mMax(requested, own);
    *low = P;
    *high = Q;
}

void eSpriteGrid::GetBorderSize(const mVec2& requested, mVec2* content, mVec2* outer, mVec2* low,
                                mVec2* high) const {
    for (int axis = 0; axis < 2; ++axis)
        BorderAxis(axis, requested[axis], &(*content)[axis], &(*outer)[axis], &(*low)[axis], &(*high)[axis]);
}

float eSpriteGrid::GetDisplayRadius() const {
    mVec2 content, outer, low, high;
    GetBorderSize(GetSize(), &content, &outer, &low, &high);
    // With three columns or rows the outer pieces are added around the grid's own size, so the
    // radius covers them as well. An outer size of 30 by 40 gives 25.
    return 0.5f * std::sqrt(outer.LengthSquared());
}

bool eSpriteGrid::RefsTextures() const {
    for (int i = 0; i < m_pieces.GetSize(); ++i)
        if (const eSprite* piece = m_pieces[i].Get(); piece && piece->RefsTextures()) return true;
    return false;
}

void eSpriteGrid::RefTextures(eDrawContext& dc, bool on) const {
    // A sprite placed in several cells gets one call for each, so the on and off calls balance
    // only if the pieces stay the same between them.
    for (int i = 0; i < m_pieces.GetSize(); ++i)
        if (const eSprite* piece = m_pieces[i].Get()) piece->RefTextures(dc, on);
}

void eSpriteGrid::DrawGridPiece(int row, int column, eDrawContext& dc, const eCamera& camera, const mOCS& frame,
                                float opacity, const mVec2& size, const mVec2& centre) const {
    const eSprite* piece = GetPiece(row, column);
    if (!piece) return;
    eOverrideDrawInfo info;
    info.size = size;
    info.position = centre;
    unsigned int flags = kDrawOverrideSize | kDrawAddPosition;
    // White raises no flag, which leaves each piece its own colour. The scale and texture
    // coordinates in info are never set here, so their flags must stay clear.
    if (GetColor() != eColor(255, 255, 255, 255)) {
        flags |= kDrawOverrideColor;
        info.color = GetColor();
    }
    piece->Draw(dc, camera, frame, opacity, flags, &info);
}

void eSpriteGrid::Draw(eDrawContext& dc, const eCamera& camera, const mOCS& frame, float opacity,
                       unsigned int flags, const eOverrideDrawInfo* info) const {
    if (IsBorderMode())
        DrawBorder(dc, camera, frame, opacity, flags, info);
    else
        DrawNonBorder(dc, camera, frame, opacity, flags, info);
}

void eSpriteGrid::DrawNonBorder(eDrawContext& dc, const eCamera& camera, const mOCS& frame, float opacity,
                                unsigned int flags, const eOverrideDrawInfo* info) const {
    mVec2 size, centre;
    GetDrawnBox(flags, info, &size, &centre);
    // Written as "not greater than", the tests also turn away NaN sizes.
    if (opacity == 0.0f || !(size.x > 0.0f) || !(size.y > 0.0f)) return;
    const int rows = m_nRows, columns = m_nColumns;
    const mVec2 cell(size.x / static_cast<float>(columns), size.y / static_cast<float>(rows));
    // This is the centre of the bottom row. Two rows in a height of 100 around 0 give cells of 50,
    // with row 1 at -25 and then row 0 at 25.
    float y = centre.y - static_cast<float>(rows - 1) * cell.y / 2.0f;
    for (int r = rows - 1; r >= 0; --r, y += cell.y) {
        float x = centre.x - static_cast<float>(columns - 1) * cell.x / 2.0f;
        for (int c = 0; c < columns; ++c, x += cell.x) DrawGridPiece(r, c, dc, camera, frame, opacity, cell, mVec2(x, y));
    }
}

void eSpriteGrid::DrawBorder(eDrawContext& dc, const eCamera& camera, const mOCS& frame, float opacity,
                             unsigned int flags, const eOverrideDrawInfo* info) const {
    mVec2 size, centre;
    GetDrawnBox(flags, info, &size, &centre);
    if (opacity == 0.0f || !(size.x > 0.0f) || !(size.y > 0.0f)) return;
    const int rows = m_nRows, columns = m_nColumns;
    float widths[kMaxBorderCells], heights[kMaxBorderCells];
    GetBorderSizes(widths, heights);
    // Turns natural sizes into drawn ones that add up to the drawn length. With three cells the
    // outer two keep their size and the middle takes the rest: 100 with outer pieces of 16 leaves
    // 68. Two cells become halves whatever their pieces measure, and a single cell takes
    // everything.
    auto spread = [](int n, float drawn, float* e) {
        if (n == 3)
            e[1] = drawn - e[0] - e[2];
        else if (n == 2)
            e[0] = e[1] = drawn / 2.0f;
        else
            e[0] = drawn;
    };
    spread(columns, size.x, widths);
    spread(rows, size.y, heights);
    const mVec2 corner(centre.x - size.x / 2.0f, centre.y - size.y / 2.0f);
    const bool nine = rows == 3 && columns == 3;

    // The centre goes first so that the edges and corners are drawn after it where its extensions
    // reach under them. A middle of 68 with extensions of 4 on both sides is drawn 76 wide,
    // starting 16 - 4 = 12 from the frame's left.
    if (nine) {
        const mVec2 s(widths[1] + m_centreExtLow.x + m_centreExtHigh.x,
                      heights[1] + m_centreExtLow.y + m_centreExtHigh.y);
        const float left = corner.x + widths[0] - m_centreExtLow.x;
        // heights[2] belongs to the bottom row, the one resting on the corner's y.
        const float bottom = corner.y + heights[2] - m_centreExtLow.y;
        DrawGridPiece(1, 1, dc, camera, frame, opacity, s, mVec2(left + s.x / 2.0f, bottom + s.y / 2.0f));
    }
    float y0 = corner.y;
    for (int r = rows - 1; r >= 0; --r) {
        float x0 = corner.x;
        for (int c = 0; c < columns; ++c) {
            if (!(nine && r == 1 && c == 1)) {
                const mVec2 s(widths[c], heights[r]);
                DrawGridPiece(r, c, dc, camera, frame, opacity, s, mVec2(x0 + s.x / 2.0f, y0 + s.y / 2.0f));
            }
            // The position moves on even past the centre cell skipped above, or the right edge
            // would be drawn in its place.
            x0 += widths[c];
        }
        y0 += heights[r];
    }
}
