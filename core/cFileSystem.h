// The static face of the file system: start-up, existence tests, the drive status
// with the error hooks the platform shell installs, the container writer, and a
// few path helpers.
#pragma once

class cStr;

class cFileSystem {
public:
    enum cFileStatus {
        kCannotRead = 0,
        kNoDisc = 1,
        kCoverOpen = 2,
        kWrongDisc = 3,
        kFatalError = 4,
        kReady = 5,
    };

    typedef void (*cErrorNotifyFunc)(cFileStatus status);
    typedef void (*cErrorFunc)();

    // Told of every status other than ready.
    static cErrorNotifyFunc s_errorNotify;
    // Show one frame of the disc-error screen, and run before and after such a
    // screen; the game's file-error handler calls them.
    static cErrorFunc s_errorDisplay;
    static cErrorFunc s_errorBegin;
    static cErrorFunc s_errorEnd;

    // Keeps the command line (which must live for the rest of the run), installs
    // the per-frame disc poll and starts the drive. Always true.
    static bool Initialize(const char* commandLine);
    static void Uninitialize();

    // Whether a file or directory of that name is on the disc ('\' is taken as '/').
    static bool Exists(const char* path);
    // The drive's state as a file status; remembered between calls.
    static cFileStatus GetFileStatus();
    // Passes any status other than ready to s_errorNotify. Once a frame, and while
    // the primary thread waits for the drive.
    static void CheckFileStatus();
    // A file the game cannot go on without (a map or a region) is missing or does
    // not read whole: the disc cannot be read, so the status says so from now on,
    // as it does when the drive cannot read the disc, until the disc comes out
    // (cover open or no disc). Any thread.
    static void ReportUnreadable();

    // Packs `source` into a compressed container at `destination`, its words
    // little-endian when `swap`. Files cannot be created here: always false.
    static bool Compress(const char* source, const char* destination, bool swap, bool);

private:
    static void InitializePlatform();
};

// Tests only (development builds): forgets an unreadable file reported earlier and
// the remembered status, as at program start.
void cFileSystemResetForTest();

// Replaces every `from` in `text` by `to`, in place.
void cFileSystemReplaceChar(char* text, char from, char to);
// Makes the directories of a path a writer is about to create; nothing here.
void cBuildPath(const char* path);
// The file name of `path` without its directory and extension: the text after the
// last '\', '/' or ':', cut at its last '.'; empty for a null or empty path.
void cGetFilename(const char* path, cStr* out);

// A path of at most 255 characters in a zero-terminated 256-byte buffer.
class cFilename {
public:
    static constexpr int kSize = 256;

    cFilename() { m_text[0] = 0; }
    // Formats printf-style, cut to 255 characters; a null format gives the empty path.
    explicit cFilename(const char* format, ...) __attribute__((format(printf, 2, 3)));

    const char* Get() const { return m_text; }
    operator const char*() const { return m_text; }
    char* GetBuffer() { return m_text; }

private:
    char m_text[kSize];
};
static_assert(sizeof(cFilename) == 256);
