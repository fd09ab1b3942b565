#pragma once
// Small desktop services: the clipboard, sounds and the accessibility check.
#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

namespace platform {

class Clipboard {
public:
    virtual ~Clipboard() = default;
    // Each setter clears the clipboard and leaves its value as the only item.
    virtual void setPng(const QByteArray& png) = 0;
    virtual void setFile(const QString& path) = 0;
    virtual void setText(const QString& text) = 0;
    virtual std::optional<QByteArray> png() const = 0;
    virtual std::optional<QString> text() const = 0;
    virtual QStringList formats() const = 0;
};

class Sounds {
public:
    virtual ~Sounds() = default;
    virtual void beep() = 0;
    // The short bright sound of a finished capture. Silent without audio.
    virtual void playSuccess() = 0;
};

class Accessibility {
public:
    virtual ~Accessibility() = default;
    // Whether posted input (scroll events) is possible; `ask` may prompt.
    virtual bool trusted(bool ask) = 0;
};

Clipboard& clipboard();
void setClipboard(std::shared_ptr<Clipboard> service);
Sounds& sounds();
void setSounds(std::shared_ptr<Sounds> service);
Accessibility& accessibility();
void setAccessibility(std::shared_ptr<Accessibility> service);

}  // namespace platform
