// File names as the system holds them (bytes) in a QString and back, without
// loss: bytes that are not UTF-8 ride as lone surrogates U+DC80..U+DCFF, as
// Python's surrogateescape does, so that "caf\xE9.csv" in Latin-1 opens.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <string>

namespace cv {

// The name `bytes` as a QString that LocalPathBytes() gives back unchanged.
QString LocalPathText(const std::string& bytes);

// The bytes of a name that LocalPathText() made, or of any QString (UTF-8).
std::string LocalPathBytes(const QString& path);

// The local files among dropped `urls`, their names' bytes kept.
QStringList LocalPathsOf(const QList<QUrl>& urls);

}  // namespace cv
