#pragma once
// The clipboard through wlr-data-control: it works without a window of ours or the keyboard
// focus, which a capture by a global key never has.
//
// Threading: a thread of the clipboard serves our selection to readers (each write non-blocking,
// so a slow or stuck reader holds up nobody) and follows the seat's selection. The setters return
// at once; the selection then lives until another client replaces it or the process ends. The
// getters may run on any thread and wait a bounded time for the other client to write.
#include <QStringList>
#include <memory>

#include "platform/desktop.h"

namespace platform::wayland {

class DataControlClipboard final : public Clipboard {
public:
    // nullptr and the reason when there is no compositor, no seat or no zwlr_data_control_manager_v1.
    static std::shared_ptr<DataControlClipboard> connect(QString* why);
    ~DataControlClipboard() override;

    void setPng(const QByteArray& png) override;
    void setFile(const QString& path) override;
    void setText(const QString& text) override;
    std::optional<QByteArray> png() const override;
    std::optional<QString> text() const override;
    QStringList formats() const override;

    // Whether the seat's selection is still the one we set last.
    bool ownsSelection() const;

    struct State;

private:
    DataControlClipboard() = default;
    std::shared_ptr<State> state_;
};

}  // namespace platform::wayland
