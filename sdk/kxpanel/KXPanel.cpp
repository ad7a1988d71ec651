#include "KXPanel.h"

#include "HandOff.h"
#include "KXUrl.h"
#include "LiveProtocol.h"
#include "Net.h"
#include "Session.h"
#include "Wire.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <pthread.h>
#include <sys/socket.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {

// How long the device may stay silent on a running view before it counts as gone.
constexpr int kFrameTimeoutMs = 5000;

// Paints the newest decoded picture scaled into the panel; black until one arrives.
class PanelWidget : public QWidget {
public:
    explicit PanelWidget(QWidget* host) : QWidget(host) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setGeometry(host->rect());
    }
    void SetImage(int from, QImage image) {
        if (from != generation) return;
        image_ = std::move(image);
        ++frames;
        update();
    }
    // A closed view leaves the panel empty, as before it opened.
    void Clear() {
        ++generation;  // pictures of the closed view still queued are dropped
        image_ = QImage();
        frames = 0;
        update();
    }
    QSize PictureSize() const { return image_.size(); }
    std::atomic<long> frames{0};
    int generation = 0;  // GUI thread only

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        if (!image_.isNull()) painter.drawImage(rect(), image_);
    }

private:
    QImage image_;
};

// Decodes one stream; owned by the view's thread only.
class Decoder {
public:
    ~Decoder() { Reset(); }
    // Decodes one access unit; a null image when no picture came out of it.
    QImage Decode(const wire::LiveFrameData& unit) {
        if (!context_ || unit.codec != codec_) Open(unit.codec);
        if (!context_) return {};
        AVPacket* packet = av_packet_alloc();
        packet->data = const_cast<uint8_t*>(unit.data.data());
        packet->size = static_cast<int>(unit.data.size());
        QImage out;
        if (avcodec_send_packet(context_, packet) == 0) {
            while (avcodec_receive_frame(context_, frame_) == 0) out = Convert();
        }
        av_packet_free(&packet);
        return out;
    }

private:
    void Open(wire::LiveCodec codec) {
        Reset();
        const AVCodec* decoder = avcodec_find_decoder(
            codec == wire::LiveCodec::H265 ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264);
        if (!decoder) return;
        context_ = avcodec_alloc_context3(decoder);
        if (avcodec_open2(context_, decoder, nullptr) != 0) {
            avcodec_free_context(&context_);
            return;
        }
        frame_ = av_frame_alloc();
        codec_ = codec;
    }
    void Reset() {
        if (frame_) av_frame_free(&frame_);
        if (context_) avcodec_free_context(&context_);
        if (scaler_) sws_freeContext(scaler_);
        scaler_ = nullptr;
    }
    QImage Convert() {
        const int w = frame_->width, h = frame_->height;
        scaler_ = sws_getCachedContext(scaler_, w, h, static_cast<AVPixelFormat>(frame_->format), w,
                                       h, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!scaler_) return {};
        QImage image(w, h, QImage::Format_RGB32);
        uint8_t* dst[1] = {image.bits()};
        int dstStride[1] = {static_cast<int>(image.bytesPerLine())};
        sws_scale(scaler_, frame_->data, frame_->linesize, 0, h, dst, dstStride);
        return image;
    }

    AVCodecContext* context_ = nullptr;
    AVFrame* frame_ = nullptr;
    SwsContext* scaler_ = nullptr;
    wire::LiveCodec codec_ = wire::LiveCodec::H264;
};

struct View {
    // A view left running when the process ends must not take it down.
    ~View();
    std::unique_ptr<wire::Fd> fd;  // the logged-in session while open
    std::thread thread;
    std::atomic<bool> stop{false};
    bool stopped = false;  // the connection went with the thread: open again to restart
};

struct Panel {
    QPointer<PanelWidget> widget;
    int views = 1;
    std::map<int, std::unique_ptr<View>> open;  // by view index
    std::map<int, std::string> keys;
};

std::mutex g_mutex;
int g_initCount = 0;
int g_nextHandle = 1;
std::map<int, std::unique_ptr<Panel>> g_panels;

Panel* Find(int handle) {
    auto it = g_panels.find(handle);
    return it == g_panels.end() ? nullptr : it->second.get();
}

void StopView(View& view) {
    if (!view.thread.joinable()) return;
    view.stop = true;
    // Wakes a read that waits on the device.
    if (view.fd) ::shutdown(view.fd->get(), SHUT_RDWR);
    view.thread.join();
    view.stop = false;
    view.stopped = true;
}

View::~View() {
    StopView(*this);
}

void Receive(View* view, QPointer<PanelWidget> widget, int generation) {
    // Named so that a profiler (and the bench) can tell the views' threads apart.
    pthread_setname_np(pthread_self(), "kxpanel-view");
    Decoder decoder;
    wire::Frame frame;
    while (!view->stop) {
        if (wire::ReadFrame(view->fd->get(), frame, wire::DeadlineIn(kFrameTimeoutMs)) !=
            wire::IoResult::Ok)
            break;
        wire::LiveFrameData unit;
        if (static_cast<uint16_t>(frame.command) != wire::kLiveFrame ||
            !wire::Decode(frame.payload, unit))
            continue;
        QImage image = decoder.Decode(unit);
        if (image.isNull() || !widget) continue;
        // Posted to the application, not to the widget: the widget may be gone
        // by the time the picture would reach it, the application may not.
        const platform::Queuing queuing;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            platform::HandOff([widget, generation, image = std::move(image)]() mutable {
                if (widget) widget->SetImage(generation, std::move(image));
            }),
            Qt::QueuedConnection);
    }
}

int DeletePanelLocked(int handle) {
    auto it = g_panels.find(handle);
    if (it == g_panels.end()) return KXPANEL_ERR_PARAM;
    for (auto& [index, view] : it->second->open) StopView(*view);
    delete it->second->widget.data();
    g_panels.erase(it);
    return KXPANEL_OK;
}

}  // namespace

int KXPanelInitialize(const char* configFile) {
    if (!configFile) return KXPANEL_ERR_PARAM;
    std::lock_guard<std::mutex> lock(g_mutex);
    ++g_initCount;
    return KXPANEL_OK;
}

int KXPanelInvalidate() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_initCount == 0) return KXPANEL_ERR_INIT;
    if (--g_initCount == 0) {
        while (!g_panels.empty()) DeletePanelLocked(g_panels.begin()->first);
    }
    return KXPANEL_OK;
}

int KXPanelCreate(int* panel, QWidget* host, int rows, int columns, int views) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_initCount == 0) return KXPANEL_ERR_INIT;
    if (!panel || !host || rows < 1 || columns < 1 || views < 1) return KXPANEL_ERR_PARAM;
    auto p = std::make_unique<Panel>();
    p->widget = new PanelWidget(host);
    p->widget->show();
    p->views = views;
    const int handle = g_nextHandle++;
    g_panels[handle] = std::move(p);
    *panel = handle;
    return KXPANEL_OK;
}

int KXPanelDelete(int panel) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_initCount == 0) return KXPANEL_ERR_INIT;
    return DeletePanelLocked(panel);
}

int KXPanelSetKey(int panel, int view, const char* key1, const char* key2, const char* key3) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_initCount == 0) return KXPANEL_ERR_INIT;
    Panel* p = Find(panel);
    if (!p || view < 0 || view >= p->views) return KXPANEL_ERR_PARAM;
    p->keys[view] = wire::FirstKey(key1, key2, key3);
    return KXPANEL_OK;
}

int KXPanelViewOpen(int panel, int view, const char* address) {
    std::string key;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (g_initCount == 0) return KXPANEL_ERR_INIT;
        Panel* p = Find(panel);
        if (!p || view < 0 || view >= p->views || !address) return KXPANEL_ERR_PARAM;
        if (p->open.count(view)) return KXPANEL_ERR_STATE;
        key = p->keys[view];
    }
    const CKXUrl url(address);
    if (!url.IsValid() || !url.IsRealMode() || std::string(url.GetScheme()) != "trox")
        return KXPANEL_ERR_PARAM;
    // The address says the device gave no key: a key set earlier belongs to
    // another device or an older password, so the login goes without one.
    if (url.HasNoPasswordKey()) key.clear();
    in_addr ip{};
    uint16_t port = 0;
    if (!wire::ParseEndpoint(url.GetHost(), url.GetPort(), ip, port)) return KXPANEL_ERR_CONNECT;
    wire::Fd fd;
    // The login runs without the lock: it may take seconds on a slow device.
    const wire::SessionOpening opening =
        wire::OpenSession(ip, port, url.GetUser(), url.GetPassword(), key,
                          wire::DeadlineIn(wire::kLoginTimeoutMs), fd);
    if (opening.step == wire::OpenStep::Refused) return KXPANEL_ERR_LOGIN;
    if (opening.step != wire::OpenStep::Ok) return KXPANEL_ERR_CONNECT;

    wire::Frame request;
    request.command = static_cast<wire::Command>(wire::kLiveOpen);
    request.tag = 1;
    request.payload = wire::Encode(wire::LiveOpenRequest{url.GetChannel(), url.GetStream()});
    wire::Frame reply;
    if (wire::WriteFrame(fd.get(), request, wire::DeadlineIn(wire::kLoginTimeoutMs)) !=
            wire::IoResult::Ok ||
        wire::ReadFrame(fd.get(), reply, wire::DeadlineIn(wire::kLoginTimeoutMs)) !=
            wire::IoResult::Ok)
        return KXPANEL_ERR_CONNECT;
    if (reply.status != wire::kOk) return KXPANEL_ERR_REFUSED;

    std::lock_guard<std::mutex> lock(g_mutex);
    Panel* p = Find(panel);
    if (!p || p->open.count(view)) return KXPANEL_ERR_STATE;
    auto v = std::make_unique<View>();
    v->fd = std::make_unique<wire::Fd>(std::move(fd));
    p->open[view] = std::move(v);
    return KXPANEL_OK;
}

int KXPanelViewStart(int panel, int view) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_initCount == 0) return KXPANEL_ERR_INIT;
    Panel* p = Find(panel);
    if (!p) return KXPANEL_ERR_PARAM;
    auto it = p->open.find(view);
    if (it == p->open.end() || it->second->thread.joinable() || it->second->stopped)
        return KXPANEL_ERR_STATE;
    View* v = it->second.get();
    v->thread = std::thread(Receive, v, p->widget, p->widget ? p->widget->generation : 0);
    return KXPANEL_OK;
}

int KXPanelViewStop(int panel, int view) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_initCount == 0) return KXPANEL_ERR_INIT;
    Panel* p = Find(panel);
    if (!p || view < 0 || view >= p->views) return KXPANEL_ERR_PARAM;
    auto it = p->open.find(view);
    if (it != p->open.end()) StopView(*it->second);
    return KXPANEL_OK;
}

int KXPanelViewClose(int panel, int view) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_initCount == 0) return KXPANEL_ERR_INIT;
    Panel* p = Find(panel);
    if (!p || view < 0 || view >= p->views) return KXPANEL_ERR_PARAM;
    auto it = p->open.find(view);
    if (it != p->open.end()) {
        StopView(*it->second);
        p->open.erase(it);  // closes the connection
        if (p->widget) p->widget->Clear();
    }
    return KXPANEL_OK;
}

int KXPanelSetSize(int panel, int width, int height) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_initCount == 0) return KXPANEL_ERR_INIT;
    Panel* p = Find(panel);
    if (!p || width < 0 || height < 0) return KXPANEL_ERR_PARAM;
    if (p->widget) p->widget->resize(width, height);
    return KXPANEL_OK;
}

long KXPanelViewFrames(int panel, int view) {
    std::lock_guard<std::mutex> lock(g_mutex);
    Panel* p = Find(panel);
    if (!p || !p->widget || view < 0 || view >= p->views) return -1;
    return p->widget->frames;
}

int KXPanelViewPictureSize(int panel, int view, int* width, int* height) {
    std::lock_guard<std::mutex> lock(g_mutex);
    Panel* p = Find(panel);
    if (!p || !p->widget || view < 0 || view >= p->views || !width || !height)
        return KXPANEL_ERR_PARAM;
    const QSize size = p->widget->PictureSize();
    *width = size.width();
    *height = size.height();
    return KXPANEL_OK;
}
