#include "ui/controls/Skins.h"

#include <QDir>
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
    // Ratios come from screens (1, 1.25, 1.5, 2 ...): hundredths tell them apart.
    const auto key = std::make_tuple(number, qRound(ratio * 100), width);
    static std::map<std::tuple<int, int, int>, QPixmap> cache;
    if (const auto it = cache.find(key); it != cache.end())
        return it->second;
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
    QPixmap pixmap = QPixmap::fromImage(std::move(image));
    pixmap.setDevicePixelRatio(ratio);
    cache.emplace(key, pixmap);
    return pixmap;
}

} // namespace

QPixmap Pixmap(int number, qreal ratio) { return Render(number, ratio, 0); }

QPixmap LeftColumns(int number, int width, qreal ratio) { return width > 0 ? Render(number, ratio, width) : QPixmap(); }

} // namespace kelvo::skins
