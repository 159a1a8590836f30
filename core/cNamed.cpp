// Named objects: the name, its copy and generated names.
#include "core/cNamed.h"

#include <cstdio>
#include <cstring>

#include "core/cRandom.h"
#include "core/cReadBlock.h"

// Gives an object a name and the ways to set, copy, store and generate it. SetName and a
// successful Read end in OnNameChanged, the hook for derived types, while AssignCopy changes the
// name without calling it. GenerateName goes through SetName and so reaches the hook too.
cDEFINE_TYPE(cNamed, cBase, 2, "Named", nullptr, nullptr, 4, 0);

cNamed::~cNamed() {}

bool cNamed::Read(cFile& file, cMemPool*) {
    cReadBlock block(file, 1);
    if (block.GetVersion() != 1) {
        block.Skip();
        return false;
    }
    m_name.Read(block);
    if (block.IsDamaged()) return false;
    OnNameChanged();
    return true;
}

void cNamed::Write(cFile& file) const {
    cWriteBlock block(file, 1);
    m_name.Write(block);
}

void cNamed::GetName(char* out) const {
    // Copies the closing zero as well, so out needs room for up to 36 bytes.
    if (out) memcpy(out, m_name.Get(), static_cast<size_t>(m_name.GetLength()) + 1);
}

void cNamed::AssignCopy(const cBase* source) {
    if (const cNamed* other = dcast<const cNamed*>(source)) m_name = other->m_name;
}

void cNamed::GenerateName(const char* base) {
    int n = base ? static_cast<int>(strlen(base)) : 0;
    while (n > 0 && base[n - 1] >= '0' && base[n - 1] <= '9') --n;
    if (n > kGeneratedBaseLength) n = kGeneratedBaseLength;
    // Names come from the internal stream, so they never disturb gameplay draws.
    char text[kGeneratedBaseLength + 8];
    // "Door12" with a draw of 7 gives "Door007"; 32 characters and three digits just fill the 35 a
    // name keeps.
    snprintf(text, sizeof text, "%.*s%03i", n, base ? base : "", static_cast<int>(cIRand() % 1000));
    SetName(text);
}

void cNamed::OnNameChanged() {}

void cNamed::SetName(const char* name) {
    m_name.SetText(name, cName::kMaxLength);
    OnNameChanged();
}
