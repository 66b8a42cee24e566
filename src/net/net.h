// TCP byte streams for scripts: either one server that accepts up to 5
// clients or one client connected to a server. Scripts only put bytes into
// and take bytes out of 8192-byte rings; one network thread moves them
// between the rings and the sockets, sleeping 5 ms between passes.
#pragma once

#include <cstdint>

namespace qelm {

inline constexpr int kNetSlots = 5;
inline constexpr uint16_t kNetVersion = 0x0101;  // 1.1: major in the low byte

// Starts the socket layer once (start-up, with "Net"); 1, or 0 after its
// message. NetCleanup stops it when started (shutdown).
int NetStart(uint16_t version);
void NetCleanup();

// Closes what is open, then opens the server on the port (host null) or the
// client to host:port. 1 when the server listens or the client thread runs.
int NetOpen(const char* host, int32_t port);
// Ends the network thread and returns to mode 0: each run's teardown.
void NetClose();
// Queue bytes to send, or take received bytes: the count, or -1 for a slot
// that is not open, a client that is not connected, or mode 0.
int32_t NetSend(int32_t slot, const uint8_t* data, uint32_t length);
int32_t NetRecv(int32_t slot, uint8_t* buffer, uint32_t length);
// The room left in the send ring and the bytes waiting in the receive ring,
// or -1 as for NetSend (the builtins check script buffers with these).
int32_t NetSendRoom(int32_t slot);
int32_t NetRecvWaiting(int32_t slot);
// Mode 1: 1 while the server thread runs; mode 2: 1 connected, 2 connecting;
// otherwise 0.
int NetState();

// The port the server listens on, or 0 (for tests and diagnostics).
uint16_t NetServerPort();

// Shows the message of the calling thread's last socket error.
void NetErrorBox();

}  // namespace qelm
