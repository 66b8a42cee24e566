// The window thread's request queue. The window thread is the thread that
// runs the event loop; SDL wants every window operation there. Other threads
// queue a request and wait for its result; the window thread serves the
// queue between events and also whenever it waits for script threads, so a
// script thread blocked in a request can always finish.
#pragma once

#include <cstdint>
#include <functional>

namespace qelm {

// Marks the calling thread as the window thread (or, with false, forgets it).
void SetWindowThread(bool on);
bool OnWindowThread();
// Whether some thread serves the queue at all.
bool WindowThreadExists();

// Runs `request` on the window thread and returns its result. On the window
// thread itself, and while there is no window thread, it runs at once.
uint32_t CallOnWindowThread(const std::function<uint32_t()>& request);
// Queues `request` for the window thread without waiting (posted messages).
// Without a window thread it is kept until one serves the queue.
void PostToWindowThread(std::function<void()> request);

// Runs every queued request (window thread only; elsewhere it does nothing).
// Returns the number served.
int ServeWindowRequests();

// Drops every queued request (the window is gone and no script thread
// waits for an answer any more).
void DiscardWindowRequests();

// What the window thread does while it waits for something else: serves the
// queue for at most `ms` milliseconds (returns early when a request arrives
// and was served). On any other thread it just sleeps.
void WaitServingRequests(int ms);
// The same, but a WakeWindowThread call made since `WindowWakeCount()` gave
// `wakes_seen` ends the wait at once. A waiter reads the count before it
// looks for the change it waits for, so a wake that comes between its look
// and its wait is not lost.
void WaitServingRequests(int ms, uint64_t wakes_seen);
uint64_t WindowWakeCount();
// Ends a wait of WaitServingRequests early without queueing anything: for a
// change the waiting window thread looks for itself (a thread that ended).
void WakeWindowThread();

// Called whenever a request is queued, so the event loop can wake (the
// platform pushes an event into its queue).
void SetWindowWakeHook(void (*wake)());

}  // namespace qelm
