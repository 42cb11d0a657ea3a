// Build-time tool: renders every icon family of the manifest from its SVG master at the seven
// scale suffixes to PNG files and writes the resource collection that lists them.
//
// Usage: render_icons <manifest> <svg folder> <output folder> <qrc file>
//        render_icons --hicolor <svg master> <output folder> <icon name>
// The second form renders the application icon for the desktop's icon theme:
// <output folder>/<N>x<N>/apps/<icon name>.png for every size the theme lists.

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QSvgRenderer>
#include <QTextStream>

#include <cstdio>

namespace {

struct TFamily
{
    QString Name;
    QString Master;
    int Width = 0;
    int Height = 0;
};

constexpr int ScaleSuffixes[] = {10, 15, 20, 25, 30, 35, 40};

bool ReadManifest(const QString &AFile, QList<TFamily> *AFamilies)
{
    QFile file(AFile);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const QStringList parts = line.split(u' ', Qt::SkipEmptyParts);
        if (parts.size() != 4)
            return false;
        AFamilies->append({parts[0], parts[1], parts[2].toInt(), parts[3].toInt()});
    }
    return true;
}

QImage Render(QSvgRenderer &ARenderer, int AWidth, int AHeight)
{
    QImage image(AWidth, AHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    ARenderer.render(&painter, QRectF(0, 0, AWidth, AHeight));
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

bool RenderFamily(const TFamily &AFamily, const QDir &ASvgDir, const QDir &AOutDir, QTextStream &AQrc)
{
    QSvgRenderer renderer(ASvgDir.filePath(AFamily.Master + QStringLiteral(".svg")));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "render_icons: bad SVG master %s\n", qPrintable(AFamily.Master));
        return false;
    }
    for (const int suffix : ScaleSuffixes) {
        // Pixel size is the nominal size times the scale, rounded half up.
        const int width = (AFamily.Width * suffix + 5) / 10;
        const int height = (AFamily.Height * suffix + 5) / 10;
        const QString name = AFamily.Name + QStringLiteral("_%1").arg(suffix);
        const QString file = name + QStringLiteral(".png");
        if (!Render(renderer, width, height).save(AOutDir.filePath(file), "PNG")) {
            std::fprintf(stderr, "render_icons: cannot write %s\n", qPrintable(file));
            return false;
        }
        AQrc << "    <file alias=\"" << name << "\">" << file << "</file>\n";
    }
    return true;
}

constexpr int HicolorSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

int RenderHicolor(const QString &AMaster, const QString &AOutDir, const QString &AName)
{
    QSvgRenderer renderer(AMaster);
    if (!renderer.isValid()) {
        std::fprintf(stderr, "render_icons: bad SVG master %s\n", qPrintable(AMaster));
        return 1;
    }
    for (const int size : HicolorSizes) {
        const QString folder = QStringLiteral("%1x%1/apps").arg(size);
        QDir dir(AOutDir);
        const QString file = dir.filePath(folder + u'/' + AName + QStringLiteral(".png"));
        if (!dir.mkpath(folder) || !Render(renderer, size, size).save(file, "PNG")) {
            std::fprintf(stderr, "render_icons: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // Text in SVG needs the font database; no display is needed for that.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 5 && args[1] == QStringLiteral("--hicolor"))
        return RenderHicolor(args[2], args[3], args[4]);
    if (args.size() != 5) {
        std::fprintf(stderr, "usage: render_icons <manifest> <svg folder> <output folder> <qrc file>\n");
        return 2;
    }
    QList<TFamily> families;
    if (!ReadManifest(args[1], &families)) {
        std::fprintf(stderr, "render_icons: cannot read manifest %s\n", qPrintable(args[1]));
        return 1;
    }
    const QDir svgDir(args[2]);
    QDir outDir(args[3]);
    outDir.mkpath(QStringLiteral("."));

    QSaveFile qrc(args[4]);
    if (!qrc.open(QIODevice::WriteOnly | QIODevice::Text))
        return 1;
    QTextStream out(&qrc);
    out << "<RCC>\n  <qresource prefix=\"/icons\">\n";
    for (const TFamily &family : families)
        if (!RenderFamily(family, svgDir, outDir, out))
            return 1;
    out << "  </qresource>\n</RCC>\n";
    out.flush();
    return qrc.commit() ? 0 : 1;
}
