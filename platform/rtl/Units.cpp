#include "rtl/Units.h"

#include <map>

namespace Zavolant::Rtl {

namespace {

struct UnitState {
    int References = 0;
    int Initializations = 0;
};

// Modules call in from their static initializers and destructors. Made on
// first use, from inside the first module's initializer, so it is destroyed
// after every module has given its references back (and with the runtime
// library when that is unloaded).
struct Registry {
    std::map<std::string, UnitState> Units;
    std::vector<std::string> Log;
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

void LogStep(Registry& R, std::string Step) {
    if (ZavolantUnitStepHook) ZavolantUnitStepHook(Step.c_str());
    R.Log.push_back(std::move(Step));
}

}  // namespace

void InitializeUnit(const std::string& Unit, const TUnitBody& Initialization) {
    Registry& r = TheRegistry();
    LogStep(r, "Initialize " + Unit);
    UnitState& state = r.Units[Unit];
    if (state.References++ > 0) return;
    ++state.Initializations;
    if (Initialization) Initialization();
}

void FinalizeUnit(const std::string& Unit, const TUnitBody& Finalization) {
    Registry& r = TheRegistry();
    LogStep(r, "Finalize " + Unit);
    auto it = r.Units.find(Unit);
    if (it == r.Units.end() || it->second.References == 0) return;
    if (--it->second.References > 0) return;
    if (Finalization) Finalization();
}

int UnitReferences(const std::string& Unit) {
    auto it = TheRegistry().Units.find(Unit);
    return it == TheRegistry().Units.end() ? 0 : it->second.References;
}

int UnitInitializations(const std::string& Unit) {
    auto it = TheRegistry().Units.find(Unit);
    return it == TheRegistry().Units.end() ? 0 : it->second.Initializations;
}

const std::vector<std::string>& UnitLog() { return TheRegistry().Log; }

}  // namespace Zavolant::Rtl
