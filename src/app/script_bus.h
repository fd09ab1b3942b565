#pragma once
// Captures with options for scripts, on the session bus beside the plain
// commands (command_bus.h): the command-line verbs of a second start are
// carried out here by the running copy. The reply waits until the capture
// is over and carries its result:
//   Run(s verb, a{sv} options) -> (i status, s path, s text)
//   RunToStream(s verb, a{sv} options, h stream) -> (i status, s path, s text)
// status 0 done, 1 cancelled, 2 failed with the reason in text. Options are
// those of toMap() (script_request.h); paths are absolute. RunToStream writes
// the picture into the caller's descriptor instead of a file.
#include <QDBusContext>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QVariantMap>
#include <memory>

namespace app {

class App;

inline constexpr const char* scriptPath = "/com/kirune/shot/Script";
inline constexpr const char* scriptInterface = "com.kirune.shot.Script";

class ScriptBus : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.kirune.shot.Script")
public:
    explicit ScriptBus(std::weak_ptr<App> app);
    // Offers the methods on the session bus connection (the name is taken
    // by CommandBus); false with a reason when they cannot be.
    bool publish(QString* why);

public slots:
    Q_SCRIPTABLE int Run(const QString& verb, const QVariantMap& options, QString& path, QString& text);
    Q_SCRIPTABLE int RunToStream(const QString& verb, const QVariantMap& options, const QDBusUnixFileDescriptor& stream,
                                 QString& path, QString& text);

private:
    int start(const QString& verb, const QVariantMap& options, int stream);
    std::weak_ptr<App> app_;
};

}  // namespace app
