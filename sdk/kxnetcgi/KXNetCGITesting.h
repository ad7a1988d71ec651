/* KXNetCGI settings for tests: the client's time-out, process-wide. */
#ifndef FW_KXNETCGI_TESTING_H
#define FW_KXNETCGI_TESTING_H

#include "KXNetCGI.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Milliseconds per request; a value <= 0 restores the built-in 3000. */
KXNETCGI_API void KXCGITestSetTimeout(int milliseconds);

#ifdef __cplusplus
}
#endif

#endif /* FW_KXNETCGI_TESTING_H */
