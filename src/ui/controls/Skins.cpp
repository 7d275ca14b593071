#include "ui/controls/Skins.h"

#include <QDir>
#include <QCache>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>
#include <QtMath>

#include <algorithm>
#include <map>
#include <memory>
#include <tuple>
#include <utility>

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

namespace {

// Each skin's SVG parsed once: its size and its renderings at every ratio share the parse.
QSvgRenderer* Renderer(int number)
{
    static std::map<int, std::unique_ptr<QSvgRenderer>> parsed;
    if (const auto it = parsed.find(number); it != parsed.end())
        return it->second.get();
    const auto found = Index().find(number);
    if (found == Index().end())
        return nullptr;
    auto svg = std::make_unique<QSvgRenderer>(found->second);
    QSvgRenderer* kept = svg->isValid() ? svg.get() : nullptr;
    parsed.emplace(number, kept ? std::move(svg) : nullptr);
    return kept;
}

} // namespace

QSize Size(int number)
{
    const QSvgRenderer* svg = Renderer(number);
    return svg ? svg->defaultSize() : QSize();
}

namespace {

// The skin rendered at the ratio into an image `width` logical pixels wide (the whole skin
// when width is 0), cached per number, ratio and width.
QPixmap Render(int number, qreal ratio, int width)
{
    if (!(ratio > 0))
        ratio = 1.0;
    // Ratios come from screens (1, 1.25, 1.5, 2 ...) times a window's zoom: hundredths
    // tell them apart. A window resized by hand asks for many ratios in turn, so the cache
    // is bounded (in KiB) and the ratios not asked for lately go first.
    const auto key = qMakePair(number, qint64{qRound(ratio * 100)} << 32 | qint64{std::max(width, 0)});
    static QCache<QPair<int, qint64>, QPixmap> cache(kCacheKiB);
    if (const QPixmap* hit = cache.object(key))
        return *hit;
    QSvgRenderer* svg = Renderer(number);
    if (!svg)
        return {};
    const QSize size = svg->defaultSize();
    const int shownWidth = width > 0 ? std::min(width, size.width()) : size.width();
    QImage image(QSize(qCeil(shownWidth * ratio), qCeil(size.height() * ratio)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(ratio);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        svg->render(&p, QRectF(QPointF(0, 0), QSizeF(size)));
    }
    // Moved, not copied: a copy would hold a large skin twice at the peak.
    const qsizetype bytes = image.sizeInBytes();
    QPixmap pixmap = QPixmap::fromImage(std::move(image));
    pixmap.setDevicePixelRatio(ratio);
    cache.insert(key, new QPixmap(pixmap), std::max<qsizetype>(1, bytes / 1024));
    return pixmap;
}

} // namespace

QPixmap Pixmap(int number, qreal ratio) { return Render(number, ratio, 0); }

QPixmap LeftColumns(int number, int width, qreal ratio) { return width > 0 ? Render(number, ratio, width) : QPixmap(); }

} // namespace kelvo::skins
