/*
 * Paints product rows with their pictures and builds shared parts of the stock and product pages.
 * While painting, the delegate asks the image cache for a picture; a miss starts a download and
 * gives back null, so a placeholder is drawn. When the download ends the cache emits ready, the
 * connection made by prepararListaProductos repaints the list, and that paint finds the picture. A
 * list that skips that setup has to wait for some other repaint. The remaining functions build
 * widgets for the caller to place, and the stock notice is a coroutine that waits for its dialog.
 */
#include "widgets/stock_ui.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdlib>

#include "platform/app_context.h"
#include "platform/preferences.h"
#include "utils/log.h"
#include "utils/utils.h"
#include "widgets/confirm_dialog.h"
#include "widgets/custom_alert_dialog.h"
#include "widgets/form_field.h"
#include "widgets/modal_overlay.h"
#include "widgets/network_image.h"
#include "widgets/spinner.h"
#include "widgets/theme.h"

// Created on the first call and not deleted, so its pixmaps are not destroyed during static
// teardown, when the application object may already be gone.
StockImageCache& StockImageCache::instance() {
    static StockImageCache* cache = new StockImageCache;
    return *cache;
}

// Called from inside paint, so it answers at once and leaves the loading to the event loop. An
// address moves from pending to either kept or failed, and a failed one is not tried again while
// the program runs.
QPixmap StockImageCache::pixmap(const QString& url) {
    if (url.trimmed().isEmpty() || m_failed.contains(url)) return {};
    const auto it = m_pixmaps.constFind(url);
    if (it != m_pixmaps.constEnd()) return *it;
    // Hovering or scrolling repaints a row many times during a download; without this check those
    // repaints would start further requests for the same picture.
    if (m_pending.contains(url)) return {};
    const QUrl address(url);
    // An address without a web scheme, such as "fotos/a.png", is marked as failed without a
    // request. No ready is needed, since the caller draws the placeholder in this same paint.
    if (!address.isValid() ||
        (address.scheme() != QLatin1String("http") && address.scheme() != QLatin1String("https"))) {
        m_failed.insert(url);
        return {};
    }
    m_pending.insert(url);
    QNetworkRequest request(address);
    // A copy in the disk cache is used even if it is stale. Redirects are followed unless they
    // lead from https to http.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = NetworkImage::network().get(request);
    // The lambda holds its own copy of the address, because the caller's string may be gone when
    // the reply finishes.
    connect(reply, &QNetworkReply::finished, this, [this, reply, url] {
        reply->deleteLater();
        m_pending.remove(url);
        QPixmap pix;
        // Bytes that don't decode count as a failure, like a network error. The kept copy covers
        // 240 by 240 with its proportions intact: a 1200x800 picture is stored as 360x240.
        if (reply->error() == QNetworkReply::NoError && pix.loadFromData(reply->readAll()))
            m_pixmaps.insert(url, pix.scaled(240, 240, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
        else
            m_failed.insert(url);
        // Emitted after a failure too; the repaint it causes then finds the address in m_failed
        // and draws the placeholder again.
        Q_EMIT ready();
    });
    return {};
}

namespace {
void drawPicture(QPainter* p, const QRect& r, const QString& url, qreal radius) {
    QPainterPath clip;
    clip.addRoundedRect(r, radius, radius);
    p->save();
    p->setClipPath(clip);
    const QPixmap pix = StockImageCache::instance().pixmap(url);
    if (!pix.isNull()) {
        // Fills the whole rectangle and crops the overflow equally on both sides. For an 84x84
        // area, a 360x240 picture becomes 126x84 and the drawn part starts at x = (126 - 84) / 2 =
        // 21.
        const QPixmap scaled = pix.scaled(r.size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        p->drawPixmap(
            r, scaled,
            QRect((scaled.width() - r.width()) / 2, (scaled.height() - r.height()) / 2, r.width(), r.height()));
    } else {
        // The same placeholder serves a missing address, a download under way and a failed one.
        QLinearGradient g(r.topLeft(), r.bottomRight());
        g.setColorAt(0, Theme::lightPink());
        g.setColorAt(1, Theme::pinkBorder());
        p->fillRect(r, g);
        const int size = std::min(r.width(), r.height()) / 3;
        const QPixmap icon = Theme::iconPixmap(QStringLiteral("image_not_supported"), Theme::purple(), size);
        p->drawPixmap(r.center() - QPoint(size / 2, size / 2), icon);
    }
    p->restore();
}

// `at` is the top left corner; the pill grows with its text, 8 px of padding at each side. It
// leaves its own pen, brush and font on the painter, so the caller must set them again before
// drawing more.
void drawPill(QPainter* p, const QPoint& at, const QString& text) {
    const QFont font = Theme::font(9, QFont::DemiBold);
    const QFontMetrics fm(font);
    const QRect r(at, QSize(fm.horizontalAdvance(text) + 16, fm.height() + 6));
    p->setPen(Qt::NoPen);
    p->setBrush(Theme::lightPink());
    p->drawRoundedRect(r, r.height() / 2.0, r.height() / 2.0);
    p->setPen(Theme::brandDark());
    p->setFont(font);
    p->drawText(r, Qt::AlignCenter, text);
}

void drawBanner(QPainter* p, const QRect& card) {
    const QFont font = Theme::font(8, QFont::Bold);
    const QRect r(card.topLeft() + QPoint(6, 6),
                  QSize(QFontMetrics(font).horizontalAdvance(QStringLiteral("Sin stock")) + 14, 20));
    p->setPen(Qt::NoPen);
    p->setBrush(Theme::error());
    p->drawRoundedRect(r, 4, 4);
    p->setPen(Qt::white);
    p->setFont(font);
    p->drawText(r, Qt::AlignCenter, QStringLiteral("Sin stock"));
}
}  // namespace

// Draws in layers: the card, then its contents (faded when out of stock), then the banner. Loading
// and hidden rows are left blank, though sizeHint still gives them room.
void ProductoRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    if (index.data(LoadingRole).toBool() || index.data(OcultoRole).toBool()) return;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const bool sinStock = index.data(SinStockRole).toBool();
    // The margins make the gaps between cards: a 110 px list row holds a card 100 px high, and a
    // 200x235 cell one of 188x225.
    const QRect card = option.rect.adjusted(6, 5, -6, -5);
    // The keyboard's current row wears the accent border.
    const bool focused = option.state & QStyle::State_HasFocus;
    p->setPen(focused ? QPen(Theme::primary(), 2) : QPen(Theme::pinkBorder(), 1));
    p->setBrush((option.state & QStyle::State_MouseOver) ? Theme::lightPink() : QColor(Qt::white));
    p->drawRoundedRect(card, 14, 14);
    // Set after the card is drawn, so its background and border stay solid and just the contents
    // fade.
    if (sinStock) p->setOpacity(0.5);

    const QString nombre = index.data(Qt::DisplayRole).toString();
    const QString foto = index.data(FotoRole).toString();
    // Kept as a QVariant because a missing quantity differs from zero: an invalid value draws no
    // pill, while 0 draws "x 0".
    const QVariant cantidad = index.data(CantidadRole);
    const QString precio = Utils::formatCurrency(index.data(PrecioRole).toDouble());
    const QString detalle = index.data(DetalleRole).toString();
    const QFont nameFont = Theme::font(10, QFont::DemiBold);
    const QFont priceFont = Theme::font(m_grid ? 11 : 12, QFont::Bold);

    // The unit pill at the bottom left and the price at the bottom right, in both layouts.
    auto cantidadYPrecio = [&](const QRect& text, int bottom) {
        if (cantidad.isValid())
            drawPill(p, QPoint(text.left(), bottom), QStringLiteral("x ") + QString::number(cantidad.toLongLong()));
        // Font and pen are set after the pill, which changes both. The price is right-aligned over
        // the full text width, on the same line as the pill.
        p->setFont(priceFont);
        p->setPen(Theme::brandDark());
        p->drawText(QRect(text.left(), bottom, text.width(), QFontMetrics(priceFont).height() + 4),
                    Qt::AlignRight | Qt::AlignVCenter, precio);
    };
    if (m_grid) {
        const QRect image = card.adjusted(1, 1, -1, -1);
        drawPicture(p, image, foto, 13);
        // The caption covers the lower 45% of the picture: for a 186x223 image it is 100 px high.
        // The + 1 below is needed because QRect::bottom() is the last row inside the rectangle,
        // not the one after it.
        const int panelH = int(image.height() * 0.45);
        const QRect panel(image.left(), image.bottom() - panelH + 1, image.width(), panelH);
        QPainterPath path;
        path.addRoundedRect(panel, 13, 13);
        p->fillPath(path, Theme::pictureCaption());
        const QRect text = panel.adjusted(10, 6, -10, -6);
        p->setPen(Theme::text());
        p->setFont(nameFont);
        const QFontMetrics fm(nameFont);
        const int bottom = text.bottom() - QFontMetrics(priceFont).height();
        // elidedText measures a single line, so it gets the width of two lines less 10 px, and
        // word wrap then splits the result. The height is capped so that the name stops above the
        // price.
        p->drawText(QRect(text.left(), text.top(), text.width(), std::min(fm.height() * 2, bottom - text.top() - 2)),
                    Qt::TextWordWrap | Qt::AlignLeft, fm.elidedText(nombre, Qt::ElideRight, text.width() * 2 - 10));
        cantidadYPrecio(text, bottom);
    } else {
        // The 84 px picture is centred in the card's height: 8 px above and below in a 100 px
        // card.
        const QRect image(card.left() + 10, card.top() + (card.height() - 84) / 2, 84, 84);
        drawPicture(p, image, foto, 12);
        const QRect text(image.right() + 14, card.top() + 10, card.right() - image.right() - 28, card.height() - 20);
        p->setPen(Theme::text());
        p->setFont(nameFont);
        const QFontMetrics fm(nameFont);
        p->drawText(QRect(text.left(), text.top(), text.width(), fm.height() * 2), Qt::TextWordWrap,
                    fm.elidedText(nombre, Qt::ElideRight, text.width() * 2 - 10));
        // Room for two name lines is kept even when the name fills one, so the detail text starts
        // at the same height in each row.
        int y = text.top() + fm.height() * 2 + 2;
        if (!detalle.isEmpty()) {
            p->setFont(Theme::font(9));
            p->setPen(Theme::mutedText());
            p->drawText(QRect(text.left(), y, text.width(), 32), Qt::AlignLeft | Qt::TextWordWrap, detalle);
        }
        const int bottom = text.bottom() - QFontMetrics(priceFont).height();
        cantidadYPrecio(text, bottom);
    }
    // Back to full opacity first, or the banner would be as faded as the contents.
    p->setOpacity(1);
    if (sinStock) drawBanner(p, card);
    p->restore();
}

QSize ProductoRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // In a grid the loading row and hidden products take a full cell too.
    if (m_grid) return m_cell;
    // No width of its own: a list row spans the view, so the view never scrolls sideways.
    Q_UNUSED(option);
    if (index.data(LoadingRole).toBool()) return QSize(1, 48);
    return QSize(1, 110);
}

void prepararListaProductos(QListView* list) {
    list->setMouseTracking(true);
    list->setCursor(Qt::PointingHandCursor);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setFrameShape(QFrame::NoFrame);
    list->setResizeMode(QListView::Adjust);
    // The viewport is the connection's context, so the link ends with it and the lambda can't run
    // on a destroyed list. ready doesn't say which picture arrived, hence the repaint of the whole
    // viewport.
    QObject::connect(&StockImageCache::instance(), &StockImageCache::ready, list->viewport(),
                     [list] { list->viewport()->update(); });
}

// Lies over the page outside its layout, so it must follow the page's size by itself through the
// event filter. It starts hidden, and the owner shows it when work begins.
BusyNote::BusyNote(QWidget* page) : QWidget(page) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    auto* box = new QWidget;
    Theme::setSurface(box, "white");
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(24, 18, 24, 18);
    boxLayout->addWidget(new Spinner(32), 0, Qt::AlignHCenter);
    m_label = new QLabel;
    m_label->setAlignment(Qt::AlignCenter);
    boxLayout->addWidget(m_label);
    layout->addWidget(box, 0, Qt::AlignCenter);
    layout->addStretch(1);
    page->installEventFilter(this);
    setGeometry(page->rect());
    hide();
}

void BusyNote::setText(const QString& text) { m_label->setText(text); }

// Watches the page without consuming its events, so the page still handles its own resize.
bool BusyNote::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

// If the preference is missing or can't be read, the notice is shown. Otherwise a stored false
// ends the coroutine at once with true, and no dialog is built.
QCoro::Task<bool> avisarAsociarOrden(QWidget* parent) {
    bool mostrar = true;
    try {
        mostrar = AppContext::instance().preferences().getBool(QStringLiteral("showAsociarOrdenDialog")).value_or(true);
    } catch (const std::exception&) {
    }
    if (!mostrar) co_return true;
    const QString aviso = QStringLiteral(
        "Recuerda asociar los nuevos productos a una Orden. Si no lo haces, se asignará a la orden por defecto, con un "
        "porcentaje de ganancia de 30%.");
    auto* noMostrar = new QCheckBox(QStringLiteral("No volver a mostrar"));
    auto* regresar = new QPushButton(QStringLiteral("Regresar"));
    Theme::setVariant(regresar, QStringLiteral("text"));
    auto* continuar = new QPushButton(QStringLiteral("Continuar"));
    Theme::setVariant(continuar, QStringLiteral("filled"));
    auto* dialog = new CustomAlertDialog(parent, QStringLiteral("¡Aviso!"), aviso, {noMostrar, regresar, continuar});
    dialog->setObjectName(QStringLiteral("avisoDialog"));
    dialog->setEnterAction([continuar] { continuar->click(); });
    QObject::connect(regresar, &QPushButton::clicked, dialog, [dialog] { dialog->finish(false); });
    // The tick is stored here alone: ticking the box and then pressing "Regresar" changes nothing.
    // The stored value is the opposite of the box, so ticked saves false. A failed save is logged
    // and the answer is still true.
    QObject::connect(continuar, &QPushButton::clicked, dialog, [dialog, noMostrar] {
        try {
            AppContext::instance().preferences().setBool(QStringLiteral("showAsociarOrdenDialog"),
                                                         !noMostrar->isChecked());
        } catch (const std::exception& e) {
            qCDebug(lcUi).noquote() << "preferencia del aviso:" << e.what();
        }
        dialog->finish(true);
    });
    dialog->open();
    const QVariant value = co_await dialog->result();
    // A dialog closed without a button may give an invalid value, which counts as false.
    co_return value.isValid() && value.toBool();
}

// The scroll area takes the stretch in `layout`, so it fills the height the other rows leave. The
// grid belongs to the inner page and starts empty, to be filled by colocarColumnas.
QGridLayout* columnasDeDetalle(QVBoxLayout* layout, int horizontalSpacing, int verticalSpacing) {
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget;
    auto* columns = new QGridLayout(page);
    columns->setContentsMargins(16, 16, 16, 16);
    columns->setHorizontalSpacing(horizontalSpacing);
    columns->setVerticalSpacing(verticalSpacing);
    scroll->setWidget(page);
    layout->addWidget(scroll, 1);
    return columns;
}

// Can be called again whenever the width changes: both widgets are taken out first, which does
// nothing on the first call, when they aren't in the grid yet.
void colocarColumnas(QGridLayout* columns, QWidget* left, QWidget* right, bool wide) {
    columns->removeWidget(left);
    columns->removeWidget(right);
    if (wide) {
        // Aligned to the top, the left column keeps its natural height beside a taller right one.
        // With 1200 px to share, the columns get 500 and 700.
        columns->addWidget(left, 0, 0, Qt::AlignTop);
        columns->addWidget(right, 0, 1);
        columns->setColumnStretch(0, 5);
        columns->setColumnStretch(1, 7);
    } else {
        columns->addWidget(left, 0, 0);
        columns->addWidget(right, 1, 0);
        // A grid keeps its old stretches, so both are set again. If column 1 kept its 7, the empty
        // column would still take most of the width.
        columns->setColumnStretch(0, 1);
        columns->setColumnStretch(1, 0);
    }
}

// The toggle's checked state drives both the icon and the text, so a caller can open the card with
// setChecked(true). The card comes back without a parent and owns the other two widgets.
DescripcionCard descripcionCard(const QString& text) {
    auto* card = new Card;
    auto* toggle = new QToolButton;
    toggle->setText(QStringLiteral("Descripción"));
    toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toggle->setCheckable(true);
    toggle->setFont(Theme::font(12, QFont::DemiBold));
    toggle->setObjectName(QStringLiteral("descripcionToggle"));
    toggle->setIconSize(QSize(22, 22));
    toggle->setAutoRaise(true);
    toggle->setCursor(Qt::PointingHandCursor);
    // The transparent border is as thick as the focus border, so the button's contents don't shift
    // when it gets the focus.
    toggle->setStyleSheet(QStringLiteral("QToolButton { border: 2px solid transparent; background: transparent; "
                                         "padding: 2px 4px; border-radius: 8px; }"
                                         "QToolButton:hover { background: %1; }"
                                         "QToolButton:focus { border: 2px solid %2; }")
                              .arg(Theme::lightPink().name(), Theme::focusRing().name()));
    toggle->setIcon(Theme::icon(QStringLiteral("expand_more"), Theme::purple(), 22));
    QObject::connect(toggle, &QToolButton::toggled, toggle, [toggle](bool open) {
        toggle->setIcon(
            Theme::icon(open ? QStringLiteral("expand_less") : QStringLiteral("expand_more"), Theme::purple(), 22));
    });
    auto* label = new QLabel(text);
    label->setObjectName(QStringLiteral("descripcionText"));
    label->setWordWrap(true);
    // Matches the unchecked toggle: toggled fires on a change, so nothing else would hide the text
    // at the start.
    label->hide();
    QObject::connect(toggle, &QToolButton::toggled, label, &QLabel::setVisible);
    card->body()->addWidget(toggle);
    card->body()->addWidget(label);
    return {card, toggle, label};
}

QWidget* cifra(const QString& label, QWidget* valor) {
    auto* w = new QWidget;
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(4, 0, 4, 0);
    auto* t = new QLabel(label);
    Theme::setRole(t, "hint");
    t->setAlignment(Qt::AlignCenter);
    l->addWidget(t);
    // A QLabel fills the column's width, so its text has to be centred inside it. Other kinds of
    // widget keep their own alignment.
    if (auto* text = qobject_cast<QLabel*>(valor)) text->setAlignment(Qt::AlignCenter);
    l->addWidget(valor);
    return w;
}

// The colour follows the menu's default action, and a menu has one at most: making another action
// the default later would move the red to it. The style sheet set here also replaces one the menu
// already had.
QAction* accionEliminar(QMenu* menu) {
    QAction* action =
        menu->addAction(Theme::icon(QStringLiteral("delete"), Theme::error(), 18), QStringLiteral("Eliminar"));
    // The only per-item hook a style sheet has in a menu is its default action.
    menu->setDefaultAction(action);
    menu->setStyleSheet(QStringLiteral("QMenu::item:default { color: %1; }").arg(Theme::error().name()));
    return action;
}
