/*
 * Stands in for the desktop where code takes a Workspace: requests are appended to public
 * containers instead of being carried out, and public flags choose the answer the caller gets.
 * Callbacks run inside the call itself, so the outcome is known once open() or reveal() returns.
 * Nothing here clears the records, so they pile up in call order.
 */
#pragma once
// A workspace that records what it was asked to do.
#include <QMap>
#include <QStringList>
#include <utility>
#include <vector>

#include "platform/workspace.h"

namespace platform::fake {

class FakeWorkspace final : public Workspace {
public:
    QStringList opened;
    QStringList revealed;
    std::vector<std::pair<QString, QString>> handed;  // (file, application)
    QMap<QString, QString> applications;             // identifier → location
    bool buttonsDown = false;
    // Borrowed pointers: an entry does not keep its window alive.
    std::vector<QWindow*> onEveryDesktop;
    std::vector<SettingsPage> settingsOpened;
    bool hasSettings = true;

    bool canOpen = true;  // false: no application for any file
    void open(const QString& path, std::function<void(bool)> done = {}) override {
        // Recorded before the callback runs, and also when canOpen is false, so a refused path is
        // still listed.
        opened << path;
        if (done) done(canOpen);
    }
    bool canReveal = true;  // false: nothing on this desktop shows a folder
    void reveal(const QString& path, std::function<void(bool)> done) override {
        revealed << path;
        if (done) done(canReveal);
    }
    std::optional<QString> application(const QString& identifier) const override {
        // value() gives an empty string for a missing key, which would pass for a location, so
        // contains() decides.
        if (!applications.contains(identifier)) return std::nullopt;
        return applications.value(identifier);
    }
    bool openWith(const QString& path, const QString& application) override {
        handed.emplace_back(path, application);
        return true;
    }
    bool mouseButtonsDown() const override { return buttonsDown; }
    void showOnEveryDesktop(QWindow* window) override { onEveryDesktop.push_back(window); }
    bool openSettings(SettingsPage page) override {
        // A refused page is not recorded, unlike a refused path in open() or reveal().
        if (!hasSettings) return false;
        settingsOpened.push_back(page);
        return true;
    }
};

}  // namespace platform::fake
