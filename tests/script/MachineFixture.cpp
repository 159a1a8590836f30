// The state machine tests' harness.
#include "tests/script/MachineFixture.h"

#include <algorithm>
#include <cwchar>

#include "core/cFile.h"

namespace machinetest {

// Gives the state machine tests three node types that event data can name by type id, a builder
// for each one's record, and a loader that reads machines into the selection data set. Evaluating
// a capture action copies its run's record and parameters into one static that tests look at
// afterwards; a picker indexes a second static list. Both statics live as long as the process, so
// their contents carry over from one test to the next.
cDEFINE_TYPE(tCapture, gcAction, 0x7E5A0501u, "Test Capture", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(tPick, gcDesiredObject, 0x7E5A0502u, "Test Pick", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(tText, gcStringValue, 0x7E5A0503u, "Test Text", nullptr, nullptr, 4, 0);

Seen& Captured() {
    static Seen seen;
    return seen;
}

float tCapture::Evaluate() const {
    Seen& seen = Captured();
    ++seen.runs;
    // Either lookup can answer null, and the fields it would feed then keep the previous capture's
    // values; only the run count moves on every call.
    if (const gcEventStackData* data = gcEvent::GetCurStackData()) {
        std::copy(std::begin(data->m_fParams), std::end(data->m_fParams), seen.params);
        std::copy(std::begin(data->m_pTempObjects), std::end(data->m_pTempObjects), seen.temps);
        std::copy(std::begin(data->m_enumParams), std::end(data->m_enumParams), seen.enums);
    }
    if (const gcEventParams* params = gcEvent::GetCurParams()) {
        std::copy(std::begin(params->m_pParticipants), std::end(params->m_pParticipants), seen.participants);
        seen.transform = params->m_pTransform;
        seen.text = params->m_pText ? params->m_pText : L"(none)";
    }
    return 1.0f;
}

fixture::Node Capture() {
    return [](fixture::DataFileWriter& w) {
        w.Object(tCapture::Type()->GetTypeId());
        fixture::ActionBase(w);
    };
}

std::vector<cBase*>& Picks() {
    static std::vector<cBase*> picks;
    return picks;
}

bool tPick::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (!ReadSelectorBlock(block, 1, 1, file, pool)) return false;
    block.Read(m_nIndex);
    return !block.IsDamaged();
}

cBase* tPick::GetObject(bool) const {
    const std::vector<cBase*>& picks = Picks();
    // With two picks, indices 0 and 1 resolve while -1 and 2 give null.
    return m_nIndex >= 0 && m_nIndex < static_cast<int>(picks.size()) ? picks[m_nIndex] : nullptr;
}

void tPick::AssignCopy(const cBase* source) {
    if (const tPick* other = dcast<const tPick*>(source)) m_nIndex = other->m_nIndex;
}

fixture::Node Pick(int index) {
    return [=](fixture::DataFileWriter& w) {
        w.Object(tPick::Type()->GetTypeId()).Begin(1);
        fixture::DesiredBase(w);
        w.S32(index).End();
    };
}

bool tText::Read(cFile& file, cMemPool*) {
    cReadBlock block(file, 1);
    block.Skip();
    return block.GetVersion() == 1;
}

void tText::Get(wchar_t* out, int size) const {
    if (size <= 0) return;
    // wcsncpy adds no terminator when the text fills its count, so the last slot is set by hand:
    // size 5 yields "Open" and a null in out[4].
    wcsncpy(out, kText, static_cast<size_t>(size) - 1);
    out[size - 1] = L'\0';
}

fixture::Node Text() {
    return [](fixture::DataFileWriter& w) { w.Object(tText::Type()->GetTypeId()).Begin(1).End(); };
}

bool MachineTest::ReadInto(cBase* object, const std::vector<uint8_t>& bytes) {
    const std::string name = "object" + std::to_string(files++) + ".dat";
    disc.Write(name, bytes);
    cFile file;
    EXPECT_TRUE(file.Open(name.c_str()));
    const bool ok = object->Read(file, &objects);
    file.Close(true);
    return ok;
}

gcStateMachine* MachineTest::Machine(unsigned int n, const MachineData& m, bool* ok) {
    // A machine already made under this GUID is read in place, so pointers taken from Empty() stay
    // good.
    gcStateMachine* machine = static_cast<gcStateMachine*>(set->FindGroup(gcStateMachine::Type())->FindObject(G(n)));
    if (!machine) machine = Empty(n);
    const bool read = ReadInto(machine, fixture::MachineFile(m));
    // Passing ok hands the verdict to the caller, who may expect a failure; without it a failed
    // read fails the test.
    if (ok)
        *ok = read;
    else
        EXPECT_TRUE(read);
    return machine;
}

}  // namespace machinetest
