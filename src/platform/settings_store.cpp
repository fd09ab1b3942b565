#include "platform/settings_store.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <cstdio>
#include <optional>

#include <sys/stat.h>

#include "platform/file_read.h"
#include "platform/file_write.h"
#include "platform/installed.h"

namespace platform {
namespace {

// Walks the stream the way readTyped will read it and checks that every
// length it holds fits in what is left, so no crafted or truncated file can
// make the reader allocate more than the file's size. Only the types this
// store is given are known; anything else counts as unreadable.
class StreamCheck {
public:
    explicit StreamCheck(const QByteArray& bytes) : p_(bytes.constData()), left_(bytes.size()) {}
    bool map(int depth = 0) {
        quint32 n;
        if (!u32(n) || depth > 32) return false;
        for (quint32 i = 0; i < n; ++i)
            if (!string() || !variant(depth)) return false;
        return true;
    }
    bool atEnd() const { return left_ == 0; }

private:
    bool skip(qint64 n) {
        if (n < 0 || n > left_) return false;
        p_ += n;
        left_ -= n;
        return true;
    }
    bool u32(quint32& v) {
        if (left_ < 4) return false;
        const auto* b = reinterpret_cast<const uchar*>(p_);
        v = quint32(b[0]) << 24 | quint32(b[1]) << 16 | quint32(b[2]) << 8 | b[3];
        return skip(4);
    }
    bool bytes() {  // QString and QByteArray: a length in bytes, all ones for null
        quint32 n;
        if (!u32(n)) return false;
        return n == 0xffffffffu || skip(n);
    }
    bool string() { return bytes(); }
    bool list(int depth, bool strings) {
        quint32 n;
        if (!u32(n)) return false;
        for (quint32 i = 0; i < n; ++i)
            if (!(strings ? string() : variant(depth))) return false;
        return true;
    }
    bool variant(int depth) {
        quint32 type;
        if (!u32(type) || !skip(1)) return false;  // the type, then the null flag
        switch (type) {
        case QMetaType::UnknownType: return true;
        case QMetaType::Bool: case QMetaType::Char: case QMetaType::SChar: case QMetaType::UChar: return skip(1);
        case QMetaType::Short: case QMetaType::UShort: case QMetaType::QChar: return skip(2);
        case QMetaType::Int: case QMetaType::UInt: return skip(4);
        case QMetaType::LongLong: case QMetaType::ULongLong: case QMetaType::Double: case QMetaType::Float:
            return skip(8);  // floats go as doubles at the stream's default precision
        case QMetaType::QString: return string();
        case QMetaType::QByteArray: return bytes();
        case QMetaType::QStringList: return list(depth, true);
        case QMetaType::QVariantList: return depth < 32 && list(depth + 1, false);
        case QMetaType::QVariantMap: case QMetaType::QVariantHash: return depth < 32 && map(depth + 1);
        default: return false;
        }
    }
    const char* p_;
    qint64 left_;
};

bool plausible(const QByteArray& bytes) {
    StreamCheck check(bytes);
    return check.map() && check.atEnd();
}

// The file is one QDataStream'd QVariantMap: it keeps QVariant types
// exactly (an INI file would turn every bool and number into a string).
std::optional<QVariantMap> decode(const QByteArray& bytes) {
    if (!plausible(bytes)) return std::nullopt;
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_6_0);
    QVariantMap values;
    in >> values;
    if (in.status() != QDataStream::Ok) return std::nullopt;
    return values;
}

QByteArray encode(const QVariantMap& values) {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << values;
    return bytes;
}

// Far beyond any store we write; a larger file is not ours.
constexpr qint64 maxSettingsBytes = 16 * 1024 * 1024;

// A file we cannot read is moved aside under a name that says so before
// anything is written, so the next write does not destroy what it held.
void keepUnreadableAside(const QString& path) {
    QString aside = path + ".unreadable";
    for (int n = 2; QFile::exists(aside); ++n) aside = path + ".unreadable-" + QString::number(n);
    const bool moved = QFile::rename(path, aside);
    std::fprintf(stderr, "kirune-shot: the settings file %s could not be read; %s, and the defaults apply.\n",
                 qPrintable(path), moved ? qPrintable("it was kept as " + aside) : "it could not be moved aside");
}

// The whole map in memory, the file rewritten whole (atomically) on each
// change. A file that cannot be written costs the change nothing for the
// session: it stays in memory, and the user is told once.
class FileSettingsStore final : public SettingsStore {
public:
    explicit FileSettingsStore(const QString& path) : path_(path) { load(); }

    QVariant value(const QString& key) const override { return values_.value(key); }
    bool contains(const QString& key) const override { return values_.contains(key); }
    void setValue(const QString& key, const QVariant& value) override {
        values_.insert(key, value);
        save();
    }
    void remove(const QString& key) override {
        // A key and the keys below it ("key/…"), as groups work.
        values_.remove(key);
        const QString group = key + QLatin1Char('/');
        for (auto it = values_.begin(); it != values_.end();)
            it = it.key().startsWith(group) ? values_.erase(it) : std::next(it);
        save();
    }

private:
    void load() {
        struct stat st {};
        const QByteArray name = QFile::encodeName(path_);
        if (::stat(name.constData(), &st) != 0) return;  // none yet: the defaults
        if (!S_ISREG(st.st_mode)) {
            std::fprintf(stderr, "kirune-shot: the settings file %s is not a regular file; the defaults apply, "
                                 "and changes last only until the application quits.\n", qPrintable(path_));
            toldUnsaved_ = true;
            return;
        }
        const std::optional<QByteArray> bytes = readRegularFile(path_, maxSettingsBytes + 1);
        if (!bytes) return keepUnreadableAside(path_);
        const std::optional<QVariantMap> values = bytes->size() > maxSettingsBytes ? std::nullopt : decode(*bytes);
        if (!values) return keepUnreadableAside(path_);
        values_ = *values;
    }
    void save() {
        QString why;
        if (writeFileAtomically(path_, encode(values_), &why) || toldUnsaved_) return;
        toldUnsaved_ = true;
        std::fprintf(stderr, "kirune-shot: settings cannot be saved (%s); changes last only until the "
                             "application quits.\n", qPrintable(why));
    }

    QString path_;
    QVariantMap values_;
    bool toldUnsaved_ = false;
};

QString userSettingsPath() {
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/kirune";
    QDir().mkpath(dir);
    return dir + "/kirune-shot.settings";
}

}  // namespace

std::shared_ptr<SettingsStore> userSettings() {
    static const auto store = fileSettings(userSettingsPath());
    return store;
}

std::shared_ptr<SettingsStore> fileSettings(const QString& path) { return std::make_shared<FileSettingsStore>(path); }
SettingsStore& settings() { return Installed<SettingsStore>::get("settings store"); }
void setSettings(std::shared_ptr<SettingsStore> store) { Installed<SettingsStore>::set(std::move(store)); }

QVariant MemorySettings::value(const QString& key) const {
    std::lock_guard lock(mutex_);
    return values_.value(key);
}
bool MemorySettings::contains(const QString& key) const {
    std::lock_guard lock(mutex_);
    return values_.contains(key);
}
void MemorySettings::setValue(const QString& key, const QVariant& value) {
    std::lock_guard lock(mutex_);
    values_.insert(key, value);
}
void MemorySettings::remove(const QString& key) {
    std::lock_guard lock(mutex_);
    values_.remove(key);
}
QVariantMap MemorySettings::all() const {
    std::lock_guard lock(mutex_);
    return values_;
}

}  // namespace platform
