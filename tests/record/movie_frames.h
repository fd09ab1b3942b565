#pragma once
// Every decoded frame of a movie as an RGB picture with its time, for tests
// that judge what the movie shows.
#include <QImage>
#include <QString>
#include <functional>

// False when the file cannot be opened or decoded.
bool eachMovieFrame(const QString& path, const std::function<void(const QImage& rgb, double seconds)>& visit);
