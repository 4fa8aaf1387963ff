/* Preloaded (LD_PRELOAD) into a test's child process: every connect() to an X server (its local
   socket /tmp/.X11-unix/X<n>, abstract or in the file system, or TCP port 6000 + n) is counted
   and refused, the others pass. The test reads the count through brivotaXConnectAttempts, and no
   X server of the machine is ever reached. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <netinet/in.h>
#include <stddef.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>

static int attempts;

static int isXPort (unsigned short networkPort)
{
    const unsigned short port = ntohs (networkPort);
    return port >= 6000 && port < 6064;
}

static int isXServer (const struct sockaddr* address, socklen_t length)
{
    static const char marker[] = "/.X11-unix/X";
    if (address == NULL)
        return 0;
    if (address->sa_family == AF_UNIX && length > offsetof (struct sockaddr_un, sun_path))
    {
        /* An abstract name starts with a zero byte: searched byte by byte, not as a string. */
        const char* path = ((const struct sockaddr_un*) address)->sun_path;
        const size_t pathLength = length - offsetof (struct sockaddr_un, sun_path);
        return memmem (path, pathLength, marker, sizeof (marker) - 1) != NULL;
    }
    if (address->sa_family == AF_INET && length >= sizeof (struct sockaddr_in))
        return isXPort (((const struct sockaddr_in*) address)->sin_port);
    if (address->sa_family == AF_INET6 && length >= sizeof (struct sockaddr_in6))
        return isXPort (((const struct sockaddr_in6*) address)->sin6_port);
    return 0;
}

int connect (int fd, const struct sockaddr* address, socklen_t length)
{
    typedef int (*Connect) (int, const struct sockaddr*, socklen_t);
    static Connect real;
    Connect next;
    if (isXServer (address, length))
    {
        __atomic_add_fetch (&attempts, 1, __ATOMIC_SEQ_CST);
        errno = ECONNREFUSED;
        return -1;
    }
    next = __atomic_load_n (&real, __ATOMIC_ACQUIRE);
    if (next == NULL)
    {
        next = (Connect) dlsym (RTLD_NEXT, "connect");
        __atomic_store_n (&real, next, __ATOMIC_RELEASE);
    }
    return next (fd, address, length);
}

int brivotaXConnectAttempts (void)
{
    return __atomic_load_n (&attempts, __ATOMIC_SEQ_CST);
}
