// Saves the whole screen of the current X display as a PNG:  orlavo-screenshot FILE.png
// Used by scripts/run to show what the viewer displayed on a machine without a display.
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    if (argc < 2 || !QGuiApplication::primaryScreen())
        return 2;
    return QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromLocal8Bit(argv[1]))
        ? 0
        : 1;
}
