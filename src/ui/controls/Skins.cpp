#include "ui/controls/Skins.h"

#include <QDir>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

#include <map>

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

QPixmap Pixmap(int number)
{
    static QHash<int, QPixmap> cache;
    if (const auto it = cache.constFind(number); it != cache.constEnd())
        return *it;
    const auto found = Index().find(number);
    if (found == Index().end())
        return {};
    QSvgRenderer svg(found->second);
    if (!svg.isValid())
        return {};
    // The SVG's own size is the bitmap size in pixels.
    const QSize size = svg.defaultSize();
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        svg.render(&p, QRectF(QPointF(0, 0), QSizeF(size)));
    }
    QPixmap pixmap = QPixmap::fromImage(image);
    cache.insert(number, pixmap);
    return pixmap;
}

} // namespace kelvo::skins
