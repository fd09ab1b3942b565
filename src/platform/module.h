#pragma once
// Parts of our own that are loaded only when first used: the text recogniser
// and the movie encoder pull in about 120 shared libraries and tens of MB
// that an idle tray, and a command line that never records, would otherwise
// load before main and keep resident.
#include <QString>

namespace platform {

// The folder our parts are loaded from: the build tree's own for a program
// run from the build tree, else the installed one beside the binary.
QString moduleFolder();

// Loads `file` from moduleFolder() (once; it stays for the process's life)
// and returns its symbol `entry`; null with `error` set when either is
// missing. Any thread.
void* loadModule(const char* file, const char* entry, QString* error);

// What a part's entry gives: its table of functions, or why there is none.
template <class Table>
struct Part {
    const Table* table = nullptr;
    QString error;
};

// Loads `file` and calls its entry, a function returning its table.
template <class Table>
Part<Table> loadPart(const char* file, const char* entry) {
    Part<Table> part;
    using Entry = const Table* (*)();
    if (auto e = reinterpret_cast<Entry>(loadModule(file, entry, &part.error))) part.table = e();
    return part;
}

}  // namespace platform
