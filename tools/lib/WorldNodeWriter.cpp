// The node writers of the cinematic, movie, sound and loading nodes.
#include "tools/lib/WorldNodeWriter.h"

namespace fixture {

namespace {

// Builds the nodes as callables that hold a copy of their data and write nothing until they are
// run with a writer. Most hand a type id, a version and a body lambda to ActionNode, while the
// loading value opens and closes its own block. Inside a body the order of the calls is the stored
// order, and the version tests choose which fields appear. A field that the chosen version lacks
// is skipped silently, whatever the caller set.
void WorldGuid(DataFileWriter& w, const GUIDWords& g) { w.U32(g.first).U32(g.second); }
void WorldFlag(DataFileWriter& w, bool b) { w.U8(b ? 1 : 0); }

// An owned array of node records: the count, then each record (or no node).
}  // namespace

Node PlayCinematic(const PlayCinematicData& d) {
    return ActionNode(world_id::kDoPlayCinematic, d.version, [=](DataFileWriter& w) {
        w.S32(d.operation);
        // The two primary codes reach the output only from version 6; below that, setting them
        // changes nothing.
        if (d.version >= 6) {
            WriteDesired(w, 1, d.cinematicPrimary, d.cinematic);
            WriteDesired(w, 1, d.externalPrimary, d.external);
        } else {
            WriteObjRef(w, d.cinematic);
            WriteObjRef(w, d.external);
        }
        WorldGuid(w, d.streamed);
        Record(w, d.owner);
        Records(w, d.parameters);
        Param(w, d.group);
        Param(w, d.entry);
    });
}

Node PlayMovie(const PlayMovieData& d) {
    return ActionNode(world_id::kDoPlayMovie, d.version, [=](DataFileWriter& w) {
        w.Name(d.movie);
        WorldFlag(w, d.skippable);
        // Version 1 fails this test and the ones after it, so its body ends with the skippable
        // flag.
        if (d.version >= 2) {
            w.S32(d.kind);
            WriteObjRef(w, d.cinematic);
            WriteObjRef(w, d.external);
            WorldGuid(w, d.streamed);
            Record(w, d.owner);
            Param(w, d.parameter);
        }
        // The tests follow block order, not version order: version 3 writes entry and nameText
        // here, and version 4 puts group in front of them.
        if (d.version >= 4) Param(w, d.group);
        if (d.version >= 3) {
            Param(w, d.entry);
            Record(w, d.nameText);
        }
        if (d.version == 5) {
            // What that version alone carried: a value and a reference.
            Param(w, Num(3.0f));
            WriteObjRef(w, {});
        }
    });
}

Node Play2dSound(const Play2dSoundData& d) {
    return ActionNode(world_id::kDoPlay2dSound, d.version, [=](DataFileWriter& w) {
        w.S32(d.operation);
        WriteDesired(w, 2, d.effectPrimary, d.effect);
        if (d.version < 10) {
            // Fields of those versions that the node no longer reads.
            w.S32(0x01020304).S32(-1);
            // Leaves the body early, so none of the parameters below are written for these
            // versions.
            return;
        }
        // The later fields go on both ends: version 10 runs from handle to byEffect, version 11
        // puts time before them and version 12 adds channel after.
        if (d.version >= 11) Param(w, d.time);
        Param(w, d.handle);
        Param(w, d.paramIndex);
        Param(w, d.paramValue);
        WorldFlag(w, d.byEffect);
        if (d.version >= 12) Param(w, d.channel);
    });
}

Node AudioBusOp(const AudioBusOpData& d) {
    return ActionNode(world_id::kDoAudioBusOp, d.version, [=](DataFileWriter& w) {
        w.S32(d.operation);
        // With three DSPs, version 3 on writes the count 3 and three references, while version 2
        // writes one reference and no count.
        if (d.version >= 3) {
            w.S32(static_cast<int32_t>(d.dsps.size()));
            for (const ObjRef& r : d.dsps) WriteObjRef(w, r);
        } else {
            WriteObjRef(w, d.dsps.empty() ? ObjRef{} : d.dsps[0]);
        }
        if (d.version >= 4) w.S32(d.bus);
        if (d.version >= 5) {
            WriteDesired(w, 2, d.groupPrimary, d.group);
        } else {
            Param(w, d.oldGroupValue);
        }
        Param(w, d.level);
        // Versions 3 to 5 hold this value between level and time, so time moves back one place in
        // version 6.
        if (d.version >= 3 && d.version <= 5) Param(w, d.unused);
        Param(w, d.time);
    });
}

Node LoadMap(const LoadMapData& d) {
    return ActionNode(world_id::kDoLoadMap, d.version, [=](DataFileWriter& w) {
        WorldFlag(w, d.mapByIndex);
        Param(w, d.mapIndex);
        WorldGuid(w, d.map);
        WorldFlag(w, d.screenByIndex);
        Param(w, d.screenIndex);
        WorldGuid(w, d.screen);
        w.S32(d.operation);
        // The newest field comes first: version 7 writes regionSet alone, version 8 regionGroup
        // and regionSet, and version 9 the flag ahead of both.
        if (d.version >= 9) WorldFlag(w, d.keepRegionSet);
        if (d.version >= 8) Param(w, d.regionGroup);
        if (d.version >= 7) Param(w, d.regionSet);
    });
}

Node LoadRegionSet(const LoadRegionSetData& d) {
    return ActionNode(world_id::kDoLoadRegionSet, d.version, [=](DataFileWriter& w) {
        w.U32(d.id);
        if (d.version >= 4) {
            Param(w, d.group);
            Param(w, d.set);
        }
        // In version 5 the order is id, group, set, the two blocks, force, byIndex; version 6
        // differs only by leaving out the blocks.
        if (d.version <= 5) {
            // Two blocks of that time, with something in them.
            w.Begin(1).S32(7).End();
            w.Begin(2).S32(8).S32(9).End();
        }
        WorldFlag(w, d.force);
        if (d.version >= 5) WorldFlag(w, d.byIndex);
    });
}

Node ObjectLoad(const ObjectLoadData& d) {
    return ActionNode(world_id::kDoObjectLoad, d.version, [=](DataFileWriter& w) {
        w.S32(d.operation);
        WriteObjRef(w, d.table);
        Param(w, d.row);
        Param(w, d.column);
        if (d.version >= 2) Param(w, d.slot);
        if (d.version >= 3) WriteDesiredEntity(w, d.entityPrimary, 0, 0, d.entity);
    });
}

// A value node writes ValueBase before its own fields. The version goes only into the block header
// and does not change which fields follow.
Node Loading(int kind, bool flag, uint32_t version) {
    return [=](DataFileWriter& w) {
        w.Object(world_id::kValLoading).Begin(version);
        ValueBase(w);
        w.S32(kind);
        WorldFlag(w, flag);
        w.End();
    };
}

}  // namespace fixture
