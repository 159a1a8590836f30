// The interface in a saved game: each layer's focus order, counts and faders; the
// open dialogs recreated in a first pass and their states restored in a second; and
// a template instance's own state. Readers run with events off and never open,
// focus or show anything.
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "core/cFloatBits.h"
#include "core/cManager.h"
#include "core/cStream.h"
#include "entity/gcReplicationVisitor.h"
#include "render/eMaterial.h"
#include "script/gcEvent.h"
#include "script/gcNamedSet.h"
#include "script/gcStateInfo.h"
#include "ui/gcUI.h"
#include "ui/gcUIDialogRing.h"
#include "ui/gcUITemplateInstance.h"

namespace {

using gcSavedChildRing = gcUpdateRing;  // children hang from their parent through the update links

// Saves and restores layers, dialogs and template instances through a stream that carries no field
// names or lengths, so every reader must take exactly the fields, widths and conditions its writer
// used. Lists put a 1 bit before each entry and a 0 bit at the end. Pass 0 of
// MemoryCardReplicateDynamic recreates the dialog tree under the saved keys; the later pass finds
// those dialogs by handle and restores their state, so the order of passes matters. A reader that
// can no longer follow the data marks the stream as underflowed, which stops the loops above it.
unsigned int SavedFloatBits(float f) {
    unsigned int u = 0;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// Attached dialogs of a parent's ring (or a layer's update list) that pause the game.
int SavedCountPausing(gcUIDialogInstance* first) {
    int n = 0;
    for (gcUIDialogInstance* d = first; d; d = gcSavedChildRing::Next(first, d))
        n += (d->PausesGame() ? 1 : 0) + SavedCountPausing(d->GetFirstChild());
    return n;
}

// The same walk as SavedCountPausing, counting by IsCountedModal.
int SavedCountModal(gcUIDialogInstance* first) {
    int n = 0;
    for (gcUIDialogInstance* d = first; d; d = gcSavedChildRing::Next(first, d))
        n += (d->IsCountedModal() ? 1 : 0) + SavedCountModal(d->GetFirstChild());
    return n;
}

// The next entry of a list of handles each behind a 1 bit: false at the closing 0
// bit or when the stream ran short.
bool SavedNextHandle(cInStream& in, cHandle* handle) {
    // Starts as false so that a read that delivers nothing ends the list.
    bool more = false;
    in.Read(more);
    if (!more || in.IsUnderflow()) return false;
    in.Read(*handle);
    return !in.IsUnderflow();
}

}  // namespace

// --- Faders ------------------------------------------------------------------------------------

void gcUI::gcFader::Write(cOutStream& out) const {
    out.Write(m_bActive);
    out.Write(m_bFadingIn);
    out.Write(m_bSkipUpdate);
    out.Write(m_bPausesGame);
    m_effectiveDuration.Write(out);
    m_remainingTime.Write(out);
    out.WriteRaw(4, &m_fOpacity);
    out.Write(static_cast<const cHandle&>(m_material));
    out.WriteRaw(4, &m_fBarHeight);
    out.Write(m_target);
}

void gcUI::gcFader::Read(cInStream& in) {
    in.Read(m_bActive);
    in.Read(m_bFadingIn);
    in.Read(m_bSkipUpdate);
    in.Read(m_bPausesGame);
    m_effectiveDuration.Read(in);
    m_remainingTime.Read(in);
    // The two floats go through locals so that the members only ever receive checked values: an
    // opacity of 1.7 becomes 1 and NaN becomes 0, while the bar height only has to be finite.
    float opacity = 0.0f;
    in.ReadRaw(4, &opacity);
    in.Read(m_material);
    float bar = 0.0f;
    in.ReadRaw(4, &bar);
    in.Read(m_target);
    // A damaged number must not reach the drawing.
    m_fOpacity = cIsFinite(opacity) ? (opacity < 0.0f ? 0.0f : (opacity > 1.0f ? 1.0f : opacity)) : 0.0f;
    m_fBarHeight = cIsFinite(bar) ? bar : 0.0f;
    // An event from before the load must not stay attached to the restored fade.
    m_pEvent = nullptr;
    m_stack = gcEventStackData();
}

// --- The layer's form --------------------------------------------------------------------------

void gcUI::Write(cOutStream& out) const {
    // Follows the focus ring from its first entry, because the order of the handles is itself what
    // gets saved.
    for (gcUIDialogInstance* d = m_pFirstFocus; d; d = gcFocusRing::Next(m_pFirstFocus, d)) {
        if (!d->IsSaved()) continue;
        out.Write(true);
        out.Write(cHandle(d));
    }
    out.Write(false);
    out.Write(m_nPausing, 32, false);
    // The modal count is shared by all layers, so only the fullscreen layer carries it. Read tests
    // the same condition; a difference would shift everything after it.
    if (this == &s_fullscreenUI) out.Write(s_nSystemModalDialogs, 32, false);
    m_letterbox.Write(out);
    m_screen.Write(out);
}

bool gcUI::Read(cInStream& in) {
    gcEventDisable noEvents;
    for (cHandle h; SavedNextHandle(in, &h);) {
        // Only a live dialog of this layer joins its focus list, and only once.
        gcUIDialogInstance* d = dcast<gcUIDialogInstance*>(h.Get());
        if (!d || d->GetUI() != this || d->NeedsDestroy()) continue;
        // Moving each named dialog to the end rebuilds the saved order, with unnamed ones left in
        // front: a list A, B, C and saved handles C, A give B, C, A.
        gcFocusRing::Remove(m_pFirstFocus, d);
        gcFocusRing::Append(m_pFirstFocus, d);
    }
    // The save counted dialogs that were not saved: the counts are read, then taken
    // from what is open now.
    int pausing = 0;
    // The saved number is read only to move past it in the stream.
    in.Read(pausing, 32, false);
    m_nPausing = SavedCountPausing(m_pFirstUpdate);
    if (this == &s_fullscreenUI) {
        int modal = 0;
        in.Read(modal, 32, false);
        int n = 0;
        if (gcUI* first = s_pFirst) {
            gcUI* ui = first;
            // The layers form a ring, so the loop ends on coming back to the first one and not on
            // null.
            do {
                n += SavedCountModal(ui->m_pFirstUpdate);
                ui = ui->m_pNextLayer;
            } while (ui != first);
        }
        s_nSystemModalDialogs = n;
    }
    m_letterbox.Read(in);
    m_screen.Read(in);
    SetDirtyState();
    return !in.IsUnderflow();
}

// Pass 0 carries which dialogs exist, any other pass carries their states. Only top-level dialogs
// are walked here, since each one writes its own children.
void gcUI::MemoryCardReplicateDynamic(gcReplicationVisitor& visitor, int pass) {
    if (visitor.IsWriteOp()) {
        cOutStream* out = visitor.GetOutStream();
        if (!out) return;
        for (gcUIDialogInstance* d = m_pFirstUpdate; d; d = gcUpdateRing::Next(m_pFirstUpdate, d)) {
            if (!d->IsSaved()) continue;
            out->Write(true);
            if (pass == 0) {
                d->WriteDynamic(*out);
            } else {
                // The handle goes ahead of the state because the reader must know the dialog
                // before it can read the state.
                out->Write(cHandle(d));
                d->Write(*out);
            }
        }
        out->Write(false);
        return;
    }
    cInStream* in = visitor.GetInStream();
    if (!in) return;
    gcEventDisable noEvents;
    if (pass == 0) {
        // Clears the layer before the saved dialogs are made, so that old ones do not mix with
        // them.
        CloseAllDialogs(true);
        for (;;) {
            bool more = false;
            in->Read(more);
            if (!more || in->IsUnderflow()) break;
            // The result can be ignored: a dialog that was not made has still had its data read,
            // and a real failure shows as underflow at the next test.
            gcUIDialogInstance::ReadDynamic(*in, this, nullptr);
        }
        return;
    }
    for (cHandle h; SavedNextHandle(*in, &h);) {
        // A state form has no length: without its dialog the rest cannot be followed.
        gcUIDialogInstance* d = dcast<gcUIDialogInstance*>(h.Get());
        if (!d || d->GetUI() != this) {
            in->SetUnderflow(true);
            break;
        }
        if (!d->Read(*in)) break;
    }
}

// --- Template instances ------------------------------------------------------------------------

void gcUITemplateInstance::Write(cOutStream& out) const {
    const gcUITemplate* t = GetTemplate();
    // Without a template nothing at all is written, and Read likewise takes nothing from the
    // stream.
    if (!t) return;
    out.Write(m_nFlags, 32, false);
    const cBaseArrayT<gcFloatSet>& sets = t->GetVariableSets();
    // These size tests decide whether any bits are written for the variables. Read repeats them
    // against the same template, so both must be changed together.
    if (m_variables.GetSize() == sets.GetSize()) {
        for (int i = 0; i < sets.GetSize(); ++i) {
            const gcFloatSet* s = sets.Get(i);
            const cEnumeration* e = s ? s->m_enumeration.Get() : nullptr;
            if (!e || m_variables[i].GetSize() != e->GetSize()) continue;
            for (int k = 0; k < m_variables[i].GetSize(); ++k) {
                const float v = m_variables[i][k];
                // Comparing bits and not values keeps -0.0 apart from 0.0 and lets a NaN equal
                // itself. An unchanged variable costs one bit, a changed one 33.
                const bool differs = SavedFloatBits(v) != SavedFloatBits(s->Get(k));
                out.Write(differs);
                if (differs) out.WriteRaw(4, &v);
            }
        }
    }
    for (int i = 0; i < t->GetNumRelationshipSets(); ++i) {
        const cEnumeration* e = t->GetRelationshipSet(i);
        if (!e) continue;
        for (int j = 0; j < e->GetSize(); ++j) {
            const cHandle o = m_overrides.Get(i, j);
            // The object in effect is written for every slot, override or not, so the stream has a
            // fixed number of handles and Read sorts out which are overrides.
            out.Write(o.IsNull() ? cHandle(t->GetRelationship(i, j)) : o);
        }
    }
    // No counts are written, so the reading instance must already have arrays of the same sizes.
    for (const cArray<cArray<cTimeValue>>* sets : {&m_timeSinces, &m_timers})
        for (int i = 0; i < sets->GetSize(); ++i)
            for (int j = 0; j < (*sets)[i].GetSize(); ++j) (*sets)[i][j].Write(out);
    if (m_pStateInfo) m_pStateInfo->Write(out);
    m_root.Write(out);
}

bool gcUITemplateInstance::Read(cInStream& in) {
    const gcUITemplate* t = GetTemplate();
    if (!t) return !in.IsUnderflow();
    const gcUIInstanceMemoryScope memory(this);
    unsigned int flags = 0;
    in.Read(flags, 32, false);
    m_nFlags = flags;
    const cBaseArrayT<gcFloatSet>& sets = t->GetVariableSets();
    if (m_variables.GetSize() == sets.GetSize()) {
        for (int i = 0; i < sets.GetSize(); ++i) {
            const gcFloatSet* s = sets.Get(i);
            const cEnumeration* e = s ? s->m_enumeration.Get() : nullptr;
            if (!e || m_variables[i].GetSize() != e->GetSize()) continue;
            for (int k = 0; k < m_variables[i].GetSize(); ++k) {
                bool differs = false;
                in.Read(differs);
                // Starts from the template's default, which is what a 0 bit stands for; this also
                // resets a variable changed before the load.
                float v = s->Get(k);
                if (differs) in.ReadRaw(4, &v);
                if (in.IsUnderflow()) return false;
                // Scripts compute with these: a damaged number keeps the default.
                m_variables[i][k] = cIsFinite(v) ? v : s->Get(k);
            }
        }
    }
    for (int i = 0; i < t->GetNumRelationshipSets(); ++i) {
        const cEnumeration* e = t->GetRelationshipSet(i);
        if (!e) continue;
        for (int j = 0; j < e->GetSize(); ++j) {
            cHandle h;
            in.Read(h);
            if (in.IsUnderflow()) return false;
            // Only what differs from the template's default is an override.
            const bool isDefault = h.Get() == t->GetRelationship(i, j);
            // A handle equal to the template's default removes an existing override and otherwise
            // leaves the slot untouched; any other handle is stored.
            if (isDefault ? !m_overrides.Get(i, j).IsNull() : true) m_overrides.Set(i, j, isDefault ? cHandle() : h);
        }
    }
    for (cArray<cArray<cTimeValue>>* sets : {&m_timeSinces, &m_timers})
        for (int i = 0; i < sets->GetSize(); ++i)
            for (int j = 0; j < (*sets)[i].GetSize(); ++j) (*sets)[i][j].Read(in);
    if (in.IsUnderflow()) return false;
    if (m_pStateInfo) m_pStateInfo->Read(in);
    // The state info read reports nothing here, so the stream is tested before the widget tree is
    // read.
    if (in.IsUnderflow()) return false;
    return m_root.Read(in) && !in.IsUnderflow();
}

// --- Dialogs -----------------------------------------------------------------------------------

bool gcUIDialogInstance::IsSaved() const {
    // One ancestor that is not saved is enough to leave a dialog out, because the tree is written
    // from parents down and the dialog would never be reached.
    for (const gcUIDialogInstance* d = this; d; d = d->m_pParent)
        if (!d->GetTemplate() || d->NoMemCardReplicate()) return false;
    return true;
}

// Writes parents before children so that the reader always has something to attach to. A dialog P
// with one child C gives template P, key P, 1, template C, key C, 0, 0.
void gcUIDialogInstance::WriteDynamic(cOutStream& out) const {
    out.Write(static_cast<const cHandle&>(GetTemplateHandle()));
    out.Write(cObjectKey(this));
    for (gcUIDialogInstance* c = m_pFirstChild; c; c = gcSavedChildRing::Next(m_pFirstChild, c)) {
        // Only the child itself needs testing, as its ancestors have passed already. Write uses
        // the same test, so both passes cover the same children.
        if (!c->GetTemplate() || c->NoMemCardReplicate()) continue;
        out.Write(true);
        c->WriteDynamic(out);
    }
    out.Write(false);
}

gcUIDialogInstance* gcUIDialogInstance::ReadDynamic(cInStream& in, gcUI* ui, gcUIDialogInstance* parent) {
    return ReadDynamicAt(in, ui, parent, 0);
}

gcUIDialogInstance* gcUIDialogInstance::ReadDynamicAt(cInStream& in, gcUI* ui, gcUIDialogInstance* parent,
                                                      int depth) {
    cHandleT<gcUITemplate> tmpl;
    in.Read(tmpl);
    cObjectKey key;
    in.Read(key);
    if (in.IsUnderflow()) return nullptr;
    gcUIDialogInstance* d = nullptr;
    // An object may already live under this key; making a second one with the same key is avoided
    // by checking first.
    if (cObject* found = cManager::Find(key)) {
        // Reused only when it is what the save made under that key.
        d = dcast<gcUIDialogInstance*>(found);
        if (!d || d->GetTemplate() != tmpl.Get()) {
            in.SetUnderflow(true);
            return nullptr;
        }
    } else if (gcUIDialog* t = dcast<gcUIDialog*>(tmpl.Get()); t && ui && key.GetValue()) {
        // The limits an open keeps hold here too: what does not fit is not made.
        const bool fits = parent ? parent->GetNumChildren() < kMaxChildren : ui->GetNumUpdate() < gcUI::kMaxSnapshot;
        if (fits) {
            gcUI::gcSetCurrent current(ui);
            // The saved key is given to the new dialog, so handles stored elsewhere in the save
            // find it.
            gcUITemplateInstance* made = t->CreateDynamicInstance(key.GetGUID());
            d = dcast<gcUIDialogInstance*>(made);
            // An instance that turns out not to be a dialog is not attached anywhere, so it has to
            // be freed here.
            if (!d && made) gcUITemplate::FreeDynamicInstance(made);
            if (d) {
                d->m_pUI = ui;
                d->AttachTo(parent);
                d->AddToWorld(ui->GetWorld());
            }
        }
    }
    // The children follow whatever became of this one; without it they are read
    // and dropped.
    for (;;) {
        bool more = false;
        in.Read(more);
        if (!more || in.IsUnderflow()) break;
        // Limits the recursion against a stream that nests without end: with a limit of 4, depths
        // 0 to 3 are read.
        if (depth + 1 >= kMaxSavedDepth) {
            in.SetUnderflow(true);
            break;
        }
        // When this dialog was not made, its children get a null layer, which fails the creation
        // test above while their data is still read in full.
        ReadDynamicAt(in, d ? ui : nullptr, d, depth + 1);
        if (in.IsUnderflow()) break;
    }
    return d;
}

void gcUIDialogInstance::Write(cOutStream& out) const {
    gcUITemplateInstance::Write(out);
    out.Write(m_nFlags & kSavedFlags, 32, false);
    m_timeOpen.Write(out);
    m_timeWithInput.Write(out);
    // The focused widget is stored by its handle value, with 0 for no focus.
    out.Write(m_pFocused ? m_pFocused->GetHandle().GetValue() : 0u, 32, false);
    const bool hide = HideParamsValid();
    out.Write(hide);
    if (hide) {
        // The records are written only behind a 1 bit, so a dialog without valid hide parameters
        // costs a single bit.
        gcHideRecords records;
        GetHideParams(&records.params, &records.stack);
        records.params.Write(out);
        records.stack.Write(out);
    }
    m_animHandler.Write(out);
    for (gcUIDialogInstance* c = m_pFirstChild; c; c = gcSavedChildRing::Next(m_pFirstChild, c)) {
        if (!c->GetTemplate() || c->NoMemCardReplicate()) continue;
        out.Write(true);
        out.Write(cHandle(c));
        c->Write(out);
    }
    out.Write(false);
}

bool gcUIDialogInstance::Read(cInStream& in) { return ReadAt(in, 0); }

// Reads in the order of Write and calls itself for children, with depth counting the levels. On
// failure it returns at once, so fields read before that point may already have changed.
bool gcUIDialogInstance::ReadAt(cInStream& in, int depth) {
    if (!gcUITemplateInstance::Read(in)) return false;
    unsigned int flags = 0;
    in.Read(flags, 32, false);
    m_timeOpen.Read(in);
    m_timeWithInput.Read(in);
    unsigned int focused = 0;
    in.Read(focused, 32, false);
    if (in.IsUnderflow()) return false;
    // The pausing bit is counted by the layer while attached, the hiding bit by the
    // draw list: both change through their own steps.
    const bool pause = (flags & kPausesGame) != 0;
    // The layer's count moves only when the bit really changes: a dialog saved as pausing that
    // does not pause now adds 1. This has to come before the flags are replaced, or the difference
    // would be lost.
    if (pause != PausesGame() && m_pUI && gcSavedChildRing::Contains(this)) m_pUI->m_nPausing += pause ? 1 : -1;
    SetHidesParent((flags & kHidesParent) != 0);
    // Bits outside the saved mask keep their present value. With a mask of 0x0F, current flags
    // 0xA3 and saved flags 0x05 the result is 0xA5.
    m_nFlags = (m_nFlags & ~kSavedFlags) | (flags & kSavedFlags);
    // Set as it was: no focus messages.
    m_pFocused = focused ? GetWidget(cSubHandleT<gcUIWidget>(focused)) : nullptr;
    bool hide = false;
    in.Read(hide);
    if (hide) {
        // Read into temporary records, so a stream that ends in the middle does not leave
        // half-read hide parameters in the dialog.
        gcHideRecords records;
        records.params.Read(in);
        records.stack.Read(in);
        if (in.IsUnderflow()) return false;
        SetHideParams(records.params, records.stack);
    } else {
        // Without saved parameters the valid bit is cleared, as an earlier one would refer to
        // parameters from before the load.
        m_nFlags &= ~kHideParamsValid;
    }
    if (!m_animHandler.Read(in)) return false;
    for (cHandle h; SavedNextHandle(in, &h);) {
        gcUIDialogInstance* c = dcast<gcUIDialogInstance*>(h.Get());
        // A child that cannot be found, or one nested too deep, ends the whole read, since there
        // is no way to step over its state.
        if (!c || depth + 1 >= kMaxSavedDepth) {
            in.SetUnderflow(true);
            break;
        }
        if (!c->ReadAt(in, depth + 1)) break;
    }
    SetDirtyState();
    return !in.IsUnderflow();
}
