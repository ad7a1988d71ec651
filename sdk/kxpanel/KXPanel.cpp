#include "KXPanel.h"

#include "HandOff.h"
#include "KXPrintf.h"
#include "KXUrl.h"
#include "LiveProtocol.h"
#include "Net.h"
#include "Resample.h"
#include "Session.h"
#include "Wire.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <QCoreApplication>
#include <QImage>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// How long the device may stay silent on a running view before its last
// picture is drawn dimmed, so that it is not taken for live video. The view
// keeps listening: a camera that only paused goes on on the same connection.
constexpr int kFrameTimeoutMs = 5000;
std::atomic<int> g_silenceLimitMs{kFrameTimeoutMs};  // the testing aid's, or the above
// A connection silent this many times as long is given up for a new one: a
// camera that rebooted or lost its network meanwhile never sends on the old
// one again, and nothing else would tell.
constexpr int kGiveUpFactor = 2;
// A lost stream is opened again after a wait that starts here and doubles
// with each try that brings no picture, up to the longest: a camera that is
// gone costs a try now and then, never a loop of them.
constexpr int kFirstRetryMs = 500;
constexpr int kLongestRetryMs = 8000;
// The largest picture the decoder takes. The largest sensor of this maker's
// cameras is 4000 x 3000; anything beyond this is a broken or hostile stream,
// and decoding it would hold hundreds of megabytes and seconds per picture.
constexpr int kMaxPictureSide = 8192;
constexpr int64_t kMaxPicturePixels = 4096 * 4096;
// How dark a stale picture is drawn: the alpha of the black laid over it.
constexpr int kStaleShade = 150;
// The rows converted to screen pixels and painted at a time: a band small
// enough to stay in the processor's cache between the two. Even, as the
// colour planes have half the rows.
constexpr int kBandRows = 32;
// FFmpeg's own reports: errors only, and at most this many in each period,
// so that a corrupt stream cannot flood the log.
constexpr int kLogBurst = 10;
constexpr auto kLogPeriod = std::chrono::seconds(60);

bool WithinLimits(int width, int height) {
    return width > 0 && height > 0 && width <= kMaxPictureSide && height <= kMaxPictureSide &&
           int64_t(width) * height <= kMaxPicturePixels;
}

// The size a picture is resampled to for a panel of the given size: the
// colour conversion's fast path wants a width in whole blocks of 16 and an
// even height, so it may be a few pixels larger; the panel clips the rest.
QSize ConvertedSize(const QSize& panel) {
    return QSize((panel.width() + 15) & ~15, (panel.height() + 1) & ~1);
}

// Where a view's stream comes from, kept so that the view's thread can open
// it again the way the view opened it.
struct Source {
    in_addr ip{};
    uint16_t port = 0;
    std::string user, password, key;
    wire::LiveOpenRequest stream;
};

// What a view's thread hands to the panel. Owned jointly by the thread, the
// view and the panel's widget, so that a thread that outlives its view (a
// stop never waits for a decode) still has its socket and its buffers.
//
// The thread hands each picture over under the mutex, and the GUI thread
// paints it under the same mutex: a picture the GUI had no time to paint is
// simply replaced by the next. The shown picture is the decoder's own
// (a reference to its buffer, which the decoder never writes again), so
// the panel keeps no copy of it; the painting resamples it to the panel's
// size and converts it to screen pixels.
class PanelWidget;

struct Feed {
    ~Feed() { av_frame_free(&shown); }

    std::mutex mutex;
    // The panel that shows the feed: read and written on the GUI thread
    // only, so the view's thread never touches a widget or its guard.
    PanelWidget* widget = nullptr;
    // Guarded by mutex:
    AVFrame* shown = nullptr;  // newest picture, 4:2:0
    bool queued = false;   // a repaint request to the GUI is on its way
    bool stale = false;    // silent or lost since the newest picture: drawn dimmed
    bool stopped = false;  // the view was stopped: nothing more reaches the GUI
    QSize decoded;         // the newest picture's size as decoded
    long frames = 0;       // pictures decoded and handed over
    // The stream's connection, none while the thread waits to open it again.
    // Only the view's thread replaces it, under mutex, so that a stop never
    // shuts down a number that was closed and reused; the thread reads its
    // own number without the lock.
    wire::Fd fd;
    std::condition_variable wake;  // a stop ends the thread's wait for its next try

    std::atomic<bool> stop{false};
    Source source;  // set before the thread starts, read-only afterwards
};

// Paints a 4:2:0 picture into a panel: resampled to the panel's size and
// converted to screen pixels a band of rows at a time, so that each band is
// still in the cache from one step to the next and no full copy of the
// picture is made. Where the painter draws into an image of screen pixels
// (a window's backing store) and may cover the whole panel, each band is
// converted straight into that image; elsewhere through a strip that the
// painter draws. GUI thread only.
class PicturePainter {
public:
    PicturePainter() = default;
    PicturePainter(const PicturePainter&) = delete;
    PicturePainter& operator=(const PicturePainter&) = delete;
    ~PicturePainter() {
        sws_freeContext(band_);
        sws_freeContext(direct_);
        sws_freeContext(edge_);
    }

    // Only the bands that cross area are painted.
    void Paint(QPainter& painter, const AVFrame& picture, const QSize& panel, const QRect& area) {
        const QSize size = ConvertedSize(panel);
        Prepare(picture, size);
        QPoint at;
        QImage* image = DirectTarget(painter, panel, at);
        for (int top = 0; top < size.height(); top += kBandRows) {
            const int rows = std::min(kBandRows, size.height() - top);
            if (!area.intersects(QRect(0, top, size.width(), rows))) continue;
            const Band band = Resample(picture, top, rows);
            if (image)
                PaintDirect(painter, band, *image, at, panel);
            else
                PaintStrip(painter, band);
        }
    }

private:
    // Rows top .. top + rows (even) of the picture at the panel's size,
    // as the converter takes them.
    struct Band {
        const uint8_t* planes[4];
        int strides[4];
        AVPixelFormat format;
        int top;
        int rows;
        int width;
    };

    // Samplers, band buffers and strips for pictures like picture at size.
    void Prepare(const AVFrame& picture, const QSize& size) {
        size_ = size;
        resampled_ = QSize(picture.width, picture.height) != size;
        if (resampled_) {
            luma_.Prepare(picture.width, size.width());
            chroma_.Prepare((picture.width + 1) / 2, size.width() / 2);
            const size_t lumaBytes = size_t(size.width()) * kBandRows;
            if (buffer_.size() != lumaBytes * 3 / 2) buffer_.assign(lumaBytes * 3 / 2, 0);
        } else {
            std::vector<uint8_t>().swap(buffer_);
        }
    }

    // The band from top: the picture's own rows where it is at the panel's
    // size, else rows resampled into the band buffer.
    Band Resample(const AVFrame& picture, int top, int rows) {
        Band band{};
        band.format = static_cast<AVPixelFormat>(picture.format);
        band.top = top;
        band.rows = rows;
        band.width = size_.width();
        if (!resampled_) {
            for (int p = 0; p < 3; ++p) {
                const int y = p == 0 ? top : top / 2;
                band.planes[p] = picture.data[p] + int64_t(y) * picture.linesize[p];
                band.strides[p] = picture.linesize[p];
            }
            return band;
        }
        const int width = size_.width();
        uint8_t* luma = buffer_.data();
        uint8_t* cb = luma + size_t(width) * kBandRows;
        uint8_t* cr = cb + size_t(width / 2) * (kBandRows / 2);
        for (int y = top; y < top + rows; ++y)
            luma_.Row(picture.data[0] +
                          int64_t(y) * picture.height / size_.height() * picture.linesize[0],
                      luma + size_t(y - top) * width);
        const int chromaHeight = (picture.height + 1) / 2;
        for (int y = top / 2; y < (top + rows) / 2; ++y) {
            const int64_t from = int64_t(y) * chromaHeight / (size_.height() / 2);
            chroma_.Row(picture.data[1] + from * picture.linesize[1],
                        cb + size_t(y - top / 2) * (width / 2));
            chroma_.Row(picture.data[2] + from * picture.linesize[2],
                        cr + size_t(y - top / 2) * (width / 2));
        }
        band.planes[0] = luma;
        band.planes[1] = cb;
        band.planes[2] = cr;
        band.strides[0] = width;
        band.strides[1] = band.strides[2] = width / 2;
        return band;
    }

    // The image the painter draws into, when the whole panel may be written
    // there pixel for pixel: an unshared image of 32-bit opaque-compatible
    // pixels, no scaling, no clip of the painter's own, and a system clip
    // (what the window repaints) that holds the panel whole. at receives the
    // panel's top left in the image.
    static QImage* DirectTarget(QPainter& painter, const QSize& panel, QPoint& at) {
        QPaintEngine* engine = painter.paintEngine();
        if (!engine || engine->type() != QPaintEngine::Raster) return nullptr;
        QPaintDevice* device = engine->paintDevice();
        if (!device || device->devType() != QInternal::Image) return nullptr;
        auto* image = static_cast<QImage*>(device);
        if (image->format() != QImage::Format_RGB32 &&
            image->format() != QImage::Format_ARGB32_Premultiplied)
            return nullptr;
        if (image->devicePixelRatio() != 1.0 || !image->isDetached()) return nullptr;
        if (painter.hasClipping() || painter.opacity() != 1.0 ||
            painter.compositionMode() != QPainter::CompositionMode_SourceOver)
            return nullptr;
        const QTransform transform = painter.deviceTransform();
        if (transform.type() > QTransform::TxTranslate) return nullptr;
        at = QPoint(qRound(transform.dx()), qRound(transform.dy()));
        if (QPointF(at) != QPointF(transform.dx(), transform.dy())) return nullptr;
        const QRect place(at, panel);
        const QRegion clip = engine->systemClip();
        if (!image->rect().contains(place) ||
            (!clip.isEmpty() && (clip.rectCount() != 1 || !clip.boundingRect().contains(place))))
            return nullptr;
        return image;
    }

    // Converts rows (even) of the band from its row y (even) and column x
    // (even), width pixels wide, into dst. The context, kept for the width,
    // takes a slice of any even number of rows up to a band's.
    static bool Convert(SwsContext*& context, const Band& band, int x, int y, int width, int rows,
                        uint8_t* dst, int dstStride) {
        context = sws_getCachedContext(context, width, kBandRows, band.format, width, kBandRows,
                                       AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr);
        if (!context) return false;
        const uint8_t* src[4] = {band.planes[0] + int64_t(y) * band.strides[0] + x,
                                 band.planes[1] + int64_t(y / 2) * band.strides[1] + x / 2,
                                 band.planes[2] + int64_t(y / 2) * band.strides[2] + x / 2,
                                 nullptr};
        uint8_t* dsts[4] = {dst, nullptr, nullptr, nullptr};
        int dstStrides[4] = {dstStride, 0, 0, 0};
        return sws_scale(context, src, band.strides, 0, rows, dsts, dstStrides) >= 0;
    }

    static bool Fit(QImage& image, int width, int height) {
        if (image.width() != width || image.height() != height)
            image = QImage(width, height, QImage::Format_RGB32);
        return !image.isNull();
    }

    // Straight into the painter's image. The converter writes whole blocks
    // of 16 pixels and pairs of rows, so the panel's part in whole blocks and
    // pairs goes straight in; the few columns to its right and the odd row
    // below it through strips that the painter clips to the panel.
    void PaintDirect(QPainter& painter, const Band& band, QImage& image, const QPoint& at,
                     const QSize& panel) {
        const int width = panel.width() & ~15;
        const int right = width < panel.width() ? 16 : 0;
        const int pairs = std::min(band.rows, (panel.height() & ~1) - band.top);
        if (pairs > 0) {
            if (width > 0) {
                const int stride = static_cast<int>(image.bytesPerLine());
                uint8_t* dst =
                    image.bits() + int64_t(at.y() + band.top) * stride + int64_t(at.x()) * 4;
                Convert(direct_, band, 0, 0, width, pairs, dst, stride);
            }
            if (right && Fit(edgeStrip_, 16, kBandRows) &&
                Convert(edge_, band, width, 0, 16, pairs, edgeStrip_.bits(),
                        static_cast<int>(edgeStrip_.bytesPerLine())))
                painter.drawImage(QPoint(width, band.top), edgeStrip_, QRect(0, 0, 16, pairs));
        }
        if (pairs >= 0 && pairs < band.rows && band.top + pairs < panel.height() &&
            Fit(bottomStrip_, width + right, 2)) {
            const int stride = static_cast<int>(bottomStrip_.bytesPerLine());
            const bool done = (width == 0 || Convert(direct_, band, 0, pairs, width, 2,
                                                     bottomStrip_.bits(), stride)) &&
                              (!right || Convert(edge_, band, width, pairs, 16, 2,
                                                 bottomStrip_.bits() + width * 4, stride));
            if (done) painter.drawImage(QPoint(0, band.top + pairs), bottomStrip_);
        }
    }

    // Through a strip that the painter draws.
    void PaintStrip(QPainter& painter, const Band& band) {
        if (!Fit(strip_, band.width, kBandRows) ||
            !Convert(band_, band, 0, 0, band.width, band.rows, strip_.bits(),
                     static_cast<int>(strip_.bytesPerLine())))
            return;
        painter.drawImage(QPoint(0, band.top), strip_, QRect(0, 0, band.width, band.rows));
    }

    QSize size_;              // the picture's size as painted
    bool resampled_ = false;  // the picture is not at that size
    kxpanel::RowSampler luma_;
    kxpanel::RowSampler chroma_;
    std::vector<uint8_t> buffer_;   // one resampled band: its three planes
    QImage strip_;                  // one band in screen pixels
    QImage edgeStrip_;              // a band's columns right of the direct ones
    QImage bottomStrip_;            // the odd row below them
    SwsContext* band_ = nullptr;    // converts a band into strip_
    SwsContext* direct_ = nullptr;  // converts the direct columns
    SwsContext* edge_ = nullptr;    // converts the columns right of those
};

// Paints the newest picture into the panel at the panel's size; black until
// one arrives, dimmed once the stream has ended.
class PanelWidget : public QWidget {
public:
    explicit PanelWidget(QWidget* host) : QWidget(host) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setGeometry(host->rect());
    }
    ~PanelWidget() override {
        if (feed_) feed_->widget = nullptr;
    }
    void Attach(std::shared_ptr<Feed> feed) {
        if (feed_) feed_->widget = nullptr;
        feed_ = std::move(feed);
        feed_->widget = this;
    }
    // The view's thread has a new picture or news of the stream's end; a
    // feed of a view that was closed meanwhile is ignored.
    void Arrived(const std::shared_ptr<Feed>& feed) {
        if (feed != feed_) return;
        {
            std::lock_guard<std::mutex> lock(feed->mutex);
            feed->queued = false;
        }
        update();
    }
    // A closed view leaves the panel empty, as before it opened.
    void Clear() {
        if (feed_) feed_->widget = nullptr;
        feed_.reset();
        update();
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        if (!feed_) {
            painter.fillRect(rect(), Qt::black);
            return;
        }
        std::lock_guard<std::mutex> lock(feed_->mutex);
        const AVFrame* picture = feed_->shown;
        if (!picture)
            painter.fillRect(rect(), Qt::black);
        else
            pictures_.Paint(painter, *picture, size(), event->rect());
        if (feed_->stale && picture) painter.fillRect(rect(), QColor(0, 0, 0, kStaleShade));
    }

private:
    std::shared_ptr<Feed> feed_;  // the open view's, or none
    PicturePainter pictures_;
};

// The testing aid's hook around each decode.
std::mutex g_hookMutex;
KXPanelDecodeHook g_hook = nullptr;  // guarded by g_hookMutex
void* g_hookContext = nullptr;       // guarded by g_hookMutex

void CallHook(int width, int height, int begin) {
    KXPanelDecodeHook hook;
    void* context;
    {
        std::lock_guard<std::mutex> lock(g_hookMutex);
        hook = g_hook;
        context = g_hookContext;
    }
    if (hook) hook(context, width, height, begin);
}

// FFmpeg reports into the KX log: errors only, and a bounded number of them
// in each period. The first initialisation of the library (each live window
// brings it up afresh) starts a new period.
struct DecoderLog {
    std::mutex mutex;
    std::chrono::steady_clock::time_point periodStart;  // guarded by mutex
    int inPeriod = 0;                                   // guarded by mutex
    long dropped = 0;                                   // guarded by mutex

    void NewPeriodLocked(std::chrono::steady_clock::time_point now) {
        if (dropped > 0) KXPrintf("KXPanel: decoder: %ld more messages not shown", dropped);
        periodStart = now;
        inPeriod = 0;
        dropped = 0;
    }
};
DecoderLog g_decoderLog;

void LogFromDecoder(void* object, int level, const char* format, va_list args) {
    if (level > AV_LOG_ERROR) return;
    char line[512];
    int printPrefix = 1;
    av_log_format_line2(object, level, format, args, line, sizeof line, &printPrefix);
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    if (text.empty()) return;
    DecoderLog& log = g_decoderLog;
    std::lock_guard<std::mutex> lock(log.mutex);
    const auto now = std::chrono::steady_clock::now();
    if (now - log.periodStart >= kLogPeriod) log.NewPeriodLocked(now);
    if (log.inPeriod >= kLogBurst) {
        ++log.dropped;
        return;
    }
    ++log.inPeriod;
    KXPrintf("KXPanel: decoder: %s", text.c_str());
}

// Decodes one stream into pictures for the panel; owned by the view's
// thread only.
class Decoder {
public:
    ~Decoder() {
        Reset();
        if (scaler_) sws_freeContext(scaler_);
    }
    // Decodes one access unit; true when a picture came out (its size in
    // decoded). The picture stays until the next Decode.
    bool Decode(const wire::LiveFrameData& unit, QSize& decoded) {
        if (picture_) av_frame_unref(picture_);
        // An empty packet would tell the decoder that the stream has ended.
        if (unit.data.empty()) return false;
        if (!context_ || unit.codec != codec_) Open(unit.codec);
        if (!context_) return false;
        packet_->data = const_cast<uint8_t*>(unit.data.data());
        packet_->size = static_cast<int>(unit.data.size());
        const int sent = avcodec_send_packet(context_, packet_);
        packet_->data = nullptr;
        packet_->size = 0;
        if (sent < 0 && !Passable(sent)) {
            // The decoder has ended or failed for good: the next unit opens a new one.
            Reset();
            return false;
        }
        bool got = false;
        for (;;) {
            const int received = avcodec_receive_frame(context_, frame_);
            if (received == 0) {
                // Kept aside: a receive that finds nothing more empties frame_.
                av_frame_unref(picture_);
                av_frame_move_ref(picture_, frame_);
                got = true;
                continue;
            }
            if (!Passable(received)) {
                Reset();
                return false;
            }
            break;
        }
        if (!got) return false;
        decoded = QSize(picture_->width, picture_->height);
        return true;
    }
    // Turns a decoded picture that is not plain 4:2:0 into one that is,
    // at its own size; the panel resamples and converts only that layout.
    // Done outside the panel's lock. False when it cannot be.
    bool MakePlain() {
        const auto format = static_cast<AVPixelFormat>(picture_->format);
        if (format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P) return true;
        scaler_ = sws_getCachedContext(scaler_, picture_->width, picture_->height, format,
                                       picture_->width, picture_->height, AV_PIX_FMT_YUV420P,
                                       SWS_POINT, nullptr, nullptr, nullptr);
        AVFrame* plain = av_frame_alloc();
        if (!scaler_ || !plain) {
            av_frame_free(&plain);
            return false;
        }
        plain->format = AV_PIX_FMT_YUV420P;
        plain->width = picture_->width;
        plain->height = picture_->height;
        const bool done = av_frame_get_buffer(plain, 32) == 0 &&
                          sws_scale(scaler_, picture_->data, picture_->linesize, 0,
                                    picture_->height, plain->data, plain->linesize) > 0;
        av_frame_unref(picture_);
        if (done) av_frame_move_ref(picture_, plain);
        av_frame_free(&plain);
        return done;
    }
    // Hands the decoded picture over as shown, which lets go of the one
    // before; the decoder never writes into a picture it gave out.
    void Publish(AVFrame*& shown) {
        if (!shown) shown = av_frame_alloc();
        if (!shown) return;
        av_frame_unref(shown);
        av_frame_move_ref(shown, picture_);
    }
    // Lets the decoder have the picture's buffer back when it was not
    // handed over.
    void Done() {
        if (picture_) av_frame_unref(picture_);
    }

private:
    static bool Passable(int error) {
        return error == AVERROR(EAGAIN) || error == AVERROR_INVALIDDATA;
    }
    void Open(wire::LiveCodec codec) {
        Reset();
        const AVCodec* decoder = avcodec_find_decoder(
            codec == wire::LiveCodec::H265 ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264);
        if (!decoder) return;
        context_ = avcodec_alloc_context3(decoder);
        if (!context_) return;
        context_->max_pixels = kMaxPicturePixels;
        context_->thread_count = 1;
        if (avcodec_open2(context_, decoder, nullptr) != 0) {
            avcodec_free_context(&context_);
            return;
        }
        frame_ = av_frame_alloc();
        picture_ = av_frame_alloc();
        packet_ = av_packet_alloc();
        if (!frame_ || !picture_ || !packet_) {
            Reset();
            return;
        }
        codec_ = codec;
    }
    void Reset() {
        if (frame_) av_frame_free(&frame_);
        if (picture_) av_frame_free(&picture_);
        if (packet_) av_packet_free(&packet_);
        if (context_) avcodec_free_context(&context_);
    }

    AVCodecContext* context_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVFrame* picture_ = nullptr;  // the newest picture out of the decoder
    AVPacket* packet_ = nullptr;
    SwsContext* scaler_ = nullptr;  // for pictures that are not plain 4:2:0
    wire::LiveCodec codec_ = wire::LiveCodec::H264;
};

struct View {
    // A view left running when the process ends must not take it down.
    ~View();
    std::shared_ptr<Feed> feed;  // with the logged-in session while open
    std::thread thread;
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

// Ends a view's thread without waiting for it: a decode under way finishes on
// its own, and nothing it makes reaches the panel any more.
void StopView(View& view) {
    if (!view.thread.joinable()) return;
    Feed& feed = *view.feed;
    feed.stop = true;
    {
        std::lock_guard<std::mutex> lock(feed.mutex);
        feed.stopped = true;
        // Wakes a read or a login that waits on the device, and tells the
        // device we left.
        if (feed.fd.valid()) ::shutdown(feed.fd.get(), SHUT_RDWR);
    }
    feed.wake.notify_all();
    view.thread.detach();
    view.stopped = true;
}

View::~View() {
    StopView(*this);
}

// Queues the feed's hand-over to the GUI thread unless one is on its way.
// Called with feed.mutex held and the view not stopped, so that nothing is
// posted once a stop has returned.
void QueueHandOverLocked(const std::shared_ptr<Feed>& feed) {
    if (feed->queued) return;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    feed->queued = true;
    // Posted to the application, not to the widget: the widget may be gone
    // by the time the picture would reach it, the application may not.
    const platform::Queuing queuing;
    QMetaObject::invokeMethod(app, platform::HandOff([feed]() {
                                  if (feed->widget) feed->widget->Arrived(feed);
                              }),
                              Qt::QueuedConnection);
}

// Logs in on a socket connected to the device (before loginDeadline) and asks
// for the stream: KXPANEL_OK, or the error of KXPanelViewOpen.
int AskForStream(int fd, const Source& source, wire::Deadline loginDeadline) {
    const wire::SessionOpening opening =
        wire::LogIn(fd, source.user, source.password, source.key, loginDeadline);
    if (opening.step == wire::OpenStep::Refused) return KXPANEL_ERR_LOGIN;
    if (opening.step != wire::OpenStep::Ok) return KXPANEL_ERR_CONNECT;
    wire::Frame request;
    request.command = static_cast<wire::Command>(wire::kLiveOpen);
    request.tag = 1;
    request.payload = wire::Encode(source.stream);
    wire::Frame reply;
    if (wire::WriteFrame(fd, request, wire::DeadlineIn(wire::kLoginTimeoutMs)) !=
            wire::IoResult::Ok ||
        wire::ReadFrame(fd, reply, wire::DeadlineIn(wire::kLoginTimeoutMs)) != wire::IoResult::Ok)
        return KXPANEL_ERR_CONNECT;
    return reply.status == wire::kOk ? KXPANEL_OK : KXPANEL_ERR_REFUSED;
}

// Draws the newest picture dimmed from now on, until a new one comes; false
// when the view was stopped.
bool MarkStale(const std::shared_ptr<Feed>& feed) {
    std::lock_guard<std::mutex> lock(feed->mutex);
    if (feed->stopped) return false;
    if (!feed->stale) {
        feed->stale = true;
        QueueHandOverLocked(feed);
    }
    return true;
}

enum class Played { Stopped, Lost };

// Plays the view's connection until the view stops or the connection is lost:
// ended or broken by the device, or silent for so long that it is given up.
// A silence shorter than that dims the picture and goes on listening.
// pictured is set when a picture came.
Played Play(const std::shared_ptr<Feed>& feed, Decoder& decoder, bool& pictured) {
    using Clock = std::chrono::steady_clock;
    const int fd = feed->fd.get();
    wire::Frame frame;
    wire::LiveFrameData unit;
    Clock::time_point lastFrame = Clock::now();
    bool dimmed = false;
    while (!feed->stop) {
        const std::chrono::milliseconds limit(g_silenceLimitMs.load());
        const Clock::time_point until = lastFrame + (dimmed ? limit * kGiveUpFactor : limit);
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
        pollfd ready{fd, POLLIN, 0};
        const int polled = ::poll(&ready, 1, static_cast<int>(std::max<int64_t>(0, left.count())));
        if (polled < 0 && errno == EINTR) continue;
        if (polled < 0) return Played::Lost;
        if (polled == 0) {
            if (Clock::now() < until) continue;
            if (dimmed) return Played::Lost;
            if (!MarkStale(feed)) return Played::Stopped;
            dimmed = true;
            continue;
        }
        // A frame that starts is read whole within the limit, or the
        // connection is lost: what follows a torn frame cannot be read.
        if (wire::ReadFrame(fd, frame, wire::DeadlineIn(static_cast<int>(limit.count()))) !=
            wire::IoResult::Ok)
            return feed->stop ? Played::Stopped : Played::Lost;
        lastFrame = Clock::now();
        dimmed = false;
        if (static_cast<uint16_t>(frame.command) != wire::kLiveFrame ||
            !wire::Decode(frame.payload, unit) || !WithinLimits(unit.width, unit.height))
            continue;
        QSize decoded;
        CallHook(unit.width, unit.height, 1);
        const bool got = decoder.Decode(unit, decoded) && decoder.MakePlain();
        CallHook(unit.width, unit.height, 0);
        if (!got || feed->stop) {
            decoder.Done();
            continue;
        }
        {
            std::lock_guard<std::mutex> lock(feed->mutex);
            if (feed->stopped) return Played::Stopped;
            decoder.Publish(feed->shown);
            feed->decoded = decoded;
            feed->stale = false;
            ++feed->frames;
            QueueHandOverLocked(feed);
        }
        decoder.Done();
        pictured = true;
    }
    return Played::Stopped;
}

// Lets the lost connection go, so that the device sees the view leave.
void DropConnection(Feed& feed) {
    wire::Fd lost;
    std::lock_guard<std::mutex> lock(feed.mutex);
    lost = std::move(feed.fd);
}

// Opens the stream again, waiting retryMs before each try and twice as long
// after each try that fails; false when the view was stopped meanwhile.
bool Reopen(const std::shared_ptr<Feed>& feed, int& retryMs) {
    const Source& source = feed->source;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(feed->mutex);
            if (feed->wake.wait_for(lock, std::chrono::milliseconds(retryMs),
                                    [&] { return feed->stopped; }))
                return false;
        }
        retryMs = std::min(retryMs * 2, kLongestRetryMs);
        // On a network a connect may take its whole time; a stop meanwhile
        // ends the thread once it has (nothing reaches the panel after the stop).
        const wire::Deadline loginDeadline = wire::DeadlineIn(wire::kLoginTimeoutMs);
        wire::Fd fd;
        if (wire::ConnectTcp(wire::MakeAddress(source.ip, source.port), loginDeadline, fd) !=
            wire::ConnectResult::Ok) {
            if (feed->stop) return false;
            continue;
        }
        {
            // Held by the feed from here on, so that a stop cuts the login short.
            std::lock_guard<std::mutex> lock(feed->mutex);
            if (feed->stopped) return false;
            feed->fd = std::move(fd);
        }
        if (AskForStream(feed->fd.get(), source, loginDeadline) == KXPANEL_OK) return true;
        DropConnection(*feed);
        if (feed->stop) return false;
    }
}

void Receive(std::shared_ptr<Feed> feed) {
    // Named so that a profiler (and the bench) can tell the views' threads apart.
    pthread_setname_np(pthread_self(), "kxpanel-view");
    Decoder decoder;
    int retryMs = kFirstRetryMs;
    for (;;) {
        bool pictured = false;
        if (Play(feed, decoder, pictured) == Played::Stopped) return;
        // The device went away or quiet: the panel keeps its last picture,
        // dimmed, while the stream is opened again for as long as the view runs.
        if (!MarkStale(feed)) return;
        if (pictured) {
            retryMs = kFirstRetryMs;
            KXPrintf("KXPanel: the stream of %s:%u was lost; opening it again",
                     wire::FormatIPv4(feed->source.ip).c_str(), unsigned(feed->source.port));
        }
        DropConnection(*feed);
        if (!Reopen(feed, retryMs)) return;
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
    // FFmpeg's reports would otherwise go to standard error, line after line
    // for every damaged picture. The setting is the process's: the last
    // library to set it wins, and ours is the one that decodes.
    static std::once_flag routed;
    std::call_once(routed, [] { av_log_set_callback(LogFromDecoder); });
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_initCount++ == 0) {
        std::lock_guard<std::mutex> logLock(g_decoderLog.mutex);
        g_decoderLog.NewPeriodLocked(std::chrono::steady_clock::now());
    }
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
    Source source;
    if (!wire::ParseEndpoint(url.GetHost(), url.GetPort(), source.ip, source.port))
        return KXPANEL_ERR_CONNECT;
    source.user = url.GetUser();
    source.password = url.GetPassword();
    source.key = key;
    source.stream = wire::LiveOpenRequest{url.GetChannel(), url.GetStream()};
    // The login runs without the lock: it may take seconds on a slow device.
    const wire::Deadline loginDeadline = wire::DeadlineIn(wire::kLoginTimeoutMs);
    wire::Fd fd;
    if (wire::ConnectTcp(wire::MakeAddress(source.ip, source.port), loginDeadline, fd) !=
        wire::ConnectResult::Ok)
        return KXPANEL_ERR_CONNECT;
    const int asked = AskForStream(fd.get(), source, loginDeadline);
    if (asked != KXPANEL_OK) return asked;

    std::lock_guard<std::mutex> lock(g_mutex);
    Panel* p = Find(panel);
    if (!p || p->open.count(view)) return KXPANEL_ERR_STATE;
    auto v = std::make_unique<View>();
    v->feed = std::make_shared<Feed>();
    v->feed->fd = std::move(fd);
    v->feed->source = std::move(source);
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
    if (p->widget) p->widget->Attach(v->feed);
    v->thread = std::thread(Receive, v->feed);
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
    auto it = p->open.find(view);
    if (it == p->open.end()) return 0;
    std::lock_guard<std::mutex> feedLock(it->second->feed->mutex);
    return it->second->feed->frames;
}

int KXPanelViewPictureSize(int panel, int view, int* width, int* height) {
    std::lock_guard<std::mutex> lock(g_mutex);
    Panel* p = Find(panel);
    if (!p || !p->widget || view < 0 || view >= p->views || !width || !height)
        return KXPANEL_ERR_PARAM;
    QSize size;
    auto it = p->open.find(view);
    if (it != p->open.end()) {
        std::lock_guard<std::mutex> feedLock(it->second->feed->mutex);
        size = it->second->feed->decoded;
    }
    *width = size.width();
    *height = size.height();
    return KXPANEL_OK;
}

void KXPanelSetDecodeHook(KXPanelDecodeHook hook, void* context) {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    g_hook = hook;
    g_hookContext = context;
}

void KXPanelSetSilenceLimit(int milliseconds) {
    g_silenceLimitMs = milliseconds > 0 ? milliseconds : kFrameTimeoutMs;
}
