// Gives the entity script nodes below the network game their way to the owner of an
// entity: a move asked for on another machine travels as a move-to message.
#include "entity/gcEntity.h"
#include "network/netgame/gcMessages.h"
#include "script-nodes/entity/gcEntityNodeHooks.h"

namespace netgame_node_hooks {

void SendMoveTo(const gcEntityMoveRequest& r) {
    if (!r.entity) return;
    gcMsgEntityMoveTo msg;
    msg.m_nKind = r.kind;
    msg.m_entity = cHandleT<gcEntity>(r.entity);
    msg.m_transform = r.transform;
    msg.m_target = cHandleT<gcEntity>(r.target);
    msg.m_nNode = r.node;
    msg.m_time = r.time;
    for (int i = 0; i < 3; ++i) {
        msg.m_fRates[i] = r.rates[i];
        msg.m_bLerpFlags[i] = r.lerpFlags[i];
    }
    msg.m_bSnap = r.snap;
    r.entity->Deliver(msg, nwConnectionHandle(), false);
}

struct gcScriptNodeNetHooks {
    gcScriptNodeNetHooks() { gcEntityNodeHooks::s_sendMoveTo = &SendMoveTo; }
};
const gcScriptNodeNetHooks s_scriptNodeNetHooks;

}  // namespace netgame_node_hooks
