/*
 * Holds the settings that all calls in the process share. The search target and the customer id
 * sit behind one mutex because they are texts or belong together, while the time-outs are
 * independent atomics that can be read without a lock. The search target is worked out anew on
 * each request, so a changed override or environment variable takes effect with the next search.
 */
#include "Settings.h"

#include "Net.h"
#include "ProbeProtocol.h"
#include "ProbeTesting.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace probe {

namespace {

constexpr int kDefaultLoginTimeoutMs = 5000;
constexpr int kDefaultCallTimeoutMs = 5000;
constexpr int kMaxTimeoutMs = 120000;
constexpr size_t kMaxCustomerId = 1499;
// Loopback broadcast: Linux hands it to every socket bound to 0.0.0.0 on lo,
// so by default a search never leaves the machine.
constexpr char kDefaultSearchAddress[] = "127.255.255.255";

std::mutex g_mutex;
std::string g_testAddress;  // guarded by g_mutex
uint16_t g_testPort = 0;    // guarded by g_mutex
std::string g_customerId;   // guarded by g_mutex

std::atomic<int> g_loginTimeoutMs{kDefaultLoginTimeoutMs};
std::atomic<int> g_defaultTimeoutMs{kDefaultCallTimeoutMs};
// 0: a search listens for all of its time.
std::atomic<int> g_searchQuietMs{0};

}  // namespace

bool CurrentSearchTarget(SearchTarget& out) {
    std::string address;
    uint16_t port = 0;
    {
        // Address and port are copied under one lock, so they come from the same override call.
        std::lock_guard<std::mutex> lock(g_mutex);
        address = g_testAddress;
        port = g_testPort;
    }
    // Address and port fall back separately: a test may set one and leave the other to the
    // environment. An empty variable counts as unset.
    if (address.empty()) {
        const char* env = std::getenv("FW_PROBE_SEARCH_ADDR");
        address = (env && *env) ? env : kDefaultSearchAddress;
    }
    if (port == 0) {
        port = wire::kDefaultSearchPort;
        if (const char* env = std::getenv("FW_PROBE_SEARCH_PORT")) {
            char* end = nullptr;
            long value = std::strtol(env, &end, 10);
            // The whole text must be a number from 1 to 65535. "8080x" stops at the x and "70000"
            // is out of range, so both keep the default port. The range is checked on the long,
            // before the cast could cut it to 16 bits.
            if (end != env && *end == '\0' && value > 0 && value <= 65535)
                port = static_cast<uint16_t>(value);
        }
    }
    out.port = port;
    return wire::ParseIPv4(address, out.address);
}

int LoginTimeoutMs() {
    return g_loginTimeoutMs.load();
}
int DefaultTimeoutMs() {
    return g_defaultTimeoutMs.load();
}
int SearchQuietMs() {
    return g_searchQuietMs.load();
}

// For example, 0 gives the default, 3000 stays 3000 and 200000 becomes 120000.
int EffectiveTimeoutMs(int requested) {
    if (requested <= 0) return DefaultTimeoutMs();
    return requested > kMaxTimeoutMs ? kMaxTimeoutMs : requested;
}

void SetCustomerId(const char* text) {
    std::lock_guard<std::mutex> lock(g_mutex);
    // strnlen looks at no more than 1499 bytes, so a longer text is cut there. A null pointer
    // clears the id.
    g_customerId = text ? std::string(text, strnlen(text, kMaxCustomerId)) : std::string();
}

std::string CustomerId() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_customerId;
}

}  // namespace probe

extern "C" {

// A null or empty address, or port 0, removes that override and brings back the environment or the
// built-in value.
PROBE_API void ProbeTestSetSearchTarget(const char* address, unsigned short port) {
    std::lock_guard<std::mutex> lock(probe::g_mutex);
    probe::g_testAddress = address ? address : "";
    probe::g_testPort = port;
}

// Values of 0 or less restore the built-in settings, so three zeros undo an earlier call.
PROBE_API void ProbeTestSetTiming(int loginTimeoutMs, int defaultTimeoutMs, int searchQuietMs) {
    probe::g_loginTimeoutMs = loginTimeoutMs > 0 ? loginTimeoutMs : probe::kDefaultLoginTimeoutMs;
    probe::g_defaultTimeoutMs =
        defaultTimeoutMs > 0 ? defaultTimeoutMs : probe::kDefaultCallTimeoutMs;
    probe::g_searchQuietMs = searchQuietMs > 0 ? searchQuietMs : 0;
}

PROBE_API int SDK_SetCustomer(const char* customerId) {
    probe::SetCustomerId(customerId);
    return 1;
}

}  // extern "C"
