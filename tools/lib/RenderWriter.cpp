// Writers of the renderer's data, field by field in the order the engine reads
// them, with each version's gates.
#include "tools/lib/RenderWriter.h"

namespace render {

namespace {

// Appends renderer data to a DataFileWriter as versioned blocks whose fields are known by position
// alone, so the order of the calls is the format. The functions returning a Record write nothing
// at once: they hand back a closure holding a copy of the description, and WriteRenderer later
// writes a list's count and runs its closures in turn. The other writers append directly. A
// version gate that fails leaves no gap, and the next field moves up.
void NameBlock(DataFileWriter& w, const std::string& name) { w.Begin(1).Name(name).End(); }

// An empty list is still stored, as a count of 0 with nothing after it.
void Refs(DataFileWriter& w, const std::vector<Ref>& refs) {
    w.S32(static_cast<int32_t>(refs.size()));
    for (const Ref& r : refs) WriteRef(w, r);
}

void Bools(DataFileWriter& w, const std::vector<bool>& values) {
    w.S32(static_cast<int32_t>(values.size()));
    for (bool b : values) w.U8(b ? 1 : 0);
}

void Entry(DataFileWriter& w, const EntryDesc& e, uint32_t version) {
    w.Begin(version);
    NameBlock(w, e.name);
    // Version 1 has no place for e.output: two null references around a zero byte stand there
    // instead, and the value is not stored.
    if (version == 1) {
        WriteRef(w, Ref());
        w.U8(0);
        WriteRef(w, Ref());
    } else {
        w.U32(e.output);
    }
    w.U32(e.reserved).S32(e.reserved2);
    // Version 1 spreads the three low bits over three bytes, so clearFlags 5 is stored as 1, 0, 1
    // and higher bits are lost. Later versions keep the whole word.
    if (version == 1)
        w.U8(e.clearFlags & 1 ? 1 : 0).U8(e.clearFlags & 2 ? 1 : 0).U8(e.clearFlags & 4 ? 1 : 0);
    else
        w.U32(e.clearFlags);
    if (version >= 3) w.U8(e.useContextColor ? 1 : 0);
    w.U32(e.clearColor).F32(e.clearDepth).U8(e.clearStencil).U8(e.forceWireframe ? 1 : 0).U8(
        e.allowWireframe ? 1 : 0);
    w.End();
}

}  // namespace

void WriteRef(DataFileWriter& w, const Ref& r, bool packed) {
    // The null record stops after its type id. The GUID, memory size, name and load byte are left
    // out, even if the other members are set.
    if (r.type == 0) {
        w.S16(-1).S16(2).U32(0);
        return;
    }
    w.S16(0).S16(2).U32(r.type).U32(r.a).U32(r.b).U32(r.memorySize);
    // Ref holds no name, so unpacked records get a fixed one. The writers in this namespace leave
    // packed at its default and so store it.
    if (!packed) w.Name("Ref");
    w.U8(r.loadNow ? 1 : 0);
}

void WriteRenderPass(DataFileWriter& w, const PassDesc& pass, uint32_t version) {
    w.Begin(version);
    WriteObjectBlock(w, pass.name);
    if (version >= 2) Bools(w, pass.switches);
    w.End();
}

void WriteMaterialType(DataFileWriter& w, const MaterialTypeDesc& type) {
    w.Begin(4);
    WriteObjectBlock(w, type.name);
    Bools(w, type.passSwitches);
    w.S32(type.value).U8(type.flag ? 1 : 0);
    w.End();
}

Record SurfaceRecord(const SurfaceDesc& s, uint32_t version) {
    // Captured by value because the record runs later, perhaps after the caller's description is
    // gone. It can also run more than once with the same result.
    return [s, version](DataFileWriter& w) {
        w.Object(kRenderBufferSurfaceTypeId).Begin(version);
        NameBlock(w, s.name);
        w.S32(s.kind).S32(s.format).S32(s.option).U8(s.optionSwitch ? 1 : 0).S32(s.slot);
        if (version >= 2) w.U32(s.extraFlags);
        w.U32(s.key).End();
    };
}

Record BufferRecord(const BufferDesc& b) {
    return [b](DataFileWriter& w) {
        w.Object(kRenderBufferTypeId).Begin(1);
        NameBlock(w, b.name);
        // The four colour keys have no count before them, so unused ones must still be written.
        for (uint32_t key : b.colorKeys) w.U32(key);
        w.U32(b.depthKey).U32(b.key).End();
    };
}

Record BinRecord(const BinDesc& bin, uint32_t version, uint32_t entryVersion) {
    return [bin, version, entryVersion](DataFileWriter& w) {
        const EntryDesc& e = bin.entry;
        w.Object(kRenderBinTypeId).Begin(version);
        // entryVersion matters only from version 12 on, where the entry has a block of its own.
        // Before that the fields lie inline and follow the bin's version, and e.output is not
        // stored.
        if (version >= 12) {
            Entry(w, e, entryVersion);
        } else {
            NameBlock(w, e.name);
            // A version 1 bin has only the name here. Version 9, for example, adds a null
            // reference, a zero byte, three clear bytes, colour, depth, stencil and the two
            // wireframe bytes.
            if (version >= 2) {
                WriteRef(w, Ref());
                w.U8(0);
                if (version == 11) WriteRef(w, Ref());
                if (version >= 10) w.U32(e.reserved).S32(e.reserved2);
                w.U8(e.clearFlags & 1 ? 1 : 0).U8(e.clearFlags & 2 ? 1 : 0).U8(e.clearFlags & 4 ? 1 : 0);
                w.U32(e.clearColor).F32(e.clearDepth).U8(e.clearStencil);
                if (version >= 9) w.U8(e.forceWireframe ? 1 : 0).U8(e.allowWireframe ? 1 : 0);
            }
        }
        WriteRef(w, bin.materialType);
        WriteRef(w, bin.pass);
        if (version >= 2) {
            WriteRef(w, bin.layer);
            WriteRef(w, bin.preQuad);
        }
        // Versions 2 and 3 hold one more reference at this place, written as null.
        if (version == 2 || version == 3) WriteRef(w, Ref());
        if (version >= 6) WriteRef(w, bin.postQuad);
        if (version >= 3) {
            // Newer fields go in front of older ones here, so the gates fall instead of rising.
            // Version 17 starts with drawOccluders, version 18 with the range before it.
            if (version >= 18) w.F32(bin.occluderRange);
            if (version >= 17) w.U8(bin.drawOccluders ? 1 : 0);
            w.U8(bin.decalDepthBias ? 1 : 0).U8(bin.depthBias ? 1 : 0).U8(bin.flagA ? 1 : 0).U8(bin.flagB ? 1 : 0);
        }
        if (version >= 15) w.U32(bin.excludedFlags);
        if (version >= 5) {
            w.S32(bin.materialCount);
            WriteRef(w, bin.material);
        }
        if (version >= 7) Refs(w, bin.materials);
        if (version >= 8) Refs(w, bin.materialTypes);
        if (version >= 14) {
            w.U8(bin.replaceTextures ? 1 : 0);
            Refs(w, bin.textures);
            // Versions 14 and 15 store exactly six bytes and no count: {true, false} becomes 1, 0,
            // 0, 0, 0, 0, and a seventh switch is dropped. From version 16 the same list is the
            // count 2, then 1, 0.
            if (version <= 15) {
                for (size_t i = 0; i < 6; ++i) w.U8(i < bin.switches.size() && bin.switches[i] ? 1 : 0);
            } else {
                Bools(w, bin.switches);
            }
        }
        w.End();
    };
}

Record QuadRecord(const QuadDesc& quad, uint32_t entryVersion) {
    return [quad, entryVersion](DataFileWriter& w) {
        w.Object(kRenderQuadTypeId).Begin(1);
        // The quad's own block stays at version 1; only the entry inside it varies.
        Entry(w, quad.entry, entryVersion);
        Refs(w, quad.materials);
        w.End();
    };
}

Record CustomOpRecord(const CustomOpDesc& op, uint32_t entryVersion) {
    return [op, entryVersion](DataFileWriter& w) {
        w.Object(kRenderCustomOpTypeId).Begin(1);
        Entry(w, op.entry, entryVersion);
        w.S32(op.operation).End();
    };
}

void WriteRenderer(DataFileWriter& w, const RendererDesc& r, uint32_t version) {
    // The count is the list's size, so each callback must write exactly one record. An empty
    // std::function in the list throws std::bad_function_call when run.
    auto records = [&w](const std::vector<Record>& list) {
        w.S32(static_cast<int32_t>(list.size()));
        for (const Record& record : list) record(w);
    };
    // Repeats the same reference and writes no count; where the format has one, the caller writes
    // it first.
    auto dropped = [&](int count) {
        for (int i = 0; i < count; ++i) WriteRef(w, r.dropped);
    };
    w.Begin(version);
    WriteObjectBlock(w, r.name);
    if (version >= 9) {
        records(r.surfaces);
        records(r.buffers);
    }
    // Versions 2 to 8 hold a list of one reference here, so the count 1 has to match the single
    // dropped reference.
    if (version >= 2 && version <= 8) {
        w.S32(1);
        dropped(1);
    }
    records(r.entries);
    if (version >= 10) WriteRef(w, r.lightSet);
    if (version >= 3) {
        WriteRef(w, r.shadowRenderer);
        WriteRef(w, r.secondShadowRenderer);
        if (version <= 10) {
            w.S32(1);
            dropped(1);
        }
        if (version >= 7) Refs(w, r.subRenderers);
    }
    if (version >= 4) {
        WriteRef(w, r.materialTypes[0]);
        WriteRef(w, r.materialTypes[1]);
    }
    // The three ranges overlap and add up: version 5 writes 36 references, versions 6 and 7 write
    // 37, version 8 writes 1 + 36 + 3 = 40, and version 9 writes 39.
    if (version >= 6 && version <= 8) dropped(1);
    if (version >= 5 && version <= 9) dropped(36);
    if (version >= 8 && version <= 9) dropped(3);
    if (version >= 12) w.U8(r.drawSubCullsFirst ? 1 : 0);
    w.End();
}

void WriteLightSet(DataFileWriter& w, const LightSetDesc& s, uint32_t version) {
    // Writes materials first to first + count - 1 without a count. The runs must stay within the
    // 41 entries and keep their order, as only position tells one material from another.
    auto run = [&](int first, int count) {
        for (int i = first; i < first + count; ++i) WriteRef(w, s.materials[i]);
    };
    w.Begin(version);
    WriteObjectBlock(w, s.name);
    run(0, 6);  // omni, plain and textured
    // Version 5 passes every gate and stores all 41 materials. Version 1 skips indices 6, 29 and
    // 30 to 37, which leaves 31, and adds six dropped references.
    if (version >= 5) run(6, 1);  // ambient occluder
    run(7, 1);
    run(8, 6);  // surface, plain and textured
    if (version <= 2)
        for (int i = 0; i < 6; ++i) WriteRef(w, s.dropped);
    run(14, 6);  // spot-omni A to F
    run(20, 3);  // spot
    run(23, 3);  // directional
    run(26, 3);  // sun types 1 to 3
    if (version >= 2) run(29, 1);
    if (version >= 4) run(30, 8);  // sun type 4, parts 0 to 7
    run(38, 3);  // light mask, sun mask, reserved
    w.End();
}

void WriteRendererConfig(DataFileWriter& w, const RendererConfigDesc& c, uint32_t version) {
    w.Begin(version);
    w.Begin(1);  // the factory's block
    WriteObjectBlock(w, c.name);
    w.End();
    w.S32(static_cast<int32_t>(c.groups.size()));
    // Groups have a count but no framing from this function, so each callback has to write its
    // complete entry.
    for (const Record& g : c.groups) g(w);

    if (version >= 95) w.U8(c.flatCull ? 1 : 0);
    w.U8(c.occlusionEnabled ? 1 : 0);
    if (version >= 94) w.F32(c.occluderRange);
    Refs(w, c.passes);
    Refs(w, c.renderers);
    w.S32(static_cast<int32_t>(c.variableDefaults.size()));
    for (float f : c.variableDefaults) w.F32(f);
    WriteRef(w, c.variableEnum);
    WriteRef(w, c.renderer[0]);
    WriteRef(w, c.renderer[1]);
    if (version >= 91) WriteRef(w, c.renderer[2]);
    if (version >= 97) WriteRef(w, c.renderer[3]);
    WriteRef(w, c.defaultPass);
    WriteRef(w, c.defaultMaterialType);
    WriteRef(w, c.defaultEnvironment);
    if (version >= 99) WriteRef(w, c.defaultSky);
    for (const Ref& r : c.lightLayers) WriteRef(w, r);
    // The twelve special materials are stored in three places and out of index order: these six,
    // then 4, then 11, 5, 6, 8 and 9. Together the lists name each index once; keep it so when
    // changing one.
    for (int i : {0, 1, 2, 3, 7, 10}) WriteRef(w, c.specialMaterials[i]);
    WriteRef(w, c.shadowTextures[0]);
    WriteRef(w, c.shadowTextures[1]);
    // The second template is stored ahead of the first.
    WriteRef(w, c.sunTemplates[1]);
    WriteRef(w, c.sunTemplates[0]);
    WriteRef(w, c.sunTemplates[2]);
    if (version >= 93) WriteRef(w, c.sunTemplates[3]);
    WriteRef(w, c.specialMaterials[4]);
    WriteRef(w, c.frameRateMaterial);
    WriteRef(w, c.debugFont);
    for (int i : {11, 5, 6, 8, 9}) WriteRef(w, c.specialMaterials[i]);
    if (version == 89) WriteRef(w, c.extra89);
    for (const Ref& r : c.textures) WriteRef(w, r);
    Refs(w, c.textureList);
    // One count serves both tables. With meshCount 3, a table of one reference gets two nulls
    // after it, and a table of five loses its last two, so the stored length always fits the
    // count.
    w.S32(c.meshCount);
    for (const std::vector<Ref>& table : c.meshTable)
        for (int32_t i = 0; i < c.meshCount; ++i)
            WriteRef(w, static_cast<size_t>(i) < table.size() ? table[static_cast<size_t>(i)] : Ref());
    // Up to version 91 this is a single reference with no count; templates past the first are not
    // stored.
    if (version <= 91)
        WriteRef(w, c.geomTemplates.empty() ? Ref() : c.geomTemplates[0]);
    else
        Refs(w, c.geomTemplates);
    WriteRef(w, c.furtherMaterials[0]);
    WriteRef(w, c.furtherMaterials[1]);
    WriteRef(w, c.furtherMaterialType);
    // The field gated at 97 comes before the one gated at 96: gates follow stored position, not
    // the order of versions.
    if (version >= 97) w.S32(c.unnamed);
    if (version >= 96) WriteRef(w, c.cursor);
    w.End();
}

void WriteCameraEffect(DataFileWriter& w, const CameraEffectDesc& effect) {
    w.Begin(5);
    WriteObjectBlock(w, effect.name);
    w.S32(static_cast<int32_t>(effect.layers.size()));
    for (const Ref& material : effect.layers) {
        // Layers are owned records, so each has its type id before its block, unlike the effect
        // itself.
        w.Object(kCameraEffectLayerTypeId).Begin(4);
        WriteRef(w, material);
        w.End();
    }
    w.U8(effect.hidden ? 1 : 0).End();
}

}  // namespace render
