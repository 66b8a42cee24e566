// The single-instance rule: the first process of a title holds a lock named
// "QELM_MUTEX" in the user's runtime directory; a second one asks the first
// to raise its window and gives way.
#pragma once

#include <string>

namespace qelm {

// True when this process now holds the lock. False when another instance
// holds it; that instance has then been asked to raise its window.
bool AcquireSingleInstance(const std::string& name = "QELM_MUTEX");
void ReleaseSingleInstance();

// Called on a listener thread when a second instance asks the holder to
// raise its window. The window layer installs it.
using RaiseWindowHandler = void (*)();
void SetRaiseWindowHandler(RaiseWindowHandler handler);

// The directory that holds the lock and its socket.
std::string RuntimeDirectory();

}  // namespace qelm
