/*
 * Lays out a sales receipt as a Letter-size PDF in memory and saves it under a partly random name
 * in the documents folder. generarFacturaPdfUniversal looks up the bank accounts and passes them
 * to generarFacturaPdf, which has generarPdf do the drawing and then writes the bytes to disk. The
 * drawing functions measure their text first, then hand the paginator a height and a callback. The
 * paginator's vertical position is shared by all blocks, so the order of calls in generarPdf is
 * the order on paper.
 */
#include "services/pdf_service.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>
#include <cmath>

#include "platform/app_context.h"
#include "platform/known_folders.h"
#include "services/http/service_exception.h"
#include "services/session.h"
#include "utils/emoji_remover.h"
#include "utils/log.h"
#include "utils/pais.h"
#include "utils/pais_formato.h"
#include "utils/qr_code.h"
#include "utils/utils.h"

namespace {

// Page geometry in points (the writer runs at 72 dots per inch).
constexpr qreal kMargen = 30;
constexpr qreal kCeldaPadding = 5;  // inner margin of every table cell

// Fixed colours of the payments table, which does not follow the theme: its header, its rows and
// the word of a paid instalment.
const QColor kGris(0xEE, 0xEE, 0xEE);
const QColor kGrisClaro(0xFA, 0xFA, 0xFA);
const QColor kVerde(0x4C, 0xAF, 0x50);

// An absent text becomes an empty string, so callers can place it like any other line.
QString sinEmoji(const std::optional<QString>& text) {
    return text ? EmojiRemover::instance().removeEmojis(*text) : QString();
}

// Day and month carry no leading zero: the fifth of March 2024 prints as "5/3/2024".
QString fechaCorta(const QDateTime& fecha) {
    // The calendar fields as held (a UTC time shows its UTC day).
    // The screen's words for a date that could not be read.
    return fecha.isValid() ? fecha.date().toString(QStringLiteral("d/M/yyyy")) : QStringLiteral("Sin fecha");
}

// The receipt is set in a face the program ships (Arimo, with Helvetica's
// metrics), so it looks and breaks into pages alike on every machine,
// whatever fonts are installed there.
QString familiaRecibo() {
    // The static runs its lambda once, on the first call, so the fonts are registered a single
    // time and later calls only return the name. The first file that loads gives the family; one
    // that fails is logged and the rest are still tried.
    static const QString familia = [] {
        QString nombre;
        for (const char* archivo : {":/fonts/arimo-latin-400-normal.woff", ":/fonts/arimo-latin-400-italic.woff",
                                    ":/fonts/arimo-latin-700-normal.woff", ":/fonts/arimo-latin-700-italic.woff"}) {
            // Qt answers a negative id when a font cannot be registered, and such an id must not
            // be used to ask for families.
            const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(archivo));
            const QStringList familias = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
            if (familias.isEmpty())
                qCWarning(lcServices).noquote() << "no se pudo cargar la fuente" << archivo;
            else if (nombre.isEmpty())
                nombre = familias.first();
        }
        // With none of the four files loaded, the receipt is still produced, in whatever the
        // system offers for this name.
        return nombre.isEmpty() ? QStringLiteral("Helvetica") : nombre;
    }();
    return familia;
}

// Sizes are in points, which are also the layout units here, so a height measured from this font
// can be added directly to a page position.
QFont fuente(qreal puntos, bool negrita = false, bool cursiva = false) {
    QFont f(familiaRecibo());
    f.setStyleHint(QFont::Helvetica);
    f.setPointSizeF(puntos);
    f.setBold(negrita);
    f.setItalic(cursiva);
    return f;
}

// A piece of text with its look; measured and drawn in a box.
struct Texto {
    QString texto;
    QFont font;
    QColor color = Qt::black;
    Qt::Alignment align = Qt::AlignLeft;
};

// Draws blocks top to bottom and starts a new page, with its footer, when
// the next block does not fit above the footer. Tables go through row by
// row, so a long table continues on the next page.
class Paginador {
public:
    using Dibujo = std::function<void(QPainter&, const QRectF&)>;
    using DibujoPie = std::function<void(Paginador&, const QRectF&)>;

    // The first page's footer is drawn from the constructor body, once every member is set. The
    // callback must therefore be usable straight away, and the writer, the painter and whatever
    // the callback refers to must outlive this object.
    Paginador(QPdfWriter& writer, QPainter& painter, qreal ancho, qreal alto, qreal altoPie, DibujoPie pie)
        : m_writer(writer),
          m_painter(painter),
          m_ancho(ancho),
          m_alto(alto),
          m_altoPie(altoPie),
          m_pie(std::move(pie)) {
        dibujarPie();
    }

    qreal ancho() const { return m_ancho; }
    // The lowest position a block may reach. With a body 732 high and a footer of 54, blocks must
    // end at 678.
    qreal limite() const { return m_alto - m_altoPie; }
    QPainter& painter() { return m_painter; }

    // Height of the text when wrapped to the given width. The metrics are taken against the
    // writer, not the screen, so that they agree with what the painter later prints; the height of
    // 1e6 simply leaves the wrapping unbounded.
    qreal alto(const Texto& t, qreal ancho) const {
        const QFontMetricsF fm(t.font, &m_writer);
        // Empty text still takes one line, which keeps blank client fields and empty notes from
        // collapsing the layout.
        if (t.texto.isEmpty()) return fm.height();
        return std::max(fm.height(),
                        fm.boundingRect(QRectF(0, 0, ancho, 1e6), int(t.align) | Qt::TextWordWrap, t.texto).height());
    }
    // Width on a single line, without wrapping; used to size columns to their widest text.
    qreal anchoTexto(const Texto& t) const { return QFontMetricsF(t.font, &m_writer).horizontalAdvance(t.texto); }

    // Changes the font and pen of the shared painter and does not restore them, so code that draws
    // lines after text has to set its own pen first.
    void dibujar(const Texto& t, const QRectF& caja) {
        m_painter.setFont(t.font);
        m_painter.setPen(t.color);
        m_painter.drawText(caja, int(t.align) | Qt::TextWordWrap, t.texto);
    }

    // Empty space; none at the top of a page.
    void espacio(qreal h) {
        if (m_y <= 0) return;
        // A gap that does not fit is used up by the page break and not carried over: 20 units at
        // position 670 with a limit of 678 lead to a new page starting at 0, not at 12.
        if (m_y + h > limite()) {
            nuevaPagina();
            return;
        }
        m_y += h;
    }

    // A block is drawn in one piece and never split. The callback runs before this returns, which
    // is why callers may capture their local variables by reference.
    void bloque(qreal h, const Dibujo& dibujo) {
        // Without the first test, a block taller than the page would leave an empty page before
        // it.
        if (m_y > 0 && m_y + h > limite()) nuevaPagina();
        dibujo(m_painter, QRectF(0, m_y, m_ancho, h));
        m_y += h;
    }

    // The last blocks sit at the foot of the last page.
    void alPie(qreal h, const Dibujo& dibujo) {
        // Places the block by its lower edge: with a limit of 678 and a height of 50 it covers 628
        // to 678. If earlier content already reaches into that strip, it moves to the foot of a
        // new page.
        if (m_y + h > limite()) nuevaPagina();
        dibujo(m_painter, QRectF(0, limite() - h, m_ancho, h));
        // Marks the page as full, so a block with any height added later starts a new one.
        m_y = limite();
    }

private:
    void nuevaPagina() {
        // Drawing on after a failed page change would put the next block over the current page, so
        // the whole receipt is given up.
        if (!m_writer.newPage()) throw ServiceException(QStringLiteral("No se pudo agregar una página al PDF"));
        m_y = 0;
        dibujarPie();
    }
    void dibujarPie() { m_pie(*this, QRectF(0, limite(), m_ancho, m_altoPie)); }

    // Both are borrowed from generarPdf, which keeps them alive for as long as the paginator.
    QPdfWriter& m_writer;
    QPainter& m_painter;
    qreal m_ancho;
    qreal m_alto;
    qreal m_altoPie;
    DibujoPie m_pie;
    // Next free position, measured from the top of the printable area. Zero means that no block
    // has taken space on this page yet, which espacio and bloque both rely on.
    qreal m_y = 0;
};

// A table: relative column widths, one background per row, a white grid.
class Tabla {
public:
    // A row may not hold more cells than the table has weights, because dibujar finds each cell's
    // width by its index.
    struct Fila {
        std::vector<std::vector<Texto>> celdas;  // each cell: lines stacked top to bottom
        QColor fondo;
    };

    explicit Tabla(std::vector<qreal> pesos) : m_pesos(std::move(pesos)) {}
    void agregar(Fila fila) { m_filas.push_back(std::move(fila)); }

    // Works row by row: measure every line, take the tallest cell as the row's height, then pass
    // the row to the paginator as one block. A page break can thus fall between rows but not
    // inside one.
    void dibujar(Paginador& pag) const {
        std::vector<qreal> anchos;
        qreal suma = 0;
        for (qreal p : m_pesos) suma += p;
        // Each column gets its share of the full width. Weights 1, 3, 1.5, 1 and 1.5 add up to 8,
        // so on a width of 552 they give 69, 207, 103.5, 69 and 103.5.
        for (qreal p : m_pesos) anchos.push_back(pag.ancho() * p / suma);
        for (const Fila& fila : m_filas) {
            qreal contenido = 0;
            // Line heights are kept per cell because the drawing callback needs the same values
            // that fixed the row's height.
            std::vector<std::vector<qreal>> altos(fila.celdas.size());
            for (size_t c = 0; c < fila.celdas.size(); ++c) {
                qreal h = 0;
                for (const Texto& t : fila.celdas[c]) {
                    // Text wraps inside the padding: a column of 69 leaves 59 for it. The drawing
                    // box below uses the same width, otherwise the lines could break differently
                    // from how they were measured.
                    altos[c].push_back(pag.alto(t, anchos[c] - 2 * kCeldaPadding));
                    h += altos[c].back();
                }
                contenido = std::max(contenido, h);
            }
            const qreal altoFila = contenido + 2 * kCeldaPadding;
            pag.bloque(altoFila, [&](QPainter& p, const QRectF& r) {
                p.fillRect(r, fila.fondo);
                qreal x = r.left();
                for (size_t c = 0; c < fila.celdas.size(); ++c) {
                    // In a row whose tallest cell needs 30, a cell of 12 starts 9 below the top
                    // padding.
                    qreal alto = 0;
                    for (qreal h : altos[c]) alto += h;
                    // Cells are centred vertically.
                    qreal y = r.top() + kCeldaPadding + (contenido - alto) / 2;
                    for (size_t i = 0; i < fila.celdas[c].size(); ++i) {
                        pag.dibujar(fila.celdas[c][i],
                                    QRectF(x + kCeldaPadding, y, anchos[c] - 2 * kCeldaPadding, altos[c][i]));
                        y += altos[c][i];
                    }
                    x += anchos[c];
                }
                // The white grid: frame and inner lines.
                p.setPen(QPen(Qt::white, 1));
                // A filled rectangle would cover the text just drawn, so the frame is stroked
                // only.
                p.setBrush(Qt::NoBrush);
                p.drawRect(r);
                qreal xl = r.left();
                // Stops one column early, since the frame already draws the right edge: five
                // columns get four inner lines.
                for (size_t c = 0; c + 1 < anchos.size(); ++c) {
                    xl += anchos[c];
                    p.drawLine(QPointF(xl, r.top()), QPointF(xl, r.bottom()));
                }
            });
        }
    }

private:
    std::vector<qreal> m_pesos;
    std::vector<Fila> m_filas;
};

// The standard 10-point cell line; callers choose only the horizontal alignment, and vertical
// centring is added here.
Texto celda(QString texto, Qt::Alignment align, bool negrita = false, QColor color = Qt::black) {
    return Texto{std::move(texto), fuente(10, negrita), color, align | Qt::AlignVCenter};
}

// The header is an ordinary first row, so it is printed once and not repeated when the table
// continues on another page.
Tabla::Fila encabezado(const QStringList& titulos, const QColor& fondo) {
    Tabla::Fila fila;
    fila.fondo = fondo;
    for (const QString& t : titulos) fila.celdas.push_back({celda(t, Qt::AlignHCenter, true)});
    return fila;
}

// --- Blocks ----------------------------------------------------------------

void generarEncabezado(Paginador& pag, const QImage& logo, const QString& enlace) {
    // Fits the logo into 80 by 80 without distorting it. An image of 400 by 200 becomes 80 by 40,
    // and the block is then 50 high so that the code on the right still fits.
    const QSizeF logoSize = QSizeF(logo.size()).scaled(80, 80, Qt::KeepAspectRatio);
    const qreal alto = std::max<qreal>(logoSize.height(), 50);
    pag.bloque(alto, [&](QPainter& p, const QRectF& r) {
        const QRectF caja(r.left(), r.top() + (alto - logoSize.height()) / 2, 80, logoSize.height());
        p.drawImage(QRectF(caja.left() + (80 - logoSize.width()) / 2, caja.top(), logoSize.width(), logoSize.height()),
                    logo);
        // An empty link means that there is no usable phone number; the right-hand corner then
        // stays blank.
        if (!enlace.isEmpty()) QrCode::paint(p, enlace, QRectF(r.right() - 50, r.top() + (alto - 50) / 2, 50, 50));
    });
}

// Prints the client on the left and the receipt's number, date and state on the right. The
// right-hand columns are sized first, and the client's lines wrap in the width that remains.
void generarInformacionCliente(Paginador& pag, const Factura& f) {
    const std::optional<Cliente>& c = f.cliente;
    // A missing client leaves every line empty.
    const auto campo = [&c](auto miembro) { return c ? sinEmoji((*c).*miembro) : QString(); };
    // Takes a pointer to an optional field, like campo, but leaves the text as held; email, mobile
    // and city go through here.
    const auto plano = [&c](auto miembro) { return c ? ((*c).*miembro).value_or(QString()) : QString(); };
    std::vector<Texto> izquierda;
    const QString nombre = c ? sinEmoji(c->nombres) + u' ' + sinEmoji(c->apellidos) : QStringLiteral(" ");
    izquierda.push_back({nombre, fuente(12, true)});
    izquierda.push_back({plano(&Cliente::email), fuente(11)});
    izquierda.push_back({plano(&Cliente::celular), fuente(11)});
    izquierda.push_back({campo(&Cliente::direccion), fuente(11)});
    izquierda.push_back({plano(&Cliente::ciudad), fuente(11)});

    const QStringList etiquetas{QStringLiteral("Recibo número: "), QStringLiteral("Fecha de venta: "),
                                QStringLiteral("Estado: ")};
    // Short numbers are padded to five characters, "42" becoming "00042"; longer ones are printed
    // whole.
    const QString numero = f.numero.size() < 5 ? f.numero.rightJustified(5, u'0') : f.numero;
    const QStringList valores{numero, fechaCorta(f.fecha), f.estado};
    qreal anchoEtiquetas = 0, anchoValores = 0;
    for (const QString& e : etiquetas) anchoEtiquetas = std::max(anchoEtiquetas, pag.anchoTexto({e, fuente(11, true)}));
    for (const QString& v : valores) anchoValores = std::max(anchoValores, pag.anchoTexto({v, fuente(11)}));
    // A unit of slack for the widest entry, because dibujar wraps text that does not fit its box.
    anchoEtiquetas += 1;
    anchoValores += 1;
    // What remains after both right-hand columns and a gap of 10: with 552 in all, labels of 100
    // and values of 80, it is 362. The minimum of 100 keeps the width positive when a value is
    // very long.
    const qreal anchoIzquierda = std::max<qreal>(pag.ancho() - anchoEtiquetas - anchoValores - 10, 100);

    std::vector<qreal> altosIzquierda;
    qreal altoIzquierda = 0;
    for (const Texto& t : izquierda) {
        altosIzquierda.push_back(pag.alto(t, anchoIzquierda));
        altoIzquierda += altosIzquierda.back();
    }
    const qreal linea = pag.alto({QStringLiteral("X"), fuente(11, true)}, anchoEtiquetas);
    // The client's lines may wrap and the right side always has three, so the taller side decides.
    const qreal alto = std::max(altoIzquierda, 3 * linea);
    pag.bloque(alto, [&](QPainter&, const QRectF& r) {
        qreal y = r.top();
        for (size_t i = 0; i < izquierda.size(); ++i) {
            pag.dibujar(izquierda[i], QRectF(r.left(), y, anchoIzquierda, altosIzquierda[i]));
            y += altosIzquierda[i];
        }
        // The right-hand columns are placed from the right edge inwards, values first, so they
        // stay flush with the margin whatever their width.
        const qreal xValores = r.right() - anchoValores;
        const qreal xEtiquetas = xValores - anchoEtiquetas;
        for (int i = 0; i < 3; ++i) {
            pag.dibujar({etiquetas[i], fuente(11, true)},
                        QRectF(xEtiquetas, r.top() + i * linea, anchoEtiquetas, linea));
            pag.dibujar({valores[i], fuente(11), Qt::black, Qt::AlignRight},
                        QRectF(xValores, r.top() + i * linea, anchoValores, linea));
        }
    });
}

// One row per item under a header in the theme's light colour. Amounts follow the consultant's
// country, and the row colour follows the item's id and not its position.
void generarTablaItems(Paginador& pag, const Factura& f, const PdfTheme& tema) {
    Tabla tabla({1, 3, 1.5, 1, 1.5});
    const QString pais = f.consultora.pais.value_or(QString());
    tabla.agregar(encabezado({QStringLiteral("Cantidad"), QStringLiteral("Descripción"), QStringLiteral("Precio"),
                              QStringLiteral("% Dcto"), QStringLiteral("SubTotal")},
                             tema.value(QStringLiteral("light"))));
    for (const ItemFactura& item : f.items) {
        Tabla::Fila fila;
        // A line without id (it may be missing) takes the even colour.
        const bool impar = item.id && (*item.id % 2 != 0);
        fila.fondo = tema.value(impar ? QStringLiteral("dark") : QStringLiteral("light"));
        // Missing discounts and those below 1 print nothing; 15 prints as "15%".
        const QString descuento =
            item.descuento && *item.descuento >= 1 ? QString::number(*item.descuento) + u'%' : QString();
        fila.celdas.push_back({celda(item.cantidad ? QString::number(*item.cantidad) : QString(), Qt::AlignHCenter)});
        // Two stacked lines: the product, then its notes in small italics. A line without notes
        // still keeps the height of the second one.
        fila.celdas.push_back({celda(item.producto.value_or(QString()), Qt::AlignLeft),
                               Texto{sinEmoji(item.notas), fuente(8, false, true), Qt::black, Qt::AlignLeft}});
        fila.celdas.push_back({celda(PdfService::formatearMoneda(item.precio, pais), Qt::AlignRight)});
        fila.celdas.push_back({celda(descuento, Qt::AlignHCenter)});
        fila.celdas.push_back({celda(PdfService::formatearMoneda(item.subtotal, pais), Qt::AlignRight)});
        tabla.agregar(std::move(fila));
    }
    tabla.dibujar(pag);
}

void generarTablaAbonos(Paginador& pag, const Factura& f) {
    Tabla tabla({2, 2, 3, 2});
    const QString pais = f.consultora.pais.value_or(QString());
    tabla.agregar(encabezado(
        {QStringLiteral("Fecha"), QStringLiteral("Valor"), QStringLiteral("Nota"), QStringLiteral("Estado")}, kGris));
    for (const Abono& a : f.abonos) {
        // Cancelled instalments are left out whatever their letter case. If none remain, the table
        // consists of its header alone.
        if (a.estado.compare(QLatin1String("cancelado"), Qt::CaseInsensitive) == 0) continue;
        const bool pagado = a.estado.compare(QLatin1String("pagado"), Qt::CaseInsensitive) == 0;
        Tabla::Fila fila;
        fila.fondo = kGrisClaro;
        fila.celdas.push_back({celda(fechaCorta(a.fecha), Qt::AlignHCenter)});
        fila.celdas.push_back({celda(PdfService::formatearMoneda(a.valor, pais), Qt::AlignRight)});
        fila.celdas.push_back({celda(sinEmoji(a.notas), Qt::AlignLeft)});
        fila.celdas.push_back({celda(a.estado, Qt::AlignHCenter, false, pagado ? kVerde : QColor(Qt::black))});
        tabla.agregar(std::move(fila));
    }
    tabla.dibujar(pag);
}

void generarTablaMediosPago(Paginador& pag, const std::vector<Cuenta>& cuentas, const PdfTheme& tema) {
    Tabla tabla({2, 1.5, 2, 3});
    tabla.agregar(
        encabezado({QStringLiteral("Banco"), QStringLiteral("Tipo"), QStringLiteral("Número"), QStringLiteral("Nota")},
                   tema.value(QStringLiteral("light"))));
    for (size_t i = 0; i < cuentas.size(); ++i) {
        const Cuenta& c = cuentas[i];
        Tabla::Fila fila;
        // Colours alternate by position, starting with the theme's dark one, then white.
        fila.fondo = i % 2 == 0 ? tema.value(QStringLiteral("dark")) : QColor(Qt::white);
        // Bank, type and number may be missing: they print empty.
        fila.celdas.push_back({celda(sinEmoji(c.banco), Qt::AlignHCenter)});
        fila.celdas.push_back({celda(sinEmoji(c.tipo), Qt::AlignHCenter)});
        fila.celdas.push_back({celda(sinEmoji(c.numero), Qt::AlignHCenter)});
        // Only an absent note is replaced by "N/A"; one that is present, even if empty, is passed
        // on.
        fila.celdas.push_back({celda(c.nota ? sinEmoji(c.nota) : QStringLiteral("N/A"), Qt::AlignHCenter)});
        tabla.agregar(std::move(fila));
    }
    tabla.dibujar(pag);
}

// Measures the heading at full width before placing it, so a long one wraps and takes the height
// it needs.
void titulo(Paginador& pag, const QString& texto, qreal puntos, const QColor& color = Qt::black) {
    const Texto t{texto, fuente(puntos, true), color};
    pag.bloque(pag.alto(t, pag.ancho()), [&](QPainter&, const QRectF& r) { pag.dibujar(t, r); });
}

// Returned as data and not drawn here, because generarPdf must add up the heights before it can
// place the message at the foot.
std::vector<Texto> lineasMensaje() {
    const QFont f = fuente(8, false, true);
    return {{QStringLiteral("¡Para una PERSONA con un corazón de oro, fuerte, valiente, amorosa y bondadosa!"), f,
             Qt::black, Qt::AlignHCenter},
            {QStringLiteral("Nuestro objetivo es que siempre estés satisfecha."), f, Qt::black, Qt::AlignHCenter},
            {QStringLiteral("¡Gracias por preferirnos! "), f, Qt::black, Qt::AlignHCenter}};
}

// The footer: a rule in the theme's primary colour, then the consultant's
// name, phone and Instagram, centred.
struct Pie {
    // The two lists run in parallel: each line is drawn in the height stored at the same index.
    std::vector<Texto> lineas;
    std::vector<qreal> altos;
    qreal alto = 0;
    QColor regla;

    void dibujar(Paginador& pag, const QRectF& r) const {
        QPainter& p = pag.painter();
        p.setPen(QPen(regla, 1));
        p.drawLine(QPointF(r.left(), r.top() + 0.5), QPointF(r.right(), r.top() + 0.5));
        // Skips the rule and the gap under it, the same 1 + 5 that generarPiePagina counts; the
        // two must change together, as must the 4 after each line.
        qreal y = r.top() + 1 + 5;
        for (size_t i = 0; i < lineas.size(); ++i) {
            pag.dibujar(lineas[i], QRectF(r.left(), y, r.width(), altos[i]));
            y += altos[i] + 4;
        }
    }
};

// The footer of every page, measured before the paginator exists: it draws
// the first one at once.
Pie generarPiePagina(const Consultora& consultora, const QColor& regla, const QPdfWriter& writer) {
    Pie pie;
    pie.regla = regla;
    pie.lineas = {
        {sinEmoji(consultora.nombres) + u' ' + sinEmoji(consultora.apellidos), fuente(10, true), Qt::black,
         Qt::AlignHCenter},
        {QStringLiteral("Celular: ") + consultora.celular.value_or(QString()), fuente(10), Qt::black, Qt::AlignHCenter},
        {QStringLiteral("Instagram: ") + consultora.instagram.value_or(QString()), fuente(10), Qt::black,
         Qt::AlignHCenter}};
    // Rule and gap, then each line with 4 below it. Three lines of 12 would give 6 + 3 * 16 = 54,
    // the strip that the paginator keeps free on every page.
    pie.alto = 1 + 5;
    for (const Texto& t : pie.lineas) {
        // Each line counts as a single, unwrapped one, since Paginador::alto is not available yet.
        const QFontMetricsF fm(t.font, &writer);
        pie.altos.push_back(fm.height());
        pie.alto += fm.height() + 4;
    }
    return pie;
}

}  // namespace

// Letter case does not matter for "neutro"; any other name, including an empty one, gets the
// classic colours.
PdfTheme PdfService::getTheme(const QString& tema) {
    return tema.toLower() == QLatin1String("neutro") ? PdfThemeNeutro::colores() : PdfThemeClasico::colores();
}

// A missing amount is formatted as zero, and a missing country is looked up as an empty string.
QString PdfService::formatearMoneda(std::optional<qint64> monto, std::optional<QString> pais) {
    return Utils::formatCurrency(double(monto.value_or(0)), 0, Pais::de(pais.value_or(QString())).codigo);
}

QString PdfService::generarCodigoAleatorio() {
    static const QString kCaracteres = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    QString codigo;
    // The bound of 36 is the length of the alphabet above and must change with it. Six draws give
    // 36^6, about 2.2 billion codes, so a name already in use is rare.
    for (int i = 0; i < 6; ++i) codigo += kCaracteres.at(int(QRandomGenerator::system()->bounded(36)));
    return codigo;
}

QString PdfService::enlaceWhatsApp(const Consultora& consultora) {
    const QString celular = consultora.celular.value_or(QString()).trimmed();
    const QString digitos = PaisFormato::digitsOf(celular);
    // Only a phone number makes a chat: without one, or with other text
    // mixed in ("3001234567&x=1"), the receipt carries no code at all rather
    // than one that opens a chat with a stranger.
    static const QRegularExpression telefonoValido(QStringLiteral(R"(^\+?[0-9 ().-]+$)"));
    // Checks the digits and the written form separately: at least seven digits, and nothing but
    // digits, spaces, brackets, dots and hyphens after an optional plus.
    if (digitos.size() < 7 || !telefonoValido.match(celular).hasMatch()) return QString();
    // A leading plus means that the country code is already there. Otherwise the consultant's own
    // is put in front: with a dial code of 57, "300 123 4567" becomes 573001234567.
    const QString telefono =
        celular.startsWith(u'+')
            ? digitos
            : PaisFormato::digitsOf(PaisFormato::dialCode(consultora.pais.value_or(QString()).toUpper())) + digitos;
    QUrl url(QStringLiteral("https://api.whatsapp.com/send"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("phone"), telefono);
    url.setQuery(query);
    return url.toString(QUrl::FullyEncoded);
}

// Keeps only ASCII letters, digits, underscores and hyphens, so slashes and dots cannot alter the
// path. "A/12 b" with the code K3X9QZ gives "factura_A12b_K3X9QZ.pdf"; a number with nothing to
// keep leaves two underscores in a row.
QString PdfService::nombreArchivo(const QString& numero, const QString& codigo) {
    // A number no one would type stays a name a file system takes.
    constexpr qsizetype kMaxNumero = 40;
    QString seguro;
    for (const QChar ch : numero) {
        // The limit counts characters kept, not characters read.
        if (seguro.size() == kMaxNumero) break;
        if ((ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z') || (ch >= u'0' && ch <= u'9') || ch == u'_' ||
            ch == u'-')
            seguro += ch;
    }
    return QStringLiteral("factura_") + seguro + u'_' + codigo + QStringLiteral(".pdf");
}

// Builds the whole document in memory and returns its bytes; no file is touched. Nothing suspends
// in here, so the references stay valid throughout.
QByteArray PdfService::generarPdf(const Factura& factura, const std::optional<std::vector<Cuenta>>& cuentas,
                                  const Progreso& onProgress, const QString& tema) {
    if (onProgress) onProgress(QStringLiteral("Generando contenido..."));
    const QString logoPath = tema == QLatin1String("neutro") ? QStringLiteral(":/images/logo-3d-blue.png")
                                                             : QStringLiteral(":/images/logo-3d.png");
    const QImage logo(logoPath);
    // Checked before the writer is set up, since a null image would give the header no size to
    // scale.
    if (logo.isNull()) throw ServiceException(QStringLiteral("No se pudo leer el logo del recibo"));
    const PdfTheme colores = getTheme(tema);

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);  // one unit is one point
    writer.setCreator(QStringLiteral("Valdora"));
    writer.setTitle(QStringLiteral("Recibo ") + factura.numero);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait,
                                     QMarginsF(kMargen, kMargen, kMargen, kMargen), QPageLayout::Point));
    QPainter painter;
    if (!painter.begin(&writer)) throw ServiceException(QStringLiteral("No se pudo crear el PDF"));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The area inside the margins. Letter is 612 by 792 points, so margins of 30 leave 552 by 732;
    // the painter's origin is that area's corner, which is why blocks start at 0.
    const QRectF cuerpo = writer.pageLayout().paintRect(QPageLayout::Point);

    const Consultora& consultora = factura.consultora;
    // Must be declared before the paginator, which needs its height and keeps a callback that
    // refers to it for every new page.
    const Pie pie = generarPiePagina(consultora, colores.value(QStringLiteral("primary")), writer);
    Paginador pag(writer, painter, cuerpo.width(), cuerpo.height(), pie.alto,
                  [&pie](Paginador& p, const QRectF& r) { pie.dibujar(p, r); });

    generarEncabezado(pag, logo, enlaceWhatsApp(consultora));
    pag.espacio(20);
    generarInformacionCliente(pag, factura);
    pag.espacio(20);
    titulo(pag, QStringLiteral("Recibo de venta"), 16, colores.value(QStringLiteral("primary")));
    pag.espacio(10);
    generarTablaItems(pag, factura, colores);
    pag.espacio(10);
    {
        const Texto total{QStringLiteral("Total: ") + formatearMoneda(factura.total, consultora.pais), fuente(12, true),
                          Qt::black, Qt::AlignRight};
        pag.bloque(pag.alto(total, pag.ancho()), [&](QPainter&, const QRectF& r) { pag.dibujar(total, r); });
    }
    pag.espacio(20);
    titulo(pag, QStringLiteral("Plan de pagos"), 14);
    pag.espacio(10);
    generarTablaAbonos(pag, factura);
    pag.espacio(20);
    // A missing list and an empty one are treated alike: no heading and no table.
    if (cuentas && !cuentas->empty()) {
        titulo(pag, QStringLiteral("Medios de Pago"), 14);
        pag.espacio(10);
        generarTablaMediosPago(pag, *cuentas, colores);
        pag.espacio(20);
    }
    // generarMensaje, then a gap of 10, at the foot of the last page.
    const std::vector<Texto> mensaje = lineasMensaje();
    std::vector<qreal> altos;
    // Starts with the closing gap. The lines are drawn from the top of the block, which leaves
    // these 10 units blank above the footer.
    qreal altoMensaje = 10;
    for (const Texto& t : mensaje) {
        altos.push_back(pag.alto(t, pag.ancho()));
        altoMensaje += altos.back();
    }
    pag.alPie(altoMensaje, [&](QPainter&, const QRectF& r) {
        qreal y = r.top();
        for (size_t i = 0; i < mensaje.size(); ++i) {
            pag.dibujar(mensaje[i], QRectF(r.left(), y, r.width(), altos[i]));
            y += altos[i];
        }
    });
    // Ending the painter makes the writer finish the document; it has to happen before the bytes
    // are returned, or they would lack the closing part of the PDF.
    painter.end();
    return bytes;
}

// Contains no co_await, so drawing and saving run in one go on the calling thread. Failures are
// thrown to whoever awaits the task, and success gives the full path of the file.
QCoro::Task<QString> PdfService::generarFacturaPdf(Factura factura, std::optional<std::vector<Cuenta>> cuentas,
                                                   Progreso onProgress, QString tema) {
    if (onProgress) onProgress(QStringLiteral("Iniciando generación de PDF..."));
    // The bytes are complete before any file is created, so a failure while drawing leaves nothing
    // on disk.
    const QByteArray bytes = generarPdf(factura, cuentas, onProgress, tema);
    if (onProgress) onProgress(QStringLiteral("Guardando archivo..."));

    // Where she keeps her documents, so the receipt can be found again and
    // sent from there; a hidden temporary folder would lose it.
    const QString carpeta = AppContext::instance().knownFolders().documents();
    if (carpeta.isEmpty() || !QDir(carpeta).exists())
        throw ServiceException(QStringLiteral("No se encontró la carpeta de documentos"));
    // A new file of our own: never one that someone placed there first.
    for (int intento = 0; intento < 8; ++intento) {
        const QString ruta = QDir(carpeta).filePath(nombreArchivo(factura.numero, generarCodigoAleatorio()));
        QFile file(ruta);
        // NewOnly makes creation fail if the name is taken. Only that case goes on to another
        // random code, eight attempts at most; any other failure, such as a folder that cannot be
        // written, ends at once.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (file.exists()) continue;
            throw ServiceException(QStringLiteral("No se pudo crear el archivo del recibo"));
        }
        // Access is narrowed to the owner while the file is still empty, before any client data
        // goes in.
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        // Write errors may surface only when the buffer is flushed, so both results are tested.
        // The partial file is removed so that a truncated receipt is not taken for a good one.
        if (file.write(bytes) != bytes.size() || !file.flush()) {
            file.close();
            file.remove();
            throw ServiceException(QStringLiteral("No se pudo guardar el archivo del recibo"));
        }
        file.close();
        co_return ruta;
    }
    // Reached only when all eight names were already in use.
    throw ServiceException(QStringLiteral("No se pudo crear el archivo del recibo"));
}

QCoro::Task<QString> PdfService::generarFacturaPdfUniversal(Factura factura, Progreso onProgress, QString tema) {
    // Copied before the first wait: from there on the coroutine uses only its own variables, so it
    // does not depend on this object when it resumes.
    CuentaService cuentas = cuentaService;
    std::optional<std::vector<Cuenta>> lista;
    try {
        const std::optional<QString> token = co_await Session::token();
        // This throw is caught just below, so a missing session costs the receipt its accounts
        // section and nothing more.
        if (!token) throw ServiceException(Session::kNoToken);
        lista = co_await cuentas.getCuentas(*token, factura.consultora.id);
    } catch (const std::exception& e) {
        // The receipt goes out without the accounts section.
        qCDebug(lcReports).noquote() << "Recibo sin medios de pago:" << failureText(e);
        lista.reset();
    }
    // Runs outside the try block, so failures in drawing or saving do reach the caller. The local
    // service lives in this coroutine's frame until the awaited task ends.
    PdfService local;
    co_return co_await local.generarFacturaPdf(std::move(factura), std::move(lista), std::move(onProgress),
                                               std::move(tema));
}
