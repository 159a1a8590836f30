// Mesh data writers.
#include "tools/lib/MeshWriter.h"

namespace fixture {

namespace {

void WriteFrame(DataFileWriter& w, const Frame& f) {
    for (float v : f) w.F32(v);
}

// The pointer must lead to at least six floats, since no length is passed or stored.
void WriteBox(DataFileWriter& w, const float* b) {
    for (int i = 0; i < 6; ++i) w.F32(b[i]);
}

// Writes the element count as a signed 32-bit value and then calls put on each element in order.
// An empty vector leaves just the zero count. Nested arrays come from a put that calls WriteArray
// again, so each inner array carries its own count.
template <typename T, typename F>
void WriteArray(DataFileWriter& w, const std::vector<T>& values, F put) {
    w.S32(static_cast<int32_t>(values.size()));
    for (const T& v : values) put(v);
}

void WriteS16s(DataFileWriter& w, const std::vector<int16_t>& v) {
    WriteArray(w, v, [&](int16_t x) { w.S16(x); });
}

void WriteU16s(DataFileWriter& w, const std::vector<uint16_t>& v) {
    WriteArray(w, v, [&](uint16_t x) { w.U16(x); });
}

void WriteStaticGeomBlocks(DataFileWriter& w) {
    w.Begin(1);  // eStaticGeom
    w.Begin(1);  // eGeom
    w.End();
    w.End();
}

// Only a GUID with both halves zero counts as null, and then the type and loadNow are dropped as
// well. A GUID such as 0, 5 still writes a full reference.
void WriteGUIDReference(DataFileWriter& w, uint32_t type, const uint32_t guid[2], bool loadNow = false) {
    if (guid[0] == 0 && guid[1] == 0)
        w.Reference(0, 0, 0);
    else
        w.Reference(type, guid[0], guid[1], false, "", loadNow);
}

}  // namespace

Frame IdentityFrame(float x, float y, float z) { return {x, y, z, 1, 0, 0, 0, 1, 0, 0, 0, 1}; }

// Each version test adds a field at its stored position, so the order of the lines is the format
// and mustn't be sorted by version. A version 9 block, for example, has the authoring value, the
// first authoring integer, the mesh id and the source name, but no centred flag, second integer,
// lighting mode or level-of-detail block.
void WriteMeshBlock(DataFileWriter& w, const MeshBlockData& m) {
    w.Begin(m.version);
    w.ObjectBlock(m.name, m.flags);
    w.S32(m.materialSlots);
    w.F32(m.originRadius);
    if (m.version >= 11) w.U8(m.originCentred ? 1 : 0);
    w.F32(m.positionScale);
    w.F32(m.positionInvScale);
    if (m.version >= 7) {
        w.F32(m.authoringValue);
        w.S32(m.authoringIntegers[0]);
        if (m.version >= 10) w.S32(m.authoringIntegers[1]);
    }
    if (m.version >= 13) w.S32(m.lightingMode);
    if (m.version >= 8) w.U32(m.meshId);
    if (m.version >= 9) w.Str(m.sourceName);
    if (m.version >= 15) {
        w.U8(m.hiddenInSpecialViews ? 1 : 0);
        w.U8(m.shownInSpecialViews ? 1 : 0);
    }
    if (m.version >= 16) w.F32(m.texCoordInvScale[0]).F32(m.texCoordInvScale[1]);
    // This block stays last although versions 13, 15 and 16 add fields before it. In version 12 it
    // follows the source name directly.
    if (m.version >= 12) {
        w.Begin(1);
        w.F32(m.lodValue).F32(m.lodDistanceScale).U8(m.customLODDistances ? 1 : 0);
        WriteArray(w, m.lodDistances, [&](float d) { w.F32(d); });
        w.U8(m.lodFlag ? 1 : 0).S32(m.lodInteger);
        w.End();
    }
    w.End();
}

// The command byte and 16-bit count take 3 bytes, then each vertex takes 7 when rigid or 8 when
// skinned, so a rigid triangle is 3 + 3 * 7 = 24 bytes. The count field can hold at most 65535
// vertices.
std::vector<uint8_t> TriangleList(const std::vector<ListVertex>& vertices, bool skinned) {
    DataFileWriter w = DataFileWriter::Bare();
    w.U8(0x90).U16(static_cast<uint16_t>(vertices.size()));
    for (const ListVertex& v : vertices) {
        w.U16(v.position);
        // The rigid form keeps just the low eight bits of the normal index, so 0x0105 would be
        // stored as 0x05. Rigid lists need normal indices below 256.
        if (skinned)
            w.U16(v.normal);
        else
            w.U8(static_cast<uint8_t>(v.normal));
        w.U16(v.colour).U16(v.texCoord);
    }
    return w.Bytes();
}

void WriteDisplayList(DataFileWriter& w, const std::vector<uint8_t>& list) {
    w.S32(0).U32(static_cast<uint32_t>(list.size()));
    w.Raw(list.data(), list.size());
}

OccluderData SquareOccluder(float s) {
    OccluderData o;
    // The strip's third and fourth vertices close a triangle each, with the
    // orientation that faces -y.
    o.strip = {{-s, 0, -s, 0}, {s, 0, -s, 0}, {-s, 0, s, -1}, {s, 0, s, 1}};
    // The corners are in the same order as in the strip. The second triangle runs 1, 3, 2 rather
    // than 1, 2, 3 so that it winds the same way as 0, 1, 2 and both face -y.
    o.vertices = {{-s, 0, -s}, {s, 0, -s}, {-s, 0, s}, {s, 0, s}};
    o.indices = {0, 1, 2, 1, 3, 2};
    // Minimum corner first, then maximum. Both y values are 0 because the square is flat.
    const float box[6] = {-s, 0, -s, s, 0, s};
    for (int i = 0; i < 6; ++i) o.bounds[i] = box[i];
    return o;
}

// Three counted arrays come first, then the box, which has no count because its size is fixed.
void WriteOccluder(DataFileWriter& w, const OccluderData& o) {
    WriteArray(w, o.strip, [&](const std::array<float, 4>& v) {
        for (float f : v) w.F32(f);
    });
    WriteArray(w, o.vertices, [&](const std::array<float, 3>& v) {
        for (float f : v) w.F32(f);
    });
    WriteU16s(w, o.indices);
    WriteBox(w, o.bounds);
}

// The length is split with its highest byte first: 300, or 0x0000012C, gives weights 0, 0, 1 and
// bones[3] = 0x2C. The four bytes are not neighbours in the struct. They become so only in
// WriteDynamicMesh, which writes bones[3] straight after the weights.
SkinVertexData RunStart(int16_t x, int16_t y, int16_t z, uint8_t bone, uint32_t length, int8_t nx, int8_t ny,
                        int8_t nz) {
    SkinVertexData v;
    v.position[0] = x;
    v.position[1] = y;
    v.position[2] = z;
    v.bones[0] = bone;
    v.normal[0] = nx;
    v.normal[1] = ny;
    v.normal[2] = nz;
    v.weights[0] = static_cast<uint8_t>(length >> 24);
    v.weights[1] = static_cast<uint8_t>(length >> 16);
    v.weights[2] = static_cast<uint8_t>(length >> 8);
    v.bones[3] = static_cast<uint8_t>(length);
    return v;
}

// Nests the shared mesh block, a platform block and, inside that, a block for the drawing data.
// The mesh block has its own version in m.mesh, which is not derived from m.version, so a caller
// writing an older layout must set both.
void WriteDynamicMesh(DataFileWriter& w, const DynamicMeshData& m) {
    w.Begin(m.version);
    WriteMeshBlock(w, m.mesh);
    if (m.version >= 11) WriteArray(w, m.thresholds, [&](float t) { w.F32(t); });
    w.Begin(m.platformVersion);
    // With platform version 0 the block is still opened and closed but stays empty, and all the
    // geometry in the description is ignored.
    if (m.platformVersion >= 1) {
        // These values are written as given and aren't compared with nodes, bones or
        // occluderMeshes, so the caller has to keep them consistent.
        w.S16(m.firstBoneNode).S16(m.occluders).S16(m.firstOccluderNode).S16(0).S16(0);
        WriteArray(w, m.nodes, [&](const NodeData& n) {
            w.S32(n.parent);
            WriteFrame(w, n.frame);
            w.Name(n.name);
        });
        WriteArray(w, m.nodeOrder, [&](int32_t i) { w.S32(i); });
        WriteArray(w, m.bones, [&](const Frame& f) { WriteFrame(w, f); });
        WriteArray(w, m.lookAts, [&](const LookAtData& l) {
            w.Name(l.name).S32(l.node);
            WriteFrame(w, l.frame);
            for (float v : l.restBasis) w.F32(v);
        });
        WriteArray(w, m.ikControls, [&](const IkControlData& c) {
            w.Name(c.name);
            WriteFrame(w, c.effector);
            w.S32(c.spare);
            WriteArray(w, c.chainNodes, [&](int32_t n) { w.S32(n); });
            WriteArray(w, c.chainJoints, [&](int32_t n) { w.S32(n); });
        });
        WriteArray(w, m.ikJoints, [&](const IkJointData& j) {
            w.Name(j.name).S32(j.type);
            WriteFrame(w, j.jointFrame);
            WriteFrame(w, j.childFrame);
            w.S32(j.spare[0]).S32(j.spare[1]);
            for (float v : j.low) w.F32(v);
            for (float v : j.high) w.F32(v);
            w.U8(j.spareFlag ? 1 : 0);
        });
        // The count is the number of callbacks, so each must write exactly one record or the count
        // won't match what follows. Each must also be set, as calling an empty std::function
        // throws; there is no NoObject fallback here as there is for the shape in WriteStaticMesh.
        w.S32(static_cast<int32_t>(m.shapes.size()));
        for (const auto& shape : m.shapes) shape(w);
        w.S32(static_cast<int32_t>(m.joints.size()));
        for (const auto& joint : m.joints) joint(w);
        // Two counts are nested: the number of mesh states, then the number of occluders in each
        // state.
        WriteArray(w, m.occluderMeshes, [&](const std::vector<OccluderData>& state) {
            WriteArray(w, state, [&](const OccluderData& o) { WriteOccluder(w, o); });
        });
        for (float v : m.sphere) w.F32(v);
        WriteBox(w, m.box);
        w.Begin(1);
        // The flag is written even when false, and the block then ends after it.
        w.U8(m.hasVisData ? 1 : 0);
        if (m.hasVisData) {
            WriteS16s(w, m.positions);
            WriteS16s(w, m.texCoords);
            WriteU16s(w, m.objectColours);
            // A vertex is 16 bytes, and the bones are not stored together: bones 0 and 1 precede
            // the normal, bone 2 follows it, and bone 3 comes after the weights. RunStart relies
            // on this order for its run length.
            WriteArray(w, m.skinVertices, [&](const SkinVertexData& v) {
                w.S16(v.position[0]).S16(v.position[1]).S16(v.position[2]);
                w.U8(v.bones[0]).U8(v.bones[1]);
                // The casts keep the bit pattern of the signed components, so -1 is stored as
                // 0xFF.
                w.U8(static_cast<uint8_t>(v.normal[0])).U8(static_cast<uint8_t>(v.normal[1]));
                w.U8(static_cast<uint8_t>(v.normal[2]));
                w.U8(v.bones[2]);
                w.U8(v.weights[0]).U8(v.weights[1]).U8(v.weights[2]);
                w.U8(v.bones[3]);
            });
            WriteU16s(w, m.skinColours);
            // Counts are nested three deep: states, then slots within a state, then list records
            // within a slot. A slot with nothing to draw still needs its empty vector, which
            // writes a zero count and keeps later slots at their index.
            WriteArray(w, m.states, [&](const DynamicStateData& s) {
                WriteArray(w, s.objects, [&](const std::vector<ObjectListData>& slot) {
                    WriteArray(w, slot, [&](const ObjectListData& l) {
                        WriteBox(w, l.box);
                        w.S32(l.firstVertex).S32(l.firstTexCoord).S16(l.node);
                        // Only the stored count can be overridden. The loop below still writes
                        // every list, so a stored count of 5 with two lists yields 5 followed by
                        // two lists.
                        w.S16(l.storeListCount ? l.storedListCount : static_cast<int16_t>(l.lists.size()));
                        for (const auto& list : l.lists) WriteDisplayList(w, list);
                    });
                });
                WriteArray(w, s.skins, [&](const std::vector<SkinListData>& slot) {
                    WriteArray(w, slot, [&](const SkinListData& l) {
                        w.S32(l.firstSkinVertex).S32(l.firstTexCoord).S16(static_cast<int16_t>(l.lists.size()));
                        // There are always four influence counts, so they carry no length. They
                        // sit between the number of lists and the lists themselves.
                        for (int16_t c : l.influenceCounts) w.S16(c);
                        for (const auto& list : l.lists) WriteDisplayList(w, list);
                    });
                });
            });
        }
        w.End();
    }
    w.End();
    w.End();
}

void WriteStaticMesh(DataFileWriter& w, const StaticMeshData& m) {
    w.Begin(m.version);
    WriteMeshBlock(w, m.mesh);
    if (m.version >= 11) w.U8(m.fixedRoom ? 1 : 0);
    w.Begin(m.platformVersion);
    if (m.platformVersion >= 1) {
        w.U8(m.hasVisibility ? 1 : 0);
        // Without visibility the platform block is this single byte: the collision shape, sphere,
        // occluder and vertex data are left out too, whatever their own flags say.
        if (m.hasVisibility) {
            // Nodes, node boxes and node lists are separate arrays with their own counts, and
            // nothing here checks that their lengths agree.
            WriteArray(w, m.nodes, [&](const VisNodeData& n) { w.U16(n.firstGroup).U16(n.groupCount).U32(n.childWord); });
            WriteArray(w, m.nodeBoxes, [&](const std::array<float, 6>& b) { WriteBox(w, b.data()); });
            WriteU16s(w, m.groupWords);
            WriteArray(w, m.groupBoxes, [&](const std::array<float, 6>& b) { WriteBox(w, b.data()); });
            if (m.shape)
                m.shape(w);
            else
                w.NoObject();
            for (float v : m.sphere) w.F32(v);
            WriteArray(w, m.nodeLists, [&](const std::array<uint16_t, 2>& g) { w.U16(g[0]).U16(g[1]); });
            w.U8(m.hasOccluder ? 1 : 0);
            if (m.hasOccluder) WriteOccluder(w, m.occluder);
            // The vertex data has its own nested block and flag, so it can be absent while the
            // visibility data, shape and occluder before it are present.
            w.Begin(1);
            w.U8(m.hasVertexData ? 1 : 0);
            if (m.hasVertexData) {
                WriteS16s(w, m.positions);
                WriteS16s(w, m.texCoords);
                WriteU16s(w, m.colours);
                WriteArray(w, m.lists, [&](const StaticListData& l) {
                    w.S32(l.firstVertex).S32(l.firstTexCoord);
                    WriteDisplayList(w, l.list);
                });
            }
            w.End();
        }
    }
    w.End();
    w.End();
}

void WriteInstanceData(DataFileWriter& w, const InstanceDataRecord& r) {
    w.Begin(r.version);
    w.U32(r.instanceGUID[0]).U32(r.instanceGUID[1]);
    if (r.version >= 2) w.U32(r.meshId);
    if (r.version >= 3) w.U32(r.secondGUID[0]).U32(r.secondGUID[1]);
    if (r.version >= 5) w.U32(r.spare);
    // The mesh GUID changes form with the version: absent up to 3, a typed reference in 4 and 5,
    // and two bare words from 6. A zero GUID thus gives a null reference in version 5 but two zero
    // words in version 6, where meshType is not stored.
    if (r.version == 4 || r.version == 5) WriteGUIDReference(w, r.meshType, r.meshGUID);
    if (r.version >= 6) w.U32(r.meshGUID[0]).U32(r.meshGUID[1]);
    w.Begin(1);
    w.U8(r.hasColours ? 1 : 0);
    if (r.hasColours) {
        WriteU16s(w, r.rigid);
        WriteU16s(w, r.skinned);
    }
    w.End();
    w.End();
}

void WriteInstanceDataManager(DataFileWriter& w, uint32_t version, const std::vector<InstanceDataRecord>& records) {
    w.Begin(version);
    w.Begin(1);  // the factory block
    w.ObjectBlock("Lighting");
    w.End();
    // Below version 5 the records are ignored and only the factory block is written. From 5 on,
    // each record is preceded by its type id and uses its own version, independent of the
    // manager's.
    if (version >= 5) {
        w.S32(static_cast<int32_t>(records.size()));
        for (const InstanceDataRecord& r : records) {
            w.Object(758);
            WriteInstanceData(w, r);
        }
        w.NoObject();  // no probe tree
    }
    w.End();
}

void WriteStaticModelTemplate(DataFileWriter& w, const StaticModelTemplateData& t) {
    w.Begin(t.version);
    w.Begin(1);  // eStaticGeomTemplate
    w.Begin(2);  // eGeomTemplate
    w.ObjectBlock("Template");
    w.U32(0xFFFFFFFFu);
    w.End();
    w.End();
    WriteGUIDReference(w, 20, t.mesh, t.loadReferences);
    WriteGUIDReference(w, 35, t.materialSet, t.loadReferences);
    WriteGUIDReference(w, 59, t.maskSet, t.loadReferences);
    if (t.version >= 9) WriteGUIDReference(w, 1380315105u, t.surfaceSet, t.loadReferences);
    // The tail after the references differs by version. Version 6 has a zero float, the integer 1
    // and another zero float; 7 has a zero float and a zero byte; 8 and 9 add the flag to that; 10
    // has the zero float and the flag; 11 has the flag alone.
    if (t.version < 11) w.F32(0.0f);
    if (t.version == 6) w.S32(1).F32(0.0f);
    if (t.version >= 7 && t.version <= 9) w.U8(0);
    if (t.version >= 8) w.U8(t.flag ? 1 : 0);
    w.End();
}

void WriteStaticModel(DataFileWriter& w, uint32_t version, const Frame& localToWorld) {
    w.Begin(version);
    WriteStaticGeomBlocks(w);
    WriteFrame(w, localToWorld);
    // Versions up to 3 end with an extra nested block holding one zero word, placed after the
    // frame.
    if (version <= 3) {
        w.Begin(1);
        w.U32(0);
        w.End();
    }
    w.End();
}

// The version goes into the block header only; the fields are the same whatever its value.
void WriteJointBlock(DataFileWriter& w, const JointData& j, uint32_t version) {
    w.Begin(version);
    w.Name(j.name).S32(j.nodeA).S32(j.nodeB);
    WriteFrame(w, j.frameA);
    WriteFrame(w, j.frameB);
    w.U32(j.flags);
    w.End();
}

namespace {

void Vec(DataFileWriter& w, const float* v) { w.F32(v[0]).F32(v[1]).F32(v[2]); }

// The fields after the limits that every kind's versions share: from 3 the soft
// motors (one speed and strength in 3), the friction, and from 2 the response.
void JointTail(DataFileWriter& w, const JointLimitsData& l, uint32_t version, bool vectors) {
    if (version >= 3) {
        if (version == 4) {
            // Ball-and-socket joints write all three components of these six vectors, 18 floats,
            // while hinges write only x, 6 floats. The cast to void is needed because both arms of
            // the conditional must have the same type and Vec returns nothing.
            for (const float* v : {l.speedLower, l.speedUpper, l.strengthLower, l.strengthUpper, l.spare1, l.spare2})
                vectors ? Vec(w, v) : (void)w.F32(v[0]);
        } else {
            w.F32(l.speed).F32(l.strength);
        }
    }
    w.F32(l.friction);
    if (version >= 2) w.F32(l.limitResponse);
}

}  // namespace

// The nested joint block keeps its default version 1 whatever the hinge's version is. After it
// come 3 floats in version 1, 4 in version 2, 8 in version 3 and 12 in version 4.
void WriteHingeJointBlock(DataFileWriter& w, const JointData& j, const JointLimitsData& l, uint32_t version) {
    w.Begin(version);
    WriteJointBlock(w, j);
    w.F32(l.hardLower[0]).F32(l.hardUpper[0]);
    if (version >= 3) w.F32(l.softLower[0]).F32(l.softUpper[0]);
    JointTail(w, l, version, false);
    w.End();
}

void WriteBallSocketJointBlock(DataFileWriter& w, const JointData& j, const JointLimitsData& l, uint32_t version) {
    w.Begin(version);
    WriteJointBlock(w, j);
    // The early versions pair lower and upper limits axis by axis, and version 1 leaves out z.
    // From version 3 each limit is a whole x, y, z vector, with the soft limits after the hard
    // ones, so the two layouts can't share a loop.
    if (version <= 2) {
        w.F32(l.hardLower[0]).F32(l.hardUpper[0]).F32(l.hardLower[1]).F32(l.hardUpper[1]);
        if (version == 2) w.F32(l.hardLower[2]).F32(l.hardUpper[2]);
    } else {
        for (const float* v : {l.hardLower, l.hardUpper, l.softLower, l.softUpper}) Vec(w, v);
    }
    JointTail(w, l, version, true);
    w.End();
}

// The version applies to the outer block, and the joint block inside stays at version 1.
void WriteFixedJointBlock(DataFileWriter& w, const JointData& j, uint32_t version) {
    w.Begin(version);
    WriteJointBlock(w, j);
    w.End();
}

}  // namespace fixture
