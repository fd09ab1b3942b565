#pragma once
// Where pictures and movies are saved: the user's chosen folder while it
// exists and can be written, otherwise きるねショット in the desktop's
// pictures folder.
#include <QString>
#include <optional>

namespace SaveFolder {

QString home();      // $HOME, else the user database's home
// The desktop's pictures folder (XDG_PICTURES_DIR of user-dirs.dirs) +
// "/きるねショット"; home + "/Pictures/きるねショット" when it names none.
// Not created here.
QString standard();
QString standardDisplay();  // standard() with the home abbreviated to "~"
bool isCustom();     // "saveDir" is stored
QString url();       // the folder to save into, decided on each read
bool isMissing();    // "saveDir" is stored but not a writable directory
QString display();          // url() with the home abbreviated to "~"
QString chosenDisplay();    // the stored path abbreviated; empty when none
void set(const std::optional<QString>& path);
// Once for each chosen folder that has gone missing (again after it came
// back): "保存先「<chosen>」が見つからないので <where> に保存しました",
// where abbreviated with "~"; none otherwise.
std::optional<QString> missingNotice(const QString& where);

// The pictures folder a user-dirs.dirs text names, "$HOME" standing for
// `home`; none when the text names none (no such line, a line outside the
// file's one form, or the home itself, which is how the desktop switches a
// folder off).
std::optional<QString> picturesDir(const QByteArray& userDirs, const QString& home);

// Tests point the home elsewhere so that nothing lands in the real one.
void setHomeForTesting(const QString& path);

}  // namespace SaveFolder

namespace output {

// The read-only accessor the editor uses.
inline QString saveDir() { return SaveFolder::url(); }

// The local time stamp "yyyy-MM-dd HH.mm.ss" of every file name we write.
QString stamp();

}  // namespace output
