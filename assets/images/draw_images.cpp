// Draws the bundled images (our own artwork). Build against Qt6Gui and run:
//   g++ -std=c++17 -fPIC draw_images.cpp $(pkg-config --cflags --libs Qt6Gui) -o draw && QT_QPA_PLATFORM=offscreen ./draw assets/images
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QLinearGradient>
#include <QRadialGradient>
// Paints each picture on a QImage of its own and saves it below the folder named by the first
// argument, which must be given. The blocks share no drawing state, so they can be changed or
// reordered one by one. The icons and flags folders are expected to exist; only placeholders is
// created here.
int main(int argc, char** argv) {
    // Fonts need a QGuiApplication, and several pictures draw text.
    QGuiApplication app(argc, argv);
    QString out = argv[1];
    // logo: 3D-ish pink sphere with a "V"
    {
        QImage img(256, 256, QImage::Format_ARGB32);
        // A new QImage holds undefined pixels, so it is cleared before painting.
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        // The highlight sits up and left of the sphere's centre at (128, 128). The farthest point
        // of the rim is about 178 px from it, so a radius of 180 brings the darkest colour just to
        // the lower right edge.
        QRadialGradient g(QPointF(96, 80), 180);
        g.setColorAt(0, QColor(0xFD, 0xF2, 0xF6));
        g.setColorAt(0.45, QColor(0xEA, 0x89, 0x9A));
        g.setColorAt(1, QColor(0x70, 0x38, 0x38));
        p.setBrush(g);
        p.setPen(Qt::NoPen);
        p.drawEllipse(8, 8, 240, 240);
        QFont f("DejaVu Serif");
        // A size in pixels keeps the letter in proportion to the image, whatever the screen's
        // resolution.
        f.setPixelSize(150);
        f.setBold(true);
        p.setFont(f);
        p.setPen(QColor(0, 0, 0, 60));
        // The translucent shadow comes first, 6 px right of and 8 px below the white letter that
        // is painted over it.
        p.drawText(QRect(6, 10, 256, 256), Qt::AlignCenter, "V");
        p.setPen(Qt::white);
        p.drawText(QRect(0, 2, 256, 256), Qt::AlignCenter, "V");
        // Painting has to be finished before the image is written.
        p.end();
        img.save(out + "/logo-3d.png");
    }
    // the same logo in blue, for the neutral receipt theme
    {
        // The geometry repeats the pink logo's and only the gradient colours differ, so a change
        // of shape has to be made in both blocks.
        QImage img(256, 256, QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        QRadialGradient g(QPointF(96, 80), 180);
        g.setColorAt(0, QColor(0xEF, 0xF6, 0xFF));
        g.setColorAt(0.45, QColor(0x3B, 0x82, 0xF6));
        g.setColorAt(1, QColor(0x1E, 0x3A, 0x8A));
        p.setBrush(g);
        p.setPen(Qt::NoPen);
        p.drawEllipse(8, 8, 240, 240);
        QFont f("DejaVu Serif");
        f.setPixelSize(150);
        f.setBold(true);
        p.setFont(f);
        p.setPen(QColor(0, 0, 0, 60));
        p.drawText(QRect(6, 10, 256, 256), Qt::AlignCenter, "V");
        p.setPen(Qt::white);
        p.drawText(QRect(0, 2, 256, 256), Qt::AlignCenter, "V");
        p.end();
        img.save(out + "/logo-3d-blue.png");
    }
    // whatsapp-like chat icon, own drawing
    {
        QImage img(128, 128, QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(0x25, 0xD3, 0x66));
        p.setPen(Qt::NoPen);
        p.drawEllipse(10, 8, 108, 108);
        QPolygonF tail;
        // Two corners lie inside the bubble, about 52 and 50 px from its centre with a radius of
        // 54, so the tail joins without a gap. Only the point at (10, 122) sticks out.
        tail << QPointF(22, 92) << QPointF(10, 122) << QPointF(44, 108);
        p.drawPolygon(tail);
        p.setPen(QPen(Qt::white, 8));
        p.setBrush(Qt::NoBrush);
        // The ring shares the bubble's centre at (64, 62).
        p.drawEllipse(28, 26, 72, 72);
        p.setBrush(Qt::white);
        p.setPen(Qt::NoPen);
        QPainterPath ph;
        ph.addRoundedRect(QRectF(48, 46, 14, 30), 6, 6);
        p.save();
        // Moving the origin to the centre, rotating and moving back turns the bar about the
        // bubble's centre instead of the image's corner. save() and restore() keep this from
        // affecting later drawing.
        p.translate(64, 62);
        p.rotate(-35);
        p.translate(-64, -62);
        p.drawPath(ph);
        p.restore();
        p.end();
        img.save(out + "/icons/whatsapp.png");
    }
    // no_image
    {
        // JPEG stores no transparency, so this image is opaque and filled with grey.
        QImage img(400, 400, QImage::Format_RGB32);
        img.fill(QColor(0xEE, 0xEE, 0xEE));
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0xBD, 0xBD, 0xBD), 10));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(110, 120, 180, 150, 16, 16);
        p.setBrush(QColor(0xBD, 0xBD, 0xBD));
        p.setPen(Qt::NoPen);
        p.drawEllipse(140, 145, 40, 40);
        QPolygonF m;
        // The base at y = 260 stays above the frame's inner edge: the frame ends at 270 and half
        // of its 10 px outline reaches up to 265.
        m << QPointF(120, 260) << QPointF(190, 190) << QPointF(230, 230) << QPointF(250, 210) << QPointF(280, 260);
        p.drawPolygon(m);
        QFont f("DejaVu Sans");
        f.setPixelSize(26);
        p.setFont(f);
        p.setPen(QColor(0x9E, 0x9E, 0x9E));
        p.drawText(QRect(0, 290, 400, 60), Qt::AlignCenter, "Sin imagen");
        p.end();
        img.save(out + "/no_image.jpg", "JPG", 90);
    }
    // Creates a 120 by 80 image and leaves the drawing to the callback. The image is not cleared
    // first, so the callback has to cover the whole surface.
    auto flag = [&](const QString& name, auto paint) {
        QImage img(120, 80, QImage::Format_RGB32);
        QPainter p(&img);
        paint(p);
        p.end();
        img.save(out + "/flags/" + name + ".png");
    };
    flag("co", [](QPainter& p) {
        // The top band takes half the height and the other two a quarter each: 40 + 20 + 20 = 80.
        p.fillRect(0, 0, 120, 40, QColor(0xFC, 0xD1, 0x16));
        p.fillRect(0, 40, 120, 20, QColor(0x00, 0x38, 0x93));
        p.fillRect(0, 60, 120, 20, QColor(0xCE, 0x11, 0x26));
    });
    flag("mx", [](QPainter& p) {
        p.fillRect(0, 0, 40, 80, QColor(0x00, 0x68, 0x47));
        p.fillRect(40, 0, 40, 80, Qt::white);
        p.fillRect(80, 0, 40, 80, QColor(0xCE, 0x11, 0x26));
        // Smoothing is needed only for the disc; the bands meet on whole pixels.
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(0x8B, 0x5A, 0x2B));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(60, 40), 9, 9);
    });
    flag("pe", [](QPainter& p) {
        p.fillRect(0, 0, 40, 80, QColor(0xD9, 0x10, 0x23));
        p.fillRect(40, 0, 40, 80, Qt::white);
        p.fillRect(80, 0, 40, 80, QColor(0xD9, 0x10, 0x23));
    });
    // drafts: a stack of pink sheets with a pencil (cancellation screen)
    {
        QImage img(400, 400, QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor sheet(0xFD, 0xF2, 0xF6), edge(0xEA, 0x89, 0x9A), ink(0x70, 0x38, 0x38);
        // Runs from back to front: the sheets are turned by 8, 0 and -8 degrees, and the white one
        // with index 0 ends up on top.
        for (int i = 2; i >= 0; --i) {
            p.save();
            // The pivot lies 15 px below the sheets' centre, so their upper ends fan out a little
            // more than the lower ones.
            p.translate(200, 210);
            p.rotate(-8 + i * 8);
            p.translate(-200, -210);
            p.setPen(QPen(edge, 4));
            p.setBrush(i == 0 ? QColor(Qt::white) : sheet);
            p.drawRoundedRect(QRectF(105, 70, 190, 250), 14, 14);
            p.restore();
        }
        p.setPen(QPen(QColor(0xEA, 0x89, 0x9A, 160), 10, Qt::SolidLine, Qt::RoundCap));
        for (int y = 0; y < 5; ++y) p.drawLine(QPointF(135, 120 + y * 36), QPointF(y == 4 ? 210 : 265, 120 + y * 36));
        p.save();
        // The pencil is described upright around its own origin and then turned, so its parts
        // share simple coordinates. Its point at (0, 86) ends up near (351, 341), at the lower
        // right.
        p.translate(290, 280);
        p.rotate(-45);
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawRoundedRect(QRectF(-18, -90, 36, 140), 6, 6);
        p.setBrush(edge);
        p.drawRect(QRectF(-18, -90, 36, 22));
        QPolygonF tip;
        tip << QPointF(-18, 50) << QPointF(18, 50) << QPointF(0, 86);
        p.setBrush(QColor(0xF5, 0xD6, 0xB8));
        p.drawPolygon(tip);
        QPolygonF lead;
        // At y = 74 the tip is exactly 12 px wide, so the lead's upper corners lie on its sides
        // and both end in the same point.
        lead << QPointF(-6, 74) << QPointF(6, 74) << QPointF(0, 86);
        p.setBrush(ink);
        p.drawPolygon(lead);
        p.restore();
        p.end();
        // Saving does not create folders. mkpath also succeeds when the folder is already there.
        QDir().mkpath(out + "/placeholders");
        img.save(out + "/placeholders/borradores.png");
    }
    // instalments: a calendar page with a stack of coins (no instalments, nothing to collect)
    {
        QImage img(400, 400, QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor sheet(0xFD, 0xF2, 0xF6), edge(0xEA, 0x89, 0x9A), ink(0x70, 0x38, 0x38), gold(0xF0, 0xAD, 0x03);
        p.setPen(QPen(edge, 5));
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(70, 80, 220, 230), 18, 18);
        p.setPen(Qt::NoPen);
        p.setBrush(edge);
        p.drawRoundedRect(QRectF(70, 80, 220, 56), 18, 18);
        // Squares off the lower corners of the rounded band, so that only the top follows the
        // page's outline.
        p.drawRect(QRectF(70, 110, 220, 26));
        p.setBrush(ink);
        // The two rings are centred on x = 120 and 240 and cross the page's upper edge at y = 80.
        for (int x : {120, 240}) p.drawRoundedRect(QRectF(x - 7, 62, 14, 40), 7, 7);
        p.setBrush(sheet);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c) p.drawRoundedRect(QRectF(94 + c * 46, 156 + r * 46, 34, 34), 8, 8);
        p.setBrush(QColor(0xEA, 0x89, 0x9A, 170));
        // Tints the third cell of the second row by painting over it; the offsets must follow the
        // grid above.
        p.drawRoundedRect(QRectF(94 + 2 * 46, 156 + 46, 34, 34), 8, 8);
        for (int i = 0; i < 4; ++i) {
            // Stacked from the bottom up at y = 300, 278, 256 and 234. Each later coin covers the
            // back of the one below and leaves its front edge visible.
            const QRectF coin(230, 300 - i * 22, 110, 40);
            p.setPen(QPen(QColor(0xB7, 0x7F, 0x00), 3));
            p.setBrush(gold);
            p.drawEllipse(coin);
        }
        p.setPen(QPen(QColor(0xB7, 0x7F, 0x00), 3));
        p.setBrush(QColor(0xFA, 0xD2, 0x6E));
        // Lies exactly on the topmost coin, where i = 3 gives 300 - 66 = 234, and gives it a
        // lighter face. The sign below uses the same rectangle, so the three must move together.
        p.drawEllipse(QRectF(230, 234, 110, 40));
        QFont f("DejaVu Sans");
        f.setPixelSize(26);
        f.setBold(true);
        p.setFont(f);
        p.setPen(QColor(0xB7, 0x7F, 0x00));
        p.drawText(QRectF(230, 234, 110, 40), Qt::AlignCenter, "$");
        p.end();
        QDir().mkpath(out + "/placeholders");
        img.save(out + "/placeholders/abonos.png");
    }
    // the home designs' previews: a small phone-screen sketch of each layout
    auto preview = [&](const QString& name, bool classic) {
        // Both layouts share the screen's outline and header; `classic` picks the colours and
        // which body is drawn.
        QImage img(200, 300, QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor pink(0xEA, 0x89, 0x9A), light(0xFD, 0xF2, 0xF6), purple(0x97, 0x68, 0x8D),
            border(0xF3, 0xE1, 0xE7);
        p.setPen(Qt::NoPen);
        p.setBrush(classic ? Qt::white : QColor(0xF5, 0xF5, 0xF5));
        p.drawRoundedRect(QRectF(0, 0, 200, 300), 22, 22);
        p.setBrush(classic ? pink : light);
        p.drawRoundedRect(QRectF(0, 0, 200, 34), 22, 22);
        // Covers the header's lower rounded corners to give it a straight bottom edge at y = 34.
        p.drawRect(QRectF(0, 16, 200, 18));
        p.setBrush(classic ? QColor(0x21, 0x21, 0x21) : QColor(0x70, 0x38, 0x38));
        for (int i = 0; i < 3; ++i) p.drawRect(QRectF(12, 11 + i * 5, 14, 2.5));
        p.drawRoundedRect(QRectF(34, 13, 50, 8), 4, 4);
        if (!classic) {
            p.setBrush(Qt::white);
            p.setPen(QPen(border, 1.5));
            p.drawRoundedRect(QRectF(12, 44, 176, 30), 10, 10);
            p.setPen(Qt::NoPen);
            p.setBrush(light);
            p.drawRoundedRect(QRectF(20, 50, 160, 14), 7, 7);
            QLinearGradient g(12, 82, 188, 132);
            g.setColorAt(0, pink);
            g.setColorAt(1, purple);
            p.setBrush(g);
            p.drawRoundedRect(QRectF(12, 82, 176, 50), 12, 12);
            p.setBrush(QColor(255, 255, 255, 220));
            p.drawRoundedRect(QRectF(22, 90, 50, 6), 3, 3);
            p.drawRoundedRect(QRectF(22, 104, 90, 14), 4, 4);
            // The bars are 8, 14 and 20 px high. The top is worked out from the height, so they
            // share a baseline at y = 122.
            for (int i = 0; i < 3; ++i) p.drawRoundedRect(QRectF(152 + i * 9, 122 - 8 - i * 6, 6, 8 + i * 6), 2, 2);
            for (int r = 0; r < 2; ++r)
                for (int c = 0; c < 3; ++c) {
                    // Three cards of 56 px at a step of 60 end at x = 188, flush with the wider
                    // boxes above.
                    const QRectF card(12 + c * 60, 140 + r * 46, 56, 40);
                    p.setBrush(Qt::white);
                    p.setPen(QPen(border, 1.2));
                    p.drawRoundedRect(card, 8, 8);
                    p.setPen(Qt::NoPen);
                    p.setBrush(r == 0 ? QColor(0xEA, 0x89, 0x9A, 90) : QColor(0x97, 0x68, 0x8D, 70));
                    p.drawEllipse(QPointF(card.center().x(), card.top() + 14), 8, 8);
                    p.setBrush(QColor(0x9E, 0x9E, 0x9E));
                    p.drawRoundedRect(QRectF(card.left() + 12, card.bottom() - 12, 32, 4), 2, 2);
                }
            for (int c = 0; c < 3; ++c) {
                const QRectF card(12 + c * 62, 236, 54, 44);
                // The gradient runs between the card's own corners, so the three photos are shaded
                // alike.
                QLinearGradient photo(card.topLeft(), card.bottomRight());
                photo.setColorAt(0, QColor(0xFB, 0xE3, 0xEA));
                photo.setColorAt(1, QColor(0xE8, 0xC8, 0xE0));
                p.setBrush(photo);
                p.drawRoundedRect(card, 8, 8);
                p.setBrush(Qt::white);
                p.drawRoundedRect(QRectF(card.left(), card.bottom() - 16, card.width(), 16), 4, 4);
            }
            p.setBrush(Qt::white);
            p.drawRect(QRectF(0, 284, 200, 16));
            p.setBrush(pink);
            // Centred on the upper edge of the bottom bar, so half of the button rises above it.
            p.drawEllipse(QPointF(100, 284), 12, 12);
        } else {
            p.setBrush(pink);
            p.drawRoundedRect(QRectF(12, 44, 176, 16), 5, 5);
            p.setBrush(QColor(0x9E, 0x9E, 0x9E));
            p.drawRoundedRect(QRectF(40, 66, 120, 5), 2, 2);
            const QColor tones[] = {QColor(0xF6, 0xC1, 0xCC), QColor(0xD9, 0xC6, 0xF0), QColor(0xFB, 0xD9, 0xB4),
                                    QColor(0xC9, 0xE4, 0xF5)};
            for (int i = 0; i < 4; ++i) {
                // The remainder picks the column and the quotient the row: card 3 starts at (102,
                // 180).
                const QRectF card(12 + (i % 2) * 90, 80 + (i / 2) * 100, 86, 94);
                QLinearGradient g(card.topLeft(), card.bottomLeft());
                // Pink fades in at the top and bottom edges, while the card's own tone stays flat
                // between 30% and 70% of the height.
                g.setColorAt(0, pink);
                g.setColorAt(0.3, tones[i]);
                g.setColorAt(0.7, tones[i]);
                g.setColorAt(1, pink);
                p.setBrush(g);
                p.drawRoundedRect(card, 10, 10);
                p.setBrush(QColor(0x21, 0x21, 0x21));
                p.drawRoundedRect(QRectF(card.left() + 16, card.center().y() - 10, 54, 7), 3, 3);
                p.setBrush(Qt::white);
                p.drawRoundedRect(QRectF(card.left() + 8, card.center().y() + 4, 70, 16), 8, 8);
            }
            p.setBrush(Qt::white);
            p.setPen(QPen(border, 1.5));
            // The panel would reach y = 322, but the image ends at 300. Its lower edge is cut off,
            // as if the screen went on below.
            p.drawRoundedRect(QRectF(12, 282, 176, 40), 8, 8);
            p.setPen(Qt::NoPen);
            // The same colours, in the same order, as kVentasChartBarras in the real chart.
            // Nothing links the two, so a new palette has to be entered in both.
            const QColor bars[] = {QColor(0xE5, 0x8A, 0xB3), QColor(0xB8, 0xAF, 0xFA), QColor(0x6B, 0x5A, 0xA6)};
            for (int g = 0; g < 4; ++g)
                for (int b = 0; b < 3; ++b) {
                    // The remainder gives uneven but repeatable heights from 8 to 20.8 px. Group
                    // 1, bar 1 gives 12 % 9 = 3 and so 12.8 px. The bars stand on y = 298.
                    const qreal h = 8 + ((g * 7 + b * 5) % 9) * 1.6;
                    p.setBrush(bars[b]);
                    p.drawRect(QRectF(22 + g * 40 + b * 7, 298 - h, 5, h));
                }
        }
        p.end();
        img.save(out + "/" + name);
    };
    preview("modern.png", false);
    preview("classic.png", true);
    // the classic home's four cards: soft scenes behind the figures
    auto scene = [&](const QString& name, const QColor& top, const QColor& bottom, auto paint) {
        // Paints the shared background, then calls the callback on top of it. The gradient covers
        // the whole image, so no clearing is needed.
        QImage img(480, 600, QImage::Format_RGB32);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient g(0, 0, 480, 600);
        g.setColorAt(0, top);
        g.setColorAt(1, bottom);
        p.fillRect(img.rect(), g);
        // Still in force when the callback starts, so its shapes have no outline unless it sets a
        // pen.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 50));
        // Both pale circles run past the image's edges and are cut there, so they read as
        // background and not as objects.
        p.drawEllipse(QPointF(400, 120), 150, 150);
        p.drawEllipse(QPointF(60, 520), 120, 120);
        paint(p);
        p.end();
        img.save(out + "/" + name);
    };
    scene("catalogo.png", QColor(0xFB, 0xE3, 0xEA), QColor(0xF3, 0xC4, 0xCD), [](QPainter& p) {
        // a lipstick, a perfume bottle and a compact
        p.setBrush(QColor(0x70, 0x38, 0x38));
        p.drawRoundedRect(QRectF(90, 300, 70, 150), 10, 10);
        p.setBrush(QColor(0xD4, 0xAF, 0x37));
        // Overlaps the case below by 6 px, so that no background shows through between their
        // rounded corners.
        p.drawRoundedRect(QRectF(96, 250, 58, 56), 6, 6);
        QPainterPath tip;
        tip.moveTo(102, 252);
        tip.lineTo(102, 190);
        // The curve ends 10 px lower on the right than it began on the left, which gives the
        // lipstick its slanted top.
        tip.quadTo(128, 160, 148, 200);
        tip.lineTo(148, 252);
        tip.closeSubpath();
        p.setBrush(QColor(0xE8, 0x4D, 0x7A));
        p.drawPath(tip);
        // The glass is translucent and lets the background through. The liquid is painted over it
        // with a margin, so a rim of glass remains.
        p.setBrush(QColor(255, 255, 255, 150));
        p.drawRoundedRect(QRectF(200, 240, 150, 210), 30, 30);
        p.setBrush(QColor(0xEA, 0x89, 0x9A, 200));
        p.drawRoundedRect(QRectF(215, 300, 120, 135), 22, 22);
        p.setBrush(QColor(0x97, 0x68, 0x8D));
        p.drawRoundedRect(QRectF(245, 190, 60, 55), 10, 10);
        p.setBrush(QColor(255, 255, 255, 120));
        p.drawRoundedRect(QRectF(228, 310, 18, 100), 9, 9);
        p.setBrush(QColor(0xD4, 0xAF, 0x37));
        p.drawEllipse(QRectF(330, 400, 110, 60));
        p.setBrush(QColor(0xF6, 0xC1, 0xCC));
        // Sits 14 px higher than the gold ellipse and is narrower, so the gold shows as a rim
        // below it.
        p.drawEllipse(QRectF(340, 386, 90, 44));
    });
    scene("clientes.png", QColor(0xEE, 0xE4, 0xF8), QColor(0xD9, 0xC6, 0xF0), [](QPainter& p) {
        // three friends side by side
        const QColor tones[] = {QColor(0x97, 0x68, 0x8D), QColor(0xE8, 0x4D, 0x7A), QColor(0x70, 0x38, 0x38)};
        const qreal xs[] = {130, 240, 350}, scale[] = {0.9, 1.1, 0.9};
        // The middle figure is drawn last, so it stands in front of its neighbours.
        for (int i : {0, 2, 1}) {
            // The smaller figures are set lower: a scale of 0.9 gives 300 + 0.2 * 120 = 324,
            // against 300 for the middle one.
            const qreal s = scale[i], x = xs[i], y = 300 + (1.1 - s) * 120;
            p.setBrush(QColor(0xF5, 0xD6, 0xB8));
            p.drawEllipse(QPointF(x, y), 44 * s, 48 * s);
            p.setBrush(tones[i]);
            QPainterPath hair;
            hair.addEllipse(QPointF(x, y - 14 * s), 50 * s, 42 * s);
            p.drawPath(hair);
            p.setBrush(QColor(0xF5, 0xD6, 0xB8));
            // The hair has just covered the upper head; a smaller face, set lower, uncovers the
            // features and leaves hair around the top.
            p.drawEllipse(QPointF(x, y + 8 * s), 38 * s, 40 * s);
            p.setBrush(tones[i]);
            p.drawRoundedRect(QRectF(x - 70 * s, y + 60 * s, 140 * s, 150 * s), 60 * s, 60 * s);
        }
    });
    scene("ventas.png", QColor(0xFD, 0xF2, 0xF6), QColor(0xFB, 0xD9, 0xB4), [](QPainter& p) {
        // rising bars with an arrow and coins
        const QColor bars[] = {QColor(0xE5, 0x8A, 0xB3), QColor(0xB8, 0xAF, 0xFA), QColor(0x6B, 0x5A, 0xA6),
                               QColor(0xE8, 0x4D, 0x7A)};
        for (int i = 0; i < 4; ++i) {
            // Heights of 80, 140, 200 and 260 px; subtracting them from 470 keeps the feet of the
            // bars level.
            const qreal h = 80 + i * 60;
            p.setBrush(bars[i]);
            p.drawRoundedRect(QRectF(90 + i * 80, 470 - h, 56, h), 10, 10);
        }
        p.setPen(QPen(QColor(0x70, 0x38, 0x38), 12, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        QPainterPath arrow;
        arrow.moveTo(80, 330);
        arrow.lineTo(190, 270);
        arrow.lineTo(260, 300);
        arrow.lineTo(390, 170);
        p.drawPath(arrow);
        // The two strokes of the arrowhead start at the path's last point, so they must move with
        // it.
        p.drawLine(QPointF(390, 170), QPointF(350, 172));
        p.drawLine(QPointF(390, 170), QPointF(388, 210));
        p.setPen(QPen(QColor(0xB7, 0x7F, 0x00), 4));
        p.setBrush(QColor(0xF0, 0xAD, 0x03));
        // Counts upwards in steps of 18 px, so that higher coins overlap the lower ones.
        for (int i = 0; i < 3; ++i) p.drawEllipse(QRectF(360, 480 - i * 18, 90, 34));
    });
    scene("factura.png", QColor(0xE3, 0xF0, 0xFB), QColor(0xC9, 0xE4, 0xF5), [](QPainter& p) {
        // a receipt with its lines and a paid stamp
        QPainterPath sheet;
        sheet.moveTo(120, 160);
        sheet.lineTo(360, 160);
        sheet.lineTo(360, 470);
        // Draws the torn lower edge from right to left. Six teeth of 40 px make up the sheet's 240
        // px and end at (120, 470); closing the path adds the left side.
        for (int i = 0; i < 6; ++i) {
            sheet.lineTo(340 - i * 40, 490);
            sheet.lineTo(320 - i * 40, 470);
        }
        sheet.closeSubpath();
        p.setBrush(QColor(0, 0, 0, 25));
        // The same outline, shifted and almost transparent, goes down first as the shadow.
        p.drawPath(sheet.translated(6, 8));
        p.setBrush(Qt::white);
        p.drawPath(sheet);
        p.setBrush(QColor(0xEA, 0x89, 0x9A));
        p.drawRect(QRectF(120, 160, 240, 46));
        p.setBrush(QColor(0xBD, 0xBD, 0xBD));
        for (int i = 0; i < 5; ++i) {
            // Each row is a long bar with a short one to its right, like an item and its amount.
            p.drawRoundedRect(QRectF(145, 230 + i * 36, 120, 12), 6, 6);
            p.drawRoundedRect(QRectF(285, 230 + i * 36, 50, 12), 6, 6);
        }
        p.setPen(QPen(QColor(0x3F, 0x7F, 0x66), 8));
        p.setBrush(Qt::NoBrush);
        // The circle reaches x = 382, past the sheet's edge at 360, so the stamp overlaps the
        // border.
        p.drawEllipse(QPointF(330, 420), 52, 52);
        p.setPen(QPen(QColor(0x3F, 0x7F, 0x66), 12, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPainterPath check;
        check.moveTo(306, 420);
        check.lineTo(324, 440);
        check.lineTo(356, 402);
        p.drawPath(check);
    });
    return 0;
}
