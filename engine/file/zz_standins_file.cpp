// Temporary stand-in until the platform layer offers local-time conversion;
// returning 0 makes the caller fall back to UTC fields.
#include <cstdint>

__attribute__((weak)) int PlatFileTimeToLocal(uint64_t, int*) { return 0; }
