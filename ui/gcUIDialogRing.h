// The circular lists of dialogs a layer keeps (update, focus, destroyed, draw) and a
// dialog's children: intrusive rings whose two links live in the dialog. A dialog is
// in a ring exactly when its links are set.
#pragma once
#include "ui/gcUITemplateInstance.h"

template <gcUIDialogInstance::gcLink gcUIDialogInstance::*L>
struct gcDialogRing {
    static gcUIDialogInstance::gcLink& Link(gcUIDialogInstance* d) { return d->*L; }
    static bool Contains(const gcUIDialogInstance* d) { return (d->*L).next != nullptr; }
    // The entry after d, null after the last.
    static gcUIDialogInstance* Next(gcUIDialogInstance* head, gcUIDialogInstance* d) {
        gcUIDialogInstance* n = (d->*L).next;
        return n == head ? nullptr : n;
    }
    static gcUIDialogInstance* Last(gcUIDialogInstance* head) { return head ? (head->*L).prev : nullptr; }
    static void InsertBefore(gcUIDialogInstance*& head, gcUIDialogInstance* d, gcUIDialogInstance* other) {
        Link(d).prev = Link(other).prev;
        Link(d).next = other;
        Link(Link(other).prev).next = d;
        Link(other).prev = d;
        if (head == other) head = d;
    }
    static void InsertAfter(gcUIDialogInstance*&, gcUIDialogInstance* d, gcUIDialogInstance* other) {
        Link(d).prev = other;
        Link(d).next = Link(other).next;
        Link(Link(other).next).prev = d;
        Link(other).next = d;
    }
    static void Append(gcUIDialogInstance*& head, gcUIDialogInstance* d) {
        if (!head) {
            head = d;
            Link(d).prev = Link(d).next = d;
            return;
        }
        InsertAfter(head, d, Link(head).prev);
    }
    static void InsertFirst(gcUIDialogInstance*& head, gcUIDialogInstance* d) {
        if (!head) {
            Append(head, d);
            return;
        }
        InsertBefore(head, d, head);
    }
    // Nothing when d is not in the ring.
    static void Remove(gcUIDialogInstance*& head, gcUIDialogInstance* d) {
        if (!Contains(d)) return;
        if (Link(d).next == d) {
            if (head == d) head = nullptr;
        } else {
            Link(Link(d).prev).next = Link(d).next;
            Link(Link(d).next).prev = Link(d).prev;
            if (head == d) head = Link(d).next;
        }
        Link(d).prev = Link(d).next = nullptr;
    }
};

using gcUpdateRing = gcDialogRing<&gcUIDialogInstance::m_updateLink>;
using gcFocusRing = gcDialogRing<&gcUIDialogInstance::m_focusLink>;
using gcDestroyedRing = gcDialogRing<&gcUIDialogInstance::m_destroyedLink>;
using gcDrawRing = gcDialogRing<&gcUIDialogInstance::m_drawLink>;
