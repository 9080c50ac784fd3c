// Draws the three programs' icons (dovrel.png, palomir.png, brenvik.png,
// 256 x 256) into the folder given as the only argument. The pictures in this
// folder were made by it; run it again after a change here:
//
//   cmake --build build --target draw-icons && build/platform/qt/icons/draw-icons platform/qt/icons
//
// Dovrel: a handset on dark blue with a red recording dot and the sound going
// out; Palomir: a register sheet on teal with an orange play mark; Brenvik: a
// letter on green with a yellow start arrow (the jobs it hands over).
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>
#include <functional>

namespace {

constexpr int kSize = 256;

QImage Canvas(const QColor& top, const QColor& bottom, std::function<void(QPainter&)> draw) {
    QImage image(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, kSize);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(QRectF(8, 8, kSize - 16, kSize - 16), 44, 44);
    draw(p);
    return image;
}

// A filled triangle of three corners, without an outline.
void Triangle(QPainter& p, const QColor& fill, QPointF a, QPointF b, QPointF c) {
    QPainterPath path;
    path.moveTo(a);
    path.lineTo(b);
    path.lineTo(c);
    path.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawPath(path);
}

void Dovrel(QPainter& p) {
    // The handset: two ear pieces joined by a bent grip.
    QPainterPath grip;
    grip.moveTo(70, 86);
    grip.cubicTo(52, 130, 86, 186, 150, 196);
    p.setPen(QPen(Qt::white, 30, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(grip);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.save();
    p.translate(78, 74);
    p.rotate(-30);
    p.drawRoundedRect(QRectF(-30, -16, 60, 34), 12, 12);
    p.restore();
    p.save();
    p.translate(160, 192);
    p.rotate(-50);
    p.drawRoundedRect(QRectF(-30, -16, 60, 34), 12, 12);
    p.restore();
    // The sound going out, and the recording dot.
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < 2; ++i) {
        const double r = 34 + 24 * i;
        p.setPen(QPen(QColor(0xbf, 0xdb, 0xfe), 12, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(QRectF(128 - r, 120 - r, 2 * r, 2 * r), 5 * 16, 80 * 16);
    }
    p.setPen(QPen(Qt::white, 8));
    p.setBrush(QColor(0xdc, 0x26, 0x26));
    p.drawEllipse(QPointF(196, 66), 30, 30);
}

void Palomir(QPainter& p) {
    // The register: a sheet with a header and rows.
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(44, 40, 150, 176), 12, 12);
    p.setBrush(QColor(0x0f, 0x76, 0x6e));
    p.drawRect(QRectF(56, 56, 126, 22));
    p.setBrush(QColor(0x99, 0xc9, 0xc4));
    for (int row = 0; row < 5; ++row) p.drawRect(QRectF(56, 92 + row * 24, row % 2 ? 90 : 126, 10));
    // Play.
    p.setPen(QPen(Qt::white, 8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(QColor(0xf9, 0x73, 0x16));
    p.drawEllipse(QPointF(180, 182), 46, 46);
    Triangle(p, Qt::white, {166, 158}, {204, 182}, {166, 206});
}

void Brenvik(QPainter& p) {
    // The letter (the mailbox of jobs).
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(36, 70, 150, 110), 10, 10);
    QPainterPath flap;
    flap.moveTo(42, 78);
    flap.lineTo(111, 132);
    flap.lineTo(180, 78);
    p.setPen(QPen(QColor(0x16, 0x65, 0x34), 10, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(flap);
    // The start arrow going out of it.
    QPainterPath arrow;
    arrow.moveTo(150, 196);
    arrow.lineTo(200, 146);
    p.setPen(QPen(QColor(0xfa, 0xcc, 0x15), 22, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(arrow);
    Triangle(p, QColor(0xfa, 0xcc, 0x15), {226, 120}, {222, 178}, {168, 124});
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");  // draws into images only
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: draw-icons FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const bool ok = Canvas(QColor(0x1e, 0x40, 0xaf), QColor(0x1e, 0x3a, 0x8a), Dovrel).save(folder + "/dovrel.png") &&
                    Canvas(QColor(0x14, 0xb8, 0xa6), QColor(0x0f, 0x76, 0x6e), Palomir).save(folder + "/palomir.png") &&
                    Canvas(QColor(0x22, 0xc5, 0x5e), QColor(0x16, 0x65, 0x34), Brenvik).save(folder + "/brenvik.png");
    if (!ok) std::fprintf(stderr, "draw-icons: cannot write into %s\n", argv[1]);
    return ok ? 0 : 1;
}
