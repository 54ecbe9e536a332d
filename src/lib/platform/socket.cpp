/*
 * Keeps a vanished peer from ending the process through SIGPIPE, and checks who is at the other
 * end. On macOS the first needs configure_stream_socket to have run on fd, because
 * send_without_signal passes no flag there.
 */
#include "lib/platform/socket.h"

#include <sys/socket.h>
#include <unistd.h>

namespace host::platform {

void configure_stream_socket([[maybe_unused]] int fd) {
#ifdef __APPLE__
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof on);
#endif
}

ssize_t send_without_signal(int fd, const void *bytes, std::size_t size) {
#ifdef __APPLE__
  return ::send(fd, bytes, size, 0);
#else
  return ::send(fd, bytes, size, MSG_NOSIGNAL);
#endif
}

bool peer_is_our_user(int fd) {
#ifdef __APPLE__
  uid_t uid;
  gid_t gid;
  if (getpeereid(fd, &uid, &gid) != 0) return false;
  return uid == geteuid();
#else
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return false;
  return credentials.uid == geteuid();
#endif
}

}  // namespace host::platform
