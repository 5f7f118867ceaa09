// The first-run guide's manifest, read into its bubble records.
#include "support/fuzz_support.h"

#include "app/window/guide_manifest.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::initQt();
    QList<GuideRecord> records;
    if (!GuideManifest::parse(fuzz::bytes(data, size), &records) && !records.isEmpty()) std::abort();
    return 0;
}
