#include "camera/drivers/invoke_rpc_process_runnable.h"

#include "nesk_loader.h"
#include "utils/tsan_annotations.h"

#include <QtGlobal>

#include <cstdlib>

InvokeRPCProcessRunnable::InvokeRPCProcessRunnable(int32_t rpcId, char* result, int length)
    : rpcId_(rpcId), result_(result), length_(result ? length : 0) {
    setAutoDelete(true);
    // The global pool hands this object to one of its threads, which runs
    // and then deletes it. That hand-over goes through Qt's own locks, which
    // ThreadSanitizer does not see: state it for this object.
    ULO_TSAN_RELEASE(this);
}

InvokeRPCProcessRunnable::~InvokeRPCProcessRunnable() {
    qInfo("InvokeRPCProcessRunnable auto delete");
    std::free(result_);
}

void InvokeRPCProcessRunnable::run() {
    ULO_TSAN_ACQUIRE(this);
    // load() answers at once once loaded, and orders the entry points' reads.
    if (!NeskLoader::instance().load()) return;
    NeskLoader::instance().rpcResult(rpcId_, result_, uint32_t(length_));
}
