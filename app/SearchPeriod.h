// The periodic-search setting as the settings window hands it to the main
// window: UM_SEARCH_PERIOD carries the address of one, which stays owned by
// the sender and valid only while the message is being sent.
#pragma once

#include <cstdint>

struct SearchPeriod {
    bool periodic = false;
    int32_t minutes = 0;
};

inline bool operator==(const SearchPeriod& a, const SearchPeriod& b) {
    return a.periodic == b.periodic && a.minutes == b.minutes;
}
inline bool operator!=(const SearchPeriod& a, const SearchPeriod& b) {
    return !(a == b);
}
