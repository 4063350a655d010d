/*
 * Shows a fixed list of invoices as cards and opens the chosen one. The page keeps the invoices it
 * is given in m_facturas and hands the model a copy in the same order, so a row number means the
 * same invoice in both. The delegate paints a card from the model's text roles and works the
 * balance out from the invoice itself. Opening a row reads the full invoice by id under a blocking
 * overlay, then either pushes the detail screen or shows the reason in a snack bar.
 */
#include "screens/cartera/cartera_facturas_page.h"

#include <QLabel>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "navigator.h"
#include "screens/common/screen_action.h"
#include "screens/common/screen_guard.h"
#include "screens/common/screen_links.h"
#include "models/factura.h"
#include "services/factura_service.h"
#include "services/http/readable_failure.h"
#include "services/http/service_exception.h"
#include "services/session.h"
#include "utils/log.h"
#include "utils/utils.h"
#include "widgets/app_bar.h"
#include "widgets/card_list_view.h"
#include "widgets/list_states.h"
#include "widgets/modal_overlay.h"
#include "widgets/row_card.h"
#include "widgets/snack_bar.h"
#include "widgets/spinner.h"
#include "widgets/theme.h"

namespace {

constexpr int kCarteraCardSide = 16;  // margin left and right of a card
constexpr int kCarteraCardGap = 6;    // above and below a card

// The painted card and the spoken text both take the balance from here, so they cannot differ.
QString carteraSaldo(const CarteraFactura& factura) {
    return Utils::formatCurrency(CarteraService::calcularSaldoPendiente(factura));
}

// The invoices as rows: number and client; read aloud with the balance.
class CarteraFacturasModel : public PagedListModel<CarteraFactura> {
public:
    CarteraFacturasModel(CarteraFacturasPage::Tipo tipo, QObject* parent)
        : PagedListModel<CarteraFactura>(
              [tipo](const CarteraFactura& f) {
                  // With number 123 the title is "Recibo #123" in the overdue list and plain "123"
                  // in the other.
                  const QString numero = f.numero.value_or(QStringLiteral("Sin número"));
                  return tipo == CarteraFacturasPage::Tipo::Vencidas ? QStringLiteral("Recibo #") + numero : numero;
              },
              [tipo](const CarteraFactura& f) { return CarteraFacturasPage::nombreCliente(f, tipo); }, parent) {
        // setItems() brings the whole list at once, so there is no further page to ask for.
        setHasMore(false);
    }

    // Adds the balance to the spoken text and silences the tooltip; other roles keep the base
    // model's answer. isItemRow() comes first because at() needs a row that holds an invoice. The
    // three-argument arg() fills the places in one pass, so a "%1" inside a client's name stays as
    // it is.
    QVariant data(const QModelIndex& index, int role) const override {
        if (role == Qt::ToolTipRole) return {};
        if (role == Qt::AccessibleTextRole && isItemRow(index.row()))
            return QStringLiteral("%1, %2, %3")
                .arg(PagedListModel::data(index, Qt::DisplayRole).toString(),
                     PagedListModel::data(index, SubtitleRole).toString(), carteraSaldo(at(index.row())));
        return PagedListModel::data(index, role);
    }
};

// One invoice as a card: number over client, balance at the right (the
// overdue list: under them, with an arrow to open it).
class CarteraFacturaDelegate : public QStyledItemDelegate {
public:
    // The model is borrowed, not owned: the page creates both and must keep the model for as long
    // as the list paints.
    CarteraFacturaDelegate(const CarteraFacturasModel* model, bool conEtiqueta, QObject* parent)
        : QStyledItemDelegate(parent), m_model(model), m_conEtiqueta(conEtiqueta) {}

    // The card gets 84 of these 96 pixels, as kCarteraCardGap takes 6 above and 6 below. paint()
    // takes its width from option.rect, not from this hint.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return QSize(0, 96); }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // Leaves before save(), so the painter's state stack stays balanced.
        if (!m_model->isItemRow(index.row())) return;
        const QRect card = option.rect.adjusted(kCarteraCardSide, kCarteraCardGap, -kCarteraCardSide, -kCarteraCardGap);
        const QRectF inner = QRectF(RowCard::paint(p, option, card, 12)).adjusted(4, 0, -4, 0);
        p->save();
        const bool conEtiqueta = m_conEtiqueta;
        p->setFont(Theme::font(11, QFont::DemiBold));
        p->setPen(Theme::brandDark());
        const QRectF arrow(inner.right() - 18, inner.top(), 18, 20);
        // The text stops short of what stands at its right: 24 for the 18 px arrow, or 160 for the
        // 150 px balance. With 400 px inside, the title ends at 240 and the balance starts at 250.
        const QRectF tituloRect(inner.left(), inner.top(), inner.width() - (conEtiqueta ? 24 : 160), 22);
        // The text is cut with the metrics of the painter's current font, so setFont() has to come
        // before it.
        p->drawText(tituloRect, Qt::AlignLeft | Qt::AlignVCenter,
                    p->fontMetrics().elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                                int(tituloRect.width())));
        p->setFont(Theme::font(10));
        p->setPen(Theme::mutedText());
        const QRectF clienteRect(inner.left(), inner.top() + 24, inner.width() - (conEtiqueta ? 24 : 160), 20);
        p->drawText(clienteRect, Qt::AlignLeft | Qt::AlignVCenter,
                    p->fontMetrics().elidedText(
                        Theme::displayable(index.data(PagedListModel<CarteraFactura>::SubtitleRole).toString()),
                        Qt::ElideRight, int(clienteRect.width())));
        const QString saldo = carteraSaldo(m_model->at(index.row()));
        if (conEtiqueta) {
            p->drawPixmap(arrow.topLeft().toPoint(),
                          Theme::iconPixmap(QStringLiteral("arrow_forward_ios"), Theme::purple(), 16));
            // The bottom 20 px hold the label and the balance on one line. The label still uses
            // the muted pen and size 10 font set for the client, so it must be drawn before they
            // change.
            const QRectF fila(inner.left(), inner.bottom() - 20, inner.width(), 20);
            p->drawText(fila, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Saldo pendiente"));
            p->setFont(Theme::font(11, QFont::DemiBold));
            p->setPen(Theme::error());
            p->drawText(fila, Qt::AlignRight | Qt::AlignVCenter, saldo);
        } else {
            p->setFont(Theme::font(11, QFont::Bold));
            p->setPen(Theme::text());
            p->drawText(QRectF(inner.right() - 150, inner.top(), 150, inner.height()),
                        Qt::AlignRight | Qt::AlignVCenter, saldo);
        }
        p->restore();
    }

private:
    const CarteraFacturasModel* m_model;
    bool m_conEtiqueta;
};

// The invoice as the detail screen takes it, or why it could not be opened,
// in her words.
struct CarteraApertura {
    // Set only when the invoice was read; otherwise motivo holds the text for the snack bar.
    std::optional<Factura> factura;
    QString motivo;
};

// Reads the invoice by id and turns every std::exception into a motivo, so the caller has one
// result to check and no catch of its own. It touches no widget, so it may finish after the page
// is gone.
QCoro::Task<CarteraApertura> carteraConvertirMapAFactura(qint64 id) {
    const QString prefijo = QStringLiteral("No se pudo abrir el recibo: ");
    try {
        const Session::Lookup session = co_await Session::lookup();
        if (!session.token) co_return CarteraApertura{std::nullopt, prefijo + Session::kNoToken};
        // Lives in the coroutine's frame, so it outlasts the wait for the read.
        FacturaService service;
        auto leyendo = service.getFactura(id, *session.token);
        Factura factura = co_await std::move(leyendo);
        co_return CarteraApertura{std::move(factura), QString()};
    } catch (const FacturaNoExiste& e) {
        // An invoice that does not exist brings its own full message, so it goes out without the
        // prefix.
        co_return CarteraApertura{std::nullopt, e.message()};
    } catch (const std::exception& e) {
        qCDebug(lcUi).noquote() << "cartera: abrir factura:" << failureText(e);
        co_return CarteraApertura{std::nullopt, prefijo + userMessage(e)};
    }
}

}  // namespace

// The facturas parameter is moved from here on; the body has to read m_facturas.
CarteraFacturasPage::CarteraFacturasPage(Tipo tipo, std::vector<CarteraFactura> facturas, QWidget* parent)
    : QWidget(parent), m_tipo(tipo), m_facturas(std::move(facturas)) {
    setObjectName(tipo == Tipo::Vencidas ? QStringLiteral("FacturasVencidasPage")
                                         : QStringLiteral("FacturasProximasPage"));
    setAttribute(Qt::WA_StyledBackground, true);
    setProperty("surface", QStringLiteral("page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new AppBar(tipo == Tipo::Vencidas ? QStringLiteral("Facturas Vencidas")
                                                        : QStringLiteral("Facturas Próximas a Vencerse")));
    auto* model = new CarteraFacturasModel(tipo, this);
    model->setItems(QList<CarteraFactura>(m_facturas.begin(), m_facturas.end()));
    m_model = model;
    m_list = new CardListView;
    m_list->setObjectName(QStringLiteral("carteraFacturas"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new CarteraFacturaDelegate(model, tipo == Tipo::Vencidas, m_list));
    m_list->setCursor(Qt::PointingHandCursor);
    connect(m_list, &CardListView::opened, this,
            [this](int row) { runAction(this, QString(), _abrirFacturaDesdeMapa(row)); });

    m_body = new ListStates(m_list, tipo == Tipo::Vencidas ? QStringLiteral("No hay facturas vencidas.")
                                                           : QStringLiteral("No hay facturas próximas a vencerse"));
    m_body->emptyLabel()->setObjectName(QStringLiteral("carteraListaVacia"));
    Theme::setRole(m_body->emptyLabel(), "muted");
    if (tipo == Tipo::Vencidas) {
        // The logo, faded, above the text.
        m_body->setEmptyPicture(CarteraFacturasPage::logoDesvanecido());
    }
    // Nothing is loading here, so the page is settled once: the cards, or the empty text.
    m_body->setPageFor(false, m_facturas.empty());
    layout->addWidget(m_body, 1);
    // An empty list has no row 0 to make current and nothing to focus.
    if (m_facturas.empty()) return;
    m_list->setCurrentIndex(m_model->index(0, 0));
    // Queued so that focus is asked for after the constructor has returned and the page can be on
    // screen. With this as context, the call is dropped if the page is destroyed first.
    QMetaObject::invokeMethod(
        this, [this] { m_list->setFocus(); }, Qt::QueuedConnection);
}

QListView* CarteraFacturasPage::list() const { return m_list; }

// The two lists word a missing name differently. For a client with only the surname "Ruiz",
// Proximas gives "Sin cliente Ruiz", while Vencidas gives "Ruiz" and says "Sin cliente" only when
// both names are blank.
QString CarteraFacturasPage::nombreCliente(const CarteraFactura& factura, Tipo tipo) {
    const QString nombres = factura.cliente ? factura.cliente->nombres.value_or(QString()) : QString();
    const QString apellidos = factura.cliente ? factura.cliente->apellidos.value_or(QString()) : QString();
    if (tipo == Tipo::Proximas) {
        if (!factura.cliente) return QStringLiteral("Sin cliente ");
        return (factura.cliente->nombres ? nombres : QStringLiteral("Sin cliente")) + QLatin1Char(' ') + apellidos;
    }
    // The outer trim removes the joining space when one of the names is empty.
    const QString nombre = (nombres.trimmed() + QLatin1Char(' ') + apellidos.trimmed()).trimmed();
    return nombre.isEmpty() ? QStringLiteral("Sin cliente") : nombre;
}

QCoro::Task<> CarteraFacturasPage::_abrirFacturaDesdeMapa(int row) {
    // m_abriendo lets one opening run at a time, so a second Enter or click cannot stack another
    // overlay or push the detail screen twice.
    if (row < 0 || row >= int(m_facturas.size()) || m_abriendo) co_return;
    // Copied before the wait; an invoice stored without an id cannot be read, so its row does
    // nothing.
    const std::optional<qint64> id = m_facturas[size_t(row)].id;
    if (!id) co_return;
    ScreenGuard guard(this);
    m_abriendo = true;
    auto* dialog = new ModalOverlay(this);
    dialog->setObjectName(QStringLiteral("cargandoFactura"));
    dialog->setBarrierDismissible(false);
    dialog->setPanelWidth(280);
    auto* content = new QHBoxLayout;
    content->setContentsMargins(24, 20, 24, 20);
    content->setSpacing(16);
    content->addWidget(new Spinner(28));
    content->addWidget(new QLabel(QStringLiteral("Cargando factura...")), 1);
    dialog->panelLayout()->addLayout(content);
    dialog->open();
    // The overlay is a child of this page and can be destroyed with it during the wait; the
    // QPointer then turns null.
    QPointer<ModalOverlay> overlay(dialog);

    auto convertir = carteraConvertirMapAFactura(*id);
    const CarteraApertura apertura = co_await std::move(convertir);
    // Closed ahead of the guard check, so an overlay that still exists does not stay up when the
    // method ends there.
    if (overlay) overlay->finish();
    if (!guard) co_return;
    // Reached on success and on failure alike, so a failed opening can be tried again.
    m_abriendo = false;
    if (!apertura.factura) {
        SnackBar::error(this, apertura.motivo);
        co_return;
    }
    if (Navigator* navigator = Navigator::of(this))
        navigator->push(ScreenLinks::viewFactura().create(*apertura.factura, QStringLiteral("cartera"), 0));
}

QPixmap CarteraFacturasPage::logoDesvanecido() {
    QPixmap faded(140, 140);
    // A new QPixmap has undefined content; without this fill, stray pixels could show around the
    // faded logo.
    faded.fill(Qt::transparent);
    QPainter painter(&faded);
    painter.setOpacity(0.14);
    painter.drawPixmap(faded.rect(), QPixmap(QStringLiteral(":/images/logo-3d.png"))
                                         .scaled(140, 140, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    // Painting must end before the pixmap is handed on, as a pixmap should not be copied while a
    // painter is active on it.
    painter.end();
    return faded;
}
