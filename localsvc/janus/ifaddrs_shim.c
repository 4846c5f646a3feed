/* Preloaded into the media server for runs on one machine: the server leaves loopback interfaces
 * out of its ICE candidates, and every peer of a local run is on 127.0.0.1. This clears the
 * loopback flag of each address getifaddrs answers; nothing else changes. Never installed. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <stddef.h>

int getifaddrs(struct ifaddrs **list)
{
    static int (*real)(struct ifaddrs **) = NULL;
    if (!real)
        real = (int (*)(struct ifaddrs **))dlsym(RTLD_NEXT, "getifaddrs");
    if (!real)
        return -1;
    const int rc = real(list);
    if (rc == 0)
        for (struct ifaddrs *entry = *list; entry; entry = entry->ifa_next)
            entry->ifa_flags &= ~(unsigned int)IFF_LOOPBACK;
    return rc;
}
