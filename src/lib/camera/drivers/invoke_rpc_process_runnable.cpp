#include "camera/drivers/invoke_rpc_process_runnable.h"

#include "nesk_loader.h"

#include <QtGlobal>

#include <cstdlib>
#include <mutex>

namespace {
// Orders the fields written on the requesting thread before their use on the
// pool's thread (the pool's own hand-over is not visible to the thread
// sanitizer, and neither is a mutex that lives in the handed-over object).
std::mutex& fieldsMutex() {
    static std::mutex m;
    return m;
}
}  // namespace

InvokeRPCProcessRunnable::InvokeRPCProcessRunnable(int32_t rpcId, char* result, int length)
    : rpcId_(0), result_(nullptr), length_(0) {
    std::lock_guard<std::mutex> lock(fieldsMutex());
    rpcId_ = rpcId;
    result_ = result;
    length_ = result ? length : 0;
    setAutoDelete(true);
}

InvokeRPCProcessRunnable::~InvokeRPCProcessRunnable() {
    qInfo("InvokeRPCProcessRunnable auto delete");
    std::lock_guard<std::mutex> lock(fieldsMutex());
    std::free(result_);
}

void InvokeRPCProcessRunnable::run() {
    std::lock_guard<std::mutex> lock(fieldsMutex());
    // load() answers at once once loaded, and orders the entry points' reads.
    if (!NeskLoader::instance().load()) return;
    NeskLoader::instance().rpcResult(rpcId_, result_, uint32_t(length_));
}
