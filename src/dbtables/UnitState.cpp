#include "dbtables/UnitState.h"

#include "rtl/Units.h"

namespace Zavolant {

namespace {

// A plain flag, constant-initialised: it is read after the state object has
// died at process exit.
bool Finalizing = false;

void Finalize(ZAVODbTablesState& State) {
    Finalizing = true;
    // A copy, so that a finalizer registering another one does not disturb
    // the walk.
    auto finalizers = State.Finalizers;
    for (auto it = finalizers.rbegin(); it != finalizers.rend(); ++it)
        if (*it) (*it)();
    State.ConfigIniFile.reset();
    State.CustomConfigFileName.clear();
}

}  // namespace

// The state is a function-local static made on first use, so it dies after
// everything made before it and its finalization still finds them alive.
// Finalizing stays set: the process is ending.
ZAVODbTablesState::~ZAVODbTablesState() {
    try {
        Finalize(*this);
    } catch (...) {
        // Nothing can report a failure at process exit.
    }
}

ZAVODbTablesState& DbTablesState() {
    static ZAVODbTablesState state;
    return state;
}

void RegisterDbTablesFinalizer(std::function<void()> Finalizer) {
    DbTablesState().Finalizers.push_back(std::move(Finalizer));
}

void ZAVODbTablesFinalize() {
    // Afterwards the unit is as freshly loaded, also when a step raised.
    struct Done {
        ~Done() { Finalizing = false; }
    } done;
    Finalize(DbTablesState());
}

bool DbTablesFinalizing() { return Finalizing; }

// The body has nothing to run: the state is made on first use, without a
// connections file.
void ZAVODbTablesInitialization() { Rtl::InitializeUnit("ZAVODbTables", {}); }

void ZAVODbTablesFinalization() { Rtl::FinalizeUnit("ZAVODbTables", ZAVODbTablesFinalize); }

}  // namespace Zavolant
