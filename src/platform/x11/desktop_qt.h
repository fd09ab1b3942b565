#pragma once
// Clipboard, sounds and the accessibility check on Qt and X11.
#include "platform/desktop.h"

namespace platform::x11 {

class QtClipboard final : public Clipboard {
public:
    void setPng(const QByteArray& png) override;
    void setFile(const QString& path) override;
    void setText(const QString& text) override;
    std::optional<QByteArray> png() const override;
    std::optional<QString> text() const override;
    QStringList formats() const override;
};

class DesktopSounds final : public Sounds {
public:
    void beep() override;
    void playSuccess() override;
};

class XTestAccessibility final : public Accessibility {
public:
    bool trusted(bool ask) override;
};

// A short bright chime as WAV bytes (our own "capture done" sound).
QByteArray chimeWav();

}  // namespace platform::x11
