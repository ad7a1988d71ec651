#include "ReplayCamera.h"

#include "Net.h"
#include "ProbeProtocol.h"
#include "Wire.h"
#include "libprobe.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include <arpa/inet.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace devicesim {
namespace {

bool Send(int fd, uint16_t command, uint32_t tag, std::vector<uint8_t> payload,
          int32_t status = wire::kOk) {
    wire::Frame frame;
    frame.command = static_cast<wire::Command>(command);
    frame.tag = tag;
    frame.status = status;
    frame.payload = std::move(payload);
    return wire::WriteFrame(fd, frame, wire::DeadlineIn(2000)) == wire::IoResult::Ok;
}

// Exp-Golomb and plain bit fields of an RBSP, as the parameter sets carry them.
class BitReader {
public:
    explicit BitReader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
    bool Bit() {
        if (pos_ >= bytes_.size() * 8) {
            failed_ = true;
            return false;
        }
        const bool b = bytes_[pos_ / 8] >> (7 - pos_ % 8) & 1;
        ++pos_;
        return b;
    }
    uint32_t Bits(int n) {
        uint32_t v = 0;
        while (n--) v = v << 1 | Bit();
        return v;
    }
    uint32_t Ue() {
        int zeros = 0;
        while (!Bit() && !failed_ && zeros < 32) ++zeros;
        return (uint32_t(1) << zeros) - 1 + Bits(zeros);
    }
    size_t Pos() const { return pos_; }
    bool Failed() const { return failed_; }

private:
    const std::vector<uint8_t>& bytes_;
    size_t pos_ = 0;
    bool failed_ = false;
};

class BitWriter {
public:
    void Bit(bool b) {
        if (count_ % 8 == 0) bytes_.push_back(0);
        if (b) bytes_.back() |= uint8_t(1 << (7 - count_ % 8));
        ++count_;
    }
    void Bits(uint32_t v, int n) {
        while (n--) Bit(v >> n & 1);
    }
    void Ue(uint32_t v) {
        const uint64_t x = uint64_t(v) + 1;
        int len = 0;
        while (x >> (len + 1)) ++len;
        Bits(0, len);
        for (int i = len; i >= 0; --i) Bit(x >> i & 1);
    }
    std::vector<uint8_t> Take() { return std::move(bytes_); }

private:
    std::vector<uint8_t> bytes_;
    size_t count_ = 0;
};

std::vector<uint8_t> Unescape(const uint8_t* p, size_t n) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < n; ++i) {
        if (i >= 2 && p[i] == 3 && p[i - 1] == 0 && p[i - 2] == 0) continue;
        out.push_back(p[i]);
    }
    return out;
}

std::vector<uint8_t> Escape(const std::vector<uint8_t>& rbsp) {
    std::vector<uint8_t> out;
    int zeros = 0;
    for (uint8_t b : rbsp) {
        if (zeros >= 2 && b <= 3) {
            out.push_back(3);
            zeros = 0;
        }
        out.push_back(b);
        zeros = b == 0 ? zeros + 1 : 0;
    }
    return out;
}

// The SPS body (after the NAL header) with the picture size replaced and the
// cropping removed; empty when it holds what this does not rewrite.
std::vector<uint8_t> ResizedSps(const std::vector<uint8_t>& rbsp, int width, int height) {
    BitReader in(rbsp);
    BitWriter out;
    auto copyBits = [&](int n) { out.Bits(in.Bits(n), n); };
    auto copyUe = [&] { return out.Ue(in.Ue()); };
    const uint32_t profile = in.Bits(8);
    out.Bits(profile, 8);
    copyBits(16);  // constraint flags, level
    copyUe();      // sps id
    static const uint32_t kHigh[] = {100, 110, 122, 244, 44, 83, 86, 118, 128, 138, 139, 134, 135};
    if (std::find(std::begin(kHigh), std::end(kHigh), profile) != std::end(kHigh)) {
        const uint32_t chroma = in.Ue();
        out.Ue(chroma);
        if (chroma == 3) copyBits(1);
        copyUe();
        copyUe();
        copyBits(1);
        if (in.Bits(1)) return {};  // scaling matrices: not rewritten here
        out.Bit(false);
    }
    copyUe();  // log2_max_frame_num
    const uint32_t pocType = in.Ue();
    out.Ue(pocType);
    if (pocType == 0) {
        copyUe();
    } else if (pocType == 1) {
        copyBits(1);
        copyUe();  // signed values copy as their codes
        copyUe();
        const uint32_t cycle = in.Ue();
        out.Ue(cycle);
        for (uint32_t i = 0; i < cycle && !in.Failed(); ++i) copyUe();
    }
    copyUe();     // reference frames
    copyBits(1);  // gaps allowed
    in.Ue();      // width in macroblocks - 1
    in.Ue();      // height in map units - 1
    out.Ue(uint32_t(width / 16 - 1));
    const bool frameMbsOnly = in.Bit();
    out.Ue(uint32_t((frameMbsOnly ? height / 16 : height / 32) - 1));
    out.Bit(frameMbsOnly);
    if (!frameMbsOnly) copyBits(1);
    copyBits(1);  // direct 8x8 inference
    if (in.Bit())
        for (int i = 0; i < 4; ++i) in.Ue();
    out.Bit(false);  // no cropping
    if (in.Failed()) return {};
    // The rest (VUI) up to the stop bit, then a fresh stop bit and alignment.
    size_t stop = rbsp.size() * 8;
    while (stop > in.Pos() && !(rbsp[(stop - 1) / 8] >> (7 - (stop - 1) % 8) & 1)) --stop;
    if (stop <= in.Pos()) return {};
    while (in.Pos() < stop - 1) out.Bit(in.Bit());
    out.Bit(true);
    return out.Take();
}

}  // namespace

ReplayCamera::ReplayCamera(ReplayScript script) : script_(std::move(script)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 8) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return;
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { Accept(); });
}

ReplayCamera::~ReplayCamera() {
    stopping_ = true;
    if (listener_ >= 0) ::shutdown(listener_, SHUT_RDWR);
    if (acceptor_.joinable()) acceptor_.join();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (int fd : viewers_) ::shutdown(fd, SHUT_RDWR);
    }
    for (std::thread& t : threads_) t.join();
    for (int fd : viewers_) ::close(fd);
    if (listener_ >= 0) ::close(listener_);
}

std::string ReplayCamera::Address() const {
    return "trox://admin:any@127.0.0.1:" + std::to_string(port_) + "/mode=real&idc=1&ids=1/ap=1";
}

void ReplayCamera::Accept() {
    pthread_setname_np(pthread_self(), "replay-camera");
    while (!stopping_) {
        pollfd p{listener_, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) {
            ::close(fd);
            break;
        }
        viewers_.push_back(fd);
        threads_.emplace_back([this, fd] { Serve(fd); });
    }
}

void ReplayCamera::Serve(int fd) {
    pthread_setname_np(pthread_self(), "replay-camera");
    const long viewer = ++connections_;
    // However the serving ends, the viewer sees its connection end (the
    // number stays taken until the camera goes).
    struct Ending {
        int fd;
        ~Ending() { ::shutdown(fd, SHUT_RDWR); }
    } ending{fd};
    // Any login will do, up to the last viewer served: the camera's point is
    // what it streams.
    if (!Send(fd, static_cast<uint16_t>(wire::Command::Hello), 0,
              wire::Encode(wire::Hello{wire::RandomNonce()})))
        return;
    wire::Frame frame;
    if (wire::ReadFrame(fd, frame, wire::DeadlineIn(5000), wire::kMaxLoginPayload) !=
            wire::IoResult::Ok ||
        frame.command != wire::Command::Login)
        return;
    if (script_.viewers > 0 && viewer > script_.viewers) {
        Send(fd, static_cast<uint16_t>(wire::Command::Login), frame.tag, {}, PROBE_ERR_PASSWORD);
        return;
    }
    if (!Send(fd, static_cast<uint16_t>(wire::Command::Login), frame.tag,
              wire::Encode(wire::LoginReply{})))
        return;
    if (wire::ReadFrame(fd, frame, wire::DeadlineIn(5000)) != wire::IoResult::Ok ||
        static_cast<uint16_t>(frame.command) != wire::kLiveOpen)
        return;
    if (!Send(fd, wire::kLiveOpen, frame.tag, {})) return;

    auto next = std::chrono::steady_clock::now();
    for (size_t i = 0; !stopping_; ++i) {
        if (i == script_.units.size()) {
            if (script_.atEnd == ReplayScript::AtEnd::Close) return;
            if (script_.atEnd == ReplayScript::AtEnd::Silent || script_.units.empty()) break;
            i = 0;
        }
        const wire::LiveFrameData& unit = script_.units[i];
        if (!Send(fd, wire::kLiveFrame, 0, wire::Encode(unit))) return;
        ++sent_;
        next += std::chrono::milliseconds(script_.intervalMs);
        // Sleeps in steps, so that the destructor is not kept waiting.
        while (!stopping_ && std::chrono::steady_clock::now() < next)
            std::this_thread::sleep_for(
                std::chrono::milliseconds(std::min(script_.intervalMs, 10)));
    }
    // Silent: the connection stays open until the viewer or the camera goes.
    char byte;
    while (!stopping_) {
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, 100);
        if (ready > 0 && ::recv(fd, &byte, 1, 0) <= 0) return;
    }
}

std::vector<wire::LiveFrameData> EncodeClip(int width, int height, int frames, int gop) {
    std::vector<wire::LiveFrameData> units;
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec) codec = avcodec_find_encoder(AV_CODEC_ID_H264);
    if (!codec) return units;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->width = width;
    ctx->height = height;
    ctx->time_base = AVRational{1, 25};
    ctx->framerate = AVRational{25, 1};
    ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    ctx->bit_rate = width >= 1920 ? 4096000 : 1024000;
    ctx->gop_size = gop;
    ctx->max_b_frames = 0;
    av_opt_set(ctx->priv_data, "preset", "ultrafast", 0);
    av_opt_set(ctx->priv_data, "tune", "zerolatency", 0);
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    if (avcodec_open2(ctx, codec, nullptr) == 0 && av_frame_get_buffer(frame, 0) == 0) {
        auto take = [&] {
            while (avcodec_receive_packet(ctx, packet) == 0) {
                wire::LiveFrameData unit;
                unit.width = static_cast<uint16_t>(width);
                unit.height = static_cast<uint16_t>(height);
                unit.data.assign(packet->data, packet->data + packet->size);
                units.push_back(std::move(unit));
                av_packet_unref(packet);
            }
        };
        for (int n = 0; n < frames; ++n) {
            av_frame_make_writable(frame);
            for (int y = 0; y < height; ++y) {
                uint8_t* row = frame->data[0] + y * frame->linesize[0];
                std::memset(row, 40 + (y * 60 / height), width);
                if (y > height * 3 / 4 && y < height * 5 / 6)
                    std::memset(row + (n * 8) % (width - width / 10), 220, width / 10);
            }
            for (int y = 0; y < height / 2; ++y) {
                std::memset(frame->data[1] + y * frame->linesize[1], 160, width / 2);
                std::memset(frame->data[2] + y * frame->linesize[2], 110, width / 2);
            }
            frame->pts = n;
            if (avcodec_send_frame(ctx, frame) == 0) take();
        }
        if (avcodec_send_frame(ctx, nullptr) == 0) take();
    }
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
    return units;
}

wire::LiveFrameData WithAnnouncedSize(const wire::LiveFrameData& unit, int width, int height) {
    const std::vector<uint8_t>& d = unit.data;
    // NAL units of the Annex B stream: [start, end) of each payload.
    std::vector<std::pair<size_t, size_t>> nals;
    for (size_t i = 0; i + 3 <= d.size(); ++i) {
        if (d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1) {
            if (!nals.empty()) {
                size_t end = i;
                while (end > nals.back().first && d[end - 1] == 0) --end;
                nals.back().second = end;
            }
            nals.push_back({i + 3, d.size()});
            i += 2;
        }
    }
    wire::LiveFrameData out = unit;
    out.width = static_cast<uint16_t>(width);
    out.height = static_cast<uint16_t>(height);
    out.data.clear();
    bool found = false;
    for (const auto& [start, end] : nals) {
        const uint8_t header = d[start];
        std::vector<uint8_t> body(d.begin() + long(start) + 1, d.begin() + long(end));
        if ((header & 0x1f) == 7) {
            const std::vector<uint8_t> sps =
                ResizedSps(Unescape(body.data(), body.size()), width, height);
            if (sps.empty()) return {};
            body = Escape(sps);
            found = true;
        }
        out.data.insert(out.data.end(), {0, 0, 0, 1, header});
        out.data.insert(out.data.end(), body.begin(), body.end());
    }
    if (!found) return {};
    return out;
}

}  // namespace devicesim
