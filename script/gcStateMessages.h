// The fixed engine notifications to state machines: indices into the game globals'
// system-message enumeration, whose entries are what data names in its handlers.
#pragma once

struct gcStateMessages {
    enum gcSystemMessage : int {
        kStateEntered = 0,
        kStateExited = 1,
        kUpdate = 2,
        kStateTimer = 3,
        kCreated = 6,
        kNumSystemMessages = 65,
    };
};
