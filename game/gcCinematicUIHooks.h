// What cinematics and movies need of the interface layer above the game: subtitle
// and speaker dialogs, the skip dialog, the movie overlay's own interface, and the
// count of dialogs that pause the game. The interface installs these at start-up;
// until it does, no dialog opens and the overlay draws nothing, while the text a
// cinematic means to show is still kept by its instance.
#pragma once
#include "core/cHandle.h"
#include "core/cSubHandle.h"
#include "core/cTimeValue.h"

class cBase;
class cMemPool;
class eDrawContext;
class gcString;
class gcStringTable;
class gcUI;
class gcUITemplate;
class gcUIStackDialog;
class gcUIWidget;

struct gcCinematicUIHooks {
    using WidgetPair = cHandlePairT<gcUITemplate, cSubHandleT<gcUIWidget>>;
    using StringPair = cHandlePairT<gcStringTable, cSubHandleT<gcString>>;

    // The default interface of the viewports.
    static gcUI* (*s_defaultUI)();
    // The pair names a widget of its template.
    static bool (*s_widgetResolves)(const WidgetPair& box);
    // The open dialog of the template in the interface; null when not open.
    static cBase* (*s_findDialog)(gcUI* ui, const WidgetPair& box);
    // Opens it with participants (none, initiator); null when it cannot.
    static cBase* (*s_openDialog)(gcUI* ui, const WidgetPair& box, cBase* initiator);
    // Sets the box's text widget in the dialog.
    static void (*s_setText)(cBase* dialog, const WidgetPair& box, const StringPair& text);
    static void (*s_closeDialog)(cBase* dialog);
    // The interface becomes the current one for the scope's length; returns the former.
    static gcUI* (*s_setCurrent)(gcUI* ui);
    // A movie overlay's interface: created, given the default viewport, updated,
    // drawn and destroyed.
    static gcUI* (*s_createLocalUI)();
    static void (*s_destroyLocalUI)(gcUI* ui);
    static void (*s_takeDefaultViewport)(gcUI* ui);
    static void (*s_updateUI)(gcUI* ui, cTimeValue dt);
    static void (*s_drawUI)(const gcUI* ui, eDrawContext& dc);
    // Game-pausing dialogs open in the full-screen interface.
    static int (*s_pausingDialogCount)();
    // The cinematic skip's stack dialog.
    static gcUIStackDialog* (*s_openStackDialog)(const cHandle& uiTemplate);
    static void (*s_drawStackDialog)(gcUIStackDialog* dialog);
    static void (*s_closeStackDialog)(gcUIStackDialog* dialog);
    // Interface instances living in a pool are destroyed; destroyed dynamic ones freed.
    static void (*s_destroyAllInPool)(const cMemPool* pool);
    static void (*s_cleanDynamicAll)();

    // The box's template as a data object (its class lives above the game).
    static cObject* Template(const WidgetPair& box) { return static_cast<const cHandle&>(box.GetHandle()).Get(); }
    static gcUI* DefaultUI() { return s_defaultUI ? s_defaultUI() : nullptr; }
    static bool WidgetResolves(const WidgetPair& box) {
        if (s_widgetResolves) return s_widgetResolves(box);
        // Without the interface: a pair whose template is loaded and that names a widget.
        return Template(box) != nullptr && !box.GetSubHandle().IsNull();
    }
    static cBase* FindDialog(gcUI* ui, const WidgetPair& box) { return s_findDialog ? s_findDialog(ui, box) : nullptr; }
    static cBase* OpenDialog(gcUI* ui, const WidgetPair& box, cBase* initiator) {
        return s_openDialog ? s_openDialog(ui, box, initiator) : nullptr;
    }
    static void SetText(cBase* dialog, const WidgetPair& box, const StringPair& text) {
        if (s_setText && dialog) s_setText(dialog, box, text);
    }
    static void CloseDialog(cBase* dialog) {
        if (s_closeDialog && dialog) s_closeDialog(dialog);
    }
    static int PausingDialogCount() { return s_pausingDialogCount ? s_pausingDialogCount() : 0; }

    // Makes an interface current while it lives.
    class gcSetCurrent {
    public:
        explicit gcSetCurrent(gcUI* ui) : m_pSaved(s_setCurrent ? s_setCurrent(ui) : nullptr) {}
        ~gcSetCurrent() {
            if (s_setCurrent) s_setCurrent(m_pSaved);
        }
        gcSetCurrent(const gcSetCurrent&) = delete;
        gcSetCurrent& operator=(const gcSetCurrent&) = delete;

    private:
        gcUI* m_pSaved;
    };
};
