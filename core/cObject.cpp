// Persistent objects: identity and flags, the object's own block, object files
// (header, load, the inert save), data-file names and the naming helpers.
#include "core/cObject.h"

#include <cstdio>
#include <cstring>

#include "core/cDevReport.h"
#include "core/cFactory.h"
#include "core/cFile.h"
#include "core/cFileSystem.h"
#include "core/cGroup.h"
#include "core/cLanguage.h"
#include "core/cManager.h"
#include "core/cMemPool.h"
#include "core/cReadBlock.h"
#include "core/cStr.h"

// Gives named objects a lasting identity, flags and a file of their own. The GUID, the type and
// the folder flags decide the file name; Load opens that file, reads an outer block holding the
// header and then the object's own block, and records the outcome in the flags. Save builds the
// same layout in the same order and may add a dependency table, whose position it patches into the
// header. The flags word also carries the visit marks, which WillBeDeleted weighs to tell whether
// an object outlives an unload.
cDEFINE_TYPE(cObject, cNamed, 3, "Object", nullptr, nullptr, 0, 0);

namespace {

// The index is the platform id, so the order must stay: id 3 gives the folder "wii". The range
// check takes its bound from the array and follows when a name is added.
const char* const kPlatformNames[] = {"pc", "ps3", "x360", "wii", "ps2", "psp", "3ds", "ngp", "pcr", "wiiu"};
const char* const kGenerationNames[] = {"gen0", "gen1", "gen2"};

// Nothing in the program configures a generation.
int s_nConfiguredGeneration = -1;

// Stands in for a null text, because passing null to a %s format is undefined.
const char* Text(const char* s) { return s ? s : ""; }

}  // namespace

const char* cGetPlatformName(int platform) {
    return platform >= 0 && platform < static_cast<int>(sizeof kPlatformNames / sizeof kPlatformNames[0])
               ? kPlatformNames[platform]
               : nullptr;
}

const char* cGetGenerationName(int generation) {
    return generation >= 0 && generation < static_cast<int>(sizeof kGenerationNames / sizeof kGenerationNames[0])
               ? kGenerationNames[generation]
               : nullptr;
}

// With the value at -1 this answers 1, which names the folder "gen1".
int cGetCurrentGeneration() { return s_nConfiguredGeneration >= 0 ? s_nConfiguredGeneration : 1; }

// --- Identity ------------------------------------------------------------------------------

cObject::~cObject() {
    // A handle value of zero means the object was never registered, and then there is nothing to
    // undo. The group is told while the object is still registered. Derived destructors have
    // already run, so only the cObject part may be used by either call.
    if (m_handle.GetValue()) {
        if (cGroup* group = dcast<cGroup*>(GetOwner())) group->OnObjectDeleted(this);
        cManager::Remove(this);
    }
}

cObject& cObject::operator=(const cObject& source) {
    cNamed::operator=(source);
    // Only adds the bit: a target that already has it keeps it when the source does not. The GUID,
    // handle, stamp and list links stay the target's own, so assignment never changes identity.
    SetFlags(source.GetFlags() & kForceExternal);
    return *this;
}

cBase* cObject::Copy(cMemPool* pool, cBase*) const {
    cFactory* factory = pool ? pool->GetFactory() : nullptr;
    // The copy gets its own GUID, so it can be told apart from its source; the owner passed in
    // plays no part.
    return factory ? factory->CopyObject(this, cGUID::Generate()) : nullptr;
}

void cObject::SetDirty() {}

bool cObject::IsEditable() const { return false; }

bool cObject::IsExternal() const {
    // The answer comes from the type alone; the object's force-external flag is a separate
    // question.
    const cType* type = GetType();
    return type && type->IsExternal();
}

void cObject::GetExternalDependencies(cVector<cFilename>&) const {}

unsigned int cObject::GetUserData() const { return 0; }

void cObject::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                              unsigned int) {
    // The callback runs before the marks are set, so it can still ask WasReferenceVisited whether
    // an earlier visit reached this object.
    if (callback) callback(from, this, user);
    // The mask is cut to the mark bits so that a visit cannot alter the loaded or folder flags in
    // the same word.
    if (m_handle.GetValue()) SetFlags(mask & kVisitMarks);
}

void cObject::GenerateName(const char* base) {
    int n = base ? static_cast<int>(strlen(base)) : 0;
    while (n > 0 && base[n - 1] >= '0' && base[n - 1] <= '9') --n;
    if (n > kGeneratedBaseLength) n = kGeneratedBaseLength;
    char text[kGeneratedBaseLength + 8];
    // A key of 48007 gives 7, so "Door12" becomes "Door007". Keys that differ by a multiple of
    // 1000 give the same name for the same base, so the result is repeatable but not unique.
    snprintf(text, sizeof text, "%.*s%03u", n, base ? base : "", cObjectKey(this).GetValue() % 1000u);
    SetName(text);
}

bool cObject::WillBeDeleted(const cBase* object, const cMemPool* pool, unsigned int mask) {
    if (!object) return false;
    // Memory inside the pool goes with it whatever the marks say, so this is tested before the
    // mask.
    if (pool && pool->GetAllocator() && pool->GetAllocator()->Contains(object)) return true;
    if (!mask) return false;
    const cObject* owner = GetObjectOwner(const_cast<cBase*>(object));
    if (!owner) return false;
    const unsigned int marks = owner->GetFlags() & kVisitMarks;
    // True only when every mark lies within the mask. Marks 0x40000 with mask 0xC0000 go; marks
    // 0x140000 with mask 0x40000 leave 0x100000, another data set that still reaches the object.
    // An object without marks is not counted as going.
    return marks != 0 && (marks & ~mask) == 0;
}

// --- The object's own block ---------------------------------------------------------------

bool cObject::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 2);
    const unsigned int version = block.GetVersion();
    // The name has a block of its own nested in this one, so it must be read before the flags that
    // follow it.
    if (version < 1 || version > 2 || !cNamed::Read(file, pool)) {
        block.Skip();
        return false;
    }
    // Version 1 ends after the name, and the flags then stay as they were.
    if (version >= 2) {
        // A block too short for its flags is not trusted to hold them.
        if (block.GetBytesLeft() < 2) {
            block.Skip();
            return false;
        }
        unsigned short stored = 0;
        block.Read(stored);
        // Only the persisted bits come from data, whatever else a file sets; the marks
        // and everything above bit 15 belong to the run that read it.
        const unsigned int kept = GetFlags() & ~static_cast<unsigned int>(kPersistedFlags) & 0xFFFFu;
        // Flags 0x10 with a stored 0x63 become 0x70: bits 0x20 and 0x40 are taken from the file,
        // while its 0x3 is ignored.
        m_nFlags.store(kept | (stored & kPersistedFlags), std::memory_order_relaxed);
    }
    return true;
}

void cObject::Write(cFile& file) const {
    cWriteBlock block(file, 2);
    cNamed::Write(file);
    block.Write(static_cast<unsigned short>(GetFlags() & kPersistedFlags));
}

// --- Object files ---------------------------------------------------------------------------

bool cObject::ReadHeader(cFile& file, cFileInfo* info) {
    cReadBlock block(file, 2);
    int dependencies = 0;
    // Read only to move past it: loading does not use the table's position.
    block.Read(dependencies);
    unsigned int stamp = info->stamp;
    block.Read(stamp);
    // The field is 32 bits wide in the file, but the stamp keeps only its low 16.
    info->stamp = static_cast<uint16_t>(stamp & 0xFFFFu);
    block.Read(info->guid);
    info->name.Read(block);
    block.Read(info->typeId);
    block.Read(info->userData);
    // A version 1 header has no size field, so memorySize keeps the value the caller gave it.
    if (block.GetVersion() >= 2) block.Read(info->memorySize);
    const bool ok = !block.IsDamaged();
    block.Skip();
    return ok;
}

unsigned int cObject::WriteHeader(cFile& file) {
    // A fresh GUID supplies 16 new bits at each write for platform 0; other targets get a stamp of
    // 0.
    m_nStamp = cFile::s_nTargetPlatformId == 0 ? static_cast<uint16_t>(cGUID::Generate().a) : 0;
    cWriteBlock block(file, 2);
    // Taken after the block is opened, so it is the position of the first field and not of the
    // block. Save returns here to patch that field.
    const unsigned int at = file.GetCurrentPos();
    // Without a dependency table the field names its own position.
    block.Write(static_cast<int>(at));
    block.Write(static_cast<unsigned int>(m_nStamp));
    block.Write(m_guid);
    m_name.Write(block);
    block.Write(GetType()->GetTypeId());
    block.Write(GetUserData());
    block.Write(m_nMemorySize);
    return at;
}

bool cObject::GetFileInfo(const char* path, cFileInfo* info) {
    cFile file;
    if (!file.Open(path)) return false;
    // The header's block lies inside this outer one, so the outer block has to be opened first.
    cReadBlock outer(file, 1);
    ReadHeader(file, info);
    // Only the header is wanted: closed here, the file reads neither the outer
    // block's end nor its trailer when the block goes.
    file.Close(false);
    return true;
}

bool cObject::Load() {
    cStr path;
    GetFilename(&path);
    cFile file;
    char fault[160];
    if (!file.Open(path)) {
        file.DescribeFault(fault, sizeof fault);
        cDevReport("Load [%s]: %s\n", path.Get(), fault);
        return false;
    }
    bool ok;
    cFileInfo info;
    // The previous reading type is kept and put back after the read, so this load leaves the
    // file's setting as it found it.
    const cType* reading = file.SetReadingType(GetType());
    {
        // The inner scope ends the outer block while the file is still open; Close must come after
        // it.
        cReadBlock outer(file, 1);
        ReadHeader(file, &info);
        ClearFlags(kDirty);
        // The object's data goes to the pool found from the object's own address.
        ok = Read(file, cMemPool::GetPoolFromPtr(this));
        // Whatever follows the object's data (a dependency table) is not read.
        outer.Skip();
    }
    file.SetReadingType(reading);
    file.Close(true);
    // The file and why it did not read whole, on one line, before the caller stops
    // or goes on without it.
    if (!ok || file.GetFault() != cFile::kFaultNone) {
        file.DescribeFault(fault, sizeof fault);
        cDevReport("Load [%s]: %s\n", path.Get(), fault[0] ? fault : "its data did not read");
    }
    m_nStamp = info.stamp;
    // Set after a failed Read too, which leaves both 0x10 and 0x8, so callers that need real data
    // must test DidLoadFail as well as IsLoaded.
    SetFlags(kLoaded);
    // A half-read object stays a placeholder: it must not pass for loaded data.
    if (!ok) SetFlags(kLoadFailed);
    return ok;
}

bool cObject::Save() {
    // Writing a placeholder would replace the stored data with its half-read state.
    if (GetFlags() & kLoadFailed) return true;
    cStr path;
    GetFilename(&path);
    cFile file;
    if (!file.Create(path)) return false;

    // The file lists its own object first; writing never gets this far here.
    file.AddDependency(this);
    {
        cWriteBlock outer(file, 1);
        const unsigned int headerAt = WriteHeader(file);
        Write(file);
        if (cFile::s_nTargetPlatformId == 0) {
            // Taken before the table's block is opened, so the header will point at the block
            // itself.
            const unsigned int tableAt = file.GetCurrentPos();
            cWriteBlock table(file, 1);
            const unsigned int back = file.GetCurrentPos();
            // Goes back to replace the position the header wrote for itself, then returns to go on
            // with the table. With the table at 400, the first header field changes to 400.
            file.SetCurrentPos(headerAt);
            table.Write(static_cast<int>(tableAt));
            file.SetCurrentPos(back);

            int count = 0;
            for (int i = 0; i < file.GetDependencyCount(); ++i) {
                const cObject* dep = file.GetDependency(i);
                if (!dep) continue;
                cVector<cFilename> names;
                dep->GetExternalDependencies(names);
                // One entry for the object and one for each external file: two objects, one of
                // them with three files, give 5. This pass must skip and count just as the writing
                // pass below does, or the count would not match the entries.
                count += 1 + names.GetSize();
            }
            table.Write(count);
            // Names relative to the data directory: built with it set to ".".
            cStr dataDir = cFile::s_dataDir;
            cFile::SetDataDirectory(".");
            for (int i = 0; i < file.GetDependencyCount(); ++i) {
                const cObject* dep = file.GetDependency(i);
                if (!dep) continue;
                cStr name;
                dep->GetFilename(&name);
                table.Write(dep->GetType()->GetTypeId());
                table.Write(dep->GetGUID());
                name.Write(table);
                cVector<cFilename> names;
                dep->GetExternalDependencies(names);
                for (int k = 0; k < names.GetSize(); ++k) {
                    // An external file has no type or GUID, so -1 and a default GUID fill their
                    // places and each entry keeps the same three fields.
                    table.Write(-1);
                    table.Write(cGUID());
                    // The name is passed as an argument so that a percent sign in it is not taken
                    // as a format.
                    cStr text("%s", names[k].Get());
                    text.Write(table);
                }
            }
            cFile::SetDataDirectory(dataDir);
        }
        ClearFlags(kDirty | kClearedOnSave);
    }
    file.Close(false);
    return true;
}

// --- File names ---------------------------------------------------------------------------

void cObject::BuildFilename(const cType* type, const cGUID& guid, int language, int platform, int generation,
                            cStr* out, bool relative, bool cache) {
    const char* directory = type ? Text(type->GetDataDirectory()) : "";
    if (relative)
        out->Set("%s/", directory);
    else
        out->Set("%s/%s/", cache ? cFile::s_dataCacheDir.Get() : cFile::s_dataDir.Get(), directory);
    // The language folder comes before the platform or generation folder, and a reader must use
    // the same order to find the file.
    if (language >= 0) out->Append("%s/", cLanguage::GetLanguageShortName(language));
    // An id without a name gives no folder rather than an empty one.
    if (platform >= 0) {
        // Platform 3 adds "wii/" and the generation is then ignored. An id such as 12 has no name
        // and adds nothing, nor is the generation tried in its place.
        if (const char* name = cGetPlatformName(platform)) out->Append("%s/", name);
    } else if (generation >= 0) {
        if (const char* name = cGetGenerationName(generation)) out->Append("%s/", name);
    }
    char text[cGUID::kTextSize];
    out->Append("%s.%s", guid.GetText(text), cache ? "cache" : (type ? Text(type->GetFileExtension()) : ""));
}

void cObject::BuildFilename(const cType* type, const cGUID& guid, bool platform, bool language, bool generation,
                            cStr* out, bool relative, bool cache) {
    // The order changes here from platform, language, generation to language, platform,
    // generation. The int arguments select the form above; a flag that is off becomes -1, which
    // means no folder.
    BuildFilename(type, guid, language ? static_cast<int>(cLanguage::s_textLanguage) : -1,
                  platform ? cGetCurrentPlatform() : -1, generation ? cGetCurrentGeneration() : -1, out, relative,
                  cache);
}

void cObject::GetFilename(cStr* out) const {
    // The folder flags are not among the persisted ones, so they must be set before Load asks for
    // the name.
    BuildFilename(GetType(), m_guid, IsPlatformSpecific(), IsLanguageSpecific(), IsGenerationSpecific(), out, false,
                  false);
}

void cObject::GetLocalizedFilename(const cType* type, const cGUID& guid, cStr* out) {
    char text[cGUID::kTextSize];
    // The language folder is used whatever the object's flags say, and no platform or generation
    // folder is added.
    out->Set("%s/%s/%s/%s.loc", cFile::s_dataDir.Get(), type ? Text(type->GetDataDirectory()) : "",
             cLanguage::GetLanguageShortName(cLanguage::s_textLanguage), guid.GetText(text));
}

void cObject::GetLocalizedFilename(cStr* out) const { GetLocalizedFilename(GetType(), m_guid, out); }

// --- Names and owners -----------------------------------------------------------------------

bool cObject::GetNameFromGUID(const cGUID& guid, const cType*, bool, bool, bool, cName* out) {
    // The name is the GUID's own text, so no lookup is needed and the answer is always true.
    char text[cGUID::kTextSize];
    *out = cName(guid.GetText(text));
    return true;
}

void cObject::BuildFullName(const cBase* object, char* out) {
    if (!object) {
        strcpy(out, "<none>");
        return;
    }
    cStr result;
    // Each owner is put in front of what is already there: "Arm <Node>" owned by a persistent
    // "Hero <Model>" becomes "Hero <Model> : Arm <Node>".
    for (const cBase* o = object; o; o = o->GetOwner()) {
        char name[cStr::kSize];
        // A GetName that writes nothing then leaves an empty name, and the entry is just "<Type>".
        name[0] = 0;
        o->GetName(name);
        const cType* type = o->GetType();
        const char* display = type ? Text(type->GetFriendlyName()) : "";
        // Built in a second string because the old result is itself an argument of the format.
        cStr next;
        next.Set("%s%s%s%s%s%s", name, name[0] ? " <" : "<", display, ">", result.IsEmpty() ? "" : " : ",
                 result.Get());
        result = next;
        // Tested after the entry is added, so the persistent object is part of the name.
        if (dcast<const cObject*>(o)) break;
    }
    memcpy(out, result.Get(), static_cast<size_t>(result.GetLength()) + 1);
}

cObject* cObject::GetObjectOwner(cBase* object) {
    // The search starts at the object itself, so a persistent object is its own answer.
    for (cBase* o = object; o; o = o->GetOwner())
        if (cObject* found = dcast<cObject*>(o)) return found;
    return nullptr;
}

cObject* cObject::GetExternalOwner(cBase* object) {
    for (cBase* o = object; o; o = o->GetOwner()) {
        cObject* found = dcast<cObject*>(o);
        // Persistent objects of types that are not external are passed over and the search goes on
        // to their owners.
        if (found && found->IsExternal()) return found;
    }
    return nullptr;
}
