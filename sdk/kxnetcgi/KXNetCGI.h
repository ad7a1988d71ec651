/*
 * KXNetCGI: the devices' web-CGI client.
 *
 * A handle is made for one address (UTF-8, see CKXUrl): http and https are
 * used as given; a trox address is reached over http on its port, which is
 * then the device's HTTP port. Credentials of the address travel as HTTP
 * authentication (digest; never in the request line, never in clear), never
 * through a proxy. Requests follow no redirects and end after the client's
 * time-out (3000 ms).
 *
 * Every handle's requests share the process's open connections and the last
 * digest challenge of each service (scheme, host and port): a request to a
 * service that challenged before answers that challenge at once, with the
 * next nonce count, and answers the service's new challenge when it refuses
 * (a nonce it no longer takes); an answer to a fresh challenge that is
 * refused gives 401.
 *
 * Results: 0 success; 400 the address is not served (nothing listens, the
 * device has no such path, or it does not speak that scheme); 401 the
 * credentials were refused; 408 no answer in time; any other value is the
 * HTTP status the device answered with.
 *
 * One handle is used by one thread at a time; different handles may be used
 * at the same time from any threads.
 */
#ifndef FW_KXNETCGI_H
#define FW_KXNETCGI_H

#ifdef __cplusplus
extern "C" {
#endif

#define KXNETCGI_API __attribute__((visibility("default")))

typedef struct KXCGIConfig* KXCGI_HANDLE;

/* Size of one bandwidth text; KXCGIConfigGetBandwidth fills four in a row. */
#define KXCGI_BANDWIDTH_TEXT_SIZE 16

/* The device answered, but without the key or figures asked for. */
#define KXCGI_RESULT_NO_CONTENT 204

/* 0 and *handle set, or -1 with *handle NULL when the address does not parse. */
KXNETCGI_API int KXCGIConfigCreate(KXCGI_HANDLE* handle, const char* address);

/*
 * Asks the handle's address for the device's password key. 0: buffer holds
 * the key, NUL-terminated (a key that does not fit size - 1 bytes is not
 * cut: the result is then 413). KXCGI_RESULT_NO_CONTENT: the device answered
 * without one. The buffer is untouched on any result but 0.
 */
KXNETCGI_API int KXCGIConfigGetKey(KXCGI_HANDLE handle, char* buffer, int size);

/*
 * Reads a recorder's bandwidth from "/rmlcgi/bandwidth" on the handle's host
 * and port into four consecutive texts of KXCGI_BANDWIDTH_TEXT_SIZE bytes:
 * incoming in use, outgoing in use, incoming limit, outgoing limit. 0 when all
 * four were read, KXCGI_RESULT_NO_CONTENT when the answer lacked any.
 */
KXNETCGI_API int KXCGIConfigGetBandwidth(KXCGI_HANDLE handle, char* texts);

/*
 * Ends at once, as one not served, a request that another thread runs on the
 * handle, and refuses every later request on it (400): the way to stop a
 * client whose worker may be waiting on a slow device, before the handle is
 * released. NULL is accepted. Returns 0.
 */
KXNETCGI_API int KXCGIConfigAbort(KXCGI_HANDLE handle);
/* Releases the handle; NULL is accepted. Returns 0. */
KXNETCGI_API int KXCGIConfigDelete(KXCGI_HANDLE handle);

#ifdef __cplusplus
}
#endif

#endif /* FW_KXNETCGI_H */
