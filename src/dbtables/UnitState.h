#pragma once
// Process-wide state of unit ZAVODbTables and its finalization.
//
// ZAVODbTablesFinalize runs, in this order: the registered finalizers (last
// registered first; the default session's release is one of them), the
// release of the cached connections file, the reset of the custom
// connections-file name. It also runs once at process exit, and it may run
// any number of times: after it the unit is as freshly loaded, so tests use
// it to start clean.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rtl/IniFiles.h"

namespace Zavolant {

struct ZAVODbTablesState {
    ZAVODbTablesState() = default;
    ZAVODbTablesState(const ZAVODbTablesState&) = delete;
    ZAVODbTablesState& operator=(const ZAVODbTablesState&) = delete;
    ~ZAVODbTablesState();

    // When not empty, replaces the registry lookup of the connections file.
    std::string CustomConfigFileName;
    // The cached connections file: made on first need, never reloaded.
    std::unique_ptr<Rtl::TMemIniFile> ConfigIniFile;
    // Run first by the finalization, last registered first. Each must cope
    // with running again after a finalization (e.g. nothing left to free).
    std::vector<std::function<void()>> Finalizers;
};

// The one state object of the process (made on first use).
ZAVODbTablesState& DbTablesState();

// Adds a step to the unit's finalization (see above).
void RegisterDbTablesFinalizer(std::function<void()> Finalizer);

void ZAVODbTablesFinalize();

// The unit's initialization and finalization as a module that uses the unit
// runs them when it is loaded and unloaded: the unit is initialized once
// however many modules use it, and finalized (ZAVODbTablesFinalize) when the
// last of them is unloaded.
void ZAVODbTablesInitialization();
void ZAVODbTablesFinalization();

// True while ZAVODbTablesFinalize runs, and from the process-exit
// finalization on for good: what the finalization reaches (a session's or a
// component's destructor, an event handler) must not make a new default
// session that nothing would free.
bool DbTablesFinalizing();

}  // namespace Zavolant
