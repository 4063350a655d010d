#include "screens/ventas/ventas_detalle_mes_tabla.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHash>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <functional>

#include "widgets/theme.h"

namespace {

// A label's layout of plain text: left, centred in height, tabs expanded.
constexpr int kTablaAlineacion = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextExpandTabs;

// The cell's content and the widgets in it, depth first.
void tablaRecorrer(QLayoutItem* item, const std::function<void(QLayoutItem*)>& visitar) {
    if (!item) return;
    visitar(item);
    if (QLayout* l = item->layout())
        for (int i = 0; i < l->count(); ++i) tablaRecorrer(l->itemAt(i), visitar);
}

}  // namespace

TextoTabla::TextoTabla(QString texto, QFont font, QColor color, bool ajustar)
    : m_texto(std::move(texto)), m_font(std::move(font)), m_color(std::move(color)), m_ajustar(ajustar) {
    // As a label sizes itself: its hint wraps at most at 80 average
    // characters (narrower for short texts), its minimum is its longest
    // word (the whole text unwrapped) on one line's height.
    m_sizeHint = medida(-1);
    if (!m_ajustar) {
        m_minimo = m_sizeHint;  // one line at any width
        return;
    }
    m_minimo = QSize(medida(0).width(), std::min(medida(QWIDGETSIZE_MAX).height(), m_sizeHint.height()));
    m_sizeHint = m_sizeHint.expandedTo(m_minimo);
}

int TextoTabla::banderas() const { return kTablaAlineacion | (m_ajustar ? Qt::TextWordWrap : 0); }

QSize TextoTabla::medida(int width) const {
    const QFontMetrics fm(m_font);
    // Measured without centring, as the label does (no rounding of halves).
    const int flags = banderas() & ~(Qt::AlignVCenter | Qt::AlignHCenter);
    const bool probar = width < 0 && m_ajustar;
    int w = probar ? fm.averageCharWidth() * 80 : width < 0 ? 2000 : width;
    QRect br = fm.boundingRect(0, 0, w, 2000, flags, m_texto);
    if (probar && br.height() < 4 * fm.lineSpacing() && br.width() > w / 2)
        br = fm.boundingRect(0, 0, w / 2, 2000, flags, m_texto);
    if (probar && br.height() < 2 * fm.lineSpacing() && br.width() > w / 4)
        br = fm.boundingRect(0, 0, w / 4, 2000, flags, m_texto);
    return br.size();
}

QSize TextoTabla::maximumSize() const { return QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX); }

int TextoTabla::heightForWidth(int width) const {
    // The layouts ask again for the same width while they settle.
    if (width != m_anchoMedido) {
        m_anchoMedido = width;
        m_altoMedido = medida(width).height();
    }
    return m_altoMedido;
}

void TextoTabla::paint(QPainter& painter) const {
    painter.setFont(m_font);
    painter.setPen(m_color);
    painter.drawText(m_rect, banderas(), m_texto);
}

TablaDetalleMes::TablaDetalleMes(QWidget* parent) : QFrame(parent), m_grid(new QGridLayout(this)) {
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(0);
    m_grid->setVerticalSpacing(0);
    const int stretch[kColumnas] = {2, 1, 3, 1, 1, 1, 1};
    for (int c = 0; c < kColumnas; ++c) m_grid->setColumnStretch(c, stretch[c]);
}

QColor TablaDetalleMes::colorDeRol(const char* role) {
    // Read once per style sheet from a label of that role: the sheet stays
    // the one place that says the colours.
    static QString hoja;
    static QHash<QByteArray, QColor> colores;
    // The sheet is shared, not copied, while it stays the same.
    if (const QString actual = qApp->styleSheet(); actual.constData() != hoja.constData() && actual != hoja) {
        hoja = actual;
        colores.clear();
    }
    const QByteArray clave(role ? role : "");
    if (const auto it = colores.constFind(clave); it != colores.constEnd()) return *it;
    QLabel muestra;
    if (role) muestra.setProperty("role", QString::fromLatin1(role));
    muestra.ensurePolished();
    const QColor color = muestra.palette().color(muestra.foregroundRole());
    colores.insert(clave, color);
    return color;
}

TextoTabla* TablaDetalleMes::texto(const QString& texto, qreal size, int weight, const QColor& color, bool ajustar) {
    return new TextoTabla(texto, Theme::font(size, weight), color, ajustar);
}

void TablaDetalleMes::setFondoFila(int fila, const QColor& fondo) {
    if (fila >= int(m_fondos.size())) m_fondos.resize(size_t(fila) + 1);
    m_fondos[size_t(fila)] = fondo;
    update();
}

void TablaDetalleMes::setCelda(int fila, int columna, QLayoutItem* contenido) {
    if (QLayoutItem* viejo = m_grid->itemAtPosition(fila, columna)) {
        m_grid->removeItem(viejo);
        tablaRecorrer(viejo, [](QLayoutItem* item) {
            if (QWidget* w = item->widget()) {
                // Out of sight and out of a search by name now, deleted later.
                w->hide();
                w->setObjectName(QString());
                w->deleteLater();
            }
        });
        delete viejo;
    }
    // A cell's margins, as each cell's own box had.
    auto* caja = new QVBoxLayout;
    caja->setContentsMargins(8, 8, 8, 8);
    if (contenido) {
        if (QLayout* l = contenido->layout())
            caja->addLayout(l);
        else
            caja->addItem(contenido);
    }
    m_grid->addLayout(caja, fila, columna);
    // The layout adopted the widgets hidden: they show with the table.
    tablaRecorrer(caja, [this](QLayoutItem* item) {
        if (QWidget* w = item->widget(); w && isVisible()) w->show();
    });
    update();
}

QStringList TablaDetalleMes::textos() const {
    QStringList out;
    for (int r = 0; r < m_grid->rowCount(); ++r)
        for (int c = 0; c < m_grid->columnCount(); ++c)
            tablaRecorrer(m_grid->itemAtPosition(r, c), [&out](QLayoutItem* item) {
                if (auto* t = dynamic_cast<TextoTabla*>(item); t && !t->texto().isEmpty()) out << t->texto();
            });
    return out;
}

void TablaDetalleMes::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter painter(this);
    // A row spans the table's width and the height of its cells (the
    // grid's own cell rectangles miss the height of wrapped texts).
    const QRect ancho = m_grid->geometry();
    const int filas = std::min(int(m_fondos.size()), m_grid->rowCount());
    for (int r = 0; r < filas; ++r) {
        if (!m_fondos[size_t(r)].isValid()) continue;
        QRect fila;
        for (int c = 0; c < kColumnas; ++c)
            if (QLayoutItem* item = m_grid->itemAtPosition(r, c); item && !item->isEmpty()) fila |= item->geometry();
        if (fila.isValid())
            painter.fillRect(QRect(ancho.left(), fila.top(), ancho.width(), fila.height()), m_fondos[size_t(r)]);
    }
    const QRect zona = event->rect();
    for (int i = 0; i < m_grid->count(); ++i)
        tablaRecorrer(m_grid->itemAt(i), [&](QLayoutItem* item) {
            if (auto* t = dynamic_cast<TextoTabla*>(item); t && t->geometry().intersects(zona)) t->paint(painter);
        });
}
