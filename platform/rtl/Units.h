#pragma once
// Unit initialization and finalization across modules. A unit that several
// loaded modules use is initialized once: each module that uses it takes a
// reference when it is loaded (InitializeUnit) and gives it back when it is
// unloaded (FinalizeUnit), in the reverse order. The unit's initialization
// body runs when the first reference is taken, its finalization body when
// the last one is given back.
#include <functional>
#include <string>
#include <vector>

namespace Zavolant::Rtl {

using TUnitBody = std::function<void()>;

void InitializeUnit(const std::string& Unit, const TUnitBody& Initialization);
// A unit without a reference is left alone.
void FinalizeUnit(const std::string& Unit, const TUnitBody& Finalization);

// The references the loaded modules hold on Unit.
int UnitReferences(const std::string& Unit);
// How often the initialization body of Unit has run in this process.
int UnitInitializations(const std::string& Unit);
// Every step so far, in order: "Initialize <unit>" and "Finalize <unit>",
// one per call, whether or not the body ran.
const std::vector<std::string>& UnitLog();

}  // namespace Zavolant::Rtl

// A host that loads packages (and with them the runtime library) without
// linking the runtime sees their steps through this function, which it
// defines: it is called with each step as UnitLog records it. The log itself
// goes when the runtime library is unloaded; the host's copy stays.
extern "C" [[gnu::weak]] void ZavolantUnitStepHook(const char* Step);
