// Interface layers and their dialog counts, the list of destroyed instances, and the
// system-dialog object.
#include "ui/gcUI.h"

#include "core/cArray.h"
#include "core/cBase.h"

gcUI gcUI::s_fullscreenUI(nullptr, 0);
gcSystemUI gcSystemUI::s_instance;

namespace {

// Instances destroyed during the frame are freed after the frame's last use.
cArray<cBase*>& DestroyedList() {
    static cArray<cBase*> list;
    return list;
}

}  // namespace

void gcUI::OnDialogOpened(bool pausesGame) {
    ++m_nOpenDialogs;
    if (pausesGame) ++m_nPausingDialogs;
}

void gcUI::OnDialogClosed(bool pausesGame) {
    if (m_nOpenDialogs > 0) --m_nOpenDialogs;
    if (pausesGame && m_nPausingDialogs > 0) --m_nPausingDialogs;
}

void gcUI::CloseAllDialogs(bool) {
    m_nOpenDialogs = 0;
    m_nPausingDialogs = 0;
}

void gcUI::Update(cTimeValue, bool) {}

void gcUI::AddDestroyed(cBase* instance) {
    if (instance) DestroyedList().InsertAt(DestroyedList().GetSize(), instance);
}

int gcUI::FreeAllDestroyed() {
    cArray<cBase*>& list = DestroyedList();
    const int count = list.GetSize();
    for (int i = 0; i < count; ++i) delete list[i];
    list.RemoveAll();
    return count;
}

void gcSystemUI::Update() { ++m_nUpdates; }
