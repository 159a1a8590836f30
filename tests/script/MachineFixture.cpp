// The state machine tests' harness.
#include "tests/script/MachineFixture.h"

#include "core/cFile.h"

namespace machinetest {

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
    gcStateMachine* machine = static_cast<gcStateMachine*>(set->FindGroup(gcStateMachine::Type())->FindObject(G(n)));
    if (!machine) machine = Empty(n);
    const bool read = ReadInto(machine, fixture::MachineFile(m));
    if (ok)
        *ok = read;
    else
        EXPECT_TRUE(read);
    return machine;
}

}  // namespace machinetest
