#include "screens/stock/stock_ui.h"
#include "screens/products/producto_detail_screen.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "navigator.h"
#include "platform/app_context.h"
#include "platform/preferences.h"
#include "providers/pais_provider.h"
#include "screens/common/placeholder_screen.h"
#include "screens/common/screen_action.h"
#include "screens/common/screen_guard.h"
#include "screens/orders/crear_orden_dialog.h"
#include "screens/orders/orden_detalle_screen.h"
#include "screens/products/productos_screen.h"
#include "screens/stock/inventarios_screen.h"
#include "services/auth_service.h"
#include "services/consultora_service.h"
#include "services/costo_service.h"
#include "services/http/service_exception.h"
#include "services/inventario_service.h"
#include "services/orden_service.h"
#include "services/session.h"
#include "services/stock_lotes.h"
#include "utils/clock.h"
#include "utils/log.h"
#include "utils/utils.h"
#include "widgets/app_bar.h"
#include "widgets/busy_button.h"
#include "widgets/card.h"
#include "widgets/confirm_dialog.h"
#include "widgets/currency_text.h"
#include "widgets/custom_alert_dialog.h"
#include "widgets/form_field.h"
#include "widgets/modal_overlay.h"
#include "widgets/network_image.h"
#include "widgets/orden_search_box.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"

namespace {

double lenient(const QString& text) { return stock::leerDinero(text).value_or(0); }

QString margenInicial(const std::optional<double>& d) {
    if (!d) return QStringLiteral("0");
    QString s = QString::number(*d, 'g', 17);
    if (!s.contains(u'.') && !s.contains(u'e')) s += QStringLiteral(".0");
    return s;
}
}  // namespace

ProductoDetailScreen::ProductoDetailScreen(Producto producto, std::optional<Factura> factura, std::optional<Orden> orden,
                                           std::optional<QString> heroTag, QWidget* parent)
    : QWidget(parent), m_producto(std::move(producto)), m_factura(std::move(factura)), m_orden(std::move(orden)) {
    setObjectName(QStringLiteral("ProductoDetailScreen"));
    m_pais = PaisProvider::instance().pais();
    m_heroTag = heroTag.value_or(
        QStringLiteral("producto_") +
        (m_producto.id ? QString::number(*m_producto.id)
                       : m_producto.codigo ? QString::number(*m_producto.codigo)
                                           : m_producto.nombre.value_or(QString::number(quintptr(this), 16))));
    m_fechaNueva = AppContext::instance().clock().now().toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd"));
    m_precioPais = _getPrecio();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new AppBar(QStringLiteral("Detalle del producto")));
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget;
    m_columns = new QGridLayout(page);
    m_columns->setContentsMargins(16, 16, 16, 16);
    m_columns->setHorizontalSpacing(24);
    m_columns->setVerticalSpacing(14);
    scroll->setWidget(page);
    layout->addWidget(scroll, 1);

    // Image card with its panel.
    auto* image = new Card;
    m_left = image;
    auto* foto = new NetworkImage;
    foto->setObjectName(QStringLiteral("foto"));
    foto->setFit(NetworkImage::Fit::Contain);
    foto->setMinimumHeight(240);
    foto->setUrl(m_producto.foto.value_or(QString()).trimmed());
    image->body()->addWidget(foto, 1);
    auto* name = new QLabel(m_producto.nombre.value_or(QStringLiteral("Sin nombre")));
    name->setObjectName(QStringLiteral("nombre"));
    name->setWordWrap(true);
    name->setFont(Theme::font(14, QFont::Bold));
    image->body()->addWidget(name);
    auto* info = new QHBoxLayout;
    auto* puntosLabel = new QLabel(QStringLiteral("Puntos"));
    Theme::setRole(puntosLabel, "hint");
    info->addWidget(puntosLabel);
    auto* puntos = new QLabel(QString::number(m_producto.puntos.value_or(0)));
    Theme::setSurface(puntos, "pink");
    puntos->setContentsMargins(10, 2, 10, 2);
    info->addWidget(puntos);
    info->addStretch(1);
    m_precioLabel = new QLabel;
    m_precioLabel->setObjectName(QStringLiteral("precio"));
    m_precioLabel->setFont(Theme::font(16, QFont::Bold));
    info->addWidget(m_precioLabel);
    m_precioText = new QLineEdit;
    m_precioText->setObjectName(QStringLiteral("precioText"));
    m_precioText->setPlaceholderText(QStringLiteral("Precio"));
    m_precioText->setFixedWidth(150);
    m_precioText->hide();
    info->addWidget(m_precioText);
    if (m_orden) {
        QToolButton* edit = AppBar::iconButton(QStringLiteral("edit"), QStringLiteral("Editar precio"), Theme::purple());
        edit->setObjectName(QStringLiteral("editarPrecio"));
        connect(edit, &QToolButton::clicked, this, [this, edit] {
            togglePrecio();
            edit->setIcon(Theme::icon(m_editandoPrecio ? QStringLiteral("check") : QStringLiteral("edit"), Theme::purple(), 24));
        });
        info->addWidget(edit);
    }
    image->body()->addLayout(info);
    connect(m_precioText, &QLineEdit::textEdited, this, &ProductoDetailScreen::onPrecioEditado);

    auto* right = new QWidget;
    m_right = right;
    auto* r = new QVBoxLayout(right);
    r->setContentsMargins(0, 0, 0, 0);
    r->setSpacing(12);
    auto* desc = new Card;
    auto* descToggle = new QToolButton;
    descToggle->setText(QStringLiteral("Descripción"));
    descToggle->setCheckable(true);
    descToggle->setFont(Theme::font(12, QFont::DemiBold));
    auto* descText = new QLabel(m_producto.descripcion.value_or(QStringLiteral("Sin descripción")));
    descText->setWordWrap(true);
    descText->hide();
    connect(descToggle, &QToolButton::toggled, descText, &QLabel::setVisible);
    desc->body()->addWidget(descToggle);
    desc->body()->addWidget(descText);
    r->addWidget(desc);

    auto* qty = new Card;
    auto* qtyRow = new QHBoxLayout;
    QToolButton* minus = AppBar::iconButton(QStringLiteral("remove"), QStringLiteral("Restar"), Theme::purple());
    QToolButton* plus = AppBar::iconButton(QStringLiteral("add"), QStringLiteral("Sumar"), Theme::purple());
    m_cantidadText = new QLineEdit(QStringLiteral("1"));
    m_cantidadText->setObjectName(QStringLiteral("cantidad"));
    m_cantidadText->setAlignment(Qt::AlignCenter);
    m_cantidadText->setFixedWidth(90);
    qtyRow->addStretch(1);
    qtyRow->addWidget(minus);
    qtyRow->addWidget(m_cantidadText);
    qtyRow->addWidget(plus);
    qtyRow->addStretch(1);
    qty->body()->addLayout(qtyRow);
    connect(minus, &QToolButton::clicked, this, &ProductoDetailScreen::_decrementarCantidad);
    connect(plus, &QToolButton::clicked, this, &ProductoDetailScreen::_incrementarCantidad);
    connect(m_cantidadText, &QLineEdit::textEdited, this, &ProductoDetailScreen::onCantidadEditada);

    m_costosBox = new QCheckBox(QStringLiteral("Registrar costos"));
    m_costosBox->setObjectName(QStringLiteral("registrarCostos"));
    qty->body()->addWidget(m_costosBox);
    m_costos = new QWidget;
    auto* c = new QVBoxLayout(m_costos);
    c->setContentsMargins(0, 0, 0, 0);
    m_ordenBox = new OrdenSearchBox({}, {});
    m_ordenBox->setObjectName(QStringLiteral("ordenBox"));
    c->addWidget(m_ordenBox);
    m_numeroHint = FormField::errorLine(QStringLiteral("El número de orden es obligatorio"));
    c->addWidget(m_numeroHint);
    m_noEncontradaBox = new QWidget;
    auto* nf = new QVBoxLayout(m_noEncontradaBox);
    nf->setContentsMargins(0, 0, 0, 0);
    nf->addWidget(FormField::errorLine(QStringLiteral("La orden no se encuentra registrada")));
    auto* choice = new QHBoxLayout;
    choice->addWidget(new QLabel(QStringLiteral("¿Desea crearla?")));
    m_si = new QRadioButton(QStringLiteral("Sí"));
    m_no = new QRadioButton(QStringLiteral("No"));
    auto* group = new QButtonGroup(this);
    group->addButton(m_si);
    group->addButton(m_no);
    choice->addWidget(m_si);
    choice->addWidget(m_no);
    choice->addStretch(1);
    nf->addLayout(choice);
    c->addWidget(m_noEncontradaBox);
    connect(m_si, &QRadioButton::clicked, this, [this] { elegirCrear(Eleccion::Si); });
    connect(m_no, &QRadioButton::clicked, this, [this] { elegirCrear(Eleccion::No); });
    auto* fields = new QHBoxLayout;
    m_costo = new FormField(QStringLiteral("Costo unitario"));
    m_costo->setObjectName(QStringLiteral("costoField"));
    m_costo->setAutoValidate(false);
    m_margen = new FormField(QStringLiteral("% de ganancia"));
    m_margen->setObjectName(QStringLiteral("margenField"));
    m_margen->setAutoValidate(false);
    m_margen->edit()->setReadOnly(true);
    m_margen->edit()->setEnabled(false);
    fields->addWidget(m_costo, 1);
    fields->addWidget(m_margen, 1);
    c->addLayout(fields);
    qty->body()->addWidget(m_costos);
    r->addWidget(qty);
    connect(m_costosBox, &QCheckBox::toggled, this, [this] { refresh(); });
    connect(m_ordenBox, &OrdenSearchBox::ordenSeleccionada, this, &ProductoDetailScreen::onOrdenSeleccionada);
    connect(m_ordenBox, &OrdenSearchBox::crearOrden, this, [this] {
        m_ordenBox->closeSuggestions();
        m_margenDialogo = QStringLiteral("30");
        runAction(this, QStringLiteral("Error al crear la orden: "), _mostrarDialogoCrearOrden());
    });

    m_agregar = new BusyButton(QStringLiteral("Agregar al Catálogo"));
    m_agregar->setObjectName(QStringLiteral("agregarButton"));
    m_agregar->setMinimumButtonHeight(50);
    connect(m_agregar, &BusyButton::clicked, this,
            [this] { runAction(this, QStringLiteral("Error al registrar inventario: "), agregar()); });
    r->addWidget(m_agregar);
    r->addStretch(1);
    m_columns->addWidget(m_left, 0, 0);
    m_columns->addWidget(m_right, 1, 0);

    // Opening steps; the cost listener is attached last.
    if (m_orden) {
        m_costosBox->setChecked(true);
        m_ordenSeleccionada = m_orden;
        m_ordenBox->edit()->blockSignals(true);
        m_ordenBox->edit()->setText(m_orden->numero.value_or(QString()));
        m_ordenBox->edit()->blockSignals(false);
        m_margenDialogo = margenInicial(m_orden->descuento);
        m_margen->setText(m_margenDialogo);
        const double m = m_orden->descuento.value_or(0);
        m_costo->setText(Utils::formatCurrency((100 - m) * m_precioPais / 100, 0, m_pais));
    }
    m_precioText->setText(Utils::formatCurrency(m_precioPais, 0, m_pais));
    connect(m_costo->edit(), &QLineEdit::textChanged, this, [this] {
        if (!m_formatting) _handleCostoChange();
    });
    refresh();
    QMetaObject::invokeMethod(this, [this] { _cargarUltimasOrdenes(); }, Qt::QueuedConnection);
}

void ProductoDetailScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const bool wide = width() > 850;
    if (wide == m_wide && event->oldSize().isValid()) return;
    m_wide = wide;
    m_columns->removeWidget(m_left);
    m_columns->removeWidget(m_right);
    if (wide) {
        m_columns->addWidget(m_left, 0, 0, Qt::AlignTop);
        m_columns->addWidget(m_right, 0, 1);
        m_columns->setColumnStretch(0, 5);
        m_columns->setColumnStretch(1, 7);
        m_left->setMinimumHeight(std::clamp(int(height() * 0.54), 300, 620));
    } else {
        m_columns->addWidget(m_left, 0, 0);
        m_columns->addWidget(m_right, 1, 0);
        m_columns->setColumnStretch(0, 1);
        m_columns->setColumnStretch(1, 0);
        m_left->setMinimumHeight(std::clamp(int(height() * 0.36), 240, 420));
    }
}

double ProductoDetailScreen::_getPrecio() const { return stock::precioPais(&m_producto, m_pais, false); }

void ProductoDetailScreen::refresh() {
    m_costos->setVisible(m_costosBox->isChecked());
    m_numeroHint->setVisible(m_numeroFalta);
    m_noEncontradaBox->setVisible(m_noEncontrada);
    m_si->setChecked(m_crear == Eleccion::Si);
    m_no->setChecked(m_crear == Eleccion::No);
    m_costo->setError(m_costoFalta ? QStringLiteral("El costo es obligatorio") : QString());
    m_margen->setError(m_margenFalta ? QStringLiteral("La ganancia es obligatoria") : QString());
    const double shown = m_orden ? lenient(m_precioText->text()) : m_precioPais;
    m_precioLabel->setText(Utils::formatCurrency(shown, 0, m_pais));
    m_precioLabel->setVisible(!m_editandoPrecio);
    m_precioText->setVisible(m_editandoPrecio);
    m_agregar->setBusy(m_busy);
    Q_EMIT stateChanged();
}

QCoro::Task<> ProductoDetailScreen::_cargarUltimasOrdenes() {
    ScreenGuard guard(this);
    OrdenService service;
    auto listando = service.listarOrdenes();
    const auto r = co_await std::move(listando);
    if (!guard || !r.success || !r.data) co_return;
    m_ordenes = *r.data;
    crear_orden::ordenarPorFecha(m_ordenes);
    m_ultimas = crear_orden::ultimasTres(m_ordenes);
    m_ordenBox->setOrdenes(m_ordenes);
    m_ordenBox->setUltimasOrdenes(m_ultimas);
    qCDebug(lcUi) << "Órdenes cargadas: " << m_ordenes.size();
}

void ProductoDetailScreen::setCostoTexto(const QString& text) { m_costo->setText(text); }

void ProductoDetailScreen::_handleCostoChange() {
    const QString text = m_costo->text();
    if (text.isEmpty()) {
        m_costoFalta = false;
        m_margen->setText(QStringLiteral("0"));
        refresh();
        return;
    }
    const std::optional<double> value = stock::leerDinero(text);
    if (!value) return;
    const QString formatted = Utils::formatCurrency(*value, 0, m_pais);
    if (formatted != text) {
        m_formatting = true;
        m_costo->setText(formatted);
        m_costo->edit()->setCursorPosition(int(formatted.size()));
        m_formatting = false;
    }
    calcularDescuento();
}

void ProductoDetailScreen::calcularDescuento() {
    if (m_costo->text().isEmpty()) return;
    const double price = lenient(m_precioText->text());
    const double cost = lenient(m_costo->text());
    if (!(price > 0 && cost > 0)) return;
    const double m = stock::redondear((price - cost) / price * 100);
    if (m < 0) {
        m_margen->setText(QStringLiteral("0"));
        m_costo->setText(Utils::formatCurrency(price, 0, m_pais));
    } else {
        m_margen->setText(QString::number(qint64(m)));
    }
}

void ProductoDetailScreen::_incrementarCantidad() {
    ++m_cantidad;
    m_cantidadText->setText(QString::number(m_cantidad));
}

void ProductoDetailScreen::_decrementarCantidad() {
    if (m_cantidad <= 1) return;
    --m_cantidad;
    m_cantidadText->setText(QString::number(m_cantidad));
}

void ProductoDetailScreen::onCantidadEditada(const QString& text) {
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (ok && value > 0) m_cantidad = value;
}

void ProductoDetailScreen::onOrdenSeleccionada(const QString& numero) {
    auto it = std::find_if(m_ordenes.begin(), m_ordenes.end(), [&](const Orden& o) { return o.numero && *o.numero == numero; });
    if (it == m_ordenes.end()) {
        qCDebug(lcUi).noquote() << "No se encontró la orden con el número: " + numero;
    } else {
        m_ordenSeleccionada = *it;
        m_ordenBox->edit()->blockSignals(true);
        m_ordenBox->edit()->setText(numero);
        m_ordenBox->edit()->blockSignals(false);
        const double m = it->descuento.value_or(0);
        m_costo->setText(Utils::formatCurrency((100 - m) * lenient(m_precioText->text()) / 100, 0, m_pais));
        m_margen->setText(QString::number(qint64(stock::redondear(m))));
    }
    m_ordenBox->closeSuggestions();
}

void ProductoDetailScreen::togglePrecio() {
    const double m = m_orden ? m_orden->descuento.value_or(0) : 0;
    m_costo->setText(Utils::formatCurrency(lenient(m_precioText->text()) * (1 - m / 100), 0, m_pais));
    m_editandoPrecio = !m_editandoPrecio;
    refresh();
}

void ProductoDetailScreen::onPrecioEditado(const QString& text) {
    const double p = lenient(text);
    const QString formatted = Utils::formatCurrency(p, 0, m_pais);
    m_precioText->setText(formatted);
    m_precioText->setCursorPosition(int(formatted.size()));
    const double m = m_ordenSeleccionada ? m_ordenSeleccionada->descuento.value_or(0) : 0;
    m_costo->setText(Utils::formatCurrency(p * (1 - m / 100), 0, m_pais));
    calcularDescuento();
}

void ProductoDetailScreen::elegirCrear(Eleccion eleccion) {
    m_crear = eleccion;
    m_numeroFalta = false;
    if (eleccion == Eleccion::Si) {
        m_margenDialogo = QStringLiteral("30");
        runAction(this, QStringLiteral("Error al crear la orden: "), _mostrarDialogoCrearOrden());
    } else {
        m_costosBox->setChecked(false);
    }
    refresh();
}

QCoro::Task<> ProductoDetailScreen::_mostrarDialogoCrearOrden() {
    ScreenGuard guard(this);
    crear_orden::Textos textos{m_ordenBox->text(), m_fechaNueva, m_margenDialogo};
    auto dialogo = crear_orden::mostrarDialogoHost(this, crear_orden::Copia::Producto, &textos);
    const std::optional<Orden> creada = co_await std::move(dialogo);
    if (!guard) co_return;
    m_fechaNueva = textos.fecha;
    m_margenDialogo = textos.margen;
    m_ordenBox->edit()->blockSignals(true);
    m_ordenBox->edit()->setText(creada ? creada->numero.value_or(QString()) : QString());
    m_ordenBox->edit()->blockSignals(false);
    if (!creada) co_return;
    m_ordenSeleccionada = creada;
    const double m = creada->descuento.value_or(0);
    m_costo->setText(Utils::formatCurrency(lenient(m_precioText->text()) * (100 - m) / 100, 0, m_pais));
    m_margenDialogo = QString::number(qint64(stock::redondear(m)));
    m_margen->setText(m_margenDialogo);
    m_costoFalta = m_margenFalta = m_numeroFalta = false;
    m_noEncontrada = false;
    m_crear = Eleccion::No;
    crear_orden::insertarOrden(m_ordenes, m_ultimas, *creada);
    m_ordenBox->setOrdenes(m_ordenes);
    m_ordenBox->setUltimasOrdenes(m_ultimas);
    refresh();
    SnackBar::success(this, QStringLiteral("Orden creada exitosamente"), 2000);
}

QCoro::Task<> ProductoDetailScreen::_validarOrden() {
    const QString numero = m_ordenBox->text();
    if (numero.isEmpty()) co_return;
    ScreenGuard guard(this);
    m_busy = true;
    m_noEncontrada = false;
    refresh();
    const std::optional<QString> token = co_await AuthService::getToken();
    if (!guard) co_return;
    if (!token) {
        SnackBar::error(this, QStringLiteral("Error al validar la orden: No se encontró el token"));
    } else {
        OrdenService service;
        auto buscando = service.buscarOrdenPorNumero(numero);
        const auto r = co_await std::move(buscando);
        if (!guard) co_return;
        if (r.success && r.data) m_ordenSeleccionada = r.data;
        else m_noEncontrada = true;
    }
    m_busy = false;
    refresh();
}

QCoro::Task<> ProductoDetailScreen::agregar() {
    if (m_busy) co_return;
    ScreenGuard guard(this);
    if (!m_costosBox->isChecked()) {
        bool mostrar = true;
        try {
            mostrar = AppContext::instance().preferences().getBool(QStringLiteral("showAsociarOrdenDialog")).value_or(true);
        } catch (const std::exception&) {
        }
        if (mostrar) {
            const std::optional<bool> answer = co_await mostrarAvisoAsociarOrden(this);
            if (!guard || answer != true) co_return;
        }
    }
    co_await _agregarInventario();
}

QCoro::Task<> ProductoDetailScreen::_agregarInventario() {
    if (m_busy) co_return;
    ScreenGuard guard(this);
    const bool conCostos = m_costosBox->isChecked();
    if (conCostos) {
        m_costoFalta = m_costo->text().isEmpty();
        m_margenFalta = m_margen->text().isEmpty();
        m_numeroFalta = m_ordenBox->text().isEmpty() && m_crear != Eleccion::No;
        refresh();
        if (m_crear != Eleccion::No) {
            co_await _validarOrden();
            if (!guard || m_noEncontrada) co_return;
        }
        if (m_costoFalta || m_margenFalta || m_numeroFalta) co_return;
    }
    const double precio = lenient(m_precioText->text());
    // The cost is read before anything is written: an unreadable one stops the add.
    std::optional<double> costoTecleado;
    if (conCostos) {
        costoTecleado = stock::leerDinero(m_costo->text());
        if (!costoTecleado) {
            SnackBar::error(this, QStringLiteral("Error al registrar inventario."));
            co_return;
        }
    }
    m_busy = true;
    refresh();
    const qint64 cantidad = m_cantidad;
    const Producto producto = m_producto;
    std::optional<Orden> orden = m_ordenSeleccionada;
    bool navegar = false;
    try {
        auto leyendoSesion =
            Session::require(QStringLiteral("No se encontró el token"), QStringLiteral("No se encontró el ID de la consultora"));
        const Session::Ids session = co_await std::move(leyendoSesion);
        ConsultoraService consultoras;
        auto leyendo = consultoras.getConsultora(session.consultoraId);
        const Consultora consultora = co_await std::move(leyendo);
        if (!conCostos) {
            auto buscando = stock::obtenerOrdenDefault(m_ordenes, models::Related<Consultora>::ofRecord(consultora));
            const ServiceResultOf<Orden> porDefecto = co_await std::move(buscando);
            if (!porDefecto.success || !porDefecto.data) throw ServiceException(porDefecto.errorMessage);
            orden = porDefecto.data;
        }
        InventarioService inventarios;
        auto registrando = inventarios.registrarInventario(session.token, consultora, producto, cantidad);
        const ServiceResultOf<Inventario> fila = co_await std::move(registrando);
        if (!fila.success || !fila.data) throw ServiceException(fila.errorMessage);
        if (!guard) co_return;
        SnackBar::success(this, QStringLiteral("Producto agregado al Catálogo"));
        if (!conCostos) m_ordenSeleccionada = orden;
        const double margen = orden ? orden->descuento.value_or(30) : 30;
        const double unitario = conCostos ? *costoTecleado : (1 - (orden ? orden->descuento.value_or(0) : 0) / 100) * precio;
        Costo lote;
        lote.id = 0;
        lote.fecha = AppContext::instance().clock().now().toLocalTime();
        lote.cantidad = cantidad;
        lote.inventario = models::Related<Inventario>::ofRecord(*fila.data);
        if (orden) lote.orden = models::Related<Orden>::ofRecord(*orden);
        lote.costo = stock::redondear(unitario);
        lote.nombreProducto = producto.nombre.value_or(QString());
        lote.precio = precio;
        lote.descuento = margen;
        lote.estado = QStringLiteral("agregado");
        CostoService costos;
        auto creando = costos.crearCosto(lote);
        const ServiceResultOf<Costo> creado = co_await std::move(creando);
        if (!guard) co_return;
        if (!creado.success) SnackBar::warning(this, QStringLiteral("No se pudo registrar el costo: ") + creado.errorMessage);
        navegar = true;
    } catch (const std::exception& e) {
        qCDebug(lcUi).noquote() << "agregar al catálogo:" << failureText(e);
        if (guard) SnackBar::error(this, QStringLiteral("Error al registrar inventario."));
    }
    if (!guard) co_return;
    m_busy = false;
    refresh();
    if (!navegar) co_return;
    Navigator* nav = Navigator::of(this);
    if (!nav) co_return;
    if (m_orden) {
        nav->pushReplacement(new OrdenDetalleScreen(*m_orden));
    } else if (m_factura) {
        auto preguntando = ConfirmDialog::show(this, QStringLiteral("Confirmación"),
                                               QStringLiteral("Producto agregado al Catálogo.\nYa lo puedes agregar a la factura."),
                                               QStringLiteral("Volver"));
        const std::optional<bool> answer = co_await std::move(preguntando);
        if (guard && answer == true)
            nav->pushReplacement(new PlaceholderScreen(QStringLiteral("Seleccionar producto"),
                                                       QStringLiteral("SelectInventarioScreen"), true));
    } else {
        auto preguntando = ConfirmDialog::show(this, QStringLiteral("Confirmación"),
                                               QStringLiteral("Producto agregado al Catálogo.\n¿A dónde deseas ir?"),
                                               QStringLiteral("Ir a Productos"), QStringLiteral("Ir a Mi Catálogo"), false);
        const std::optional<bool> answer = co_await std::move(preguntando);
        if (!guard || !answer) co_return;
        if (*answer) nav->pushReplacement(new ProductosScreen(std::nullopt, std::nullopt));
        else nav->pushReplacement(new InventariosScreen);
    }
}
