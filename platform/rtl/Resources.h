#pragma once
// Named binary resources of a module (a shared library or the program), as a
// module's resource section offers them: each module registers its resources
// when it is loaded and withdraws them when it is unloaded, so that a
// resource is found only while its module is loaded.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace Zavolant::Rtl {

using TResourceBytes = std::span<const std::uint8_t>;

// The bytes must outlive the registration (they are the module's own data).
// Registering a name again in the same module replaces it. Names compare
// without regard to letter case.
void RegisterResource(const std::string& Module, const std::string& Name, TResourceBytes Data);
// Withdraws every resource of Module.
void UnregisterResources(const std::string& Module);

// The resource Name of Module; empty when there is none.
TResourceBytes FindResource(const std::string& Module, const std::string& Name);
// The first module (in registration order) that holds a resource Name; empty
// when none does.
std::string FindResourceModule(const std::string& Name);
// The names of the resources of Module, in registration order.
std::vector<std::string> ResourceNames(const std::string& Module);

}  // namespace Zavolant::Rtl
