/*
 * Runs IPv4 TCP on POSIX sockets and keeps the last failure as a WinSock-style number per thread,
 * so it must be read on the thread whose call failed. Starting the layer only agrees a version and
 * sets a flag, without which no socket is opened and no name is looked up. A socket then goes
 * through bind and listen, or through ConnectTo. Its bytes pass through SendSome and ReceiveSome,
 * which do not wait; WaitReadable and BytesWaiting tell the network threads when to read and how
 * much.
 */
#include "net/net_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace qelm {

namespace {

thread_local int t_last_error = 0;
std::atomic<bool> g_started{false};

// Error numbers of the socket calls, as the messages know them.
constexpr int kNotInitialised = 10093;
constexpr int kHostNotFound = 11001;
constexpr int kTryAgain = 11002;
constexpr int kNoRecovery = 11003;
constexpr int kNoData = 11004;
constexpr int kUnknown = 0;

// Returns false so that a check can end in "|| Fail()"; it must run before another call changes
// errno.
bool Fail() {
  t_last_error = SocketErrorOfErrno(errno);
  return false;
}

bool MakeNonBlocking(int socket) {
  // The present flags are read first so that adding O_NONBLOCK keeps them.
  const int flags = fcntl(socket, F_GETFL, 0);
  return flags >= 0 && fcntl(socket, F_SETFL, flags | O_NONBLOCK) == 0;
}

ConnectResult ConnectFailed() {
  Fail();
  return ConnectResult::kFailed;
}

SocketIo IoResult(ssize_t n) {
  if (n > 0) return {SocketIo::kBytes, static_cast<uint32_t>(n)};
  // A receive of 0 bytes means the peer closed; this holds because the callers ask for at least
  // one byte.
  if (n == 0) return {SocketIo::kClosed, 0};
  const int e = errno;
  // Recorded for would-block and interruption too, so a stored code alone does not prove a
  // failure; kClosed leaves the earlier code in place.
  t_last_error = SocketErrorOfErrno(e);
  if (e == EINTR) return {SocketIo::kInterrupted, 0};
  if (e == EAGAIN || e == EWOULDBLOCK) return {SocketIo::kWouldBlock, 0};
  if (e == EMSGSIZE) return {SocketIo::kTooLong, 0};
  return {SocketIo::kFailed, 0};
}

}  // namespace

int LastSocketError() { return t_last_error; }
void SetLastSocketError(int code) { t_last_error = code; }

int SocketErrorOfErrno(int e) {
  switch (e) {
    case EINTR: return 10004;
    case EBADF: return 10009;
    case EACCES: case EPERM: return 10013;
    case EFAULT: return 10014;
    case EINVAL: return 10022;
    case EMFILE: case ENFILE: return 10024;
    // EWOULDBLOCK has the same value on Linux, where a label of its own would be a duplicate case.
    case EAGAIN: return 10035;
    case EINPROGRESS: return 10036;
    case EALREADY: return 10037;
    case ENOTSOCK: return 10038;
    case EDESTADDRREQ: return 10039;
    case EMSGSIZE: return 10040;
    case EPROTOTYPE: return 10041;
    case ENOPROTOOPT: return 10042;
    case EPROTONOSUPPORT: return 10043;
    case ESOCKTNOSUPPORT: return 10044;
    case EOPNOTSUPP: return 10045;
    case EPFNOSUPPORT: return 10046;
    case EAFNOSUPPORT: return 10047;
    case EADDRINUSE: return 10048;
    case EADDRNOTAVAIL: return 10049;
    case ENETDOWN: return 10050;
    case ENETUNREACH: return 10051;
    case ENETRESET: return 10052;
    case ECONNABORTED: return 10053;
    case ECONNRESET: case EPIPE: return 10054;
    case ENOBUFS: case ENOMEM: return 10055;
    case EISCONN: return 10056;
    case ENOTCONN: return 10057;
    case ESHUTDOWN: return 10058;
    case ETOOMANYREFS: return 10059;
    case ETIMEDOUT: return 10060;
    case ECONNREFUSED: return 10061;
    case ELOOP: return 10062;
    case ENAMETOOLONG: return 10063;
    case EHOSTDOWN: return 10064;
    case EHOSTUNREACH: return 10065;
    case ENOTEMPTY: return 10066;
    case EUSERS: return 10068;
    case EDQUOT: return 10069;
    case ESTALE: return 10070;
    case EREMOTE: return 10071;
    default: return kUnknown;
  }
}

bool StartSocketLayer(uint16_t version, uint16_t& agreed) {
  const int major = version & 0xFF;
  const int minor = version >> 8;
  if (major == 0) {
    t_last_error = 10092;  // no version can be agreed
    return false;
  }
  // Caps the answer at 2.2: 0x0302 (2.3) becomes 0x0202, while 0x0101 comes back unchanged.
  // NetStart takes a changed version as a failure.
  agreed = (major > 2 || (major == 2 && minor > 2)) ? uint16_t{0x0202} : version;
  g_started = true;
  return true;
}

void StopSocketLayer() { g_started = false; }
bool SocketLayerStarted() { return g_started; }

int OpenTcpSocket() {
  if (!g_started) {
    t_last_error = kNotInitialised;
    return kNoSocket;
  }
  const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) Fail();
  return s < 0 ? kNoSocket : s;
}

void CloseSocket(int socket) {
  if (socket >= 0) close(socket);
}

bool SetReuseAddress(int socket) {
  const int on = 1;
  // Lets the server bind its port again while connections of an earlier run are still in
  // TIME_WAIT.
  return setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 || Fail();
}

bool SetAbortiveClose(int socket) {
  // Linger on with a time of 0: close drops unsent bytes and resets the connection instead of
  // ending it in order.
  const linger l{1, 0};
  return setsockopt(socket, SOL_SOCKET, SO_LINGER, &l, sizeof l) == 0 || Fail();
}

bool BindAnyAddress(int socket, uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  return bind(socket, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0 || Fail();
}

bool ListenOn(int socket, int backlog) { return listen(socket, backlog) == 0 || Fail(); }

int AcceptConnection(int listener) {
  // The flags are given here because an accepted socket does not inherit them from the listener on
  // Linux.
  const int s = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (s < 0) Fail();
  return s < 0 ? kNoSocket : s;
}

uint16_t LocalPort(int socket) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  // Asks the system, since binding to port 0 lets it choose the port.
  if (getsockname(socket, reinterpret_cast<sockaddr*>(&a), &len) != 0) return 0;
  return ntohs(a.sin_port);
}

bool ResolveHost(const std::string& host, uint32_t& address) {
  in_addr dotted{};
  // A numeric address needs no lookup and so passes before the started check. The result is in
  // network byte order, which ConnectTo stores without converting.
  if (inet_aton(host.c_str(), &dotted)) {
    address = dotted.s_addr;
    return true;
  }
  if (!g_started) {
    t_last_error = kNotInitialised;
    return false;
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int rc = getaddrinfo(host.c_str(), nullptr, &hints, &found);
  if (rc != 0 || !found) {
    t_last_error = rc == EAI_AGAIN ? kTryAgain : rc == EAI_FAIL ? kNoRecovery : rc == EAI_NODATA ? kNoData : kHostNotFound;
    return false;
  }
  // Takes the first result; the AF_INET hint makes the cast to sockaddr_in valid.
  address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
  freeaddrinfo(found);
  return true;
}

ConnectResult ConnectTo(int socket, uint32_t address, uint16_t port, const std::atomic<bool>& keep_going) {
  if (!MakeNonBlocking(socket)) return ConnectFailed();
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = address;
  if (connect(socket, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0) return ConnectResult::kConnected;
  // An interrupted connect goes on in the background, so it is waited for like one in progress and
  // not called again.
  if (errno != EINPROGRESS && errno != EINTR) return ConnectFailed();
  for (;;) {
    // Looked at before each wait of up to 5 ms, so clearing the flag ends a slow connect soon. The
    // socket stays open for the caller to close.
    if (!keep_going) return ConnectResult::kGivenUp;
    pollfd p{socket, POLLOUT, 0};
    const int n = poll(&p, 1, 5);
    if (n < 0 && errno != EINTR) return ConnectFailed();
    if (n <= 0) continue;
    int error = 0;
    socklen_t len = sizeof error;
    // A failed connect also ends the poll, so only SO_ERROR tells the outcome. It delivers the
    // error as a value, not in errno, hence no ConnectFailed below.
    if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &len) != 0) return ConnectFailed();
    if (error == 0) return ConnectResult::kConnected;
    t_last_error = SocketErrorOfErrno(error);
    return ConnectResult::kFailed;
  }
}

SocketIo SendSome(int socket, const uint8_t* data, uint32_t n) {
  // MSG_NOSIGNAL turns a send to a closed peer into EPIPE; otherwise SIGPIPE would by default end
  // the process.
  return IoResult(send(socket, data, n, MSG_DONTWAIT | MSG_NOSIGNAL));
}

SocketIo ReceiveSome(int socket, uint8_t* data, uint32_t n) {
  return IoResult(recv(socket, data, n, MSG_DONTWAIT));
}

bool BytesWaiting(int socket, uint32_t& count) {
  int n = 0;
  if (ioctl(socket, FIONREAD, &n) != 0) return Fail();
  // The callers read a count of 0 on a readable socket as the peer having closed.
  count = n > 0 ? static_cast<uint32_t>(n) : 0;
  return true;
}

int WaitReadable(const std::vector<int>& sockets, int timeout_ms, std::vector<bool>& ready) {
  std::vector<pollfd> fds(sockets.size());
  for (size_t i = 0; i < sockets.size(); ++i) fds[i] = pollfd{sockets[i], POLLIN, 0};
  const int n = poll(fds.data(), fds.size(), timeout_ms);
  ready.assign(sockets.size(), false);
  if (n < 0) {
    Fail();
    return -1;
  }
  // Hang-ups and errors count as ready too, so that the caller goes to the socket and finds out.
  for (size_t i = 0; i < sockets.size(); ++i) ready[i] = (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
  return n;
}

}  // namespace qelm
