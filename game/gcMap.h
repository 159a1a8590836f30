// The current map of the game flow. So far only its object request, the record in
// which objects to load are listed and sent in bit streams.
#pragma once
#include "core/cGUID.h"

class cInStream;
class cObject;
class cOutStream;
class cType;

class gcMap {
public:
    // One object to load: its type and GUID, the reference bits it is marked with
    // once loaded, and the object when it is there.
    struct cObjectLoad {
        const cType* m_pType = nullptr;
        cObject* m_pObject = nullptr;
        cGUID m_guid;
        unsigned int m_nReferenceMask = 0;

        // The type id (0 for none), the GUID and the mask, each 32-bit field unsigned
        // in short form. Reading finds the type by its id and leaves no object.
        void Write(cOutStream& out) const;
        void Read(cInStream& in);
    };
};
