#pragma once
// Binds each command's stored key to a global hot key and runs the
// command's callback when it is pressed; also lends Escape to a running
// scroll capture. Process-wide state, main thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <set>

namespace HotKeys {

// "KRNE", first letter in the most significant byte.
constexpr uint32_t signature = (uint32_t('K') << 24) | (uint32_t('R') << 16) | (uint32_t('N') << 8) | uint32_t('E');
constexpr uint32_t escID = 900;

// What to run for each hot-key identifier (commands 1-7, Escape 900).
std::map<uint32_t, std::function<void()>>& actions();
// Commands whose key was refused or is also a system screenshot key that is on.
std::set<uint32_t>& failed();

// (Re)registers every command's current key.
void apply();
// Releases the command keys (not Escape) until the next apply().
void suspend();
// Takes Escape without modifiers; a second grab replaces the first.
void grabEsc(std::function<void()> callback);
void releaseEsc();

}  // namespace HotKeys
