// Text box data: the version-3 block after the widget block.
#include "ui/gcUITextBox.h"

#include "core/cBlockReaders.h"
#include "core/cReadBlock.h"
#include "core/cReferenceVisitor.h"
#include "math/mBlockForms.h"
#include "ui/gcUITextBoxInstance.h"

// Loads, copies and reports the references of a text widget's data, and names gcUITextBoxInstance
// as the type of its live widget. The values read here are what that instance's Reset turns into
// buffers, size limits and colours. Reading accepts a single block version and returns false on
// any failure.
cDEFINE_TYPE(gcUITextBox, gcUIWidget, 512, "UI TextBox", nullptr, nullptr, 4, 0);

bool gcUITextBox::ReadTextBoxBlock(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 3);
    // The widget block is nested inside this one and comes first. When the version or the nested
    // read fails, the rest of the block is skipped, so the file stands behind it for the next
    // reader.
    if (block.GetVersion() != 3 || !gcUIWidget::Read(file, pool)) {
        block.Skip();
        return false;
    }
    block.Read(m_nTextFlags);
    block.Read(m_nAlignment);
    m_fontStyle.Read(block);
    m_text.Read(block);
    block.Read(m_nBufferLength);
    block.Read(m_nParamCount);
    block.Read(m_nOverflow);
    block.Read(m_paramLengths);
    block.Read(m_sprites);
    block.Read(m_minSize);
    block.Read(m_maxSize);
    // Each length becomes a buffer of the live widget: no data may ask for one no
    // text buffer could be.
    for (int i = 0; i < m_paramLengths.GetSize(); ++i)
        if (m_paramLengths[i] < 0 || m_paramLengths[i] > kMaxParamLength) block.MarkDamaged();
    // One bad length spoils the whole block. Both lists are emptied so that a live widget gets no
    // buffers or sprites from damaged data.
    if (block.IsDamaged()) {
        m_paramLengths.RemoveAll();
        m_sprites.RemoveAll();
        return false;
    }
    return true;
}

bool gcUITextBox::Read(cFile& file, cMemPool* pool) { return ReadTextBoxBlock(file, pool); }

void gcUITextBox::AssignTextBox(const gcUITextBox& o) {
    AssignWidget(o);
    m_nTextFlags = o.m_nTextFlags;
    m_nAlignment = o.m_nAlignment;
    m_fontStyle = o.m_fontStyle;
    m_text = o.m_text;
    m_nBufferLength = o.m_nBufferLength;
    m_nParamCount = o.m_nParamCount;
    m_nOverflow = o.m_nOverflow;
    m_paramLengths = o.m_paramLengths;
    m_sprites = o.m_sprites;
    m_minSize = o.m_minSize;
    m_maxSize = o.m_maxSize;
}

void gcUITextBox::AssignCopy(const cBase* source) {
    const gcUITextBox* o = dcast<const gcUITextBox*>(source);
    if (o && o != this) AssignTextBox(*o);
}

void gcUITextBox::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                                  unsigned int options) {
    gcUIWidget::VisitReferences(mask, from, callback, user, options);
    cVisitReference(m_fontStyle, mask, this, callback, user, options);
    // Only the table handle inside the string handle is a reference to report.
    cVisitReference(m_text.GetHandle(), mask, this, callback, user, options);
    for (int i = 0; i < m_sprites.GetSize(); ++i) cVisitReference(m_sprites[i], mask, this, callback, user, options);
}

const cType* gcUITextBox::GetInstanceType() const { return gcUITextBoxInstance::Type(); }
