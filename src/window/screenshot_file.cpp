#include "screenshot_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <opencv2/imgcodecs.hpp>

#include <vector>

namespace {

// Past this many taken names something else is wrong with the folder; give up.
constexpr int MAX_SUFFIX = 1000;

QString numbered(const QString &name, int n)
{
    if (n == 1)
        return name;
    const QFileInfo info(name);
    return info.completeBaseName() + QLatin1Char('_') + QString::number(n) + QLatin1Char('.')
        + info.suffix();
}

} // namespace

QString screenshot_folder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation))
        .filePath(QStringLiteral("Orlavo"));
}

QString screenshot_name(const QDateTime &local)
{
    return QStringLiteral("capture_") + local.toString(QStringLiteral("yyyyMMdd_HHmmss"))
        + QStringLiteral(".png");
}

std::optional<QByteArray> encode_png(const Frame &bgr)
{
    std::vector<uchar> buf;
    try {
        // imencode takes BGR and writes the PNG's RGB order itself.
        if (bgr.empty() || !cv::imencode(".png", bgr, buf))
            return std::nullopt;
    } catch (const cv::Exception &) {
        return std::nullopt;
    }
    return QByteArray(reinterpret_cast<const char *>(buf.data()),
                      static_cast<qsizetype>(buf.size()));
}

std::optional<QString> write_new_file(const QString &folder, const QString &name,
                                      const QByteArray &bytes)
{
    QDir dir(folder);
    if (!dir.mkpath(QStringLiteral(".")))
        return std::nullopt;

    QTemporaryFile part(dir.filePath(QStringLiteral(".") + name + QStringLiteral(".XXXXXX")));
    if (!part.open() || part.write(bytes) != bytes.size() || !part.flush())
        return std::nullopt;
    part.close();

    for (int n = 1; n <= MAX_SUFFIX; ++n) {
        const QString candidate = numbered(name, n);
        // QFile::rename refuses an existing target, so an earlier picture is never replaced,
        // even one that appeared after we looked.
        if (QFile::exists(dir.filePath(candidate)))
            continue;
        if (QFile::rename(part.fileName(), dir.filePath(candidate))) {
            part.setAutoRemove(false);
            return candidate;
        }
    }
    return std::nullopt;
}
