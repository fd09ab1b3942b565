/*
 * Forwards OCR calls through a function table from a separately loaded part. Reading, warming up
 * and asking for the error load that part; the other calls act only once it is there.
 */
#include "output/ocr.h"

#include <atomic>

#include "output/ocr_engine.h"
#include "platform/module.h"

namespace OCR {

namespace {

std::atomic<long> idleLimitMs{60000};
std::atomic<const EngineTable*> ready{nullptr};  // once loaded; asking never loads it

// The static makes concurrent first callers wait for one load; a failed load is kept too, so later
// calls don't retry.
const platform::Part<EngineTable>& engine() {
    static const platform::Part<EngineTable> loaded = [] {
        auto part = platform::loadPart<EngineTable>(kOcrEngineFile, kOcrEngineEntry);
        if (part.table) {
            part.table->setIdleRelease(idleLimitMs);
            ready = part.table;
        }
        return part;
    }();
    return loaded;
}

}  // namespace

QString read(const QImage& picture, const Tuning& tuning) {
    if (picture.isNull()) return {};
    const EngineTable* e = engine().table;
    // A failed load reads as no text; unavailable() gives the reason.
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
    // Stored even before loading, so engine() can pass it on later.
    idleLimitMs = long(limit.count());
    if (const EngineTable* e = ready) e->setIdleRelease(idleLimitMs);
}

QString unavailable() { return engine().error; }

}  // namespace OCR
