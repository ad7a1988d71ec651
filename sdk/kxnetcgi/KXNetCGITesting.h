/* KXNetCGI settings for tests, process-wide: the client's time-out, its kept challenges. */
#ifndef FW_KXNETCGI_TESTING_H
#define FW_KXNETCGI_TESTING_H

#include "KXNetCGI.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Milliseconds per request; a value <= 0 restores the built-in 3000. */
KXNETCGI_API void KXCGITestSetTimeout(int milliseconds);

/* Forgets every service's kept digest challenge, as a new process would. */
KXNETCGI_API void KXCGITestForgetChallenges(void);

#ifdef __cplusplus
}
#endif

#endif /* FW_KXNETCGI_TESTING_H */
