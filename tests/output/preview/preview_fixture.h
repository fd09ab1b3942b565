/*
 * Gives each preview test a fresh screen service and workspace, installed for the whole process,
 * and keeps typed handles to them so that a test can change the screen or read what was recorded.
 * The helpers supply a picture and a comparable form of a button row.
 */
#pragma once
// A preview on one fake 1440 × 900 screen, with a workspace that records.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "kit/buttons.h"
#include "platform/fake/fake_services.h"
#include "platform/fake/fake_workspace.h"
#include "platform/screens.h"
#include "platform/workspace.h"

namespace previewtest {

inline QImage picture(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(QColor(40, 90, 160));
    QPainter(&img).fillRect(0, 0, w / 2, h / 2, QColor(230, 230, 230));
    return img;
}

// Keeps the order of the buttons, so a comparison also catches a swapped pair.
inline QStringList symbols(const QList<kit::SymbolButton*>& buttons) {
    QStringList out;
    for (kit::SymbolButton* b : buttons) out << b->symbol();
    return out;
}

class PreviewFixture : public ::testing::Test {
protected:
    void SetUp() override {
        screens = std::make_shared<platform::fake::FakeScreens>();
        screens->list = {platform::fake::makeScreen({0, 0, 1440, 900}, 2.0, 1)};
        screens->pointer = {1000, 700};
        platform::setScreenService(screens);
        workspace = std::make_shared<platform::fake::FakeWorkspace>();
        platform::setWorkspace(workspace);
    }
    std::shared_ptr<platform::fake::FakeScreens> screens;
    std::shared_ptr<platform::fake::FakeWorkspace> workspace;
};

}  // namespace previewtest
