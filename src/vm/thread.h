// Script threads: the ThreadTable of 32 slots, each an OS thread that runs
// the top context of its own stack of up to 32 programs slice by slice.
#pragma once

#include <cstdint>

#include "vm/script_memory.h"

namespace qelm {

inline constexpr int kThreadCount = 32;
inline constexpr int kContextStackDepth = 32;

// Starts a thread on `context` (at depth 0 of a free slot). Returns the
// thread number, or -1 while the stop flag is set, for a null context, when
// every slot is taken or the thread cannot be made.
int CreateScriptThread(ScriptAddr context, bool start_suspended);
// Starts a thread running `function` (argument on its stack) in a clone of
// `parent` with a stack of `stack_bytes` (0 or less: the parent's).
int BeginScriptThread(ScriptAddr parent, uint32_t function, uint32_t argument, bool suspended,
                      int32_t stack_bytes);
// Ends thread `number` and waits for it. Returns 1, or 0 while the stop flag
// is set, for a bad number or a free slot, and when the wait is given up
// because the caller itself was ended meanwhile. A thread that ends itself
// gets 1 at once; its slot is reaped later.
int EndScriptThread(int number);
int SuspendScriptThread(int number);   // new count, or -1
int ResumeScriptThread(int number);    // new count, 0 when already 0, or -1
int SleepScriptThread(int number, uint32_t milliseconds);  // 1 or 0
// Replaces the top context of a thread (the old one is freed) / pushes one.
int JumpContext(int number, ScriptAddr context);
int CallContext(int number, ScriptAddr context);
// Frees the contexts above `depth` and makes the one at depth the top.
int UnwindThread(int number, int depth);
// Zeroes the table and clears the stop flag (start-up).
void ClearThreadTable();
// Ends every thread: sets the stop flag, waits for all of them (serving the
// window thread's requests meanwhile), reaps them and clears the flag.
void StopAllThreads();

// Threads that end because the stop flag is set leave their contexts (and
// so their program areas and stacks) allocated; the run's teardown frees
// them here once it has written the save data back.
void FreeRetiredContexts();

// The thread number of the calling script thread, or -1 on other threads.
int CurrentScriptThread();
// Inspection of a slot (for the builtins, the window and tests).
bool ThreadSlotInUse(int number);   // has a thread (running or ended, not reaped)
bool ThreadRunning(int number);     // its thread has not finished
int ThreadTop(int number);          // -1 for a bad number
ScriptAddr ThreadContext(int number, int depth);
int ThreadSuspendCount(int number);
int LiveThreadCount();              // threads not yet finished

// The millisecond tick count that wake times are compared with.
uint32_t TickCount();

// Called on the window side when the thread whose context `exit` killed asks
// for the application to close.
void SetCloseRequestHook(void (*request_close)());
// Called with the number of every thread that thd_begin starts (its text
// font starts at 0).
void SetThreadBeginHook(void (*begun)(int number));

// After its loop a thread pauses 5 ms before it frees its programs; the
// pause ends early while StopAllThreads waits for the threads. The hook (for
// tests) is called on the thread as the pause begins and as it ends.
enum class EndPause { kBegins, kRanOut, kCutShort };
void SetEndPauseHook(void (*hook)(int number, EndPause phase));

}  // namespace qelm
