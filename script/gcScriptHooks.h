// What the script runtime asks of the layers above it, installed by them at start-up:
// the game's system messages and a profile's own copy of a data table (whether this
// machine is a network client is gcNetAuthority's).
// While nothing is installed each answers as a local game without a game would.
#pragma once
#include "script/gcStateMachine.h"
#include "script/gcStateMessages.h"

class gcTableTemplate;

struct gcScriptHooks {
    // The game's message for a system event; no message without a game.
    static gcMessageRef (*s_systemMessage)(gcStateMessages::gcSystemMessage index);
    // The copy of the table that profile number `profile` holds; null without the
    // profile or the copy.
    static gcTableTemplate* (*s_profileTable)(int profile, gcTableTemplate* table);

    static gcMessageRef SystemMessage(gcStateMessages::gcSystemMessage index) {
        return s_systemMessage ? s_systemMessage(index) : gcMessageRef();
    }
    static gcTableTemplate* ProfileTable(int profile, gcTableTemplate* table) {
        return s_profileTable ? s_profileTable(profile, table) : nullptr;
    }
};
