#pragma once

// The scheduling weight of single threads. Under the default scheduling
// policy QThread priorities change nothing; a thread's own nice value does:
// a thread that decodes video below the GUI thread's weight lets the window
// answer at once when the processor is short, instead of waiting for a
// time slice among the decoders.
namespace ThreadPriority {

// How far the threads that decode video sit below the others.
constexpr int kDecodeNice = 5;

// Raises the calling thread's nice value by steps (lower priority); other
// threads keep theirs. An unprivileged process cannot take it back, so only
// threads that do nothing else call it. False where it is not supported.
bool lowerCurrentThread(int steps);

// The calling thread's nice value (0 where not supported).
int currentThreadNice();

}  // namespace ThreadPriority
