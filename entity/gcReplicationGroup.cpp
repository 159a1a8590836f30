// Replication groups and the update counter.
#include "entity/gcReplicationGroup.h"

uint16_t gcReplicationGroup::s_nUpdateCount = 0;

gcReplicationGroup::gcReplicationGroup() {
    const uint8_t stamp = static_cast<uint8_t>(s_nUpdateCount - 127);
    for (uint8_t& s : m_stamps) s = stamp;
}
