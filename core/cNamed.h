// A base object with a name: the root of every named sub-object and of the
// persistent objects.
#pragma once
#include "core/cBase.h"
#include "core/cName.h"

class cNamed : public cBase {
    cDECLARE_TYPE(cNamed)

    // At most this many characters of a base name are kept before the number.
    static constexpr int kGeneratedBaseLength = 32;

    explicit cNamed(cBase* owner) : cBase(owner) {}
    ~cNamed() override;

    // A version-1 block holding the name; any other version is skipped and false.
    bool Read(cFile& file, cMemPool* pool) override;
    void Write(cFile& file) const;

    void GetName(char* out) const override;
    void AssignCopy(const cBase* source) override;
    // The base without its trailing digits (at most 32 characters) followed by a
    // random number of three digits.
    virtual void GenerateName(const char* base);
    virtual void OnNameChanged();

    // Sets the name (cut to 35 characters), then calls OnNameChanged.
    void SetName(const char* name);
    const cName& GetNameRef() const { return m_name; }

protected:
    cName m_name;
};
