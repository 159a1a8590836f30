// The game's network messages as records: the fields each carries and the
// constructors the map, region, cinematic, player and entity code build them with.
// The game-flow messages' wire forms, readers and registration are in
// gcGameMessages.cpp.
#pragma once
#include "core/cGUID.h"
#include "core/cHandle.h"
#include "core/cName.h"
#include "core/cSubHandle.h"
#include "core/cTimeValue.h"
#include "math/mOCS.h"
#include "network/nwConnection.h"
#include "script/gcEvent.h"

// These types appear here only as template arguments and pointers, so forward declarations are
// enough and the game's headers stay out.
class cEnumeration;
class cEnumerationEntry;
class gcCinematic;
class gcEntity;
class gcMap;
class gcRegion;
class gcStreamedCinematic;
class gcLoadingScreen;

// A message kind with a registry entry, a factory and its wire form.
#define gcDECLARE_NET_MSG(T)                                                                                    \
    static const nwMsgType* Type();                                                                            \
    static nwMsg* New(nwMsgBuffer& buffer);                                                                   \
    const nwMsgType* GetType() const override { return Type(); }                                              \
    void Write(cOutStream& out, nwSocketHandle socket, const nwAddress& to, nwConnectionHandle connection)     \
        const override;                                                                                        \
    void Read(cInStream& in, nwSocketHandle socket, const nwAddress& from, nwConnectionHandle connection) override; \
    static nwMsgType* s_pType

// This machine's loaded state: the map visit and the two region slots.
class gcMsgLoadedState : public nwMsg {
public:
    // Must equal the number given to gcDEFINE_NET_MSG, 13 in both places. That macro does not read
    // kTypeId, so nothing checks the match when compiling. The same holds for the other kinds.
    static constexpr unsigned char kTypeId = 13;
    gcDECLARE_NET_MSG(gcMsgLoadedState);
    // The argument needs its default because the factory builds a received message as T() and then
    // lets Read fill it. A message without a constructor callable with no arguments would not
    // compile there.
    explicit gcMsgLoadedState(bool replyWanted = false) : m_bReplyWanted(replyWanted) {}
    unsigned char GetTypeId() const override { return kTypeId; }
    // Filled from the current map: its GUID, its loaded regions, whether it runs.
    static gcMsgLoadedState CurrentState(bool replyWanted);

    // Set in a report that expects one back. The answer carries false, which keeps two peers from
    // answering each other without end.
    bool m_bReplyWanted;
    // Stays 0 when CurrentState finds no started map. It must match the receiver's next map
    // instance id before the receiver turns on any send bits.
    unsigned int m_nMapInstanceId = 0;
    cGUIDT<gcMap> m_map;
    cGUIDT<gcRegion> m_regions[2];
    // True only when CurrentState found a started map. A client copies it into its
    // kFlagServerMapStarted flag.
    bool m_bMapReady = false;
};

// Has no fields: its arrival is the question, and the answer is a gcMsgLoadedState sent to the
// connection it came from.
class gcMsgRequestLoadedState : public nwMsg {
public:
    static constexpr unsigned char kTypeId = 31;
    gcDECLARE_NET_MSG(gcMsgRequestLoadedState);
    unsigned char GetTypeId() const override { return kTypeId; }
};

class gcMsgLoadMap : public nwMsg {
public:
    static constexpr unsigned char kTypeId = 12;
    gcDECLARE_NET_MSG(gcMsgLoadMap);
    unsigned char GetTypeId() const override { return kTypeId; }
    // Filled with the map the game loads next and the regions it starts with.
    void Current();

    cGUIDT<gcMap> m_map;
    // Tells two visits to the same map apart. The reader compares this and not the GUID when it
    // decides whether to leave the current map, so reloading a map needs a new id.
    unsigned int m_nMapInstanceId = 0;
    cGUIDT<gcLoadingScreen> m_loadingScreen;
    // Used only when m_nRegionSetGroup is negative.
    cGUIDT<gcRegion> m_regions[2];
    // Zero or above selects a region set by group and index, -1 selects the explicit pair. The
    // default of 0 therefore already means a set, so Current has to run before the message is
    // sent.
    int m_nRegionSetGroup = 0;
    int m_nRegionSet = 0;
};

class gcMsgLoadRegions : public nwMsg {
public:
    static constexpr unsigned char kTypeId = 27;
    gcDECLARE_NET_MSG(gcMsgLoadRegions);
    // The two given region GUIDs (none when null).
    explicit gcMsgLoadRegions(const cGUIDT<gcRegion>* pair = nullptr, bool force = false);
    // The two regions of the current map's region set; none without a map or set.
    gcMsgLoadRegions(int group, int set, bool force);
    unsigned char GetTypeId() const override { return kTypeId; }

    // Filled from a region set or a given pair by the constructors; both stay empty when the
    // source is null.
    cGUIDT<gcRegion> m_regions[2];
    // Has no initialiser here, so each constructor has to set it.
    bool m_bForce;
};

class gcMsgPlayCinematic : public nwMsg {
public:
    static constexpr unsigned char kTypeId = 29;
    gcDECLARE_NET_MSG(gcMsgPlayCinematic);
    // The wire carries only whether the action is kPlay, as one bool. A third action would arrive
    // as kStarting unless Write and Read change too.
    enum gcPlayAction : int { kStarting = 0, kPlay = 1 };
    // Needed by the factory. The action it sets is replaced as soon as Read runs.
    gcMsgPlayCinematic() : gcMsgPlayCinematic(kPlay, cGUIDT<gcStreamedCinematic>(), {}, {}, false, false, 0.0f) {}
    gcMsgPlayCinematic(gcPlayAction action, const cGUIDT<gcStreamedCinematic>& streamed, cHandleT<gcCinematic> cinematic,
                       cHandle initiator, bool play, bool isStreamed, float number)
        : m_action(action), m_streamed(streamed), m_cinematic(cinematic), m_initiator(initiator), m_bPlay(play),
          m_bStreamed(isStreamed), m_fNumber(number) {}
    unsigned char GetTypeId() const override { return kTypeId; }

    gcPlayAction m_action;
    // Names the cinematic when m_bStreamed is set; otherwise m_cinematic does. Both are sent, and
    // the reader uses one.
    cGUIDT<gcStreamedCinematic> m_streamed;
    cHandleT<gcCinematic> m_cinematic;
    cHandle m_initiator;
    // Besides being passed on to PlayCinematic, this decides whether the map visit bits of the
    // connection are turned off, on the sending and the receiving side alike.
    bool m_bPlay;
    bool m_bStreamed;
    float m_fNumber;
};

// Sent without fields. The receiver resets the connection it came from, so the sender is
// identified by its slot alone.
class gcMsgCinematicEnded : public nwMsg {
public:
    static constexpr unsigned char kTypeId = 30;
    gcDECLARE_NET_MSG(gcMsgCinematicEnded);
    unsigned char GetTypeId() const override { return kTypeId; }
};

class gcMsgUpdateGameState : public nwMsg {
public:
    static constexpr unsigned char kTypeId = 14;
    gcDECLARE_NET_MSG(gcMsgUpdateGameState);
    explicit gcMsgUpdateGameState(bool initial = false) : m_bInitial(initial) {}
    unsigned char GetTypeId() const override { return kTypeId; }
    // Binds the visitor on both ends as the full-state switch, so the writer and the reader must
    // use the same value for one payload.
    bool m_bInitial;
};

class gcMsgUpdateMapState : public nwMsg {
public:
    static constexpr unsigned char kTypeId = 15;
    gcDECLARE_NET_MSG(gcMsgUpdateMapState);
    gcMsgUpdateMapState() : m_bInitial(false) {}
    gcMsgUpdateMapState(const cGUIDT<gcMap>& map, bool initial) : m_bInitial(initial), m_map(map) {}
    unsigned char GetTypeId() const override { return kTypeId; }
    bool m_bInitial;
    // The reader drops the state unless this is its current map.
    cGUIDT<gcMap> m_map;
};

class gcMsgRequestPlayerId : public nwMsg {
public:
    static constexpr unsigned char kTypeId = 10;
    gcDECLARE_NET_MSG(gcMsgRequestPlayerId);
    // Sizes the array, limits the constructor's copy and bounds the read, so changing it here
    // changes all three together. Both peers need the same value.
    static constexpr int kNameSize = 48;
    // The name is copied up to 47 characters and always ended.
    gcMsgRequestPlayerId(int controller = -1, float join = 0.0f, unsigned int mapInstanceId = 0,
                         const wchar_t* name = nullptr);
    unsigned char GetTypeId() const override { return kTypeId; }

    // The reader accepts -1 for no controller and 0 to 3 for a real one, and ignores the request
    // otherwise.
    int m_nController;
    float m_fJoin;
    // The visit the request was made in; the receiver ignores it when its own map has another
    // instance id.
    unsigned int m_nMapInstanceId;
    wchar_t m_name[kNameSize];
};

// On the client this stores the controller and the entity in the slot of gcPlayer::s_players that
// m_nPlayer names.
class gcMsgAssignPlayerId : public nwMsg {
public:
    static constexpr unsigned char kTypeId = 11;
    gcDECLARE_NET_MSG(gcMsgAssignPlayerId);
    gcMsgAssignPlayerId(int controller = -1, int player = -1, cHandleT<gcEntity> entity = {})
        : m_nController(controller), m_nPlayer(player), m_entity(entity) {}
    unsigned char GetTypeId() const override { return kTypeId; }
    int m_nController;
    // Starts at -1, which the reader turns away, so a message left unfilled assigns nothing.
    int m_nPlayer;
    cHandleT<gcEntity> m_entity;
};

// --- Entity and player messages -------------------------------------------------------------
// Wire forms and readers: gcEntityMessages.cpp.

class gcEntityTemplate;

class gcMsgEntitySpawn : public nwMsg {
public:
    static constexpr unsigned char kTypeId = 6;
    gcDECLARE_NET_MSG(gcMsgEntitySpawn);
    // The default handle serves the factory; a sender passes the entity the message is about.
    explicit gcMsgEntitySpawn(cHandleT<gcEntity> entity = {}) : m_entity(entity) {}
    // The entity a spawn stands for: found by key, else spawned from the template
    // with events disabled and owned by the source connection's slot; null without a
    // loaded map or a template.
    static gcEntity* Create(cHandleT<gcEntityTemplate> entityTemplate, cObjectKey key, nwConnectionHandle source);
    cHandleT<gcEntity> m_entity;
};

class gcMsgAckEntityState : public nwMsg {
public:
    static constexpr unsigned char kTypeId = 7;
    gcDECLARE_NET_MSG(gcMsgAckEntityState);
    explicit gcMsgAckEntityState(cHandleT<gcEntity> entity = {}) : m_entity(entity) {}
    cHandleT<gcEntity> m_entity;
};

class gcMsgAckPlayerState : public nwMsg {
public:
    static constexpr unsigned char kTypeId = 8;
    gcDECLARE_NET_MSG(gcMsgAckPlayerState);
    explicit gcMsgAckPlayerState(int player = 0) : m_nPlayer(player) {}
    // A player number, where the entity acknowledgement above holds a handle.
    int m_nPlayer;
};

class gcMsgUpdatePlayerState : public nwMsg {
public:
    static constexpr unsigned char kTypeId = 9;
    gcDECLARE_NET_MSG(gcMsgUpdatePlayerState);
    explicit gcMsgUpdatePlayerState(int player = 0, bool initial = false) : m_nPlayer(player), m_bInitial(initial) {}
    int m_nPlayer;
    // Plays the same part as in the game and map state messages: it separates an initial update
    // from a later one.
    bool m_bInitial;
};

class gcMsgUpdateEntityState : public nwMsg {
public:
    static constexpr unsigned char kTypeId = 17;
    gcDECLARE_NET_MSG(gcMsgUpdateEntityState);
    // Also the base constructor of gcMsgAttachEntity, which passes its child as the entity and
    // false for the initial flag.
    explicit gcMsgUpdateEntityState(cHandleT<gcEntity> entity = {}, bool initial = false)
        : m_entity(entity), m_bInitial(initial) {}
    cHandleT<gcEntity> m_entity;
    bool m_bInitial;
};

class gcMsgEntityDestroy : public nwMsg {
public:
    static constexpr unsigned char kTypeId = 22;
    gcDECLARE_NET_MSG(gcMsgEntityDestroy);
    explicit gcMsgEntityDestroy(unsigned int objectKey = 0) : m_nObjectKey(objectKey) {}
    // A bare object key instead of the handle that the other entity messages hold.
    unsigned int m_nObjectKey;
};

class gcMsgEntitySendMessage : public nwMsg {
public:
    static constexpr unsigned char kTypeId = 24;
    gcDECLARE_NET_MSG(gcMsgEntitySendMessage);
    using Message = cHandlePairT<cEnumeration, cSubHandleT<cEnumerationEntry>>;
    // The full constructor has no default arguments, so the factory needs this one.
    gcMsgEntitySendMessage() = default;
    gcMsgEntitySendMessage(cHandleT<gcEntity> entity, const Message& message, const gcEventStackData& stackData,
                           const gcEventParams& params)
        : m_entity(entity), m_message(message), m_stackData(stackData), m_params(params) {}
    // The entity, message, stack data and parameters are members by value, so the message keeps no
    // reference to the constructor's arguments.
    cHandleT<gcEntity> m_entity;
    Message m_message;
    gcEventStackData m_stackData;
    gcEventParams m_params;
};

class gcMsgEntityMoveTo : public nwMsg {
public:
    static constexpr unsigned char kTypeId = 25;
    gcDECLARE_NET_MSG(gcMsgEntityMoveTo);
    enum gcKind : int { kSnap = 0, kLerp = 1, kSmoothLerp = 2 };
    // There is no constructor that takes values, so a sender sets the public fields one by one.
    // Fields left alone keep the initial values below: a kSnap with an identity transform and node
    // -1.
    gcMsgEntityMoveTo() = default;

    // Held as a plain int, so a value outside gcKind can be stored; code that switches on it has
    // to allow for that.
    int m_nKind = kSnap;
    cHandleT<gcEntity> m_entity;
    mOCS m_transform = mOCS::Identity();
    cHandleT<gcEntity> m_target;
    short m_nNode = -1;
    cTimeValue m_time;
    float m_fRates[3] = {};
    bool m_bLerpFlags[3] = {};
    bool m_bSnap = false;
};

// Adds the attachment to an ordinary entity update. Its own macro line gives it a separate type
// entry and factory, and its kTypeId hides the base's 17, so it is registered as a kind of its
// own.
class gcMsgAttachEntity : public gcMsgUpdateEntityState {
public:
    static constexpr unsigned char kTypeId = 26;
    gcDECLARE_NET_MSG(gcMsgAttachEntity);
    gcMsgAttachEntity() = default;
    // The child travels as the update's entity.
    gcMsgAttachEntity(cHandleT<gcEntity> parent, cHandleT<gcEntity> child, int node, bool keep, const mOCS& offset,
                      bool identityOffset)
        : gcMsgUpdateEntityState(child, false), m_parent(parent), m_nNode(static_cast<short>(node)), m_bKeep(keep),
          m_bIdentityOffset(identityOffset), m_offset(offset) {}
    cHandleT<gcEntity> m_parent;
    // Narrowed from the constructor's int, so a node index must fit in a short.
    short m_nNode = -1;
    bool m_bKeep = false;
    // Starts true to agree with the identity m_offset. The constructor stores the flag and the
    // offset as given and does not derive one from the other, so the caller must pass a matching
    // pair.
    bool m_bIdentityOffset = true;
    mOCS m_offset = mOCS::Identity();
};

// A bare signal without fields, so the implicit default constructor is enough for the factory.
class gcMsgInitialEntityReplicationComplete : public nwMsg {
public:
    static constexpr unsigned char kTypeId = 46;
    gcDECLARE_NET_MSG(gcMsgInitialEntityReplicationComplete);
};
