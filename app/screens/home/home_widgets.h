#pragma once

#include <QAbstractButton>
#include <QBrush>
#include <QFont>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class NetworkImage;
class Spinner;
class TutorialOverlay;

// The painted pieces both home dashboards are made of. Each card is a
// button: Tab reaches it, Space and Enter press it, and it wears the
// theme's focus ring while it holds the keyboard focus.
namespace home {

// Spanish grouping for a count: 12345 as "12.345".
QString formatoConteo(qint64 value);

// Draws `pixmap` over `area`, scaled to cover it and cropped. The scaled
// picture is made once per picture, size and pixel ratio: scaling it at
// every paint of every card stalled the home's first frame.
void paintCover(QPainter& painter, const QPixmap& pixmap, const QRectF& area);

// A white rounded card with a soft shadow drawn around it (no graphics
// effect: the home paints many of them and must show fast).
class CardButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit CardButton(QWidget* parent = nullptr);
    void setRadius(qreal radius) {
        m_radius = radius;
        update();
    }
    void setFill(QBrush fill) {
        m_fill = std::move(fill);
        update();
    }
    // The card's area inside its shadow margin.
    QRectF cardRect() const;

    static constexpr int kShadow = 6;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    // Draws what the card holds inside `card` (clipped to its rounded shape).
    virtual void paintContent(QPainter& painter, const QRectF& card);

private:
    qreal m_radius = 16;
    QBrush m_fill = QBrush(Qt::white);
    bool m_hover = false;
};

// A card whose value is a spinner while it loads, an error row when it
// failed, else a text. Subclasses place the value with `valueRect`.
class ValueCard : public CardButton {
    Q_OBJECT
public:
    enum class Estado { Cargando, Error, Listo };
    explicit ValueCard(QWidget* parent = nullptr);
    void setCargando();
    void setError();
    void setValor(const QString& text);
    // One of the three, as a load stands: `valor` once it is done.
    void mostrar(bool loading, const std::optional<QString>& error, const QString& valor);
    Estado estado() const { return m_estado; }
    QString valor() const { return m_valor; }
    Spinner* spinner() const { return m_spinner; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    virtual QRectF valueRect() const = 0;
    // The error row: a cloud with a crossing line and "Error".
    static void paintErrorRow(QPainter& painter, const QRectF& area, const QColor& color, qreal pointSize);
    void placeSpinner();

    Estado m_estado = Estado::Cargando;
    QString m_valor;
    Spinner* m_spinner = nullptr;
};

// Modern home: an icon in a tinted circle, a label and a count.
class CountCard : public ValueCard {
    Q_OBJECT
public:
    CountCard(QString icon, QString label, QColor tint, QWidget* parent = nullptr);
    void setCompact(bool compact);
    bool compact() const { return m_compact; }
    QSize sizeHint() const override;

protected:
    void paintContent(QPainter& painter, const QRectF& card) override;
    QRectF valueRect() const override;

private:
    QString m_icon;
    QString m_label;
    QColor m_tint;
    bool m_compact = false;
};

// Modern home: a small tile, an icon over a label of at most two lines.
class TileButton : public CardButton {
    Q_OBJECT
public:
    TileButton(QString icon, QString label, QColor tint, QWidget* parent = nullptr);
    void setCompact(bool compact);
    bool compact() const { return m_compact; }
    QSize sizeHint() const override;

protected:
    void paintContent(QPainter& painter, const QRectF& card) override;

private:
    QString m_icon;
    QString m_label;
    QColor m_tint;
    bool m_compact = false;
};

// A product card of the home's carousels, 150 wide: the photo over the
// whole card, a band with the name and figures over its lower part.
class ProductCard : public CardButton {
    Q_OBJECT
public:
    static constexpr int kWidth = 150;
    static constexpr int kHeight = 206;
    explicit ProductCard(QWidget* parent = nullptr);
    // The photo's address; empty shows the placeholder picture.
    void setFoto(const QString& url);
    void setNombre(const QString& nombre) {
        m_nombre = nombre;
        update();
    }
    // Bottom left and bottom right of the band.
    void setFiguras(const QString& left, const QString& right) {
        m_left = left;
        m_right = right;
        update();
    }
    void setBadge(const QString& badge) {
        m_badge = badge;
        update();
    }
    void setBandShare(qreal share) {
        m_band = share;
        update();
    }
    QString foto() const { return m_foto; }
    QSize sizeHint() const override { return {kWidth + 2 * kShadow, kHeight + 2 * kShadow}; }

protected:
    void paintContent(QPainter& painter, const QRectF& card) override;

private:
    NetworkImage* m_image = nullptr;
    QString m_foto;
    QString m_nombre;
    QString m_left;
    QString m_right;
    QString m_badge;
    qreal m_band = 0.4;
};

// Repaints every 40 ms while it is shown: the base of the light sweeps
// that cross the waiting marks.
class SweepWidget : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    // Milliseconds since it was last shown.
    qint64 elapsed() const;

private:
    int m_timer = 0;
    qint64 m_start = 0;
};

// A waiting card of a carousel: a pale card crossed by a light sweep.
class SkeletonCard : public SweepWidget {
    Q_OBJECT
public:
    explicit SkeletonCard(QSize size, QWidget* parent = nullptr);
    QSize sizeHint() const override { return m_size; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSize m_size;
};

// The loading mark of the classic home's empty chart and table: a pale pink
// square crossed by a light sweep every 4 seconds behind a grey icon.
class SweepIcon : public SweepWidget {
    Q_OBJECT
public:
    explicit SweepIcon(QString icon, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {60, 60}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_icon;
};

// The search card's explanation under its bar, cut to `line`'s width.
inline const QString kExplicacionBuscador = QStringLiteral("Busca productos por nombre, categoría o subcategoría");
void paintExplicacionBuscador(QPainter& painter, const QRectF& line, const QFont& font, const QColor& color);

// The first visit's tour over a home's whole area. It keeps its step while
// it is shown, and both homes point the same seven steps at their own parts.
class Recorrido {
public:
    struct Destinos {
        QWidget* buscador;
        QWidget* catalogo;
        QWidget* clientes;
        QWidget* recibos;
        QWidget* ventas;
        QWidget* carteraVencida;
        QWidget* tareas;
    };
    // `alCompletar` is the host's completion (its completeTutorial), which
    // calls `completar`.
    Recorrido(QWidget* host, std::function<void()> alCompletar) : m_host(host), m_alCompletar(std::move(alCompletar)) {}
    void setDestinos(const Destinos& destinos) { m_destinos = destinos; }
    // Shows it when this is her first visit.
    void iniciarSiPrimeraVisita();
    void completar();
    bool visible() const { return m_visible; }
    TutorialOverlay* overlay() const;
    // After the host's resize.
    void ajustar();

private:
    void refrescar();

    QWidget* m_host;
    std::function<void()> m_alCompletar;
    Destinos m_destinos{};
    bool m_visible = false;
    int m_paso = 0;
    QPointer<TutorialOverlay> m_overlay;
};

// Where a sweep crossing a box stands at `elapsedMs` of a `periodMs` cycle
// (0 to 1 while it crosses, none while it rests).
std::optional<qreal> sweepPosition(qint64 elapsedMs, int periodMs, int crossMs);

}  // namespace home
