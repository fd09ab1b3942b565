#pragma once
// The scrolling test page in a process of its own (another client of the
// display, as a real application is), and what it says about where it has
// scrolled to.
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QStringList>
#include <optional>
#include <vector>

namespace scrolltest {

struct PageOptions {
    QRect rect{200, 100, 600, 700};  // desktop pixels
    int length = 3000;
    int perClick = 40;
    int animateMs = 0;
    int dropEvery = 0;
    bool horizontal = false;
    int seed = 1;
    // Smooth scrolling moves the page by its exact pixels (wheelEvents then tells each).
    bool pixels = false;
    // Another display's client (a Wayland desktop's): its environment.
    std::optional<QProcessEnvironment> environment;
};

// One smooth-scrolling event the page took: its distance forward, and the
// offset it left the page at.
struct PageWheel {
    int forward = 0;
    int offset = 0;
};

// Rows that differ between two pictures, compared as opaque RGB; -1 for another size.
int differing(const QImage& a, const QImage& b);

class PageProcess {
public:
    explicit PageProcess(PageOptions options);
    ~PageProcess();

    // Started and on screen.
    bool ready() const { return ready_; }
    int offset();
    // Every smooth-scrolling event so far (with PageOptions::pixels).
    const std::vector<PageWheel>& wheelEvents();
    // The whole page as one capture that joined it all shows it.
    const QImage& whole() const { return whole_; }
    // The furthest offset the page can scroll to.
    int maxOffset() const;
    const PageOptions& options() const { return options_; }

private:
    void read();
    PageOptions options_;
    QProcess process_;
    QImage whole_;
    bool ready_ = false;
    int offset_ = 0;
    std::vector<PageWheel> wheels_;
};

}  // namespace scrolltest
