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

// How long the thread that answers the user runs at a turn (microseconds).
constexpr int kShortTurnUs = 300;

// Asks the scheduler for short turns on a processor for the calling thread:
// a thread with short turns is picked soon after it wakes, before threads
// that run long, instead of waiting for their turns to end. For the GUI
// thread, which works in short bursts between waits, while decoders keep
// the processors busy. Its share of processor time stays the same. Kernels
// whose scheduler takes a thread's own turn length (Linux 6.12 and later)
// honour it; older ones accept the request and change nothing. False where
// it is not supported.
bool preferShortTurns(int us = kShortTurnUs);

// The calling thread's turn length as the kernel reports it, in
// microseconds: the one asked for, or the kernel's own (0 where the kernel
// does not report it).
int currentTurnUs();

}  // namespace ThreadPriority
