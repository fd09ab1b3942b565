// The recogniser behind OCR.read: Tesseract's LSTM engine with the Japanese
// model first and the English one second.
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <QPainter>
#include <cstdlib>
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
        // The engine joins cells of a table row into one line; a gap wider
        // than the text is tall separates them again.
        if (!line.empty() && b.left - line.right() > gapFactor * lineHeight) line.close(found);
        std::unique_ptr<char[]> utf8(it->GetUTF8Text(RIL_WORD));
        if (utf8) line.add(QString::fromUtf8(utf8.get()), b);
    } while (it->Next(RIL_WORD));
    line.close(found);
    return found;
}

}  // namespace

double upscaleFor(QSize size) {
    // Enough for 13-pixel text to reach the height the models read best,
    // within a bound on the pixels handed over.
    constexpr double factor = 3, maxPixels = 24e6;
    const double pixels = double(size.width()) * size.height();
    if (pixels <= 0) return 1;
    return std::max(1.0, std::min(factor, std::sqrt(maxPixels / pixels)));
}

QString readAt(const QImage& picture, double scale) {
    if (picture.isNull() || scale <= 0) return {};
    Engine engine = pool().take();
    if (!engine) return {};
    const QString text = join(recognise(*engine, prepared(picture, scale)));
    engine->Clear();
    pool().give(std::move(engine));
    return text;
}

void warmUp() {
    QImage blank(64, 32, QImage::Format_RGB32);
    blank.fill(Qt::white);
    read(blank);
}

}  // namespace OCR
