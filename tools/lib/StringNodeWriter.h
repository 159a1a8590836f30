// Writes the system string sources, the string nodes and string sets for tests and
// fuzz seeds: each kind's block (its base block first, then its fields in order).
#pragma once
#include <cstdint>
#include <vector>

#include "tools/lib/StringSelectorWriter.h"

namespace fixture {

namespace string_id {
constexpr uint32_t kUserStrings = 163;
constexpr uint32_t kUITextString = 378;
constexpr uint32_t kDoSetStringValue = 384;
constexpr uint32_t kLanguageStrings = 425;
constexpr uint32_t kGameStrings = 460;
constexpr uint32_t kPlayerStrings = 481;
constexpr uint32_t kValStringCompare = 492;
constexpr uint32_t kStringSet = 493;
constexpr uint32_t kProfileString = 494;
constexpr uint32_t kValStringIndex = 527;
constexpr uint32_t kTableString = 537;
constexpr uint32_t kEventString = 587;
constexpr uint32_t kObjectStrings = 800;
constexpr uint32_t kSessionStrings = 1908727505u;
constexpr uint32_t kNetworkUserStrings = 2346282875u;
constexpr uint32_t kScoreboardStrings = 4262525809u;
constexpr uint32_t kDesiredScoreboard = 378732741u;
constexpr uint32_t kDesiredTableTemplate = 235;
}  // namespace string_id

// A widget selection: participant, named widget or other codes (see DesiredWidget).
struct WidgetSel {
    int primary = 1;
    int secondary = 0;
    ObjRef widgetTemplate;
    uint32_t widgetSub = 0;
};

// Version 3 holds the whole widget selector, version 2 only its widget part.
Node UITextString(const WidgetSel& widget, int mode, int parameter, uint32_t version = 3);
// Version 2 holds the table selector's own blocks (primary and named table),
// version 1 the named table's record alone.
Node TableString(int primary, ObjRef table, const Node& row, const Node& column, uint32_t version = 2);
// Version 2 only: the profile number and the entry selector.
Node ProfileString(const Node& profile, const EntrySel& entry, uint32_t version = 2);
Node PlayerStrings(const Node& player, int kind = 0, uint32_t version = 2);
Node UserStrings(const Node& user, int kind = 0, uint32_t version = 2);
Node NetworkUserStrings(const Node& first, const Node& second, int kind = 0, uint32_t version = 1);
Node SessionStrings(int source, const Node& session, int kind = 0, uint32_t version = 1);
// The scoreboard selector by primary code and named board.
Node ScoreboardStrings(int source, int primary, ObjRef board, const Node& row, uint32_t version = 1);
// Version 2 adds the entry selector.
Node ObjectStrings(int kind, const Node& object, const EntrySel& entry = {}, uint32_t version = 2);
Node LanguageStrings(const Node& language, uint32_t version = 1);
Node GameStrings(int kind, uint32_t version = 1);
Node EventString(uint32_t version = 1);

Node SetString(const Node& destination, const Node& source, uint32_t version = 1);
// Version 3: source, the selector's own blocks, the value; 2: the selector; 1: a
// bare string reference (the selector's named string).
Node StringIndex(int source, const StringSel& selector, const Node& value, uint32_t version = 3);
// Version 2 carries the equality byte, 1 does not.
Node StringCompare(const Node& first, const Node& second, bool ignoreCase, bool equality, uint32_t version = 2);

// A string set's block (version 1): the named-set block and the defaults.
void WriteStringSet(DataFileWriter& w, const ObjRef& enumeration, const std::vector<StringRef>& defaults,
                    uint32_t version = 1);

}  // namespace fixture
