// The TCP calls of the network on POSIX sockets. Failures leave the calling
// thread's last socket error, as the error numbers that the network's
// messages are keyed by (10004 for an interrupted call, 10061 for a refused
// connection, 11001 for an unknown host, ...).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace qelm {

inline constexpr int kNoSocket = -1;

// The calling thread's last socket error, and the number a POSIX errno maps to.
int LastSocketError();
void SetLastSocketError(int code);
int SocketErrorOfErrno(int posix_errno);

// The socket layer must be started before sockets are made or names looked
// up. version: major in the low byte, minor in the high byte. The layer
// supports versions up to 2.2 and reports the version it agreed to, which is
// the one asked for unless that is higher; false when none can be agreed.
bool StartSocketLayer(uint16_t version, uint16_t& agreed);
void StopSocketLayer();
bool SocketLayerStarted();

int OpenTcpSocket();                      // kNoSocket on failure
void CloseSocket(int socket);
bool SetReuseAddress(int socket);         // SO_REUSEADDR = 1
bool SetAbortiveClose(int socket);        // linger on, time 0
bool BindAnyAddress(int socket, uint16_t port);
bool ListenOn(int socket, int backlog);
int AcceptConnection(int listener);       // kNoSocket on failure
// The port a socket is bound to, or 0.
uint16_t LocalPort(int socket);

// A dotted IPv4 address, or else the first IPv4 address the name resolves
// to (network byte order). False when there is none.
bool ResolveHost(const std::string& host, uint32_t& address);

// Connects; while it is in progress `keep_going` is checked every few
// milliseconds, and the attempt is given up (false, no error) when it clears.
enum class ConnectResult { kConnected, kFailed, kGivenUp };
ConnectResult ConnectTo(int socket, uint32_t address, uint16_t port, const std::atomic<bool>& keep_going);

// One send or receive of at most n bytes, never waiting for the peer.
struct SocketIo {
  enum Kind { kBytes, kInterrupted, kWouldBlock, kTooLong, kClosed, kFailed };
  Kind kind;
  uint32_t bytes;
};
SocketIo SendSome(int socket, const uint8_t* data, uint32_t n);
SocketIo ReceiveSome(int socket, uint8_t* data, uint32_t n);

// Bytes waiting to be received (FIONREAD); false on failure.
bool BytesWaiting(int socket, uint32_t& count);

// Waits at most timeout_ms for any socket to become readable; ready[i] tells
// which. Returns the number ready (0 when none, -1 on failure).
int WaitReadable(const std::vector<int>& sockets, int timeout_ms, std::vector<bool>& ready);

}  // namespace qelm
