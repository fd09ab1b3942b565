#pragma once
// Where a new recording goes: "録画 <stamp>.mp4" in the save folder, or
// "録画 <stamp> <n>.mp4" from n = 2 on while a file of that name exists.
#include <QString>
#include <functional>

namespace app {

// `now` gives the stamp; it is asked anew for every name tried, so a
// clash that outlasts a second moves on to the next second's name.
QString movieFile(const QString& folder, const std::function<QString()>& now);

}  // namespace app
