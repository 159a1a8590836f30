// Writes the network, lobby, session, scoreboard and headset script nodes for tests,
// benchmarks and fuzz seeds, each with the chain of base blocks it carries. Older
// versions are written in their own forms: what a version does not hold is left out.
#pragma once
#include <cstdint>

#include "tools/lib/ScriptWriter.h"

namespace fixture {

namespace network_id {
constexpr uint32_t kDoNetworkOp = 424;
constexpr uint32_t kDoLobbyOp = 385;
constexpr uint32_t kDoSessionOp = 3218361984u;
constexpr uint32_t kValNetworkState = 330;
constexpr uint32_t kValSessionInfo = 1417295350u;
constexpr uint32_t kValLobbyInfo = 2763761109u;
constexpr uint32_t kValNetworkUserInfo = 2689718226u;
constexpr uint32_t kDoScoreboardRead = 2028081735u;
constexpr uint32_t kDoScoreboardWrite = 3682077144u;
constexpr uint32_t kValScoreboardInfo = 3722887180u;
constexpr uint32_t kValScoreboardStatus = 3904954063u;
constexpr uint32_t kDoHeadsetOp = 1600317832u;
constexpr uint32_t kValHeadset = 510;
}  // namespace network_id

// Versions 2 to 4; version 3 adds `tail` bytes after the value.
Node NetworkOp(int operation, const Node& value, uint32_t version = 4, int tail = 0);

// Versions 5 to 9: the game mode from 7, value B from 8, the texts (string-value
// records) from 9; version 5 adds `tail` bytes after value A.
Node LobbyOp(int operation, const Node& valueA = {}, const Node& valueB = {}, int gameMode = 2,
             const Node& text1 = {}, const Node& text2 = {}, uint32_t version = 9, int tail = 0);

// Versions 1 to 3.
Node SessionOp(int operation, const Node& attribute, const Node& value, int compare = 0, uint32_t version = 3);

// Versions 2 to 4; version 2 adds `tail` bytes after the kind.
Node NetworkState(int kind, const Node& connection = {}, uint32_t version = 4, int tail = 0);

// Versions 1 to 4: the attribute index from 3; 2 and 3 end in `ignored`.
Node SessionInfo(int source, const Node& listed, int kind, int sessionId = 0, const Node& attribute = {},
                 uint32_t version = 4, int ignored = 0);

// Versions 1 to 3; 1 and 2 hold the older state, 2 one more word.
Node LobbyInfo(int kind, uint32_t version = 3, int oldState = 0, int ignored = 0);

Node NetworkUserInfo(int kind, const Node& userA, const Node& userB, uint32_t version = 1);

// The scoreboard selector is embedded in its own blocks: primary code and named board.
Node ScoreboardRead(int primary, ObjRef board, int operation, const Node& user, const Node& rank,
                    uint32_t version = 1);

// Versions 1 and 2; only 2 holds the entry.
struct ScoreboardWriteData {
    uint32_t version = 2;
    int primary = 7;
    ObjRef board;
    int operation = 1;
    Node entry;
    Node column;
    Node score;
    Node rank;
    Node rating;
};
Node ScoreboardWrite(const ScoreboardWriteData& d);

Node ScoreboardInfo(int primary, ObjRef board, int kind, const Node& index, uint32_t version = 1);
Node ScoreboardStatus(int status, uint32_t version = 1);

Node HeadsetOp(int operation, const Node& valueA, const Node& valueB, uint32_t channelMask, uint32_t version = 1);
// Versions 1 and 2 hold the same fields.
Node Headset(int kind, const Node& valueA, const Node& valueB, const Node& valueC, uint32_t version = 2);

}  // namespace fixture
