#pragma once
// What the shared libraries export. Everything in namespace Zavolant is the
// libraries' interface (a linker version script keeps the rest, such as the
// standard library's template instantiations, inside each library), except
// what is marked ZAVOLANT_HIDDEN: helpers that only the library itself uses.
// The few helpers that inline code of the headers calls, and so every
// program, are marked ZAVOLANT_EXPORT inside a hidden namespace.
#if defined(__GNUC__) || defined(__clang__)
#define ZAVOLANT_EXPORT [[gnu::visibility("default")]]
#define ZAVOLANT_HIDDEN [[gnu::visibility("hidden")]]
#else
#define ZAVOLANT_EXPORT
#define ZAVOLANT_HIDDEN
#endif
