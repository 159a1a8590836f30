#!/bin/sh
# demo-run-check-test.sh CHECKER SCRATCH: the demo run's checker on small files made
# here, so that each of its checks is seen to fail as well as to pass: a picture of
# one colour and one whose last pixel differs by one; recordings whose loudest sample
# is 63 (silent) and -64 (sound), one cut short, one not 16-bit PCM; files that differ
# at a known offset, or where one ends early; 2 x 2 window dumps (xwd) of 32 and 16
# bits a pixel against the one-colour picture: the same colour, one pixel two steps
# off, the channels swapped, and one whose rows are shorter than its width; 20 x 20
# pictures of a white square on black: in the middle, near the top, with one pixel
# tinted blue, and black alone; a device's raw samples against a recording: with
# silence before and in a gap, with a changed sample, cut short, with a frame left out.
checker=$1 dir=$2
rm -rf "$dir" && mkdir -p "$dir" || exit 2
cd "$dir" || exit 2

# 2 x 2 RGB pictures: all 50A0E0, and the same with the last pixel's blue E1.
echo 'iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAEElEQVR42mMIWPAAiBggFAAwjgdBaG2FmAAAAABJRU5ErkJggg==' |
    base64 -d >flat.png
echo 'iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAEUlEQVR42mMIWPAAiBjA1EMAMI8HQmfkWH4AAAAASUVORK5CYII=' |
    base64 -d >twocolours.png
printf 'not a picture' >text.png
# 20 x 20 RGB, black (000001) with a white 4 x 4 square at columns 8 to 11: rows 8 to
# 11 (the middle), rows 1 to 4 (near the top), in the middle with pixel (0, 0) 000010;
# and black alone.
echo 'iVBORw0KGgoAAAANSUhEUgAAABQAAAAUCAIAAAAC64paAAAAHUlEQVR42mNgYGCkAI1qHuqa/yOBkaJ5NJEMK80Air8xUZWHyJMAAAAASUVORK5CYII=' |
    base64 -d >square.png
echo 'iVBORw0KGgoAAAANSUhEUgAAABQAAAAUCAIAAAAC64paAAAAIElEQVR42mNgYGCkAOGQ+I8ERopmigJsVPOo5lHNZCIANK8xUVpcdEEAAAAASUVORK5CYII=' |
    base64 -d >high.png
echo 'iVBORw0KGgoAAAANSUhEUgAAABQAAAAUCAIAAAAC64paAAAAI0lEQVR42mNgYBBgYGAkF5Gvc1Tz4ND8HwmMFM2jiWRYaQYA0g4xYMsRnHgAAAAASUVORK5CYII=' |
    base64 -d >tinted.png
echo 'iVBORw0KGgoAAAANSUhEUgAAABQAAAAUCAIAAAAC64paAAAAGUlEQVR42mNgYGCkAI1qHtU8qnlU84BqBgC8gQGR405BmwAAAABJRU5ErkJggg==' |
    base64 -d >dark.png

# Little-endian bytes of a 32-bit and a 16-bit number.
le32() { printf "$(printf '\\%03o\\%03o\\%03o\\%03o' $(($1 & 255)) $(($1 >> 8 & 255)) $(($1 >> 16 & 255)) $(($1 >> 24 & 255)))"; }
le16() { printf "$(printf '\\%03o\\%03o' $(($1 & 255)) $(($1 >> 8 & 255)))"; }
# wav FORMAT BITS DATABYTES SAMPLES...: a 32 kHz stereo WAV whose data chunk claims
# DATABYTES and holds the samples given.
wav() {
    format=$1 bits=$2 bytes=$3
    shift 3
    printf 'RIFF'; le32 $((36 + bytes)); printf 'WAVEfmt '; le32 16; le16 "$format"; le16 2
    le32 32000; le32 128000; le16 4; le16 "$bits"; printf 'data'; le32 "$bytes"
    for s in "$@"; do le16 $((s & 65535)); done
}
wav 1 16 8 0 63 -63 0 >quiet.wav
wav 1 16 10 0 63 -63 0 -64 >sound.wav
wav 1 16 1000 0 -64 >cut.wav
wav 3 16 8 0 30000 -30000 0 >float.wav
wav 1 16 0 >empty.wav

# xwd HEIGHT BPP BYTESPERLINE REDMASK GREENMASK BLUEMASK PIXELS...: a 2-pixel-wide
# window dump (version 7, pixels, least significant byte first, no colour table)
# whose pixels are given as words of BPP bits.
be32() { printf "$(printf '\\%03o\\%03o\\%03o\\%03o' $(($1 >> 24 & 255)) $(($1 >> 16 & 255)) $(($1 >> 8 & 255)) $(($1 & 255)))"; }
xwd() {
    height=$1 bpp=$2 line=$3 red=$4 green=$5 blue=$6
    shift 6
    for v in 100 7 2 24 2 "$height" 0 0 32 0 32 "$bpp" "$line" 4 "$red" "$green" "$blue" 8 256 0 2 "$height" 0 0 0; do
        be32 "$v"
    done
    for p in "$@"; do if [ "$bpp" -eq 32 ]; then le32 "$p"; else le16 "$p"; fi; done
}
# 50A0E0 in 5-6-5 bits: red 10, green 40, blue 28.
rgb565=$(((10 << 11) | (40 << 5) | 28))
xwd 2 32 8 0xFF0000 0xFF00 0xFF 0x50A0E0 0x50A0E0 0x50A0E0 0x50A0E0 >same.xwd
xwd 2 16 4 0xF800 0x7E0 0x1F $rgb565 $rgb565 $rgb565 $rgb565 >same16.xwd
xwd 2 32 8 0xFF0000 0xFF00 0xFF 0x50A0E0 0x50A0E0 0x50A0E2 0x50A0E0 >offby2.xwd
xwd 2 32 8 0xFF0000 0xFF00 0xFF 0xE0A050 0xE0A050 0xE0A050 0xE0A050 >swapped.xwd
xwd 2 32 6 0xFF0000 0xFF00 0xFF 0x50A0E0 0x50A0E0 0x50A0E0 >packed.xwd
xwd 1 32 8 0xFF0000 0xFF00 0xFF 0x50A0E0 0x50A0E0 >half.xwd

# A recording of two frames, and what devices wrote of it.
wav 1 16 8 5 100 -100 7 >played.wav
raw() { for s in "$@"; do le16 $((s & 65535)); done; }
raw 0 0 5 100 0 0 0 0 -100 7 0 0 >device.raw
raw 0 5 100 -99 7 >changed.raw
raw 0 0 5 100 >cut.raw
wav 1 16 16 5 100 -100 7 9 11 13 15 >long.wav
raw 0 5 100 9 11 13 15 >skipped.raw

printf 'abcdefgh' >a.bin
printf 'abcdefgh' >same.bin
printf 'abcdXfgh' >other.bin
printf 'abcdefg' >short.bin

failed=0
# expect CODE TEXT COMMAND...: the checker exits with CODE and says TEXT.
expect() {
    code=$1 text=$2
    shift 2
    out=$("$checker" "$@" 2>&1)
    got=$?
    case "$out" in
        *"$text"*) [ "$got" -eq "$code" ] && return ;;
    esac
    echo "FAIL: '$*' exited $got saying '$out'; expected $code and '$text'"
    failed=1
}
expect 1 'one colour, 50A0E0' picture flat.png
expect 0 'pixel 3 differs' picture twocolours.png
expect 2 'not a PNG' picture text.png
expect 2 'No such file' picture missing.png
expect 0 '16 light pixels in columns 8 to 11 and rows 8 to 11 of 20 x 20' text square.png
expect 1 'span columns 8 to 11 and rows 1 to 4 of 20 x 20, not the middle' text high.png
expect 1 'pixel (0, 0) has a colour, 000010' text tinted.png
expect 1 '0 light pixels of 20 x 20, too few' text dark.png
expect 1 'has a colour, 50A0E0' text flat.png
expect 2 'not a PNG' text text.png
expect 1 'silent, 4 samples all within 63 of zero (loudest 63)' sound quiet.wav
expect 0 'loudest sample 64' sound sound.wav
expect 0 'loudest sample 64' sound cut.wav
expect 1 'silent, 0 samples' sound empty.wav
expect 2 'not a 16-bit PCM' sound float.wav
expect 2 'not a WAV' sound flat.png
expect 0 'agree from offset 0 to 8' same a.bin same.bin 0
expect 1 'differ first at offset 4 (0x4): 65 against 58' same a.bin other.bin 0
expect 0 'agree from offset 5 to 8' same a.bin other.bin 5
expect 0 'agree from offset 0 to 4' same a.bin other.bin 0 4
expect 1 'differ first at offset 7 (0x7): short.bin ends there' same a.bin short.bin 2
expect 0 'agree from offset 2 to 7' same a.bin short.bin 2 7
expect 1 'fewer than the offset 9' same a.bin same.bin 9
expect 2 'no offset' same a.bin same.bin x
expect 2 'usage' same a.bin same.bin 5 4
expect 2 'usage' sounds quiet.wav
expect 0 'device.raw played played.wav: 2 of 2 frames, 1 gaps, 0 frames left out' played device.raw played.wav 1 0 0
expect 1 '1 gaps of silence, more than the 0 underruns counted' played device.raw played.wav 0 0 0
expect 1 'sample 3 is -99, neither silence nor the recording'"'"'s sample 2 (-100)' played changed.raw played.wav 0 5 0
expect 1 'stops 1 frames before the end of played.wav, more than 0' played cut.raw played.wav 0 0 0
expect 0 'cut.raw played played.wav: 1 of 2 frames, 0 gaps, 0 frames left out' played cut.raw played.wav 0 0 1
expect 0 'skipped.raw played long.wav: 4 of 4 frames, 0 gaps, 1 frames left out' played skipped.raw long.wav 0 1 0
expect 1 'sample 3 is 9, neither silence' played skipped.raw long.wav 0 0 0
expect 1 'silent (loudest 63)' played device.raw quiet.wav 1 0 0
expect 2 'usage' played device.raw played.wav 1 0
expect 0 'same.xwd shows flat.png: 2 x 2 pixels at 32 bits' window same.xwd flat.png
expect 0 'same16.xwd shows flat.png: 2 x 2 pixels at 16 bits' window same16.xwd flat.png
expect 1 'pixel (0, 1) shows 50A0E2 where flat.png has 50A0E0' window offby2.xwd flat.png
expect 1 '4 of 4 pixels differ' window swapped.xwd flat.png
expect 2 'that holds its rows' window packed.xwd flat.png
expect 1 'the window is 2 x 1, the frame 2 x 2' window half.xwd flat.png
expect 2 'not a window dump' window flat.png flat.png
[ $failed -eq 0 ] && echo "the checker's checks pass and fail as they should"
exit $failed
