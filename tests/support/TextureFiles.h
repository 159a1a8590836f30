// Texture records read the way a factory reads them: written with the shared
// writers to a file on a test disc, read into an object made in a pool that names a
// video pool for the images.
#pragma once
#include <functional>
#include <vector>

#include "core/cFile.h"
#include "core/cMemPool.h"
#include "platform/eVideo.h"
#include "render/eTexture.h"
#include "sdk/hostcontrol_dvd.h"
#include "tests/support/DiscFolder.h"
#include "tools/lib/DataFileWriter.h"
#include "tools/lib/TextureWriter.h"

namespace fixture {

class TextureFiles {
public:
    TextureFiles() {
        host::ResetDVD();
        pool.SetValue(eVideo::GetVideoPoolId(), &video);
    }
    ~TextureFiles() { Drop(); }
    // Deletes what was read so far.
    void Drop() {
        for (cBase* o : m_made) delete o;
        m_made.clear();
    }
    TextureFiles(const TextureFiles&) = delete;
    TextureFiles& operator=(const TextureFiles&) = delete;

    static std::vector<uint8_t> Bytes(const std::function<void(DataFileWriter&)>& body) {
        DataFileWriter w;
        body(w);
        return w.Finish();
    }
    // A new object of the type read from the bytes; `ok` gets what Read answered.
    template <typename T>
    T* Read(const std::vector<uint8_t>& bytes, bool* ok = nullptr) {
        T* object = static_cast<T*>(T::New(&pool, nullptr));
        m_made.push_back(object);
        disc.Write("texture.txr", bytes);
        cFile f;
        const bool read = f.Open("texture.txr") && object->Read(f, &pool);
        if (ok) *ok = read;
        return object;
    }
    template <typename T>
    T* Read(const std::function<void(DataFileWriter&)>& body, bool* ok = nullptr) {
        return Read<T>(Bytes(body), ok);
    }
    // A texture map of the desc in the latest version.
    eTextureMap* Map(const render::TextureMapDesc& desc, bool* ok = nullptr) {
        return Read<eTextureMap>([&](DataFileWriter& w) { render::WriteTextureMap(w, desc); }, ok);
    }

    cDynamicMemPool pool{"TextureFiles", 1u << 16, cMemAllocator::kTolerateFailure, 1.0f};
    cDynamicMemPool video{"TextureFilesVideo", 1u << 21, cMemAllocator::kTolerateFailure, 1.0f};
    DiscFolder disc;

private:
    std::vector<cBase*> m_made;
};

}  // namespace fixture
