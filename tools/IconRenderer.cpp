// Renders the application icon to PNG files for the desktop's icon theme, at build time, on Qt's
// offscreen platform: <output folder>/<n>x<n>/apps/<application id>.png for each size n given.
//
// Usage: quillon_icons <output folder> <size> [<size> ...]
#include "resources/Pictures.h"
#include "resources/Version.h"

#include <QDir>
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>

namespace quillon {
namespace {

// The size of one argument, or 0 when it is not a whole number of pixels from 1 to 1024.
int SizeOf(const char* argument) {
    char* end = nullptr;
    const long size = std::strtol(argument, &end, 10);
    return *argument != '\0' && *end == '\0' && size >= 1 && size <= 1024 ? int(size) : 0;
}

bool RenderIcon(const QDir& output, int size) {
    const QString folder = QStringLiteral("%1x%1/apps").arg(size);
    const QString path =
        output.filePath(folder + QLatin1Char('/') + QString::fromUtf8(kApplicationId) + ".png");
    const bool saved = output.mkpath(folder) && LoadApplicationIcon(size).save(path, "PNG");
    if (!saved) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
    }
    return saved;
}

} // namespace
} // namespace quillon

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <output folder> <size> [<size> ...]\n", argv[0]);
        return 2;
    }
    // Drawing needs no display: the same pixels wherever the build runs.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const QDir output(QString::fromLocal8Bit(argv[1]));
    bool ok = true;
    for (int i = 2; i < argc; ++i) {
        const int size = quillon::SizeOf(argv[i]);
        if (size == 0) {
            std::fprintf(stderr, "not an icon size: %s\n", argv[i]);
            return 2;
        }
        ok = quillon::RenderIcon(output, size) && ok;
    }
    return ok ? 0 : 1;
}
