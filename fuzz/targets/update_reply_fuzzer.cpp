// The update service's reply: the newest version, the mirror list and the
// prompt policy. Input: bytes 0-2 the running version's major, minor and
// patch, the rest the reply body.
#include "support/fuzz_support.h"

#include "app/window/update_reply.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::initQt();
    fuzz::Input in(data, size);
    const int major = in.u8(), minor = in.u8(), patch = in.u8();
    const QVersionNumber local(major, minor, patch);
    UpdateReply reply;
    if (UpdateReply::parse(in.rest(), local, &reply)) {
        // What the updater keeps must be what it can use: a version of at
        // most three parts, an address, a policy it knows.
        if (reply.version.isNull() || reply.version.segmentCount() > 3 || reply.url.isEmpty()) std::abort();
        if (reply.policy < UpdateReply::kNoPrompt || reply.policy > UpdateReply::kPromptAtStart) std::abort();
    }
    return 0;
}
