/*
 * Lets one process per name run, using a lock file and a Unix socket beside it. The process that
 * gets the lock keeps its descriptor open and answers the socket on a detached thread; one that
 * does not sends a single byte there and gives way. The raise handler is atomic because it is set
 * on one thread and called on another.
 */
#include "host/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace qelm {

namespace {
std::atomic<RaiseWindowHandler> g_raise{nullptr};
int g_lock_fd = -1;
int g_listen_fd = -1;
std::string g_socket_path;

bool SocketAddress(const std::string& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  // The path needs room for its closing zero: with Linux's 108-byte field, 107 characters fit and
  // 108 are refused.
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// Serves raise requests, one byte each, from processes of the same user.
void Listen(int fd) {
  for (;;) {
    int client = accept(fd, nullptr, nullptr);
    if (client < 0) {
      if (errno == EINTR) continue;
      return;  // the socket was shut down
    }
    ucred peer{};
    socklen_t len = sizeof peer;
    char request = 0;
    // The kernel supplies the peer's user id, so a client cannot choose it. Another user's
    // connection is closed unread.
    const bool same_user = getsockopt(client, SOL_SOCKET, SO_PEERCRED, &peer, &len) == 0 && peer.uid == getuid();
    if (same_user && read(client, &request, 1) == 1 && request == 'R')
      if (RaiseWindowHandler h = g_raise.load()) h();
    close(client);
  }
}

void AskHolderToRaise(const std::string& path) {
  sockaddr_un addr;
  if (!SocketAddress(path, addr)) return;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    const char request = 'R';
    (void)!write(fd, &request, 1);
  }
  close(fd);
}
}  // namespace

std::string RuntimeDirectory() {
  const char* dir = std::getenv("XDG_RUNTIME_DIR");
  // An empty variable counts as unset.
  if (dir && *dir) return dir;
  std::string fallback = "/tmp/qelm-" + std::to_string(getuid());
  mkdir(fallback.c_str(), 0700);
  return fallback;
}

void SetRaiseWindowHandler(RaiseWindowHandler handler) { g_raise = handler; }

bool AcquireSingleInstance(const std::string& name) {
  const std::string dir = RuntimeDirectory();
  const std::string lock_path = dir + "/" + name + ".lock";
  g_socket_path = dir + "/" + name + ".sock";
  int fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return true;  // no lock can be had: run without the rule
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    AskHolderToRaise(g_socket_path);
    return false;
  }
  g_lock_fd = fd;
  // A socket file left by an ended process would make bind fail. Holding the lock means that no
  // running holder still needs it.
  unlink(g_socket_path.c_str());
  sockaddr_un addr;
  int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // bind creates the socket file under this mask, so group and others get no access to it.
  const mode_t old_mask = umask(077);
  if (s >= 0 && SocketAddress(g_socket_path, addr) &&
      bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && listen(s, 4) == 0) {
    g_listen_fd = s;
    std::thread(Listen, s).detach();
  } else if (s >= 0) {
    close(s);
  }
  umask(old_mask);
  return true;
}

void ReleaseSingleInstance() {
  if (g_listen_fd >= 0) {
    // Wakes the listener blocked in accept, whose failure ends its thread. The socket file goes
    // while the lock is still held, so a successor's new one is not removed.
    shutdown(g_listen_fd, SHUT_RDWR);
    unlink(g_socket_path.c_str());
    g_listen_fd = -1;
  }
  if (g_lock_fd >= 0) {
    close(g_lock_fd);
    g_lock_fd = -1;
  }
}

}  // namespace qelm
