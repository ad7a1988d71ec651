/*
 * Settings of libprobe for tests, benchmarks and the simulator's users: they
 * take precedence over the environment (FW_PROBE_SEARCH_ADDR,
 * FW_PROBE_SEARCH_PORT) and the built-in defaults. They apply process-wide.
 */
#ifndef FW_PROBE_TESTING_H
#define FW_PROBE_TESTING_H

#include "libprobe.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Where searches are sent; NULL or port 0 returns to the environment's choice. */
PROBE_API void ProbeTestSetSearchTarget(const char* address, unsigned short port);

/*
 * Login time-out and time-out of calls that are given none, in milliseconds;
 * a value <= 0 restores the built-in one (5000, 5000). searchQuietMs > 0 lets
 * a search that has had answers end once none came for that long, for tests
 * whose devices all answer at once; <= 0 restores the built-in search, which
 * listens for all of its time.
 */
PROBE_API void ProbeTestSetTiming(int loginTimeoutMs, int defaultTimeoutMs, int searchQuietMs);

#ifdef __cplusplus
}
#endif

#endif /* FW_PROBE_TESTING_H */
