// The recordings list read over the reliable channel: the 12-byte header
// with its length word, then 8-byte records, arriving in pieces of any size
// and cut off at any point. The input drives the fake channel (see
// fake_channel.cpp): each read takes a piece size byte, then the piece.
#include "support/fake_channel.h"
#include "support/fuzz_support.h"

#include "camera/drivers/rdt_update_thread.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::initQt();
    fuzz::setChannelInput(data, size);
    RDTUpdatethread reader(0, 1);
    int error = 0;
    const QVector<RecordFileHeader> list = reader.readTimeLine(&error);
    // A failed read hands back nothing; a list never exceeds its bound.
    if (error != 0 && !list.isEmpty()) std::abort();
    if (quint32(list.size()) * 8u > RDTUpdatethread::kMaxListBytes + 8u) std::abort();
    return 0;
}
