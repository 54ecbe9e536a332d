// src/lib/platform/socket.h — what local stream sockets need that Linux and macOS spell differently.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace host::platform {

// Makes a new socket's sends report a peer gone away as an error, not a signal, where the platform
// sets that per socket (macOS); elsewhere each send asks for it.
void configure_stream_socket(int fd);

// ::send that never raises SIGPIPE.
ssize_t send_without_signal(int fd, const void *bytes, std::size_t size);

// Whether the other end of a connected socket runs under our effective user id (for a client, the
// listener as it was when it called listen()); when the system cannot tell, it does not.
bool peer_is_our_user(int fd);

}  // namespace host::platform
