#pragma once
// Unit ZAVORegister of the design-time package dclZavolant: the routine the
// host calls after loading the package.
namespace Zavolant::ZAVORegister {

// Puts the components on the palette page "Zavolant" and registers the
// library's field classes for streaming and with the fields editor. Checks
// nothing: what the registration routines raise reaches the host.
void Register();

}  // namespace Zavolant::ZAVORegister
