#include "charts/local_path.h"

namespace cv {
namespace {

// The length of the valid UTF-8 sequence at `p` (of `n` bytes), or 0.
size_t Utf8Length(const unsigned char* p, size_t n) {
  const unsigned char c = p[0];
  size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  if (len == 0 || len > n) return 0;
  for (size_t i = 1; i < len; ++i)
    if ((p[i] & 0xC0) != 0x80) return 0;
  // Overlong forms and encoded surrogates are not UTF-8 either.
  if (len == 2 && c < 0xC2) return 0;
  if (len == 3 && ((c == 0xE0 && p[1] < 0xA0) || (c == 0xED && p[1] >= 0xA0))) return 0;
  if (len == 4 && ((c == 0xF0 && p[1] < 0x90) || c > 0xF4 || (c == 0xF4 && p[1] >= 0x90))) return 0;
  return len;
}

}  // namespace

QString LocalPathText(const std::string& bytes) {
  QString out;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t i = 0;
  while (i < bytes.size()) {
    const size_t len = Utf8Length(p + i, bytes.size() - i);
    if (len == 0) {
      out += QChar(static_cast<char16_t>(0xDC00 + p[i]));
      ++i;
    } else {
      out += QString::fromUtf8(reinterpret_cast<const char*>(p + i), static_cast<qsizetype>(len));
      i += len;
    }
  }
  return out;
}

std::string LocalPathBytes(const QString& path) {
  std::string out;
  qsizetype start = 0;
  auto flush = [&](qsizetype end) {
    if (end > start) out += path.mid(start, end - start).toStdString();
  };
  for (qsizetype i = 0; i < path.size(); ++i) {
    const char16_t u = path[i].unicode();
    const bool escaped = u >= 0xDC80 && u <= 0xDCFF && !(i > 0 && path[i - 1].isHighSurrogate());
    if (!escaped) continue;
    flush(i);
    out += static_cast<char>(u - 0xDC00);
    start = i + 1;
  }
  flush(path.size());
  return out;
}

QStringList LocalPathsOf(const QList<QUrl>& urls) {
  QStringList paths;
  for (const QUrl& url : urls)
    if (url.isLocalFile())
      paths << LocalPathText(
          QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString());
  return paths;
}

}  // namespace cv
