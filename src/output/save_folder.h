#pragma once
// Where pictures and movies are saved: the user's chosen folder while it
// exists and can be written, otherwise ~/Pictures/きるねショット.
#include <QString>
#include <optional>

namespace SaveFolder {

QString home();      // the real user's home directory
QString standard();  // home + "/Pictures/きるねショット"; not created here
bool isCustom();     // "saveDir" is stored
QString url();       // the folder to save into, decided on each read
bool isMissing();    // "saveDir" is stored but not a writable directory
QString display();          // url() with the home abbreviated to "~"
QString chosenDisplay();    // the stored path abbreviated; empty when none
void set(const std::optional<QString>& path);

// Tests point the home elsewhere so that nothing lands in the real one.
void setHomeForTesting(const QString& path);

}  // namespace SaveFolder

namespace output {

// The read-only accessor the editor uses.
inline QString saveDir() { return SaveFolder::url(); }

// The local time stamp "yyyy-MM-dd HH.mm.ss" of every file name we write.
QString stamp();

}  // namespace output
