// Sound data and stream file writers.
#include "tools/lib/SoundWriter.h"

#include <cstdio>
#include <cstdlib>

namespace sound {

// Encodes PCM into ADPCM waves, decodes them again, and writes sound data, stream files and the
// sound assets that refer to them. Encode fills a Wave, whose parameters WriteAdpcmRecord stores
// in front of the frames, both inside a sound data block and in a stream file. The asset writers
// emit versioned blocks, and AssetFile runs one of them as a callback to make a complete file. Its
// packed flag only picks the file's magic, so the callback must pass the same choice to the block
// writers itself.
Wave Encode(const std::vector<int16_t>& pcm) {
    Wave w;
    adpcm::ChooseCoefficients(pcm.data(), pcm.size(), w.coefs);
    adpcm::History h;
    adpcm::Encode(pcm.data(), pcm.size(), w.coefs, h, w.frames);
    w.samples = pcm.size();
    // The first byte of the first frame is repeated in the wave's record; an empty wave has none
    // to copy.
    if (!w.frames.empty()) w.predScale = w.frames[0];
    return w;
}

std::vector<int16_t> Decode(const Wave& wave) {
    // Covers whole frames, so the result can be longer than wave.samples when the last frame is
    // partly filled.
    std::vector<int16_t> out(wave.frames.size() / adpcm::kFrameBytes * adpcm::kFrameSamples);
    adpcm::History h;
    h.yn1 = wave.yn1;
    h.yn2 = wave.yn2;
    adpcm::Decode(wave.frames.data(), out.size(), wave.coefs, h, out.data());
    return out;
}

void WriteAdpcmRecord(fixture::DataFileWriter& w, const Wave& wave) {
    for (int16_t c : wave.coefs) w.S16(c);
    w.U16(wave.gain).U16(wave.predScale).S16(wave.yn1).S16(wave.yn2);
}

// The position of the last sample, not one past it, counting 16 units a frame of which the first 2
// hold no sample. One sample gives 2, and the first sample of the second frame gives 16 + 2 = 18.
uint32_t EndOffset(const Wave& wave) {
    // Without this, subtracting 1 from an unsigned zero would wrap to a huge position.
    if (wave.samples == 0) return 0;
    const size_t last = wave.samples - 1;
    return static_cast<uint32_t>(last / adpcm::kFrameSamples * 16 + 2 + last % adpcm::kFrameSamples);
}

void WriteSoundDataBlock(fixture::DataFileWriter& w, const SoundData& s) {
    const uint32_t v = s.version;
    w.Begin(v);
    w.ObjectBlock(s.name, s.objectFlags);
    w.S32(s.lengthTicks).S32(s.reserved[0]).S32(s.reserved[1]);
    if (v >= 6) w.S32(s.channels);
    w.F32(s.volume).U8(s.loop);
    if (v >= 5) w.U8(s.sw);
    w.U8(s.streamed);
    // The old fields vary by version: up to 2 one float, 3 a float and the byte, 4 and 5 two
    // floats and the byte, 6 two bools, and none from 7 on.
    if (v == 6) w.U8(s.oldBools[0]).U8(s.oldBools[1]);
    if (v < 6) w.F32(s.oldFloats[0]);
    if (v == 4 || v == 5) w.F32(s.oldFloats[1]);
    if (v >= 3 && v <= 5) w.U8(s.oldByte);
    w.Begin(s.platformVersion);
    w.U8(s.hasWave);
    // A streamed sound stores only the hasWave byte here, without sizes or frames.
    if (s.hasWave && !s.streamed) {
        const size_t bytes = s.waves.empty() ? 0 : s.waves[0].frames.size();
        // The size is that of the first wave alone, not the sum of both channels. A set dataSize
        // or endOffset replaces the computed value, even if it disagrees with the waves.
        w.S32(s.dataSize.value_or(static_cast<int32_t>(bytes)));
        w.U32(s.endOffset.value_or(s.waves.empty() ? 0 : EndOffset(s.waves[0])));
        w.U8(s.waves.size() == 2);
        // Each channel's record is directly followed by its frames, unlike a stream file, which
        // puts the records first and interleaves the frames.
        for (const Wave& wave : s.waves) {
            WriteAdpcmRecord(w, wave);
            w.Raw(wave.frames.data(), wave.frames.size());
        }
    }
    w.End();
    w.End();
}

std::vector<uint8_t> SoundDataMapFile(const SoundData& s) {
    fixture::DataFileWriter w;
    w.Begin(s.mapVersion);
    WriteSoundDataBlock(w, s);
    w.End();
    return w.Finish();
}

// The size field takes 4 bytes and each channel's record 40, of which the last four 16-bit fields
// are 8: 44 for one channel, 84 for two.
size_t StreamHeaderBytes(size_t channels) { return 4 + 40 * channels; }

std::vector<uint8_t> StreamFile(const std::vector<Wave>& channels, std::optional<uint32_t> sizeField) {
    // The interleaving below reads both channels at the same offsets, so unequal lengths would run
    // past the shorter one.
    if (channels.empty() || channels.size() > 2 ||
        (channels.size() == 2 && channels[0].frames.size() != channels[1].frames.size())) {
        fprintf(stderr, "StreamFile: one channel, or two of one length\n");
        abort();
    }
    const size_t perChannel = channels[0].frames.size();
    const size_t total = perChannel * channels.size();
    fixture::DataFileWriter w = fixture::DataFileWriter::Bare();
    w.U32(sizeField.value_or(static_cast<uint32_t>(total)));
    for (const Wave& wave : channels) WriteAdpcmRecord(w, wave);
    if (channels.size() == 1) {
        w.Raw(channels[0].frames.data(), perChannel);
    } else {
        // Channels alternate in chunks of 16 bytes, and the last chunk may be shorter: 40 bytes
        // each go out as 16, 16 and 8.
        for (size_t at = 0; at < perChannel; at += 16) {
            const size_t n = perChannel - at < 16 ? perChannel - at : 16;
            w.Raw(channels[0].frames.data() + at, n);
            w.Raw(channels[1].frames.data() + at, n);
        }
    }
    return w.Bytes();
}

// --- Sound assets ---------------------------------------------------------------------------

namespace {

// An empty list still writes its count of 0.
void Floats(fixture::DataFileWriter& w, const std::vector<float>& values) {
    w.S32(static_cast<int32_t>(values.size()));
    for (float v : values) w.F32(v);
}

}  // namespace

void WriteRef(fixture::DataFileWriter& w, const Ref& ref, bool packed) { w.Reference(ref.type, ref.a, ref.b, packed); }

void WriteSoundTrack(fixture::DataFileWriter& w, const SoundTrack& t, bool packed) {
    w.Object(t.typeId);
    w.Begin(t.version);
    w.Begin(t.baseVersion);
    // Base version 2 has one delay in whole ticks; the others have a range of two floats.
    if (t.baseVersion == 2)
        w.S32(t.delayTicks);
    else
        w.F32(t.delayMin).F32(t.delayMax);
    w.F32(t.volume).End();
    WriteRef(w, t.target, packed);
    // An effect track ends after its target; the other types go on with routing, panning and
    // distance data.
    if (t.typeId != kSoundTrackEffectId) {
        w.U32(t.flags);
        if (t.version == 10) w.S32(t.oldWord);
        w.S32(t.routing).F32(t.centreMix).F32(t.lfeLevel).F32(t.inner).F32(t.outer).S32(t.curve);
        Floats(w, t.pan);
        Floats(w, t.dist);
        w.S32(t.distUnit);
    }
    w.End();
}

void WriteSoundEffectBlock(fixture::DataFileWriter& w, const SoundEffect& e, bool packed) {
    w.Begin(e.version).ObjectBlock(e.name).U32(e.flags);
    w.S32(static_cast<int32_t>(e.tracks.size()));
    for (const SoundTrack& t : e.tracks) WriteSoundTrack(w, t, packed);
    w.S32(e.playMode).S32(e.priority);
    Floats(w, e.paramDefaults);
    // The times carry their own count, and nothing here checks that it matches the defaults above.
    w.S32(static_cast<int32_t>(e.paramTimes.size()));
    for (int32_t ticks : e.paramTimes) w.S32(ticks);
    w.S32(static_cast<int32_t>(e.configs.size()));
    for (const SoundGraphConfig& c : e.configs) {
        w.Object(kSoundGraphConfigId).Begin(c.version).U32(c.trackMask);
        WriteRef(w, c.graph, packed);
        w.End();
    }
    w.F32(e.inner).F32(e.outer).F32(e.centreMix).S32(e.curve);
    WriteRef(w, e.group, packed);
    Floats(w, e.pan);
    Floats(w, e.dist);
    w.S32(e.distUnit).End();
}

void WriteSoundGraphBlock(fixture::DataFileWriter& w, const SoundGraph& g, bool packed) {
    w.Begin(g.version).ObjectBlock(g.name).U32(g.flags).S32(g.input).S32(g.output);
    // The ranges overlap: versions below 3 write param and oldWord, 3 only param, 4 both param and
    // curve, and from 5 only curve.
    if (g.version < 5) w.S32(g.param);
    if (g.version < 3) w.U32(g.oldWord);
    if (g.version >= 4) WriteRef(w, g.curve, packed);
    w.End();
}

void WriteSoundGroupBlock(fixture::DataFileWriter& w, const SoundGroup& g, bool packed) {
    w.Begin(g.version).ObjectBlock(g.name);
    // Version 2 has room for one parent, so further ones are dropped and an empty list writes a
    // default Ref; from 3 on all are written behind a count, and below 2 none.
    if (g.version == 2) {
        WriteRef(w, g.parents.empty() ? Ref{} : g.parents[0], packed);
    } else if (g.version >= 3) {
        w.S32(static_cast<int32_t>(g.parents.size()));
        for (const Ref& p : g.parents) WriteRef(w, p, packed);
    }
    w.F32(g.volume).F32(g.reverbLevel).S32(g.maxPlaying);
    if (g.version <= 3) w.S32(g.oldWord);
    w.End();
}

void WriteSoundDSPReverbBlock(fixture::DataFileWriter& w, const SoundDSPReverb& r) {
    // The inner block holds only the name and closes before the parameters, which belong to the
    // outer block.
    w.Begin(r.version).Begin(r.dspVersion).ObjectBlock(r.name).End();
    for (float p : r.params) w.F32(p);
    w.End();
}

void WriteSoundDSPFilterBlock(fixture::DataFileWriter& w, const SoundDSPFilter& f) {
    w.Begin(f.version).Begin(f.dspVersion).ObjectBlock(f.name).End();
    w.F32(f.gain).S32(f.type).F32(f.frequency).F32(f.q).End();
}

std::vector<uint8_t> AssetFile(const std::function<void(fixture::DataFileWriter&)>& body, bool packed) {
    fixture::DataFileWriter w(packed ? fixture::kPackedDataMagic : fixture::kDataMagic);
    body(w);
    return w.Finish();
}

}  // namespace sound
