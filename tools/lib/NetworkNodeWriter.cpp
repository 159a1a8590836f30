// Writers of the network, lobby, session, scoreboard and headset nodes.
#include "tools/lib/NetworkNodeWriter.h"

namespace fixture {

namespace {

// Each function returns a Node closure that, when run, writes the node's type id, opens its
// versioned block, puts the base blocks first and then the operands in stored order. The closures
// capture their arguments by value, so nodes can be nested in others and written later. Version
// tests inside the closure pick the layout, and an argument that the version does not hold is
// silently ignored.
void Tail(DataFileWriter& w, int bytes) {
    // Values count up from 0x5C, so three bytes are 5C, 5D, 5E; zero or a negative count writes
    // none, and the cast wraps past 0xFF.
    for (int i = 0; i < bytes; ++i) w.U8(static_cast<uint8_t>(0x5C + i));
}

}  // namespace

Node NetworkOp(int operation, const Node& value, uint32_t version, int tail) {
    return [=](DataFileWriter& w) {
        w.Object(network_id::kDoNetworkOp).Begin(version);
        ActionBase(w);
        w.S32(operation);
        Param(w, value);
        // An exact match, not a minimum: versions 2 and 4 end at the value and ignore the tail.
        if (version == 3) Tail(w, tail);
        w.End();
    };
}

Node LobbyOp(int operation, const Node& valueA, const Node& valueB, int gameMode, const Node& text1,
             const Node& text2, uint32_t version, int tail) {
    return [=](DataFileWriter& w) {
        w.Object(network_id::kDoLobbyOp).Begin(version);
        ActionBase(w);
        w.S32(operation);
        Param(w, valueA);
        if (version == 5) Tail(w, tail);
        // Version 6 has neither the tail nor the game mode, so it ends after value A; version 8
        // adds the mode and value B but no texts.
        if (version >= 7) w.S32(gameMode);
        if (version >= 8) Param(w, valueB);
        if (version >= 9) {
            // The texts go through Record, while the other operands use Param, so the two calls
            // are not interchangeable.
            Record(w, text1);
            Record(w, text2);
        }
        w.End();
    };
}

Node SessionOp(int operation, const Node& attribute, const Node& value, int compare, uint32_t version) {
    return [=](DataFileWriter& w) {
        w.Object(network_id::kDoSessionOp).Begin(version);
        ActionBase(w);
        w.S32(operation);
        // The attribute precedes the value, so version 1 holds operation and value, version 2
        // operation, attribute, value.
        if (version >= 2) Param(w, attribute);
        Param(w, value);
        if (version >= 3) w.S32(compare);
        w.End();
    };
}

Node NetworkState(int kind, const Node& connection, uint32_t version, int tail) {
    return [=](DataFileWriter& w) {
        w.Object(network_id::kValNetworkState).Begin(version);
        ValueBase(w);
        w.S32(kind);
        // Version 3 matches neither test and ends at the kind.
        if (version == 2) Tail(w, tail);
        if (version >= 4) Param(w, connection);
        w.End();
    };
}

Node SessionInfo(int source, const Node& listed, int kind, int sessionId, const Node& attribute, uint32_t version,
                 int ignored) {
    return [=](DataFileWriter& w) {
        w.Object(network_id::kValSessionInfo).Begin(version);
        ValueBase(w);
        w.S32(source);
        Param(w, listed);
        // The stored place is between the listed operand and the kind, unlike the parameter order.
        // Version 3 holds both the attribute and the trailing ignored word.
        if (version >= 3) Param(w, attribute);
        w.S32(kind).S32(sessionId);
        if (version == 2 || version == 3) w.S32(ignored);
        w.End();
    };
}

Node LobbyInfo(int kind, uint32_t version, int oldState, int ignored) {
    return [=](DataFileWriter& w) {
        w.Object(network_id::kValLobbyInfo).Begin(version);
        ValueBase(w);
        w.S32(kind);
        // Version 1 writes kind and oldState, version 2 adds the ignored word, version 3 keeps the
        // kind alone.
        if (version <= 2) w.S32(oldState);
        if (version == 2) w.S32(ignored);
        w.End();
    };
}

Node NetworkUserInfo(int kind, const Node& userA, const Node& userB, uint32_t version) {
    return [=](DataFileWriter& w) {
        w.Object(network_id::kValNetworkUserInfo).Begin(version);
        ValueBase(w);
        w.S32(kind);
        Param(w, userA);
        Param(w, userB);
        w.End();
    };
}

Node ScoreboardRead(int primary, ObjRef board, int operation, const Node& user, const Node& rank, uint32_t version) {
    return [=](DataFileWriter& w) {
        w.Object(network_id::kDoScoreboardRead).Begin(version);
        ActionBase(w);
        // The selector's blocks come before the operation; ScoreboardWrite and ScoreboardInfo also
        // put them straight after the base.
        WriteDesired(w, 1, primary, board);
        w.S32(operation);
        Param(w, user);
        Param(w, rank);
        w.End();
    };
}

Node ScoreboardWrite(const ScoreboardWriteData& d) {
    // Copies the whole struct, so the caller may reuse or change d once the node is made.
    return [=](DataFileWriter& w) {
        w.Object(network_id::kDoScoreboardWrite).Begin(d.version);
        ActionBase(w);
        WriteDesired(w, 1, d.primary, d.board);
        w.S32(d.operation);
        if (d.version >= 2) Param(w, d.entry);
        Param(w, d.column);
        Param(w, d.score);
        Param(w, d.rank);
        Param(w, d.rating);
        w.End();
    };
}

Node ScoreboardInfo(int primary, ObjRef board, int kind, const Node& index, uint32_t version) {
    return [=](DataFileWriter& w) {
        w.Object(network_id::kValScoreboardInfo).Begin(version);
        ValueBase(w);
        WriteDesired(w, 1, primary, board);
        w.S32(kind);
        Param(w, index);
        w.End();
    };
}

Node ScoreboardStatus(int status, uint32_t version) {
    return [=](DataFileWriter& w) {
        w.Object(network_id::kValScoreboardStatus).Begin(version);
        ValueBase(w);
        w.S32(status);
        w.End();
    };
}

Node HeadsetOp(int operation, const Node& valueA, const Node& valueB, uint32_t channelMask, uint32_t version) {
    return [=](DataFileWriter& w) {
        w.Object(network_id::kDoHeadsetOp).Begin(version);
        ActionBase(w);
        w.S32(operation);
        Param(w, valueA);
        Param(w, valueB);
        w.U32(channelMask);
        w.End();
    };
}

Node Headset(int kind, const Node& valueA, const Node& valueB, const Node& valueC, uint32_t version) {
    return [=](DataFileWriter& w) {
        w.Object(network_id::kValHeadset).Begin(version);
        // The one node here built on LValueBase; the other value nodes use ValueBase.
        LValueBase(w);
        w.S32(kind);
        Param(w, valueA);
        Param(w, valueB);
        Param(w, valueC);
        w.End();
    };
}

}  // namespace fixture
