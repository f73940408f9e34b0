// Draws the program's logo and icon into the assets folder:
//   orlavo-draw-icons <assets-dir>
// icon.png: the logo as an alpha shape (white on transparent), 512 px square.
// icon.ico: the logo in white on a dark rounded square, at 16 to 256 px, PNG-compressed entries.
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>
#include <vector>

namespace {

// A screen with a play mark cut out of it and a sound arc at its right: picture and sound.
QPainterPath logo_shape(double s)
{
    QPainterPath screen;
    const QRectF body(s * 0.08, s * 0.18, s * 0.70, s * 0.56);
    screen.addRoundedRect(body, s * 0.12, s * 0.12);

    QPainterPath play;
    const QPointF c = body.center();
    const double r = s * 0.15;
    play.moveTo(c.x() - r * 0.7, c.y() - r);
    play.lineTo(c.x() + r * 1.0, c.y());
    play.lineTo(c.x() - r * 0.7, c.y() + r);
    play.closeSubpath();

    QPainterPath stand;
    stand.addRoundedRect(QRectF(s * 0.28, s * 0.78, s * 0.30, s * 0.06), s * 0.03, s * 0.03);

    QPainterPath arc;
    const QRectF outer(s * 0.62, s * 0.26, s * 0.34, s * 0.40);
    const QRectF inner = outer.adjusted(s * 0.07, s * 0.07, -s * 0.07, -s * 0.07);
    arc.arcMoveTo(outer, -50);
    arc.arcTo(outer, -50, 100);
    arc.arcTo(inner, 50, -100);
    arc.closeSubpath();
    QPainterPath clip;
    clip.addRect(QRectF(s * 0.80, 0, s * 0.20, s));

    return screen.subtracted(play).united(stand).united(arc.intersected(clip));
}

QImage draw_logo(int size)
{
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(logo_shape(size), Qt::white);
    return img;
}

QImage draw_icon(int size)
{
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient bg(0, 0, 0, size);
    bg.setColorAt(0, QColor(40, 44, 52));
    bg.setColorAt(1, QColor(12, 14, 18));
    p.setBrush(bg);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(0, 0, size, size), size * 0.22, size * 0.22);
    p.translate(size * 0.1, size * 0.1);
    p.fillPath(logo_shape(size * 0.8), QColor(10, 132, 255));
    return img;
}

QByteArray png_bytes(const QImage &img)
{
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

void put16(QByteArray &b, int v)
{
    b.append(char(v & 0xff));
    b.append(char((v >> 8) & 0xff));
}

void put32(QByteArray &b, quint32 v)
{
    put16(b, int(v & 0xffff));
    put16(b, int(v >> 16));
}

// An .ico file whose entries are PNG images, which every Windows since Vista reads.
QByteArray ico_bytes(const std::vector<int> &sizes)
{
    std::vector<QByteArray> images;
    for (int s : sizes)
        images.push_back(png_bytes(draw_icon(s)));
    QByteArray out;
    put16(out, 0);
    put16(out, 1);
    put16(out, int(sizes.size()));
    quint32 offset = 6 + 16 * quint32(sizes.size());
    for (size_t i = 0; i < sizes.size(); ++i) {
        const int s = sizes[i] >= 256 ? 0 : sizes[i];
        out.append(char(s));
        out.append(char(s));
        out.append(char(0));
        out.append(char(0));
        put16(out, 1);
        put16(out, 32);
        put32(out, quint32(images[i].size()));
        put32(out, offset);
        offset += quint32(images[i].size());
    }
    for (const QByteArray &img : images)
        out.append(img);
    return out;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s ASSETS_DIR\n", argv[0]);
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!draw_logo(512).save(dir.filePath("icon.png"), "PNG"))
        return 1;
    QFile ico(dir.filePath("icon.ico"));
    if (!ico.open(QIODevice::WriteOnly))
        return 1;
    ico.write(ico_bytes({16, 24, 32, 48, 64, 128, 256}));
    return 0;
}
