#pragma once

#include <QRunnable>

#include <cstdint>

// Hands one RPC result back to the NESK library from the global thread
// pool. Takes ownership of the text (malloc'd; null for an empty result) and
// deletes itself after running.
class InvokeRPCProcessRunnable : public QRunnable {
public:
    InvokeRPCProcessRunnable(int32_t rpcId, char* result, int length);
    ~InvokeRPCProcessRunnable() override;

    void run() override;

private:
    const int32_t rpcId_;
    char* const result_;
    const int length_;
};
