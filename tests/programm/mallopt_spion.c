/* Loaded before the C library into the real program: records every mallopt
 * call to the file named by QUARN_MALLOPT_PROTOKOLL, then passes it on. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int mallopt(int param, int value) {
    const char* pfad = getenv("QUARN_MALLOPT_PROTOKOLL");
    if (pfad) {
        int fd = open(pfad, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd >= 0) {
            char zeile[64];
            int n = snprintf(zeile, sizeof zeile, "%d %d\n", param, value);
            if (n > 0) (void)!write(fd, zeile, (size_t)n);
            close(fd);
        }
    }
    int (*echt)(int, int) = (int (*)(int, int))dlsym(RTLD_NEXT, "mallopt");
    return echt ? echt(param, value) : 0;
}
