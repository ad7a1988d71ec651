#include "LiveService.h"

#include "LiveProtocol.h"
#include "PictureFont.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

namespace devicesim {
namespace {

// What the picture shows and how it is encoded; compared each frame, so a
// change of settings restarts the encoder.
struct StreamShape {
    int width = 0, height = 0, fps = 0, kbps = 0;
    wire::LiveCodec codec = wire::LiveCodec::H264;
    bool operator==(const StreamShape& o) const {
        return width == o.width && height == o.height && fps == o.fps && kbps == o.kbps &&
               codec == o.codec;
    }
};

// The stream's settings now; false when the device has no such stream (or is away).
// held tells whether the device sends nothing for now (paused or silent).
bool CurrentShape(Core& core, size_t index, uint64_t generation, int channel, int stream,
                  StreamShape& shape, std::string& label, std::string& name, bool& held) {
    std::lock_guard<std::mutex> lock(core.mutex);
    const DeviceSlot& slot = core.slots[index];
    if (slot.away || slot.generation != generation) return false;
    held = slot.device.faults.livePaused || slot.device.faults.silent;
    for (const wire::ChannelCodec& c : slot.device.control.codecs) {
        if (c.channel != channel) continue;
        for (const wire::StreamCodec& s : c.streams) {
            if (s.stream != stream || s.width == 0 || s.height == 0) continue;
            // Encoders want even sizes.
            shape.width = s.width & ~1;
            shape.height = s.height & ~1;
            shape.fps = std::clamp<int>(s.fps ? s.fps : 25, 1, 60);
            shape.kbps = std::max<int>(static_cast<int>(s.bitrate), 64);
            shape.codec = s.compression == 8 ? wire::LiveCodec::H265 : wire::LiveCodec::H264;
            label = slot.device.ip + " S" + std::to_string(stream) + " " +
                    std::to_string(shape.width) + "x" + std::to_string(shape.height);
            // The name the device gives itself, as its camera search reports it.
            const auto named = slot.device.settings.find("DeviceName");
            name = named != slot.device.settings.end() ? named->second : slot.device.model;
            return true;
        }
    }
    return false;
}

// Writes one line of the picture's text into the luma plane.
void DrawLine(AVFrame* f, int line, const std::string& text) {
    const picture::TextPlace at = picture::TextLine(f->width, line);
    font::DrawText(f->data[0], f->linesize[0], f->width, f->height, at.x, at.y, at.scale, text,
                   picture::kTextLuma);
}

// The generated picture: a dark blue field with a bar that moves once a
// second, the device's name, its label and its clock.
void Paint(AVFrame* f, int64_t n, int fps, const std::string& name, const std::string& label,
           std::time_t now) {
    const int w = f->width, h = f->height;
    for (int y = 0; y < h; ++y) std::memset(f->data[0] + y * f->linesize[0], 40, w);
    for (int y = 0; y < h / 2; ++y) {
        std::memset(f->data[1] + y * f->linesize[1], 160, w / 2);
        std::memset(f->data[2] + y * f->linesize[2], 110, w / 2);
    }
    const int barX = static_cast<int>((n % fps) * (w - w / 10) / fps);
    for (int y = h * 3 / 4; y < h * 3 / 4 + h / 12; ++y)
        std::memset(f->data[0] + y * f->linesize[0] + barX, 200, w / 10);
    DrawLine(f, 0, name);
    DrawLine(f, 1, label);
    char clock[16];
    std::tm tm{};
    gmtime_r(&now, &tm);
    std::strftime(clock, sizeof clock, "%H:%M:%S", &tm);
    DrawLine(f, 2, clock);
}

class Encoder {
public:
    ~Encoder() { Close(); }
    bool Open(const StreamShape& shape) {
        Close();
        const bool h265 = shape.codec == wire::LiveCodec::H265;
        const AVCodec* codec = avcodec_find_encoder_by_name(h265 ? "libx265" : "libx264");
        if (!codec) codec = avcodec_find_encoder(h265 ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264);
        if (!codec) return false;
        ctx_ = avcodec_alloc_context3(codec);
        ctx_->width = shape.width;
        ctx_->height = shape.height;
        ctx_->time_base = AVRational{1, shape.fps};
        ctx_->framerate = AVRational{shape.fps, 1};
        ctx_->pix_fmt = AV_PIX_FMT_YUV420P;
        ctx_->bit_rate = int64_t(shape.kbps) * 1000;
        ctx_->gop_size = shape.fps * 2;
        ctx_->max_b_frames = 0;
        // Cheap to run a fleet of, and every frame goes out as soon as it is made.
        av_opt_set(ctx_->priv_data, "preset", "ultrafast", 0);
        av_opt_set(ctx_->priv_data, "tune", "zerolatency", 0);
        if (h265) av_opt_set(ctx_->priv_data, "x265-params", "log-level=none", 0);
        if (avcodec_open2(ctx_, codec, nullptr) != 0) {
            avcodec_free_context(&ctx_);
            return false;
        }
        frame_ = av_frame_alloc();
        frame_->format = AV_PIX_FMT_YUV420P;
        frame_->width = shape.width;
        frame_->height = shape.height;
        if (av_frame_get_buffer(frame_, 0) != 0) {
            Close();
            return false;
        }
        packet_ = av_packet_alloc();
        next_ = 0;
        return true;
    }
    AVFrame* Picture() {
        av_frame_make_writable(frame_);
        return frame_;
    }
    // Encodes the picture; the access units that came out, in order.
    std::vector<std::vector<uint8_t>> Encode() {
        std::vector<std::vector<uint8_t>> out;
        frame_->pts = next_++;
        if (avcodec_send_frame(ctx_, frame_) != 0) return out;
        while (avcodec_receive_packet(ctx_, packet_) == 0) {
            out.emplace_back(packet_->data, packet_->data + packet_->size);
            av_packet_unref(packet_);
        }
        return out;
    }
    int64_t FrameNumber() const { return next_; }

private:
    void Close() {
        if (packet_) av_packet_free(&packet_);
        if (frame_) av_frame_free(&frame_);
        if (ctx_) avcodec_free_context(&ctx_);
    }
    AVCodecContext* ctx_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    int64_t next_ = 0;
};

// The encoders' own reports would drown the simulator's log.
void QuietLibraries() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_ERROR); });
}

bool Send(int fd, uint16_t command, uint32_t tag, int32_t status, std::vector<uint8_t> payload) {
    wire::Frame frame;
    frame.command = static_cast<wire::Command>(command);
    frame.tag = tag;
    frame.status = status;
    frame.payload = std::move(payload);
    return wire::WriteFrame(fd, frame, wire::DeadlineIn(2000)) == wire::IoResult::Ok;
}

// Waits up to ms for a sign of the viewer while the stream sends nothing:
// false when it has closed its side (a viewer sends nothing after LiveOpen,
// so anything readable is its end or noise to drop).
bool ViewerStays(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0) return true;
    char bytes[256];
    const ssize_t got = ::recv(fd, bytes, sizeof bytes, MSG_DONTWAIT);
    return got > 0 || (got < 0 && (errno == EAGAIN || errno == EINTR));
}

}  // namespace

void ServeLive(Core& core, size_t index, uint64_t generation, int fd, const wire::Frame& request,
               bool keyed) {
    QuietLibraries();
    wire::LiveOpenRequest open;
    if (!wire::Decode(request.payload, open)) {
        Send(fd, wire::kLiveOpen, request.tag, wire::kBadRequest, {});
        return;
    }
    // Addresses count channels from 1; the encoder settings from 0.
    const int channel = std::max(0, open.channel - 1);
    StreamShape shape;
    std::string label, deviceName;
    bool keyMissing, held = false;
    {
        std::lock_guard<std::mutex> lock(core.mutex);
        keyMissing = !keyed && !core.slots[index].device.passwordKey.empty();
    }
    if (keyMissing || !CurrentShape(core, index, generation, channel, open.stream, shape, label,
                                    deviceName, held)) {
        Send(fd, wire::kLiveOpen, request.tag, wire::kRefused, {});
        return;
    }
    if (!Send(fd, wire::kLiveOpen, request.tag, wire::kOk, {})) return;
    std::string name;
    {
        std::lock_guard<std::mutex> lock(core.mutex);
        name = Core::Name(core.slots[index].device);
    }
    const std::string stream = "live stream " + std::to_string(open.stream);
    core.Log(name + ": " + stream + " started");
    // Logged however the stream ends, so a viewer that left can be seen to be gone.
    struct Ended {
        Core& core;
        std::string line;
        ~Ended() { core.Log(line); }
    } ended{core, name + ": " + stream + " ended"};

    Encoder encoder;
    StreamShape current;
    const std::time_t started = core.Now();
    int64_t sent = 0;
    auto next = std::chrono::steady_clock::now();
    while (!core.Stopping()) {
        StreamShape now;
        if (!CurrentShape(core, index, generation, channel, open.stream, now, label, deviceName,
                          held))
            break;
        if (held) {
            // Nothing is encoded meanwhile, so the stream goes on from its
            // last picture; a viewer that leaves ends it as when it plays.
            if (!ViewerStays(fd, 100)) break;
            next = std::chrono::steady_clock::now();
            continue;
        }
        if (!(now == current)) {
            if (!encoder.Open(now)) break;
            current = now;
        }
        // The clock runs with the frames, so it moves even on a simulator whose
        // device clock stands still.
        const std::time_t clock = started + static_cast<std::time_t>(sent / current.fps);
        Paint(encoder.Picture(), encoder.FrameNumber(), current.fps, deviceName, label, clock);
        ++sent;
        for (auto& unit : encoder.Encode()) {
            wire::LiveFrameData data;
            data.codec = current.codec;
            data.width = static_cast<uint16_t>(current.width);
            data.height = static_cast<uint16_t>(current.height);
            data.data = std::move(unit);
            if (!Send(fd, wire::kLiveFrame, 0, wire::kOk, wire::Encode(data))) return;
        }
        next += std::chrono::microseconds(1000000 / current.fps);
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
            next - std::chrono::steady_clock::now());
        if (wait.count() > 0 && !core.Pause(static_cast<int>(wait.count()))) break;
    }
}

}  // namespace devicesim
