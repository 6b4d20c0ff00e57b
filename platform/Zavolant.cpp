// The runtime shared library: every layer of the core, linked whole.
namespace Zavolant {
const char* RuntimeVersion() { return ZAVOLANT_VERSION; }
}
