// Draws the bundled images (our own artwork). Build against Qt6Gui and run:
//   g++ -std=c++17 -fPIC draw_images.cpp $(pkg-config --cflags --libs Qt6Gui) -o draw && QT_QPA_PLATFORM=offscreen ./draw assets/images
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QLinearGradient>
#include <QRadialGradient>
int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QString out = argv[1];
    // logo: 3D-ish pink sphere with a "V"
    {
        QImage img(256, 256, QImage::Format_ARGB32); img.fill(Qt::transparent);
        QPainter p(&img); p.setRenderHint(QPainter::Antialiasing);
        QRadialGradient g(QPointF(96, 80), 180); g.setColorAt(0, QColor(0xFD,0xF2,0xF6)); g.setColorAt(0.45, QColor(0xEA,0x89,0x9A)); g.setColorAt(1, QColor(0x70,0x38,0x38));
        p.setBrush(g); p.setPen(Qt::NoPen); p.drawEllipse(8, 8, 240, 240);
        QFont f("DejaVu Serif"); f.setPixelSize(150); f.setBold(true); p.setFont(f);
        p.setPen(QColor(0,0,0,60)); p.drawText(QRect(6, 10, 256, 256), Qt::AlignCenter, "V");
        p.setPen(Qt::white); p.drawText(QRect(0, 2, 256, 256), Qt::AlignCenter, "V");
        p.end(); img.save(out + "/logo-3d.png");
    }
    // the same logo in blue, for the neutral receipt theme
    {
        QImage img(256, 256, QImage::Format_ARGB32); img.fill(Qt::transparent);
        QPainter p(&img); p.setRenderHint(QPainter::Antialiasing);
        QRadialGradient g(QPointF(96, 80), 180); g.setColorAt(0, QColor(0xEF,0xF6,0xFF)); g.setColorAt(0.45, QColor(0x3B,0x82,0xF6)); g.setColorAt(1, QColor(0x1E,0x3A,0x8A));
        p.setBrush(g); p.setPen(Qt::NoPen); p.drawEllipse(8, 8, 240, 240);
        QFont f("DejaVu Serif"); f.setPixelSize(150); f.setBold(true); p.setFont(f);
        p.setPen(QColor(0,0,0,60)); p.drawText(QRect(6, 10, 256, 256), Qt::AlignCenter, "V");
        p.setPen(Qt::white); p.drawText(QRect(0, 2, 256, 256), Qt::AlignCenter, "V");
        p.end(); img.save(out + "/logo-3d-blue.png");
    }
    // whatsapp-like chat icon, own drawing
    {
        QImage img(128, 128, QImage::Format_ARGB32); img.fill(Qt::transparent);
        QPainter p(&img); p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(0x25,0xD3,0x66)); p.setPen(Qt::NoPen);
        p.drawEllipse(10, 8, 108, 108);
        QPolygonF tail; tail << QPointF(22, 92) << QPointF(10, 122) << QPointF(44, 108); p.drawPolygon(tail);
        p.setPen(QPen(Qt::white, 8)); p.setBrush(Qt::NoBrush); p.drawEllipse(28, 26, 72, 72);
        p.setBrush(Qt::white); p.setPen(Qt::NoPen);
        QPainterPath ph; ph.addRoundedRect(QRectF(48, 46, 14, 30), 6, 6); p.save(); p.translate(64,62); p.rotate(-35); p.translate(-64,-62); p.drawPath(ph); p.restore();
        p.end(); img.save(out + "/icons/whatsapp.png");
    }
    // no_image
    {
        QImage img(400, 400, QImage::Format_RGB32); img.fill(QColor(0xEE,0xEE,0xEE));
        QPainter p(&img); p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0xBD,0xBD,0xBD), 10)); p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(110, 120, 180, 150, 16, 16);
        p.setBrush(QColor(0xBD,0xBD,0xBD)); p.setPen(Qt::NoPen); p.drawEllipse(140, 145, 40, 40);
        QPolygonF m; m << QPointF(120,260) << QPointF(190,190) << QPointF(230,230) << QPointF(250,210) << QPointF(280,260); p.drawPolygon(m);
        QFont f("DejaVu Sans"); f.setPixelSize(26); p.setFont(f); p.setPen(QColor(0x9E,0x9E,0x9E));
        p.drawText(QRect(0, 290, 400, 60), Qt::AlignCenter, "Sin imagen");
        p.end(); img.save(out + "/no_image.jpg", "JPG", 90);
    }
    auto flag = [&](const QString& name, auto paint) {
        QImage img(120, 80, QImage::Format_RGB32); QPainter p(&img); paint(p); p.end(); img.save(out + "/flags/" + name + ".png");
    };
    flag("co", [](QPainter& p){ p.fillRect(0,0,120,40,QColor(0xFC,0xD1,0x16)); p.fillRect(0,40,120,20,QColor(0x00,0x38,0x93)); p.fillRect(0,60,120,20,QColor(0xCE,0x11,0x26)); });
    flag("mx", [](QPainter& p){ p.fillRect(0,0,40,80,QColor(0x00,0x68,0x47)); p.fillRect(40,0,40,80,Qt::white); p.fillRect(80,0,40,80,QColor(0xCE,0x11,0x26)); p.setRenderHint(QPainter::Antialiasing); p.setBrush(QColor(0x8B,0x5A,0x2B)); p.setPen(Qt::NoPen); p.drawEllipse(QPointF(60,40),9,9); });
    flag("pe", [](QPainter& p){ p.fillRect(0,0,40,80,QColor(0xD9,0x10,0x23)); p.fillRect(40,0,40,80,Qt::white); p.fillRect(80,0,40,80,QColor(0xD9,0x10,0x23)); });
    // drafts: a stack of pink sheets with a pencil (cancellation screen)
    {
        QImage img(400, 400, QImage::Format_ARGB32); img.fill(Qt::transparent);
        QPainter p(&img); p.setRenderHint(QPainter::Antialiasing);
        const QColor sheet(0xFD,0xF2,0xF6), edge(0xEA,0x89,0x9A), ink(0x70,0x38,0x38);
        for (int i = 2; i >= 0; --i) {
            p.save(); p.translate(200, 210); p.rotate(-8 + i * 8); p.translate(-200, -210);
            p.setPen(QPen(edge, 4)); p.setBrush(i == 0 ? QColor(Qt::white) : sheet);
            p.drawRoundedRect(QRectF(105, 70, 190, 250), 14, 14);
            p.restore();
        }
        p.setPen(QPen(QColor(0xEA,0x89,0x9A,160), 10, Qt::SolidLine, Qt::RoundCap));
        for (int y = 0; y < 5; ++y) p.drawLine(QPointF(135, 120 + y * 36), QPointF(y == 4 ? 210 : 265, 120 + y * 36));
        p.save(); p.translate(290, 280); p.rotate(-45);
        p.setPen(Qt::NoPen); p.setBrush(ink); p.drawRoundedRect(QRectF(-18, -90, 36, 140), 6, 6);
        p.setBrush(edge); p.drawRect(QRectF(-18, -90, 36, 22));
        QPolygonF tip; tip << QPointF(-18, 50) << QPointF(18, 50) << QPointF(0, 86);
        p.setBrush(QColor(0xF5,0xD6,0xB8)); p.drawPolygon(tip);
        QPolygonF lead; lead << QPointF(-6, 74) << QPointF(6, 74) << QPointF(0, 86);
        p.setBrush(ink); p.drawPolygon(lead);
        p.restore();
        p.end(); QDir().mkpath(out + "/placeholders"); img.save(out + "/placeholders/borradores.png");
    }
    // instalments: a calendar page with a stack of coins (no instalments, nothing to collect)
    {
        QImage img(400, 400, QImage::Format_ARGB32); img.fill(Qt::transparent);
        QPainter p(&img); p.setRenderHint(QPainter::Antialiasing);
        const QColor sheet(0xFD,0xF2,0xF6), edge(0xEA,0x89,0x9A), ink(0x70,0x38,0x38), gold(0xF0,0xAD,0x03);
        p.setPen(QPen(edge, 5)); p.setBrush(Qt::white); p.drawRoundedRect(QRectF(70, 80, 220, 230), 18, 18);
        p.setPen(Qt::NoPen); p.setBrush(edge); p.drawRoundedRect(QRectF(70, 80, 220, 56), 18, 18); p.drawRect(QRectF(70, 110, 220, 26));
        p.setBrush(ink); for (int x : {120, 240}) p.drawRoundedRect(QRectF(x - 7, 62, 14, 40), 7, 7);
        p.setBrush(sheet); for (int r = 0; r < 3; ++r) for (int c = 0; c < 4; ++c) p.drawRoundedRect(QRectF(94 + c * 46, 156 + r * 46, 34, 34), 8, 8);
        p.setBrush(QColor(0xEA,0x89,0x9A,170)); p.drawRoundedRect(QRectF(94 + 2 * 46, 156 + 46, 34, 34), 8, 8);
        for (int i = 0; i < 4; ++i) {
            const QRectF coin(230, 300 - i * 22, 110, 40);
            p.setPen(QPen(QColor(0xB7,0x7F,0x00), 3)); p.setBrush(gold); p.drawEllipse(coin);
        }
        p.setPen(QPen(QColor(0xB7,0x7F,0x00), 3)); p.setBrush(QColor(0xFA,0xD2,0x6E)); p.drawEllipse(QRectF(230, 234, 110, 40));
        QFont f("DejaVu Sans"); f.setPixelSize(26); f.setBold(true); p.setFont(f); p.setPen(QColor(0xB7,0x7F,0x00));
        p.drawText(QRectF(230, 234, 110, 40), Qt::AlignCenter, "$");
        p.end(); QDir().mkpath(out + "/placeholders"); img.save(out + "/placeholders/abonos.png");
    }
    return 0;
}
