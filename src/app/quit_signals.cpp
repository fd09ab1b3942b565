/*
 * Turns SIGTERM and SIGINT into a call from Qt's event loop: the handler writes a byte to one end
 * of a socket pair, and a notifier on the other end reads it and calls `quit`.
 */
#include "app/quit_signals.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>

namespace app {
namespace {

int fds[2] = {-1, -1};

void onSignal(int) {
    // Only async-signal-safe work here: the main loop reads the byte.
    const char b = 1;
    [[maybe_unused]] ssize_t n = ::write(fds[0], &b, 1);
}

}  // namespace

void quitOnSignals(std::function<void()> quit) {
    // A repeated call changes nothing, and without a socket pair the signals keep their previous
    // handling.
    if (fds[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return;
    auto* notifier = new QSocketNotifier(fds[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [quit] {
        char b;
        [[maybe_unused]] ssize_t n = ::read(fds[1], &b, 1);
        quit();
    });
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
}

}  // namespace app
