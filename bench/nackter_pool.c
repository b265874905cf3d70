// nackter-pool DIR [--faeden N]
//
// The floor a folder walk on Linux can reach: a pool of threads sharing one
// stack of folders, and per folder only open, getdents64 and one statx per
// entry. It keeps no tree and no names, only the path of each folder still
// to list and four counters. bench/walk.sh measures the real walk against it.
//
// It walks what the real walk walks: folders on the same device, not the
// mount roots below the target and not the targets of symbolic links, so
// both make the same system calls apart from what the real walk adds.
#define _GNU_SOURCE
#include <fcntl.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#define PUFFER (128 * 1024)
#define MASKE (STATX_TYPE | STATX_MODE | STATX_NLINK | STATX_INO | STATX_SIZE | STATX_BLOCKS | STATX_MTIME)

struct dirent64_ {
    uint64_t d_ino;
    int64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

struct stapel {
    pthread_mutex_t sperre;
    pthread_cond_t arbeit;
    char** pfade;
    size_t anzahl, platz;
    unsigned aktiv;   // threads that hold a folder taken from the stack
    unsigned wartend; // threads asleep on `arbeit`
};

static struct stapel st = {PTHREAD_MUTEX_INITIALIZER, PTHREAD_COND_INITIALIZER, NULL, 0, 0, 0, 0};
static uint32_t geraet_major, geraet_minor;
static _Atomic uint64_t summe_dateien, summe_ordner, summe_bytes, summe_fehler;

static void schieben(char* pfad) {
    if (st.anzahl == st.platz) {
        st.platz = st.platz ? st.platz * 2 : 1024;
        st.pfade = realloc(st.pfade, st.platz * sizeof *st.pfade);
        if (!st.pfade) abort();
    }
    st.pfade[st.anzahl++] = pfad;
}

// Lists one folder; its subfolders' paths go to `neu` (at most `*n_neu` grows).
static void ordner(const char* pfad, char* puffer, char*** neu, size_t* n_neu, size_t* platz_neu,
                   uint64_t* dateien, uint64_t* bytes) {
    int fd = open(pfad, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        ++summe_fehler;
        return;
    }
    size_t laenge = strlen(pfad);
    for (;;) {
        long n = syscall(SYS_getdents64, fd, puffer, PUFFER);
        if (n <= 0) break;
        for (long off = 0; off < n;) {
            struct dirent64_* d = (struct dirent64_*)(puffer + off);
            off += d->d_reclen;
            const char* name = d->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
            struct statx s;
            if (statx(fd, name, AT_SYMLINK_NOFOLLOW | AT_STATX_DONT_SYNC | AT_NO_AUTOMOUNT, MASKE, &s) != 0)
                continue;
            if (S_ISDIR(s.stx_mode)) {
                int wurzel = (s.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) &&
                             (s.stx_attributes & STATX_ATTR_MOUNT_ROOT);
                if (wurzel || s.stx_dev_major != geraet_major || s.stx_dev_minor != geraet_minor) continue;
                size_t nl = strlen(name);
                char* p = malloc(laenge + nl + 2);
                if (!p) abort();
                memcpy(p, pfad, laenge);
                size_t k = laenge;
                if (k == 0 || p[k - 1] != '/') p[k++] = '/';
                memcpy(p + k, name, nl + 1);
                if (*n_neu == *platz_neu) {
                    *platz_neu = *platz_neu ? *platz_neu * 2 : 64;
                    *neu = realloc(*neu, *platz_neu * sizeof **neu);
                    if (!*neu) abort();
                }
                (*neu)[(*n_neu)++] = p;
            } else {
                ++*dateien;
                if (S_ISREG(s.stx_mode)) *bytes += s.stx_size;
            }
        }
    }
    close(fd);
}

static void* arbeiter(void* unbenutzt) {
    (void)unbenutzt;
    char* puffer = malloc(PUFFER);
    char** neu = NULL;
    size_t n_neu = 0, platz_neu = 0;
    uint64_t dateien = 0, bytes = 0, ordner_zahl = 0;
    pthread_mutex_lock(&st.sperre);
    for (;;) {
        while (st.anzahl == 0 && st.aktiv > 0) {
            ++st.wartend;
            pthread_cond_wait(&st.arbeit, &st.sperre);
            --st.wartend;
        }
        if (st.anzahl == 0) break; // nothing left and nobody can add more
        char* pfad = st.pfade[--st.anzahl];
        ++st.aktiv;
        pthread_mutex_unlock(&st.sperre);

        n_neu = 0;
        ordner(pfad, puffer, &neu, &n_neu, &platz_neu, &dateien, &bytes);
        ++ordner_zahl;
        free(pfad);

        pthread_mutex_lock(&st.sperre);
        for (size_t i = 0; i < n_neu; ++i)
            schieben(neu[i]);
        --st.aktiv;
        if (st.wartend > 0) {
            if (n_neu > 1 || (st.aktiv == 0 && st.anzahl == 0))
                pthread_cond_broadcast(&st.arbeit);
            else if (n_neu == 1)
                pthread_cond_signal(&st.arbeit);
        }
    }
    pthread_cond_broadcast(&st.arbeit);
    pthread_mutex_unlock(&st.sperre);
    summe_dateien += dateien;
    summe_bytes += bytes;
    summe_ordner += ordner_zahl;
    free(neu);
    free(puffer);
    return NULL;
}

static double jetzt(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: nackter-pool DIR [--faeden N]\n");
        return 2;
    }
    long faeden = sysconf(_SC_NPROCESSORS_ONLN);
    if (faeden < 8) faeden = 8; // the walk's default pool: the processors, 8 to 32
    if (faeden > 32) faeden = 32;
    for (int i = 2; i + 1 < argc; ++i)
        if (strcmp(argv[i], "--faeden") == 0) faeden = atol(argv[i + 1]);
    if (faeden < 1) faeden = 1;

    double t0 = jetzt();
    struct statx s;
    if (statx(AT_FDCWD, argv[1], AT_STATX_DONT_SYNC, STATX_TYPE, &s) != 0 || !S_ISDIR(s.stx_mode)) {
        fprintf(stderr, "nackter-pool: %s is no folder\n", argv[1]);
        return 1;
    }
    geraet_major = s.stx_dev_major;
    geraet_minor = s.stx_dev_minor;
    schieben(strdup(argv[1]));

    pthread_t* t = calloc((size_t)faeden, sizeof *t);
    long gestartet = 0;
    for (; gestartet < faeden; ++gestartet)
        if (pthread_create(&t[gestartet], NULL, arbeiter, NULL) != 0) break;
    if (gestartet == 0) arbeiter(NULL);
    for (long i = 0; i < gestartet; ++i)
        pthread_join(t[i], NULL);
    double t1 = jetzt();
    printf("{\"dateien\":%llu,\"ordner\":%llu,\"bytes\":%llu,\"fehler\":%llu,\"faeden\":%ld,\"sekunden\":%."
           "6f}\n",
           (unsigned long long)summe_dateien, (unsigned long long)summe_ordner - 1,
           (unsigned long long)summe_bytes, (unsigned long long)summe_fehler, gestartet, t1 - t0);
    free(t);
    free(st.pfade);
    return 0;
}
