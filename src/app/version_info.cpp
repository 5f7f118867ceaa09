// The executable's version, read back by ClientUtility::fileVersion: two
// 32-bit words, (major << 16 | minor) and (patch << 16 | build).
#include <cstdint>

extern "C" {
__attribute__((used, section(".ulo_version"))) const uint32_t ulo_file_version[2] = {
    (uint32_t(ULO_VERSION_MAJOR) << 16) | uint32_t(ULO_VERSION_MINOR),
    (uint32_t(ULO_VERSION_PATCH) << 16) | 0u,
};
}
