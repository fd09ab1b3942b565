// The recogniser behind OCR.read: Tesseract's LSTM engine with the Japanese
// model first and the English one second.
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "output/ocr.h"

namespace OCR {

namespace {

using Engine = std::unique_ptr<tesseract::TessBaseAPI>;

QByteArray modelFolder() {
    if (const char* prefix = std::getenv("TESSDATA_PREFIX"); prefix && *prefix) return prefix;
    return "/usr/share/tesseract-ocr/5/tessdata";
}

// An engine is not safe to share between threads and costs a model load to
// make, so finished ones wait here for the next request on any thread.
class EnginePool {
public:
    Engine take() {
        {
            std::lock_guard lock(mutex_);
            if (!idle_.empty()) {
                Engine e = std::move(idle_.back());
                idle_.pop_back();
                return e;
            }
        }
        auto e = std::make_unique<tesseract::TessBaseAPI>();
        // Its messages would go to stderr; the application writes no log.
        e->SetVariable("debug_file", "/dev/null");
        if (e->Init(modelFolder().constData(), "jpn+eng", tesseract::OEM_LSTM_ONLY) != 0) return nullptr;
        e->SetPageSegMode(tesseract::PSM_AUTO);
        return e;
    }
    void give(Engine e) {
        std::lock_guard lock(mutex_);
        if (idle_.size() < 2) idle_.push_back(std::move(e));
    }

private:
    std::mutex mutex_;
    std::vector<Engine> idle_;
};

// Never destroyed: a request finishing during exit must still find it.
EnginePool& pool() {
    static auto* p = new EnginePool;
    return *p;
}

struct PixelBox {
    int left = 0, top = 0, right = 0, bottom = 0;
    PixelBox united(const PixelBox& o) const {
        return {std::min(left, o.left), std::min(top, o.top), std::max(right, o.right), std::max(bottom, o.bottom)};
    }
};

constexpr double gapFactor = 1.5;

// The models read lines best at about this height in pixels (measured with
// bench/ocr.cpp: 13 px text reads best enlarged 3×, 26 px text 2×).
constexpr double bestLineHeight = 44;
constexpr double maxScale = 4, fallbackScale = 2, maxPixels = 24e6;

// Gray, opaque (transparent pixels count as white), enlarged `scale` times.
QImage prepared(const QImage& picture, double scale) {
    QImage gray(QSize(std::lround(picture.width() * scale), std::lround(picture.height() * scale)), QImage::Format_Grayscale8);
    gray.fill(Qt::white);
    QPainter p(&gray);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(QPointF(0, 0), gray.size()), picture);
    return gray;
}

// Collects the words of one observation and closes it as a normalised box.
class LineBuilder {
public:
    LineBuilder(double width, double height) : w_(width), h_(height) {}
    bool empty() const { return words_.isEmpty(); }
    int right() const { return box_.right; }
    void add(const QString& word, const PixelBox& b) {
        box_ = words_.isEmpty() ? b : box_.united(b);
        words_ << word;
    }
    void close(std::vector<Observation>& out) {
        if (words_.isEmpty()) return;
        Observation o;
        o.box = QRectF(box_.left / w_, 1 - box_.bottom / h_, (box_.right - box_.left) / w_, (box_.bottom - box_.top) / h_);
        const QString text = tidySpacing(words_.join(' ').trimmed());
        if (!text.isEmpty()) o.text = text;
        out.push_back(std::move(o));
        words_.clear();
    }

private:
    double w_, h_;
    QStringList words_;
    PixelBox box_;
};

std::vector<Observation> recognise(tesseract::TessBaseAPI& api, const QImage& gray) {
    api.SetImage(gray.constBits(), gray.width(), gray.height(), 1, int(gray.bytesPerLine()));
    api.SetSourceResolution(96);
    std::vector<Observation> found;
    // A failed recognition leaves whatever lines the engine holds.
    api.Recognize(nullptr);
    std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (!it) return found;
    using tesseract::RIL_TEXTLINE, tesseract::RIL_WORD;
    LineBuilder line(gray.width(), gray.height());
    int lineHeight = 0;
    do {
        if (it->Empty(RIL_WORD)) continue;
        if (it->IsAtBeginningOf(RIL_TEXTLINE)) {
            line.close(found);
            PixelBox l;
            it->BoundingBox(RIL_TEXTLINE, &l.left, &l.top, &l.right, &l.bottom);
            lineHeight = l.bottom - l.top;
        }
        PixelBox b;
        if (!it->BoundingBox(RIL_WORD, &b.left, &b.top, &b.right, &b.bottom)) continue;
        // The engine joins cells of a table row into one line; a gap of more
        // than one and a half line heights separates them again.
        if (!line.empty() && b.left - line.right() > gapFactor * lineHeight) line.close(found);
        std::unique_ptr<char[]> utf8(it->GetUTF8Text(RIL_WORD));
        if (utf8) line.add(QString::fromUtf8(utf8.get()), b);
    } while (it->Next(RIL_WORD));
    line.close(found);
    return found;
}

// How much to enlarge `gray`: its text lines, found by a layout pass without
// recognition, brought to the height the models read best.
double upscale(tesseract::TessBaseAPI& api, const QImage& gray) {
    api.SetImage(gray.constBits(), gray.width(), gray.height(), 1, int(gray.bytesPerLine()));
    api.SetSourceResolution(96);
    std::vector<int> heights;
    if (std::unique_ptr<tesseract::PageIterator> it(api.AnalyseLayout()); it) {
        do {
            int left = 0, top = 0, right = 0, bottom = 0;
            if (it->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom)) heights.push_back(bottom - top);
        } while (it->Next(tesseract::RIL_TEXTLINE));
    }
    // Layout results would otherwise colour the recognition that follows.
    api.Clear();
    double scale = fallbackScale;  // no lines found: text too small to see, or none
    if (!heights.empty()) {
        std::nth_element(heights.begin(), heights.begin() + heights.size() / 2, heights.end());
        // Whole factors: the recogniser proved erratic at some fractional ones.
        scale = std::clamp(std::round(bestLineHeight / std::max(1, heights[heights.size() / 2])), 1.0, maxScale);
    }
    const double pixels = double(gray.width()) * gray.height();
    return std::max(1.0, std::min(scale, std::sqrt(maxPixels / pixels)));
}

// Runs `work` on an engine from the pool; the empty string when none can be made.
QString withEngine(const std::function<QString(tesseract::TessBaseAPI&)>& work) {
    Engine engine = pool().take();
    if (!engine) return {};
    const QString text = work(*engine);
    engine->Clear();
    pool().give(std::move(engine));
    return text;
}

}  // namespace

QString readAt(const QImage& picture, double scale) {
    if (picture.isNull() || scale <= 0) return {};
    return withEngine([&](tesseract::TessBaseAPI& api) { return join(recognise(api, prepared(picture, scale))); });
}

QString read(const QImage& picture) {
    if (picture.isNull()) return {};
    return withEngine([&](tesseract::TessBaseAPI& api) {
        const QImage gray = prepared(picture, 1);
        const double scale = upscale(api, gray);
        return join(recognise(api, scale == 1 ? gray : prepared(picture, scale)));
    });
}

void warmUp() {
    QImage blank(64, 32, QImage::Format_RGB32);
    blank.fill(Qt::white);
    read(blank);
}

}  // namespace OCR
