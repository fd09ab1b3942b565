#pragma once
// What the recogniser's separately loaded part offers the program (see
// platform/module.h). Both sides are built from this tree together, so the
// table needs no version.
#include "output/ocr.h"

namespace OCR {

struct EngineTable {
    QString (*read)(const QImage& picture, const Tuning& tuning);
    void (*warmUp)();
    void (*release)();
    int (*loaded)();
    void (*setIdleRelease)(long milliseconds);
};

}  // namespace OCR

inline constexpr char kOcrEngineFile[] = "kirune-ocr.so";
inline constexpr char kOcrEngineEntry[] = "kirune_ocr_engine";
