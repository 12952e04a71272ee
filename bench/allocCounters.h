/* The counters the allocation counter (allocCount.c) keeps in the file BENCH_ALLOC_FILE; C and
 * C++ read the same layout. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
#include <atomic>
#define BENCH_ATOMIC(T) std::atomic<T>
#else
#include <stdatomic.h>
#define BENCH_ATOMIC(T) _Atomic T
#endif

struct allocCounters {
    BENCH_ATOMIC(int64_t) calls;    /* allocations counted */
    BENCH_ATOMIC(int64_t) live;     /* bytes allocated and not freed */
    BENCH_ATOMIC(int64_t) peak;     /* the most bytes live at once */
    BENCH_ATOMIC(int32_t) counting; /* 1 while allocations are counted */
};
