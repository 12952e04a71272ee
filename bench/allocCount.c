/* Counts what a program allocates, for the benchmarks: loaded with LD_PRELOAD in front of the C
 * library's allocator. The counters live in a file the benchmark names in BENCH_ALLOC_FILE and
 * reads while the program runs: allocation calls, bytes live now and the peak of live bytes.
 * Only that program counts there: the programs it starts (a station's replay host) inherit no
 * file, else each would start the counters over with its own and add its allocations to them.
 *
 * Counting costs an atomic operation per call, so it runs only while the file's "counting" word
 * is set: from the start when BENCH_ALLOC_COUNTING=1, else when the benchmark sets it for the
 * stretch it measures. Live and peak bytes are only right when counting ran from the start. */

#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <malloc.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include "bench/allocCounters.h"

extern void* __libc_malloc(size_t);
extern void* __libc_calloc(size_t, size_t);
extern void* __libc_realloc(void*, size_t);
extern void* __libc_memalign(size_t, size_t);
extern void __libc_free(void*);

static struct allocCounters early;
static struct allocCounters* counters = &early;

__attribute__((constructor)) static void mapCounters(void)
{
    const char* on = getenv("BENCH_ALLOC_COUNTING");
    if (on && strcmp(on, "1") == 0)
        atomic_store(&early.counting, 1);
    const char* path = getenv("BENCH_ALLOC_FILE");
    if (!path)
        return;
    const int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    unsetenv("BENCH_ALLOC_FILE");
    unsetenv("BENCH_ALLOC_COUNTING");
    if (fd < 0)
        return;
    if (ftruncate(fd, sizeof(struct allocCounters)) != 0) {
        close(fd);
        return;
    }
    void* shared = mmap(NULL, sizeof(struct allocCounters), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (shared == MAP_FAILED)
        return;
    struct allocCounters* mapped = shared;
    atomic_store(&mapped->calls, atomic_load(&early.calls));
    atomic_store(&mapped->live, atomic_load(&early.live));
    atomic_store(&mapped->peak, atomic_load(&early.peak));
    atomic_store(&mapped->counting, atomic_load(&early.counting));
    counters = mapped;
}

static void added(void* p)
{
    if (!p || !atomic_load_explicit(&counters->counting, memory_order_relaxed))
        return;
    atomic_fetch_add_explicit(&counters->calls, 1, memory_order_relaxed);
    const int64_t size = (int64_t)malloc_usable_size(p);
    const int64_t live = atomic_fetch_add_explicit(&counters->live, size, memory_order_relaxed) + size;
    int64_t peak = atomic_load_explicit(&counters->peak, memory_order_relaxed);
    while (live > peak &&
           !atomic_compare_exchange_weak_explicit(&counters->peak, &peak, live, memory_order_relaxed,
                                                  memory_order_relaxed)) {
    }
}

static void removed(void* p)
{
    if (!p || !atomic_load_explicit(&counters->counting, memory_order_relaxed))
        return;
    atomic_fetch_sub_explicit(&counters->live, (int64_t)malloc_usable_size(p), memory_order_relaxed);
}

void* malloc(size_t n)
{
    void* p = __libc_malloc(n);
    added(p);
    return p;
}

void* calloc(size_t count, size_t n)
{
    void* p = __libc_calloc(count, n);
    added(p);
    return p;
}

void* realloc(void* old, size_t n)
{
    removed(old);
    void* p = __libc_realloc(old, n);
    if (p)
        added(p);
    else if (old && n != 0)
        added(old); /* the old block stays when the new one cannot be had */
    return p;
}

void free(void* p)
{
    removed(p);
    __libc_free(p);
}

void* memalign(size_t alignment, size_t n)
{
    void* p = __libc_memalign(alignment, n);
    added(p);
    return p;
}

void* aligned_alloc(size_t alignment, size_t n)
{
    return memalign(alignment, n);
}

int posix_memalign(void** out, size_t alignment, size_t n)
{
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void* p = memalign(alignment, n);
    if (!p)
        return ENOMEM;
    *out = p;
    return 0;
}

void* valloc(size_t n)
{
    return memalign((size_t)sysconf(_SC_PAGESIZE), n);
}
