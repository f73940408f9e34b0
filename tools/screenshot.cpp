// Saves the whole screen of the current X display as a PNG, and prints how many pixels of its
// central quarter are bright (luminance above 200 of 255), which tells a drawn logo or picture
// from a black or missing one:  orlavo-screenshot FILE.png
// Used by scripts/run to show what the viewer displayed on a machine without a display, and by
// the package test to see that the installed program found its assets.
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <cstdio>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    if (argc < 2 || !QGuiApplication::primaryScreen())
        return 2;
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    if (!shot.save(QString::fromLocal8Bit(argv[1])))
        return 1;
    long bright = 0;
    for (int y = shot.height() / 4; y < shot.height() * 3 / 4; ++y)
        for (int x = shot.width() / 4; x < shot.width() * 3 / 4; ++x)
            if (qGray(shot.pixel(x, y)) > 200)
                ++bright;
    std::printf("bright %ld\n", bright);
    return 0;
}
