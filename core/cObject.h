// Persistent data objects: a name, a GUID, a flags word and a handle; loadable from
// a file of their own named by type, GUID and language, platform and generation.
#pragma once
#include <atomic>
#include <cstdint>

#include "core/cGUID.h"
#include "core/cHandle.h"
#include "core/cName.h"
#include "core/cNamed.h"
#include "core/cVector.h"

class cFile;
class cFilename;
class cGroup;
class cMemPool;
class cStr;

// Platform folders by id (null above 9), generation folders (null but for 0 to 2),
// and the configured generation (1 unless one is configured).
const char* cGetPlatformName(int platform);
const char* cGetGenerationName(int generation);
int cGetCurrentGeneration();

class cObject : public cNamed {
    cDECLARE_TYPE(cObject)

    enum eFlags : unsigned int {
        kDirty = 0x1,
        kPlatformSpecific = 0x2,  // the file lies in the platform folder
        kRefForced = 0x4,         // listed in its factory's data, or in an internal group
        kLoadFailed = 0x8,        // a placeholder whose data did not load
        kLoaded = 0x10,
        kNoEdit = 0x20,
        kForceExternal = 0x40,
        kLanguageSpecific = 0x100,  // the file lies in the language folder
        kLanguageSpecificDependency = 0x200,
        kPlatformSpecificDependency = 0x400,
        kClearedOnSave = 0x800,
        kGenerationSpecific = 0x1000,  // the file lies in the generation folder
        kGenerationSpecificDependency = 0x2000,
        kPersistedFlags = kNoEdit | kForceExternal,
        // One bit per reference mask, from bit 18 up.
        kVisitMarks = 0xFFFC0000u,
        kDynamicLoadMarks = 0x000C0000u,
    };

    // What an object file's header block holds.
    struct cFileInfo {
        cGUID guid;
        cName name;
        unsigned int typeId = 0;
        uint16_t stamp = 0;
        unsigned int memorySize = 0;
        unsigned int userData = 0;
    };

    explicit cObject(cBase* owner) : cNamed(owner) {}
    // Tells its group, then leaves the handle table.
    ~cObject() override;
    // The name, and the source's force-external bit ORed in; nothing else.
    cObject& operator=(const cObject& source);

    // The virtual interface added here, after cNamed's.
    // Writes the object's file; no file can be created here, so false unless the
    // object is a placeholder whose load failed (true without writing).
    virtual bool Save();
    // Reads the object's own file; false when it does not open, else Read's result.
    // A failed Read leaves the object flagged 0x8 as well as loaded.
    virtual bool Load();
    // Other files this object's data is made from (none here).
    virtual void GetExternalDependencies(cVector<cFilename>& files) const;
    virtual unsigned int GetUserData() const;

    // A copy in the pool's factory under a fresh GUID; null without a factory.
    cBase* Copy(cMemPool* pool, cBase* owner) const override;
    void SetDirty() override;
    bool IsEditable() const override;
    // The name block and, from version 2, the persisted flags; versions 1 and 2.
    bool Read(cFile& file, cMemPool* pool) override;
    // The callback, then this data set's marks when the object is registered.
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;
    // As cNamed's, but the number is the object key modulo 1000, so one GUID always
    // gives the same name.
    void GenerateName(const char* base) override;
    // Every data class copies its own fields.
    void AssignCopy(const cBase* source) override = 0;
    void Write(cFile& file) const;

    // Identity.
    const cGUID& GetGUID() const { return m_guid; }
    // Before registration: the handle table bins objects by their GUID.
    void SetGUID(const cGUID& guid) { m_guid = guid; }
    const cHandle& GetHandle() const { return m_handle; }
    unsigned int GetFlags() const { return m_nFlags.load(std::memory_order_relaxed); }
    void SetFlags(unsigned int on) { m_nFlags.fetch_or(on, std::memory_order_relaxed); }
    void ClearFlags(unsigned int off) { m_nFlags.fetch_and(~off, std::memory_order_relaxed); }
    uint16_t GetStamp() const { return m_nStamp; }
    unsigned int GetMemorySize() const { return m_nMemorySize; }
    // For objects made at run time inside a block of their own, whose size no load
    // recorded.
    void SetMemorySize(unsigned int size) { m_nMemorySize = size; }

    bool IsExternal() const;
    bool IsLoaded() const { return (GetFlags() & kLoaded) != 0; }
    bool DidLoadFail() const { return (GetFlags() & kLoadFailed) != 0; }
    bool IsRefForced() const { return (GetFlags() & kRefForced) != 0; }
    bool IsPlatformSpecific() const { return (GetFlags() & kPlatformSpecific) != 0; }
    bool IsLanguageSpecific() const { return (GetFlags() & kLanguageSpecific) != 0; }
    bool IsGenerationSpecific() const { return (GetFlags() & kGenerationSpecific) != 0; }
    bool IsLanguageSpecificDependency() const { return (GetFlags() & kLanguageSpecificDependency) != 0; }
    bool IsPlatformSpecificDependency() const { return (GetFlags() & kPlatformSpecificDependency) != 0; }
    bool IsGenerationSpecificDependency() const { return (GetFlags() & kGenerationSpecificDependency) != 0; }
    bool IsForceExternal() const { return (GetFlags() & kForceExternal) != 0; }
    bool IsDynamicallyLoaded() const { return (GetFlags() & kDynamicLoadMarks) != 0; }
    void SetNoEdit(bool on) { on ? SetFlags(kNoEdit) : ClearFlags(kNoEdit); }

    // Reference visiting (marks of the data sets that reach this object).
    bool WasReferenceVisited(unsigned int mask) const { return (GetFlags() & mask & kVisitMarks) != 0; }
    void ClearVisitedReferences(unsigned int mask) { ClearFlags(mask & kVisitMarks); }
    // Whether the object goes when the pool is reset (its memory lies there) or when
    // the data sets of the mask are unloaded (they are all that reach it).
    static bool WillBeDeleted(const cBase* object, const cMemPool* pool, unsigned int mask);

    // Files.
    static bool ReadHeader(cFile& file, cFileInfo* info);
    // Writes the header block; answers the position of its first field.
    unsigned int WriteHeader(cFile& file);
    static bool GetFileInfo(const char* path, cFileInfo* info);

    // Data-file names: the data directory (or the cache directory), the type's
    // directory, optional language, platform or generation folders (-1 for none; a
    // platform folder excludes a generation folder), the GUID text and the type's
    // extension ("cache" for the cache). Relative names start at the type's directory.
    static void BuildFilename(const cType* type, const cGUID& guid, int language, int platform, int generation,
                              cStr* out, bool relative, bool cache);
    // The flag form; note the order: platform, language, generation.
    static void BuildFilename(const cType* type, const cGUID& guid, bool platform, bool language, bool generation,
                              cStr* out, bool relative, bool cache);
    void GetFilename(cStr* out) const;
    // "%s/%s/%s/%s.loc": data directory, type directory, current language, GUID.
    static void GetLocalizedFilename(const cType* type, const cGUID& guid, cStr* out);
    void GetLocalizedFilename(cStr* out) const;

    // Names.
    static bool GetNameFromGUID(const cGUID& guid, const cType* type, bool, bool, bool, cName* out);
    // "Name <Type>" for the object and its owners up to the first persistent object,
    // outermost first, joined by " : "; "<none>" for null. The buffer holds at least
    // 256 bytes; longer chains are cut there.
    static void BuildFullName(const cBase* object, char* out);

    // The first persistent object (or external one) from the object up its owners.
    static cObject* GetObjectOwner(cBase* object);
    static cObject* GetExternalOwner(cBase* object);

private:
    friend class cManager;
    friend class cGroup;
    friend class cFactory;

    cGUID m_guid;
    // One word for the loaded state and the visit marks: a load on the loader thread
    // marks what it reaches (shared objects too) while the main thread reads them.
    std::atomic<unsigned int> m_nFlags{0};
    uint16_t m_nStamp = 0;
    unsigned int m_nMemorySize = 0;
    cHandle m_handle;
    cObject* m_pNextInGroup = nullptr;
    cObject* m_pPrevInGroup = nullptr;
    cObject* m_pNextInBin = nullptr;
    cObject* m_pPrevInBin = nullptr;
};
