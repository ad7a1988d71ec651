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
 * Login time-out, time-out of calls that are given none, and the quiet time
 * after which a search ends early, in milliseconds; a value <= 0 restores the
 * built-in one (5000, 5000, 500).
 */
PROBE_API void ProbeTestSetTiming(int loginTimeoutMs, int defaultTimeoutMs, int searchSettleMs);

#ifdef __cplusplus
}
#endif

#endif /* FW_PROBE_TESTING_H */
