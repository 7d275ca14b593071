#include "ui/controls/Skins.h"

#include <QDir>
#include <QCache>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>
#include <QtMath>

#include <algorithm>
#include <map>

// The resources live in a static library; nothing else would pull them in.
static void InitSkinResources() { Q_INIT_RESOURCE(skins); }

namespace kelvo::skins {
namespace {

// Room for every skin at a few ratios, the background at 2x zoom on a 2x screen included.
constexpr qsizetype kCacheKiB = 128 * 1024;

// Number -> resource path, read once from the compiled-in folder.
const std::map<int, QString>& Index()
{
    static const std::map<int, QString> index = [] {
        InitSkinResources();
        std::map<int, QString> m;
        const QDir dir(QStringLiteral(":/skins"));
        for (const QString& name : dir.entryList({QStringLiteral("*.svg")}, QDir::Files)) {
            bool ok = false;
            const int number = name.section(QLatin1Char('-'), 0, 0).toInt(&ok);
            if (ok && number > 0)
                m.emplace(number, dir.filePath(name));
        }
        return m;
    }();
    return index;
}

} // namespace

bool Exists(int number) { return Index().count(number) != 0; }

QList<int> Numbers()
{
    QList<int> out;
    for (const auto& [number, path] : Index())
        out.append(number);
    return out;
}

QSize Size(int number)
{
    static QHash<int, QSize> sizes;
    if (const auto it = sizes.constFind(number); it != sizes.constEnd())
        return *it;
    const auto found = Index().find(number);
    if (found == Index().end())
        return {};
    const QSvgRenderer svg(found->second);
    const QSize size = svg.isValid() ? svg.defaultSize() : QSize();
    sizes.insert(number, size);
    return size;
}

QPixmap Pixmap(int number, qreal ratio)
{
    if (!(ratio > 0))
        ratio = 1.0;
    // Ratios come from screens (1, 1.25, 1.5, 2 ...) times a window's zoom: hundredths
    // tell them apart. A window resized by hand asks for many ratios in turn, so the cache
    // is bounded (in KiB) and the ratios not asked for lately go first.
    const auto key = qMakePair(number, qRound(ratio * 100));
    static QCache<QPair<int, int>, QPixmap> cache(kCacheKiB);
    if (const QPixmap* hit = cache.object(key))
        return *hit;
    const auto found = Index().find(number);
    if (found == Index().end())
        return {};
    QSvgRenderer svg(found->second);
    if (!svg.isValid())
        return {};
    const QSize size = svg.defaultSize();
    QImage image(QSize(qCeil(size.width() * ratio), qCeil(size.height() * ratio)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(ratio);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        svg.render(&p, QRectF(QPointF(0, 0), QSizeF(size)));
    }
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(ratio);
    cache.insert(key, new QPixmap(pixmap), std::max<qsizetype>(1, image.sizeInBytes() / 1024));
    return pixmap;
}

} // namespace kelvo::skins
