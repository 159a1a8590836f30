// Cinematics: scripted sequences of timed events, and the external form kept in files of its own.
// Registered here with their groups so that data sets hold them and selectors find
// them; their blocks are read by the classes' own subsystem once it is built.
#pragma once
#include "core/cGroup.h"
#include "core/cObject.h"

class gcCinematic : public cObject {
    cDECLARE_TYPE(gcCinematic)

    explicit gcCinematic(cBase* owner) : cObject(owner) {}
    void AssignCopy(const cBase* source) override {
        if (const gcCinematic* other = dcast<const gcCinematic*>(source)) cObject::operator=(*other);
    }
};

class gcCinematicGroup : public cGroupT<gcCinematic> {
    cDECLARE_TYPE(gcCinematicGroup)
    explicit gcCinematicGroup(cBase* owner) : cGroupT<gcCinematic>(owner) {}
};

class gcExternalCinematic : public cObject {
    cDECLARE_TYPE(gcExternalCinematic)

    explicit gcExternalCinematic(cBase* owner) : cObject(owner) {}
    void AssignCopy(const cBase* source) override {
        if (const gcExternalCinematic* other = dcast<const gcExternalCinematic*>(source)) cObject::operator=(*other);
    }
};

class gcExternalCinematicGroup : public cGroupT<gcExternalCinematic> {
    cDECLARE_TYPE(gcExternalCinematicGroup)
    explicit gcExternalCinematicGroup(cBase* owner) : cGroupT<gcExternalCinematic>(owner) {}
};
