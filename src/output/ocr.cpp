#include "output/ocr.h"

#include <atomic>

#include "output/ocr_engine.h"
#include "platform/module.h"

namespace OCR {

namespace {

std::atomic<long> idleLimitMs{60000};
std::atomic<const EngineTable*> ready{nullptr};  // once loaded; asking never loads it

struct Loaded {
    const EngineTable* table = nullptr;
    QString error;
};

const Loaded& engine() {
    static const Loaded loaded = [] {
        Loaded l;
        using Entry = const EngineTable* (*)();
        if (auto entry = reinterpret_cast<Entry>(platform::loadModule(kOcrEngineFile, kOcrEngineEntry, &l.error)))
            l.table = entry();
        if (l.table) {
            l.table->setIdleRelease(idleLimitMs);
            ready = l.table;
        }
        return l;
    }();
    return loaded;
}

}  // namespace

QString read(const QImage& picture, const Tuning& tuning) {
    if (picture.isNull()) return {};
    const EngineTable* e = engine().table;
    return e ? e->read(picture, tuning) : QString();
}

QString read(const QImage& picture) { return read(picture, {}); }

void warmUp() {
    if (const EngineTable* e = engine().table) e->warmUp();
}

void release() {
    if (const EngineTable* e = ready) e->release();
}

int loadedEngines() {
    const EngineTable* e = ready;
    return e ? e->loaded() : 0;
}

void setIdleRelease(std::chrono::milliseconds limit) {
    idleLimitMs = long(limit.count());
    if (const EngineTable* e = ready) e->setIdleRelease(idleLimitMs);
}

QString unavailable() { return engine().error; }

}  // namespace OCR
