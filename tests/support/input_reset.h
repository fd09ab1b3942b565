#pragma once
// Leaves the test display's pointer buttons and keys up: a test program
// that ended between a synthetic press and its release would otherwise
// leave them held for the next one, whose own press then goes nowhere.
namespace testsupport {

// Releases every button and key the X server reports as down and closes a
// menu left open; returns how many such leftovers it found.
int releaseHeldInput();

}  // namespace testsupport
