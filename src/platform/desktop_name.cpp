/*
 * Takes the first desktop it knows from a colon-separated list and words the user's texts around
 * that name. The overloads without an argument pass on the session's own desktop.
 */
#include "platform/desktop_name.h"

#include <QStringList>

namespace platform {

std::optional<QString> desktopName(const QString& currentDesktop) {
    // Entries are tried in list order: "ubuntu:GNOME" passes over the first and gives GNOME. An
    // unset variable leaves nothing to try, hence no name.
    for (const QString& d : currentDesktop.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        const QString name = d.trimmed().toUpper();
        // Ubuntu's and Budgie's sessions keep GNOME's shortcuts and settings.
        if (name == "GNOME" || name == "UNITY" || name == "BUDGIE") return QStringLiteral("GNOME");
        if (name == "KDE") return QStringLiteral("KDE");
    }
    return std::nullopt;
}

std::optional<QString> desktopName() { return desktopName(qEnvironmentVariable("XDG_CURRENT_DESKTOP")); }

QString desktopStandard(const std::optional<QString>& name) {
    return name ? *name + QStringLiteral(" 標準") : QStringLiteral("デスクトップ標準");
}

QString desktopStandard() { return desktopStandard(desktopName()); }

QString screenCaptureRefused(const std::optional<QString>& name) {
    QString text = QStringLiteral("この画面では画面の取り込みが許可されていません。");
    // An empty optional equals neither name, so an unknown desktop gets the first sentence alone.
    if (name == QStringLiteral("GNOME")) text += QStringLiteral("ログイン画面の歯車で「GNOME on Xorg」を選ぶと使えます。");
    else if (name == QStringLiteral("KDE")) text += QStringLiteral("ログイン画面のセッションで「Plasma (X11)」を選ぶと使えます。");
    return text;
}

}  // namespace platform
