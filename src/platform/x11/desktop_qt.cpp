/*
 * Puts pictures, files and text on the Qt clipboard and reads them back, plays a sound after a
 * success, and answers the accessibility question. Each clipboard write hands over one new
 * QMimeData, which the clipboard then owns and which replaces all it held before. The success
 * sound is a file on disk, the theme's or the chime synthesized here and kept in the cache
 * directory, given to the first command-line player that suits it.
 */
#include "platform/x11/desktop_qt.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <QtEndian>
#include <cmath>

#include "platform/backends.h"

namespace platform::x11 {

void QtClipboard::setPng(const QByteArray& png) {
    auto* data = new QMimeData;
    data->setData("image/png", png);
    QGuiApplication::clipboard()->setMimeData(data);
}

void QtClipboard::setFile(const QString& path) {
    auto* data = new QMimeData;
    const QUrl url = QUrl::fromLocalFile(path);
    data->setUrls({url});
    // What GNOME-style file managers read to paste a copy of the file.
    data->setData("x-special/gnome-copied-files", "copy\n" + url.toEncoded());
    QGuiApplication::clipboard()->setMimeData(data);
}

void QtClipboard::setText(const QString& text) {
    auto* data = new QMimeData;
    data->setText(text);
    QGuiApplication::clipboard()->setMimeData(data);
}

std::optional<QByteArray> QtClipboard::png() const {
    const QMimeData* d = QGuiApplication::clipboard()->mimeData();
    // An offered format with no bytes still gives a value, an empty array; only a missing format
    // or no clipboard data gives none.
    if (!d || !d->hasFormat("image/png")) return std::nullopt;
    return d->data("image/png");
}

std::optional<QString> QtClipboard::text() const {
    const QMimeData* d = QGuiApplication::clipboard()->mimeData();
    if (!d || !d->hasText()) return std::nullopt;
    return d->text();
}

QStringList QtClipboard::formats() const {
    const QMimeData* d = QGuiApplication::clipboard()->mimeData();
    return d ? d->formats() : QStringList{};
}

void DesktopSounds::beep() { QApplication::beep(); }

// Makes 44100 * 12 / 100 = 5292 mono samples, 10584 bytes, and puts a 44-byte header before them.
QByteArray chimeWav() {
    const int rate = 44100;
    const int samples = rate * 12 / 100;  // 120 ms
    QByteArray pcm(samples * 2, Qt::Uninitialized);
    for (int i = 0; i < samples; ++i) {
        const double t = double(i) / rate;
        // The ramp reaches 1 after 0.5 ms, so the sound does not start with a click; the decay
        // leaves about 1% at 120 ms.
        const double env = std::exp(-t * 38.0) * std::min(1.0, t * 2000.0);
        // The weights add up to 0.85, so no sample passes 0.85 * 26000 = 22100 and all fit in 16
        // bits.
        const double v = env * (0.6 * std::sin(2 * M_PI * 2093.0 * t) + 0.25 * std::sin(2 * M_PI * 4186.0 * t));
        qToLittleEndian<int16_t>(int16_t(std::lround(v * 26000)), pcm.data() + 2 * i);
    }
    QByteArray wav;
    auto u32 = [&](uint32_t v) { char b[4]; qToLittleEndian(v, b); wav.append(b, 4); };
    auto u16 = [&](uint16_t v) { char b[2]; qToLittleEndian(v, b); wav.append(b, 2); };
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36, plus the samples.
    wav.append("RIFF"); u32(36 + pcm.size()); wav.append("WAVEfmt ");
    u32(16); u16(1); u16(1); u32(rate); u32(rate * 2); u16(2); u16(16);
    wav.append("data"); u32(pcm.size()); wav.append(pcm);
    return wav;
}

void DesktopSounds::playSuccess() {
    // The desktop theme's capture sound where there is one, else our chime;
    // no player or no audio device simply means silence.
    const QString theme = "/usr/share/sounds/freedesktop/stereo/screen-capture.oga";
    QString file = QFile::exists(theme) ? theme : QString();
    if (file.isEmpty()) {
        const QString dir = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
        QDir().mkpath(dir);
        file = dir + "/chime.wav";
        if (!QFile::exists(file)) {
            QFile f(file);
            if (!f.open(QIODevice::WriteOnly) || f.write(chimeWav()) < 0) return;
        }
    }
    // PipeWire's player only where PipeWire runs; a player's complaints about
    // a missing sound server are no business of our standard error.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const bool pipewire = !runtime.isEmpty() && QFileInfo::exists(runtime + "/pipewire-0");
    for (const char* player : {"pw-play", "paplay", "aplay"}) {
        const QString exe = QStandardPaths::findExecutable(player);
        if (exe.isEmpty()) continue;
        if (QString(player) == "pw-play" && !pipewire) continue;
        // aplay does not decode Ogg, so it only gets the chime.
        if (QString(player) == "aplay" && file.endsWith(".oga")) continue;
        QStringList args{file};
        if (QString(player) == "aplay") args.prepend("-q");
        QProcess p;
        p.setProgram(exe);
        p.setArguments(args);
        p.setStandardOutputFile(QProcess::nullDevice());
        p.setStandardErrorFile(QProcess::nullDevice());
        // Detached, the player outlives this QProcess, which goes out of scope at once.
        p.startDetached();
        return;
    }
}

bool XTestAccessibility::trusted(bool) { return accessibilityAllowed(); }

}  // namespace platform::x11
