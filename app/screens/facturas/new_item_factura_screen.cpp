/*
 * Shows a picked stock row as a card with photo, stock and price, next to the fields for the
 * receipt line to be made from it. The amounts live in the form's ItemFacturaPrecios, which the
 * constructor starts from the catalogue price in her country. guardarItem validates the form, puts
 * the line together and hands it to ItemFacturaLineas, with m_progreso shared between attempts.
 * m_busy bars a second save while one runs and m_guardado bars it for good after success; then the
 * screen gives way to the receipt's detail.
 */
#include "screens/facturas/new_item_factura_screen.h"

#include <QAction>
#include <QBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "navigator.h"
#include "providers/pais_provider.h"
#include "screens/facturas/factura_ui.h"
#include "screens/facturas/view_factura_screen.h"
#include "screens/common/screen_action.h"
#include "screens/common/screen_guard.h"
#include "screens/common/screen_links.h"
#include "screens/facturas/abono_widgets.h"
#include "screens/facturas/item_factura_form.h"
#include "services/http/service_exception.h"
#include "utils/log.h"
#include "widgets/app_bar.h"
#include "widgets/busy_button.h"
#include "widgets/card.h"
#include "widgets/modal_overlay.h"
#include "widgets/network_image.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"
#include "widgets/unsaved_changes.h"

namespace {

const bool newItemFacturaLinked = (ScreenLinks::newItemFactura().set([](Factura f, Inventario i) {
    return new NewItemFacturaScreen(std::move(f), std::move(i));
}),
                                   true);

}  // namespace

NewItemFacturaScreen::NewItemFacturaScreen(Factura factura, Inventario inventario, QWidget* parent)
    : QWidget(parent), m_factura(std::move(factura)), m_inventario(std::move(inventario)) {
    setObjectName(QStringLiteral("NewItemFacturaScreen"));
    FacturaUi::marcarRecibo(this, m_factura.id);
    m_pais = PaisProvider::instance().pais();
    // Needs m_pais and creates m_form, so it stands between the two. After it the quantity 1 and
    // its subtotal are worked out and sync() puts them in the fields.
    buildLayout();
    m_form->precios().seleccionar(ItemFacturaPrecios::getPrecioProducto(m_inventario.producto.record(), m_pais));
    m_form->sync();
    const qint64 stock = m_inventario.cantidad.value_or(0);
    // The limit is the stock the row had when the screen opened, captured by value; a row without
    // a quantity counts as 0.
    m_form->setLimite([stock] { return stock; });
    // Starts after sync(), so the prefilled quantity and subtotal are already in the fields and
    // are not something she typed.
    m_changes = new UnsavedChanges(this);
    for (QWidget* input : m_form->entradas()) m_changes->track(input);
    m_form->cantidadEdit()->setFocus();
}

NewItemFacturaScreen::~NewItemFacturaScreen() {
    if (m_aviso) m_aviso->dismiss();
}

// Once saved, the texts still in the fields are no longer worth a question, so the tracker is not
// asked.
bool NewItemFacturaScreen::handleBack() { return !m_guardado && m_changes->interceptBack(); }

void NewItemFacturaScreen::buildLayout() {
    const Producto* producto = m_inventario.producto.record();
    m_columns = AbonoWidgets::paginaDeFormulario(this, new AppBar(QStringLiteral("Agregar Item")), 20);

    auto* card = new Card;
    m_card = card;
    auto* cardLayout = card->body();
    cardLayout->setSpacing(10);
    m_producto = new QLineEdit;
    m_producto->setObjectName(QStringLiteral("itemProducto"));
    // The field works as a button: it shows the product's name, and a click, Space or F4 on it
    // opens the picker through eventFilter. The icon has its own signal.
    m_producto->setReadOnly(true);
    m_producto->setAccessibleName(QStringLiteral("Producto"));
    m_producto->setPlaceholderText(QStringLiteral("Seleccionar producto"));
    m_producto->setText(producto && producto->nombre ? *producto->nombre : QString());
    m_producto->setCursor(Qt::PointingHandCursor);
    QAction* buscar =
        m_producto->addAction(Theme::icon(QStringLiteral("search"), Theme::iconGrey(), 20), QLineEdit::LeadingPosition);
    connect(buscar, &QAction::triggered, this, &NewItemFacturaScreen::cambiarProducto);
    m_producto->installEventFilter(this);
    cardLayout->addWidget(m_producto);

    m_foto = new NetworkImage;
    m_foto->setObjectName(QStringLiteral("itemFoto"));
    m_foto->setFit(NetworkImage::Fit::Contain);
    m_foto->setErrorIcon(QStringLiteral("image_not_supported"), Theme::grey(), 48);
    m_foto->setUrl(producto && producto->foto ? *producto->foto : QString());
    m_foto->setCursor(Qt::PointingHandCursor);
    m_foto->installEventFilter(this);
    cardLayout->addWidget(m_foto);
    // Without a photo the box shows the missing-image mark.
    m_sinFoto = Theme::iconLabel(QStringLiteral("image_not_supported"), Theme::purple(), 64);
    m_sinFoto->setAlignment(Qt::AlignCenter);
    Theme::setSurface(m_sinFoto, "pink");
    m_sinFoto->installEventFilter(this);
    m_sinFoto->setCursor(Qt::PointingHandCursor);
    cardLayout->addWidget(m_sinFoto, 0, Qt::AlignHCenter);
    // Both the photo and the mark are built, and just one is shown. An address of blanks counts as
    // no photo.
    const bool conFoto = producto && producto->foto && !producto->foto->trimmed().isEmpty();
    m_foto->setVisible(conFoto);
    m_sinFoto->setVisible(!conFoto);
    auto* verFotoButton = new QPushButton(QStringLiteral("Ver foto"));
    verFotoButton->setObjectName(QStringLiteral("itemVerFoto"));
    Theme::setVariant(verFotoButton, QStringLiteral("text"));
    connect(verFotoButton, &QPushButton::clicked, this, &NewItemFacturaScreen::verFoto);
    cardLayout->addWidget(verFotoButton, 0, Qt::AlignHCenter);

    auto* stock = new QLabel(QStringLiteral("Stock disponible: ") + QString::number(m_inventario.cantidad.value_or(0)));
    stock->setObjectName(QStringLiteral("itemStock"));
    cardLayout->addWidget(stock);
    auto* precio =
        new QLabel(ItemFacturaPrecios::dinero(ItemFacturaPrecios::getPrecioProducto(producto, m_pais), m_pais));
    precio->setObjectName(QStringLiteral("itemPrecio"));
    precio->setFont(Theme::font(18, QFont::Bold));
    cardLayout->addWidget(precio);
    m_columns->addWidget(card, 1, Qt::AlignTop);

    auto* fields = new QWidget;
    auto* fieldsLayout = new QVBoxLayout(fields);
    fieldsLayout->setContentsMargins(0, 0, 0, 0);
    fieldsLayout->setSpacing(12);
    if (producto && producto->descripcion && !producto->descripcion->isEmpty()) {
        auto* texto = new QLabel(*producto->descripcion);
        texto->setObjectName(QStringLiteral("itemDescripcion"));
        texto->setWordWrap(true);
        auto* toggle = new SeccionDesplegable(QStringLiteral("Descripción"), texto);
        toggle->setObjectName(QStringLiteral("itemDescripcionToggle"));
        fieldsLayout->addWidget(toggle, 0, Qt::AlignLeft);
        fieldsLayout->addWidget(texto);
        // Open at first when there is room for it beside the card.
        QPointer<SeccionDesplegable> seccion(toggle);
        // Queued because m_wide follows the width, and the screen has not got its final size while
        // the constructor runs. The QPointer covers a section destroyed before the call arrives.
        QMetaObject::invokeMethod(
            this,
            [this, seccion] {
                if (seccion) seccion->setAbierta(m_wide);
            },
            Qt::QueuedConnection);
    }
    m_form = new ItemFacturaForm(ItemFacturaPrecios::Modo::Nuevo, m_pais, QStringLiteral("Agregar Item"));
    connect(m_form, &ItemFacturaForm::guardarPedido, this,
            [this] { runAction(this, QStringLiteral("Error al guardar el item: "), guardarItem()); });
    fieldsLayout->addWidget(m_form);
    fieldsLayout->addStretch(1);
    m_columns->addWidget(fields, 1);

    setTabOrder(m_producto, m_form->cantidadEdit());
    updateWide();
}

void NewItemFacturaScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateWide();
}

// A mouse release is acted on and still passed to the base class, while Space and F4 return true
// so that the field does not get them too.
bool NewItemFacturaScreen::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == m_producto)
            cambiarProducto();
        else if (watched == m_foto || watched == m_sinFoto)
            verFoto();
    } else if (watched == m_producto && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Space || key == Qt::Key_F4) {
            cambiarProducto();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Above 700 pixels wide the card and the fields stand side by side. There the photo takes 60% of
// the height, capped at the height less 300: 480 of 800, yet 400 of 700, where 60% would be 420.
// Stacked it takes 15%, 120 of 800. Neither goes below 80, so a wide screen 350 high gives 80 and
// not 50.
void NewItemFacturaScreen::updateWide() {
    m_wide = width() > 700;
    m_columns->setDirection(m_wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // In two columns the card keeps its stock and price in sight.
    const int alto = m_wide ? std::min(int(height() * 0.6), height() - 300) : int(height() * 0.15);
    m_foto->setFixedHeight(std::max(80, alto));
    m_sinFoto->setFixedHeight(std::max(80, alto));
}

// The picker opens on top for the same receipt and its result is not awaited, so this form keeps
// its own row.
void NewItemFacturaScreen::cambiarProducto() {
    if (Navigator* nav = Navigator::of(this)) nav->push(ScreenLinks::selectInventario().create(m_factura));
}

void NewItemFacturaScreen::verFoto() {
    const Producto* producto = m_inventario.producto.record();
    auto* overlay = new ModalOverlay(this);
    overlay->setObjectName(QStringLiteral("itemFotoGrande"));
    overlay->setBarrierColor(Theme::pictureBarrier());
    // The picture's size follows the window when the overlay opens: a window of 1200 by 800 gives
    // a panel 1120 wide and a picture at least 640 high, with floors of 300 and 200 for small
    // windows.
    overlay->setPanelWidth(std::max(300, window()->width() - 80));
    auto* imagen = new NetworkImage;
    imagen->setFit(NetworkImage::Fit::Contain);
    imagen->setErrorIcon(QStringLiteral("broken_image"), Theme::grey(), 64);
    imagen->setUrl(producto && producto->foto ? *producto->foto : QString());
    imagen->setMinimumHeight(std::max(200, window()->height() - 160));
    auto* cerrar = AppBar::iconButton(QStringLiteral("close"), QStringLiteral("Cerrar"), Theme::brandDark());
    cerrar->setObjectName(QStringLiteral("itemFotoCerrar"));
    cerrar->setFocusPolicy(Qt::StrongFocus);
    QPointer<ModalOverlay> guard(overlay);
    connect(cerrar, &QToolButton::clicked, overlay, [guard] {
        if (guard) guard->finish();
    });
    overlay->panelLayout()->addWidget(cerrar, 0, Qt::AlignRight);
    overlay->panelLayout()->addWidget(imagen, 1);
    overlay->setInitialFocus(cerrar);
    overlay->open();
}

QCoro::Task<> NewItemFacturaScreen::guardarItem() {
    if (m_busy || m_guardado) co_return;
    if (!m_form->validar()) co_return;
    ScreenGuard guard(this);
    m_busy = true;
    m_form->setBusy(true);
    ItemFacturaLineas::NuevaLinea linea;
    linea.factura = m_factura;
    // The full product goes in when the row carries it; otherwise its id alone, and without either
    // the line's product stays as constructed.
    if (const Producto* p = m_inventario.producto.record())
        linea.producto = *p;
    else if (const auto id = m_inventario.productoId())
        linea.producto.id = id;
    // Dereferenced without a test because validar() passed just above and no co_await lies
    // between, so the texts are still the ones checked.
    linea.valores = *m_form->precios().valores();
    linea.obsequio = m_form->precios().obsequio();
    linea.notas = m_form->notas();
    std::optional<Factura> guardada;
    std::optional<QString> rechazo;
    bool perdida = false;  // it went out and its answer was lost
    try {
        // m_progreso outlives the attempt: the notice below reads its guardada, and the next press
        // passes it in again.
        auto guardando = ItemFacturaLineas::agregar(std::move(linea), m_progreso);
        guardada = (co_await std::move(guardando)).factura;
    } catch (const ReciboAcciones::Rechazo& e) {
        rechazo = e.message();
    } catch (const std::exception& e) {
        qCDebug(lcUi).noquote() << "agregar item:" << failureText(e);
        perdida = esRespuestaPerdida(e);
    }
    // The handlers only noted what happened; nothing of the screen is touched until the guard has
    // been tested.
    if (!guard) co_return;
    m_busy = false;
    m_form->setBusy(false);
    if (!guardada) {
        // The form chooses the notice from what was noted during the attempt. It may give none,
        // and then m_aviso keeps what it had.
        if (SnackBar* aviso = m_form->avisarSinTerminar(this, m_changes, perdida, m_progreso->guardada.has_value(),
                                                        rechazo, QStringLiteral("Error al guardar el item")))
            m_aviso = aviso;
        co_return;
    }
    // Set before leaving, so going back asks nothing and a further press returns at once.
    m_guardado = true;
    m_form->setEnabled(false);
    SnackBar::success(this, QStringLiteral("Item agregado correctamente"), 1000);
    // Back to the receipt's own detail (the picker and this form close); a
    // form opened without one opens it in its place. A saved form is spent:
    // it is never left filled to save again.
    if (ViewFacturaScreen::volverA(this, m_factura.id.value_or(0), *guardada, ViewFacturaScreen::kItems)) co_return;
    Navigator* nav = Navigator::of(this);
    if (!nav) co_return;
    // The detail is pushed first and this screen is then popped by its own pointer, as it is no
    // longer the top one.
    nav->push(ScreenLinks::viewFactura().create(*guardada, std::nullopt, 1));
    nav->popScreen(this);
}
