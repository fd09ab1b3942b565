#pragma once
// The services every test case starts with: a private settings store, the
// preferences files under the test's own config folder and a compositor
// that answers "none" (as Qt's offscreen platform has none). A
// case that needs others installs them in its SetUp; the next case starts
// afresh.
namespace testsupport {

void installCaseServices();

}  // namespace testsupport
