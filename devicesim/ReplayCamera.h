// A camera that plays a stream it is handed, for tests and benchmarks that
// need a stream the simulator's devices would never send: an empty frame, a
// picture far larger than its header says, a camera that goes quiet, or one
// clip encoded once and replayed so that no encoder runs while a view is
// measured.
//
// It listens on 127.0.0.1 (a free port), accepts any login of the stand-ins'
// session, answers LiveOpen and then sends its units in order, one every
// interval. What follows the last unit is the script's choice: play the
// units again from the first, keep the connection open and send nothing, or
// close it. Several viewers may watch at once; each gets the script from its
// start. A camera may serve only its first viewers and refuse every later
// login, as one whose password was changed meanwhile.
#pragma once

#include "LiveProtocol.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace devicesim {

struct ReplayScript {
    std::vector<wire::LiveFrameData> units;
    int intervalMs = 40;
    enum class AtEnd { Repeat, Silent, Close } atEnd = AtEnd::Repeat;
    // Viewers served; the logins that follow are refused (0: no limit).
    int viewers = 0;
};

class ReplayCamera {
public:
    explicit ReplayCamera(ReplayScript script);
    ~ReplayCamera();  // ends every viewer's connection
    ReplayCamera(const ReplayCamera&) = delete;
    ReplayCamera& operator=(const ReplayCamera&) = delete;

    bool Listening() const { return port_ != 0; }
    uint16_t Port() const { return port_; }
    // A live address of this camera for KXPanelViewOpen (no password key).
    std::string Address() const;
    // Units sent so far to all viewers.
    long Sent() const { return sent_; }
    // Connections taken so far, served or refused.
    long Connections() const { return connections_; }

private:
    void Accept();
    void Serve(int fd);

    const ReplayScript script_;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<long> sent_{0};
    std::atomic<long> connections_{0};
    std::mutex mutex_;
    std::vector<int> viewers_;  // guarded by mutex_
    std::vector<std::thread> threads_;
    std::thread acceptor_;
};

// An H.264 clip of frames pictures of width x height, a moving bar on a dark
// field, at 25 pictures a second: an access unit per picture, the first an
// IDR with its parameter sets and one more every gop pictures.
std::vector<wire::LiveFrameData> EncodeClip(int width, int height, int frames, int gop = 50);

// unit (an IDR with its parameter sets, as EncodeClip makes them) with its
// sequence parameter set and its header both announcing width x height
// (multiples of 16); the slices stay as they were, so a decoder that believes
// the size conceals the rest of the picture. Empty when unit has no SPS.
wire::LiveFrameData WithAnnouncedSize(const wire::LiveFrameData& unit, int width, int height);

}  // namespace devicesim
