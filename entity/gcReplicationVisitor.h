// Writes and reads the run-time state of replicated objects one group of fields at a
// time, for network updates and their acknowledgements, connection resets, initial
// checksums, and the saved-game capture and restore.
#pragma once
#include <cstdint>

#include "entity/gcReplicationGroup.h"
#include "network/nwConnection.h"

class cInStream;
class cOutStream;

// --- The visitor ------------------------------------------------------------------------

class gcReplicationVisitor {
public:
    // Bit 0x1 writes, 0x2 reads; 0x3f00 are network passes, 0xc000 saved-game passes.
    enum gcOperation : unsigned int {
        kNetUpdateWrite = 0x0101,
        kNetUpdateRead = 0x0802,
        kNetAckWrite = 0x0201,
        kNetAckRead = 0x1002,
        kNetReset = 0x0401,  // forgets one connection's state; writes nothing
        kInitCRCWrite = 0x2001,
        kMemCardWrite = 0x4001,
        kMemCardRead = 0x8002,
    };

    explicit gcReplicationVisitor(gcOperation operation) : m_operation(operation) {}

    gcOperation GetOperation() const { return m_operation; }
    bool IsWriteOp() const { return (m_operation & 0x1u) != 0; }
    bool IsReadOp() const { return (m_operation & 0x2u) != 0; }
    bool IsNetOp() const { return (m_operation & 0x3f00u) != 0; }
    bool IsMemoryCardOp() const { return (m_operation & 0xc000u) != 0; }

    // Network passes: the stream (an output one starts clean), the connection from the
    // handle (none for a null handle or a slot outside 0..7), the full-state switch and
    // which byte of a checksum an acknowledgement echoes.
    void SetNetStream(cOutStream* stream, nwConnectionHandle connection, bool fullState, bool lowByteAck);
    void SetNetStream(cInStream* stream, nwConnectionHandle connection, bool fullState, bool lowByteAck);
    void SetInitCRCStream(cOutStream* stream, bool fullState);
    // A connection outside 0..7 counts as none (-1).
    void SetNetConnection(int connection);
    // The capture's stream (starts clean), and the stream a restore reads.
    void SetMemCardStream(cOutStream* stream);
    void SetMemCardStream(cInStream* stream);

    cOutStream* GetOutStream() const { return m_pOutStream; }
    cInStream* GetInStream() const { return m_pInStream; }
    int GetConnection() const { return m_nConnection; }
    bool IsFullState() const { return m_bFullState; }
    bool IsLowByteAck() const { return m_bLowByteAck; }

    // Opens a group for writing. Null when nothing of it is to be written: the group is
    // then complete in the stream (a 0 bit, or nothing at all for a reset). The interval
    // is the fewest updates between two sends of the group to one connection once that
    // connection holds a checksum for it. Saved-game passes may pass a null group.
    cOutStream* BeginWrite(gcReplicationGroup* group, int minInterval);
    // Closes a group whose BeginWrite gave a stream; a network update may still take
    // the group back to a single 0 bit here.
    void EndWrite();
    // Opens a group for reading; null when the stream holds no fields for it.
    cInStream* BeginRead(gcReplicationGroup* group);
    void EndRead();

    // Lets an object replicate itself through this visitor; nothing for null.
    template <typename T>
    void Visit(T* object) {
        if (object) object->Replicate(this);
    }

private:
    bool HasConnection() const { return m_nConnection >= 0; }
    static uint8_t CurrentStamp() { return static_cast<uint8_t>(gcReplicationGroup::s_nUpdateCount & 0xFFu); }
    // Updates since the connection's stamp, modulo 256.
    int Age(const gcReplicationGroup& group) const;
    bool IsDue(const gcReplicationGroup* group, int minInterval) const;
    void FinishNetUpdate(gcReplicationGroup* group, int groupStart);

    gcOperation m_operation;
    cOutStream* m_pOutStream = nullptr;
    cInStream* m_pInStream = nullptr;
    int m_nGroupStart = -1;
    int m_nConnection = -1;
    gcReplicationGroup* m_pGroup = nullptr;
    bool m_bFullState = true;
    bool m_bLowByteAck = false;
    // A read group is open (its record may be null).
    bool m_bReading = false;
    // The input stream's short-read flag as it stood before the open network group,
    // so that the group's own check does not lose an earlier one.
    bool m_bUnderflowBefore = false;
};
