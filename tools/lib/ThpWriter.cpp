// THP writer: header, component records, a frame-offset table, then frames each
// holding the sizes table, a JPEG picture and one ADPCM block per audio track.
#include "tools/lib/ThpWriter.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

#include "tools/lib/AdpcmEncoder.h"

namespace thp {
namespace {

// Stores big-endian in place, so 0x11000 becomes 00 01 10 00. The four bytes must already exist,
// because nothing here grows the vector; Append32 makes the room first.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    b[at] = uint8_t(v >> 24);
    b[at + 1] = uint8_t(v >> 16);
    b[at + 2] = uint8_t(v >> 8);
    b[at + 3] = uint8_t(v);
}
void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v >> 8);
    b[at + 1] = uint8_t(v);
}
void Append32(std::vector<uint8_t>& b, uint32_t v) {
    b.resize(b.size() + 4);
    Put32(b, b.size() - 4, v);
}
// Leaves an already aligned buffer alone: 45 bytes padded to 4 become 48, and 48 stay 48. The
// alignment must not be zero, since it is a divisor.
void PadTo(std::vector<uint8_t>& b, size_t align) {
    while (b.size() % align) b.push_back(0);
}
// Copies the representation instead of converting the value, so 30.0f gives 0x41F00000. Going
// through memcpy avoids the aliasing trouble of a pointer cast.
uint32_t FloatBits(float f) {
    uint32_t u;
    memcpy(&u, &f, 4);
    return u;
}

// Returns false so that a caller can set the reason and leave in one statement; a null error just
// drops the reason.
bool Fail(std::string* error, const char* why) {
    if (error) *error = why;
    return false;
}

// Per track and channel: the predictors and the running decoder history.
struct ChannelCoder {
    // One channel's samples for the whole movie, no longer interleaved; each frame encodes a slice
    // of it.
    std::vector<int16_t> pcm;
    int16_t coefs[16];
    // Carried from one movie frame to the next, so the frames have to be encoded in order.
    adpcm::History history;
};

}  // namespace

std::vector<uint8_t> EncodeJpeg(const uint8_t* rgb, uint32_t width, uint32_t height, int quality) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* mem = nullptr;
    unsigned long memSize = 0;
    // A null buffer of size 0 makes libjpeg allocate and grow the memory itself. The caller then
    // owns it, which is why it is released with free below.
    jpeg_mem_dest(&cinfo, &mem, &memSize);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // Needs the input colour space set beforehand, and must run before the quality and sampling
    // lines because it would overwrite them.
    jpeg_set_defaults(&cinfo);  // YCbCr with 2x2 luma sampling: 4:2:0
    jpeg_set_quality(&cinfo, quality, TRUE);
    cinfo.comp_info[0].h_samp_factor = 2;
    cinfo.comp_info[0].v_samp_factor = 2;
    cinfo.comp_info[1].h_samp_factor = cinfo.comp_info[1].v_samp_factor = 1;
    cinfo.comp_info[2].h_samp_factor = cinfo.comp_info[2].v_samp_factor = 1;
    cinfo.dct_method = JDCT_ISLOW;
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // Rows are packed without padding, three bytes per pixel. Widening to size_t first keeps
        // the product from wrapping at 32 bits, and the const_cast only satisfies the library's
        // type, as the compressor reads the row.
        JSAMPROW row = const_cast<uint8_t*>(rgb + size_t(cinfo.next_scanline) * width * 3);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    // The buffer pointer and size are final only after jpeg_finish_compress, so the copy cannot
    // move above it.
    std::vector<uint8_t> out(mem, mem + memSize);
    jpeg_destroy_compress(&cinfo);
    free(mem);
    return out;
}

// Builds the frames in separate buffers first, because each frame stores its neighbours' sizes and
// the header stores maxima, then lays out the file. The failure returns come before out and layout
// are touched, so both keep their old contents when it returns false.
bool Write(const Movie& m, std::vector<uint8_t>& out, Layout* layout, std::string* error) {
    const uint32_t frames = static_cast<uint32_t>(m.pictures.size());
    if (frames == 0) return Fail(error, "no pictures");
    if (m.width == 0 || m.height == 0 || m.width % 2 || m.height % 2) return Fail(error, "bad picture size");
    for (const auto& p : m.pictures)
        if (p.size() != size_t(m.width) * m.height * 3) return Fail(error, "picture of the wrong size");
    const bool audio = m.audioChannels != 0;
    // The frame rate divides the sample positions below, so it must be positive when there is
    // audio. The block header has room for two channels at most.
    if (audio && (m.audioChannels > 2 || m.tracks.empty() || m.frameRate <= 0))
        return Fail(error, "bad audio description");

    // Split each track's samples over the frames at the frame rate.
    Layout lay;
    // Holds one entry more than there are frames: frame f carries the samples from firstSample[f]
    // up to, not including, firstSample[f + 1].
    std::vector<uint32_t> firstSample(frames + 1, 0);
    size_t trackSamples = 0;
    if (audio) {
        // The division drops an incomplete last group, and the loop below checks this first track
        // too, so 7 values in two channels (7 / 2 = 3, 3 * 2 = 6) are rejected.
        trackSamples = m.tracks[0].size() / m.audioChannels;
        for (const auto& t : m.tracks)
            if (t.size() != trackSamples * m.audioChannels) return Fail(error, "tracks of different lengths");
        for (uint32_t f = 0; f <= frames; ++f) {
            // Computed from the frame number instead of summed, so rounding does not build up. At
            // 32000 Hz and 30 frames a second the boundaries are 0, 1067, 2133 and 3200, giving
            // frames of 1067, 1066 and 1067 samples.
            double at = double(f) * m.audioFrequency / m.frameRate;
            // The limit leaves later frames with zero samples when the track is shorter than the
            // pictures.
            firstSample[f] = static_cast<uint32_t>(std::min<double>(trackSamples, at + 0.5));
        }
        // Gives the last frame all that remains when the track outlasts the pictures: 4000 samples
        // over those three frames leave it 4000 - 2133 = 1867.
        firstSample[frames] = static_cast<uint32_t>(trackSamples);
    }
    std::vector<std::vector<ChannelCoder>> coders(audio ? m.tracks.size() : 0);
    for (size_t t = 0; t < coders.size(); ++t) {
        coders[t].resize(m.audioChannels);
        for (uint32_t c = 0; c < m.audioChannels; ++c) {
            ChannelCoder& cc = coders[t][c];
            cc.pcm.resize(trackSamples);
            for (size_t i = 0; i < trackSamples; ++i) cc.pcm[i] = m.tracks[t][i * m.audioChannels + c];
            // Chosen once from the whole track, so the blocks of a channel repeat the same
            // coefficients in each frame.
            adpcm::ChooseCoefficients(cc.pcm.data(), cc.pcm.size(), cc.coefs);
        }
    }

    const uint32_t components = audio ? 2 : 1;
    std::vector<std::vector<uint8_t>> frameBytes(frames);
    for (uint32_t f = 0; f < frames; ++f) {
        std::vector<uint8_t> jpeg = EncodeJpeg(m.pictures[f].data(), m.width, m.height, m.jpegQuality);
        if (jpeg.empty()) return Fail(error, "JPEG encoding failed");
        // Done before the size is recorded, so the picture size in the frame includes the padding
        // and a reader can add it to reach the audio.
        PadTo(jpeg, 4);
        std::vector<uint8_t> audioBlock;  // one track's block; all tracks share its size
        std::vector<std::vector<uint8_t>> blocks;
        uint32_t samples = 0;
        if (audio) {
            samples = firstSample[f + 1] - firstSample[f];
            lay.frameSamples.push_back(samples);
            if (samples > lay.maxAudioSamples) lay.maxAudioSamples = samples;
            // Rounds up to whole ADPCM frames: a single sample beyond a full one costs another
            // kFrameBytes, and zero samples take no bytes.
            uint32_t channelSize = (samples + adpcm::kFrameSamples - 1) / adpcm::kFrameSamples * adpcm::kFrameBytes;
            for (auto& track : coders) {
                // Coefficients take 32 bytes per channel from 16, and histories 4 bytes per
                // channel from 80. In a mono movie the second channel's places stay zero.
                std::vector<uint8_t> b(kAudioBlockHeader, 0);
                Put32(b, 0, channelSize);
                Put32(b, 4, samples);
                Put32(b, 8, m.audioChannels);
                for (uint32_t c = 0; c < m.audioChannels; ++c) {
                    for (int k = 0; k < 16; ++k) Put16(b, 16 + c * 32 + k * 2, uint16_t(track[c].coefs[k]));
                    // Must be stored before Encode runs: the block carries the history at its own
                    // start, and the re-run below reads it back from here.
                    Put16(b, 80 + c * 4, uint16_t(track[c].history.yn1));
                    Put16(b, 82 + c * 4, uint16_t(track[c].history.yn2));
                }
                for (uint32_t c = 0; c < m.audioChannels; ++c) {
                    std::vector<uint8_t> data;
                    adpcm::Encode(track[c].pcm.data() + firstSample[f], samples, track[c].coefs, track[c].history, data);
                    // Padding samples would shift the history: re-run it over the real ones.
                    if (samples % adpcm::kFrameSamples) {
                        adpcm::History h;
                        h.yn1 = static_cast<int16_t>(uint16_t(b[80 + c * 4] << 8 | b[81 + c * 4]));
                        h.yn2 = static_cast<int16_t>(uint16_t(b[82 + c * 4] << 8 | b[83 + c * 4]));
                        // Sized for whole ADPCM frames, although only the real samples are decoded
                        // into it; the output is dropped and just the history is kept.
                        std::vector<int16_t> dec(data.size() / adpcm::kFrameBytes * adpcm::kFrameSamples);
                        adpcm::Decode(data.data(), samples, track[c].coefs, h, dec.data());
                        track[c].history = h;
                    }
                    b.insert(b.end(), data.begin(), data.end());
                }
                PadTo(b, 4);
                blocks.push_back(std::move(b));
            }
        }
        std::vector<uint8_t>& fb = frameBytes[f];
        fb.assign(8, 0);  // next and previous sizes, filled in below
        Append32(fb, static_cast<uint32_t>(jpeg.size()));
        // One size stands for all tracks, which works because they have equal sample and channel
        // counts in a given frame.
        if (audio) Append32(fb, static_cast<uint32_t>(blocks[0].size()));
        fb.insert(fb.end(), jpeg.begin(), jpeg.end());
        for (const auto& b : blocks) fb.insert(fb.end(), b.begin(), b.end());
        // Comes before the size is recorded, so adding a frame's size to its offset gives the next
        // frame's offset, still a multiple of 32.
        PadTo(fb, 32);
        lay.frameSizes.push_back(static_cast<uint32_t>(fb.size()));
        if (fb.size() > lay.maxFrameSize) lay.maxFrameSize = static_cast<uint32_t>(fb.size());
    }
    for (uint32_t f = 0; f < frames; ++f) {
        // The last frame names the first as its next, so a looping reader can wrap.
        Put32(frameBytes[f], 0, lay.frameSizes[(f + 1) % frames]);
        // Adding the count before subtracting keeps the unsigned value from wrapping: frame 0 of 3
        // gives (0 + 3 - 1) % 3 = 2. A single frame names itself both ways.
        Put32(frameBytes[f], 4, lay.frameSizes[(f + frames - 1) % frames]);
    }

    // Only reserves the header, whose fields are filled in at the end. The component count then
    // lands at byte 48, which is kComponentInfoOffset.
    out.assign(kHeaderSize, 0);
    // Component records.
    Append32(out, components);
    // Sixteen one-byte component types in order, 0 for the picture and 1 for the audio; 0xFF marks
    // an unused place.
    for (uint32_t i = 0; i < 16; ++i) out.push_back(i == 0 ? 0 : i == 1 && audio ? 1 : 0xFF);
    Append32(out, m.width);
    Append32(out, m.height);
    Append32(out, 0);  // video type: progressive frames
    if (audio) {
        Append32(out, m.audioChannels);
        Append32(out, m.audioFrequency);
        Append32(out, static_cast<uint32_t>(trackSamples));
        Append32(out, static_cast<uint32_t>(m.tracks.size()));
    }
    PadTo(out, 32);
    lay.frameOffsetsOffset = static_cast<uint32_t>(out.size());
    // Reserved now and filled while the frames are appended. The table starts at 96 with or
    // without audio, so three frames end it at 108 and the movie data starts at 128.
    out.resize(out.size() + frames * 4);
    PadTo(out, 32);
    lay.movieDataOffset = static_cast<uint32_t>(out.size());
    uint32_t movieDataSize = 0;
    for (uint32_t f = 0; f < frames; ++f) {
        lay.frameOffsets.push_back(static_cast<uint32_t>(out.size()));
        // Offsets count from the start of the file, not from the movie data.
        Put32(out, lay.frameOffsetsOffset + f * 4, static_cast<uint32_t>(out.size()));
        out.insert(out.end(), frameBytes[f].begin(), frameBytes[f].end());
        movieDataSize += lay.frameSizes[f];
    }

    // The fourth byte copied is the literal's terminating zero.
    memcpy(out.data(), "THP", 4);
    Put32(out, 4, kVersion);
    Put32(out, 8, lay.maxFrameSize);
    Put32(out, 12, lay.maxAudioSamples);
    Put32(out, 16, FloatBits(m.frameRate));
    Put32(out, 20, frames);
    Put32(out, 24, lay.frameSizes[0]);
    Put32(out, 28, movieDataSize);
    Put32(out, 32, kComponentInfoOffset);
    Put32(out, 36, lay.frameOffsetsOffset);
    Put32(out, 40, lay.movieDataOffset);
    Put32(out, 44, lay.frameOffsets.back());
    if (layout) *layout = lay;
    return true;
}

// The file is opened only once the bytes are complete, so an unusable description neither creates
// nor empties it. The layout is already filled in if the disk write then fails.
bool WriteFile(const Movie& movie, const std::string& path, Layout* layout, std::string* error) {
    std::vector<uint8_t> bytes;
    if (!Write(movie, bytes, layout, error)) return false;
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return Fail(error, "cannot create the file");
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Buffered bytes may reach the disk only on closing, so a full disk can show up here after
    // fwrite has succeeded.
    if (fclose(f) != 0) ok = false;
    return ok || Fail(error, "cannot write the file");
}

}  // namespace thp
