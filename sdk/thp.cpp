// Movie decoder stand-in: JPEG frames through libjpeg's raw-data interface (the
// planes come out as stored, without colour conversion) and ADPCM audio.
#include "sdk/thp.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>

#include "sdk/dsp_adpcm.h"

namespace {

bool g_initialized = false;

struct ErrorManager {
    jpeg_error_mgr pub;
    jmp_buf jump;
};

void ErrorExit(j_common_ptr cinfo) {
    longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

// Warnings (damaged data) are counted by the library; nothing is printed.
void OutputMessage(j_common_ptr) {}

u32 BE32(const u8* p) { return u32(p[0]) << 24 | u32(p[1]) << 16 | u32(p[2]) << 8 | p[3]; }
s16 BE16(const u8* p) { return static_cast<s16>(u16(p[0] << 8 | p[1])); }

// Rows of the three components for one raw-data call (16 luma rows, 8 chroma rows).
struct RawRows {
    std::vector<u8> store[3];
    JSAMPROW rows[3][16];
    JSAMPARRAY planes[3];
};

// Everything that must survive a longjmp lives outside the function that calls setjmp.
bool DecodeJpeg(jpeg_decompress_struct* cinfo, ErrorManager* err, RawRows* raw, const u8* data, u32 size, u8* y,
                u8* u, u8* v, u32 width, u32 height) {
    if (setjmp(err->jump)) return false;
    jpeg_mem_src(cinfo, data, size);
    if (jpeg_read_header(cinfo, TRUE) != JPEG_HEADER_OK) return false;
    if (cinfo->image_width != width || cinfo->image_height != height || cinfo->num_components != 3 ||
        cinfo->jpeg_color_space != JCS_YCbCr || cinfo->progressive_mode)
        return false;
    const jpeg_component_info* c = cinfo->comp_info;
    if (c[0].h_samp_factor != 2 || c[0].v_samp_factor != 2 || c[1].h_samp_factor != 1 ||
        c[1].v_samp_factor != 1 || c[2].h_samp_factor != 1 || c[2].v_samp_factor != 1)
        return false;
    cinfo->raw_data_out = TRUE;
    cinfo->dct_method = JDCT_ISLOW;
    jpeg_start_decompress(cinfo);

    u8* dst[3] = {y, u, v};
    const u32 planeW[3] = {width, width / 2, width / 2};
    const u32 planeH[3] = {height, height / 2, height / 2};
    const int rowsPerCall[3] = {16, 8, 8};
    u32 stride[3];
    for (int k = 0; k < 3; ++k) {
        stride[k] = c[k].width_in_blocks * DCTSIZE;
        raw->store[k].assign(size_t(stride[k]) * rowsPerCall[k], 0);
        for (int r = 0; r < rowsPerCall[k]; ++r) raw->rows[k][r] = raw->store[k].data() + size_t(r) * stride[k];
        raw->planes[k] = raw->rows[k];
    }
    u32 row = 0;  // luma row of this call's first line
    while (cinfo->output_scanline < cinfo->output_height) {
        if (jpeg_read_raw_data(cinfo, raw->planes, 16) == 0) return false;
        for (int k = 0; k < 3; ++k) {
            u32 first = k == 0 ? row : row / 2;
            for (int r = 0; r < rowsPerCall[k] && first + r < planeH[k]; ++r)
                memcpy(dst[k] + size_t(first + r) * planeW[k], raw->rows[k][r], planeW[k]);
        }
        row += 16;
    }
    jpeg_finish_decompress(cinfo);
    return cinfo->err->num_warnings == 0;
}

// Decodes one channel's frames into every second sample of `out`.
void DecodeChannel(const u8* coefs, s16 yn1, s16 yn2, const u8* frames, u32 samples, s16* out) {
    for (u32 i = 0; i < samples; ++i) {
        const u8* frame = frames + (i / THP_ADPCM_FRAME_SAMPLES) * THP_ADPCM_FRAME_BYTES;
        const int pred = frame[0] >> 4 & 7;
        const s16 s = dsp::AdpcmSample(dsp::AdpcmNibble(frame, i % THP_ADPCM_FRAME_SAMPLES), frame[0] & 0xF,
                                       BE16(coefs + pred * 4), BE16(coefs + pred * 4 + 2), yn1, yn2);
        yn2 = yn1;
        yn1 = s;
        out[i * 2] = s;
    }
}

}  // namespace

BOOL THPInit() {
    g_initialized = true;
    return TRUE;
}

s32 THPVideoDecode(const void* data, u32 size, u8* y, u8* u, u8* v, u32 width, u32 height, void* work) {
    if (!g_initialized || !data || !y || !u || !v || !work || width == 0 || height == 0 || width % 2 || height % 2)
        return 1;
    // The console's decoder works in all of its scratch; so does this one, so a
    // caller that gave less is found out.
    memset(work, 0, THP_DECODER_WORK_SIZE);
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    RawRows raw;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = ErrorExit;
    err.pub.output_message = OutputMessage;
    jpeg_create_decompress(&cinfo);
    bool ok = DecodeJpeg(&cinfo, &err, &raw, static_cast<const u8*>(data), size, y, u, v, width, height);
    jpeg_destroy_decompress(&cinfo);
    return ok ? 0 : 1;
}

u32 THPAudioDecode(s16* out, u32 maxSamples, const void* block, u32 size) {
    if (!g_initialized || !out || !block || size < THP_AUDIO_BLOCK_HEADER) return 0;
    const u8* b = static_cast<const u8*>(block);
    u32 channelSize = BE32(b);
    u32 samples = BE32(b + 4);
    u32 channels = BE32(b + 8);
    if (channels < 1 || channels > 2 || channelSize % THP_ADPCM_FRAME_BYTES != 0) return 0;
    if (u64(THP_AUDIO_BLOCK_HEADER) + u64(channels) * channelSize > size) return 0;
    if (u64(samples) > u64(channelSize / THP_ADPCM_FRAME_BYTES) * THP_ADPCM_FRAME_SAMPLES) return 0;
    if (samples == 0 || samples > maxSamples) return 0;
    for (u32 ch = 0; ch < channels; ++ch) {
        const u8* coefs = b + 16 + ch * 32;
        s16 yn1 = BE16(b + 80 + ch * 4), yn2 = BE16(b + 82 + ch * 4);
        DecodeChannel(coefs, yn1, yn2, b + THP_AUDIO_BLOCK_HEADER + ch * channelSize, samples, out + ch);
    }
    if (channels == 1)
        for (u32 i = 0; i < samples; ++i) out[i * 2 + 1] = out[i * 2];
    return samples;
}
