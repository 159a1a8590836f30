// Sprite grids: other sprites drawn as an even grid, or as a border frame whose
// corners keep their size while the edges and the centre stretch.
#pragma once
#include "core/cArray.h"
#include "core/cHandle.h"
#include "render/eSprite.h"

class eSpriteGrid : public eSprite {
    cDECLARE_TYPE(eSpriteGrid)

    static constexpr unsigned int kVersion = 4;
    // Border mode sizes at most three rows and columns.
    static constexpr int kMaxBorderCells = 3;
    enum : unsigned char { kBorderMode = 0x1 };

    explicit eSpriteGrid(cBase* owner);
    ~eSpriteGrid() override;
    void AssignCopy(const cBase* source) override;
    bool Read(cFile& file, cMemPool* pool) override;
    // Rows and columns of 0 become 1; the pieces are resized to rows x columns.
    void Reset(cMemPool* pool, bool) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;

    float GetDisplayRadius() const override;
    bool RefsTextures() const override;
    void RefTextures(eDrawContext& dc, bool on) const override;
    void Draw(eDrawContext& dc, const eCamera& camera, const mOCS& frame, float opacity, unsigned int flags,
              const eOverrideDrawInfo* info) const override;
    void GetBorderSize(const mVec2& requested, mVec2* content, mVec2* outer, mVec2* low,
                       mVec2* high) const override;

    // The column widths and row heights of the border frame: the largest piece of
    // each column or row, leaving out the middle one of three.
    void GetBorderSizes(float widths[kMaxBorderCells], float heights[kMaxBorderCells]) const;
    // Border mode is drawn only for grids of 1 to 3 rows and columns.
    bool IsBorderMode() const;

    int GetRows() const { return m_nRows; }
    int GetColumns() const { return m_nColumns; }
    unsigned char GetFlags() const { return m_nFlags; }
    const mVec2& GetInnerMarginLow() const { return m_innerMarginLow; }
    const mVec2& GetInnerMarginHigh() const { return m_innerMarginHigh; }
    const mVec2& GetCentreExtensionLow() const { return m_centreExtLow; }
    const mVec2& GetCentreExtensionHigh() const { return m_centreExtHigh; }
    const cArray<cHandleT<eSprite>>& GetPieces() const { return m_pieces; }

    // For grids made in code; Reset brings the pieces to rows x columns.
    void SetGrid(int rows, int columns, unsigned char flags) {
        m_nRows = static_cast<unsigned char>(rows);
        m_nColumns = static_cast<unsigned char>(columns);
        m_nFlags = flags;
    }
    void SetPiece(int row, int column, cHandleT<eSprite> sprite) { m_pieces[row * m_nColumns + column] = sprite; }
    void SetInnerMargins(const mVec2& low, const mVec2& high) {
        m_innerMarginLow = low;
        m_innerMarginHigh = high;
    }
    void SetCentreExtensions(const mVec2& low, const mVec2& high) {
        m_centreExtLow = low;
        m_centreExtHigh = high;
    }

private:
    // The piece at (row, column), drawn sized and centred in its cell.
    void DrawGridPiece(int row, int column, eDrawContext& dc, const eCamera& camera, const mOCS& frame,
                       float opacity, const mVec2& size, const mVec2& centre) const;
    void DrawNonBorder(eDrawContext& dc, const eCamera& camera, const mOCS& frame, float opacity,
                       unsigned int flags, const eOverrideDrawInfo* info) const;
    void DrawBorder(eDrawContext& dc, const eCamera& camera, const mOCS& frame, float opacity, unsigned int flags,
                    const eOverrideDrawInfo* info) const;
    // One axis of GetBorderSize.
    void BorderAxis(int axis, float requested, float* content, float* outer, float* low, float* high) const;
    const eSprite* GetPiece(int row, int column) const;

    unsigned char m_nFlags = 0;
    unsigned char m_nRows = 1;
    unsigned char m_nColumns = 1;
    mVec2 m_innerMarginLow{0.0f, 0.0f};   // left, bottom
    mVec2 m_innerMarginHigh{0.0f, 0.0f};  // right, top
    mVec2 m_centreExtLow{0.0f, 0.0f};
    mVec2 m_centreExtHigh{0.0f, 0.0f};
    cArray<cHandleT<eSprite>> m_pieces;  // row by row from the top, each from the left
};
