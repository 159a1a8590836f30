// LZF codec for the chunks of the compressed container: literal runs of 1 to 32
// bytes and back references of 3 to 264 bytes at distances of 1 to 8,192.
#pragma once

class cLZF {
public:
    // The number of bytes written, or 0 when the data is malformed: a token that
    // runs past the input's end, a reference before the output's start, or output
    // past `outCapacity`.
    static unsigned int Decompress(const void* in, unsigned int inLength, void* out, unsigned int outCapacity);
    // The compressed length, or 0 when the input or the capacity is 0 or the
    // output would not fit.
    static unsigned int Compress(const void* in, unsigned int inLength, void* out, unsigned int outCapacity);
};
