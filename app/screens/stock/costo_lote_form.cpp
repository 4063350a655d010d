/*
 * Lets a screen register the cost of the units it adds: an order, a unit cost and the margin
 * between that cost and the price. Choosing or creating an order sets the cost from the price and
 * the order's discount. A typed cost goes the other way, through costoEditado, and onCostoEditado
 * and margenDesdeCosto turn it into a margin. The price is read through m_precio at the moment of
 * use, so a new price on the screen counts at the next calculation.
 */
#include "screens/stock/costo_lote_form.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/app_context.h"
#include "services/orden_service.h"
#include "services/stock_lotes.h"
#include "utils/clock.h"
#include "utils/log.h"
#include "utils/money.h"
#include "utils/pais.h"
#include "utils/utils.h"
#include "widgets/form_field.h"
#include "widgets/money_field.h"
#include "widgets/orden_search_box.h"
#include "widgets/theme.h"

CostoLoteForm::CostoLoteForm(QString pais, std::function<double()> precio, bool ordenObligatoria,
                             QString ordenFaltaTexto, QWidget* parent)
    : QWidget(parent), m_pais(std::move(pais)), m_precio(std::move(precio)) {
    // Taken in local time because the day can differ from the UTC one: 02:00 UTC is still the day
    // before at UTC-5.
    m_fechaDialogo = AppContext::instance().clock().now().toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_registrar = new QCheckBox(QStringLiteral("Registrar costos"));
    m_registrar->setObjectName(QStringLiteral("registrarCostos"));
    layout->addWidget(m_registrar);

    m_costos = new QWidget;
    auto* c = new QVBoxLayout(m_costos);
    c->setContentsMargins(0, 0, 0, 0);
    m_ordenBox = new OrdenSearchBox({}, {}, ordenObligatoria);
    m_ordenBox->setObjectName(QStringLiteral("ordenBox"));
    c->addWidget(m_ordenBox);
    m_ordenFaltaTexto = ordenFaltaTexto;
    m_ordenFalta = FormField::errorLine(ordenFaltaTexto);
    m_ordenFalta->hide();
    c->addWidget(m_ordenFalta);
    m_extras = new QVBoxLayout;
    m_extras->setContentsMargins(0, 0, 0, 0);
    c->addLayout(m_extras);
    auto* fields = new QHBoxLayout;
    m_costo = new FormField(QStringLiteral("Costo unitario"));
    m_costo->setObjectName(QStringLiteral("costoField"));
    m_costo->setAutoValidate(false);
    m_costo->edit()->setInputMethodHints(Qt::ImhDigitsOnly);
    m_margen = new FormField(QStringLiteral("% de ganancia"));
    m_margen->setObjectName(QStringLiteral("margenField"));
    m_margen->setAutoValidate(false);
    m_margen->edit()->setReadOnly(true);
    m_margen->edit()->setEnabled(false);
    m_margen->edit()->addAction(Theme::steadyIcon(QStringLiteral("percent"), Theme::iconGrey(), 16),
                                QLineEdit::TrailingPosition);
    fields->addWidget(m_costo, 1);
    fields->addWidget(m_margen, 1);
    c->addLayout(fields);
    // Hidden to match the unticked box, since toggled fires only on a change.
    m_costos->setVisible(false);
    layout->addWidget(m_costos);

    connect(m_registrar, &QCheckBox::toggled, m_costos, &QWidget::setVisible);
    MoneyField::vigilar(
        m_costo, [this] { return m_pais; }, 2,
        [this](std::optional<double>) {
            // setCostoTexto raises m_formatting around its write, so that a text set by the form
            // does not count as an edit of hers.
            if (!m_formatting) Q_EMIT costoEditado();
        });
}

bool CostoLoteForm::registrar() const { return m_registrar->isChecked(); }

void CostoLoteForm::setOrdenFalta(bool falta, const QString& texto) {
    m_ordenFalta->setText(texto.isEmpty() ? m_ordenFaltaTexto : texto);
    m_ordenFalta->setVisible(falta);
}

QString CostoLoteForm::dinero(double value) const { return Money::paraEditar(value, Pais::de(m_pais)); }

QCoro::Task<> CostoLoteForm::cargarOrdenes() {
    QPointer<CostoLoteForm> self(this);
    OrdenService service;
    auto listando = service.listarOrdenes();
    const auto result = co_await std::move(listando);
    // A failed listing keeps the orders already held.
    if (!self || !result.success || !result.data) co_return;
    setOrdenes(*result.data);
    qCDebug(lcUi) << "Órdenes cargadas: " << m_ordenes.size();
}

void CostoLoteForm::setOrdenes(std::vector<Orden> ordenes) {
    m_ordenes = std::move(ordenes);
    // Sorted before it is handed on, so ordenes() and the search box hold the same sequence.
    crear_orden::ordenarPorFecha(m_ordenes);
    m_ordenBox->setOrdenes(m_ordenes);
    m_ordenBox->setUltimasOrdenes(crear_orden::ultimasTres(m_ordenes));
}

void CostoLoteForm::setNumero(const QString& numero) {
    m_ordenBox->edit()->blockSignals(true);
    m_ordenBox->edit()->setText(numero);
    m_ordenBox->edit()->blockSignals(false);
}

void CostoLoteForm::aplicarDescuento(const Orden& orden, double precio) {
    const double d = orden.descuento.value_or(0);
    m_costo->setText(dinero(Money::costoConMargen(precio, d, Money::decimales(m_pais))));
    // Written after the cost: setting the cost can reach costoEditado, whose listener may work out
    // a margin of its own, and the order's discount has to be the one that stays. A missing
    // discount counts as 0.
    m_margen->setText(QString::number(qint64(stock::redondear(d))));
}

bool CostoLoteForm::seleccionar(const QString& numero) {
    auto it = std::find_if(m_ordenes.begin(), m_ordenes.end(),
                           [&](const Orden& o) { return o.numero && *o.numero == numero; });
    const bool found = it != m_ordenes.end();
    if (!found) {
        qCDebug(lcUi).noquote() << "No se encontró la orden con el número: " + numero;
    } else {
        m_seleccionada = *it;
        setNumero(numero);
        aplicarDescuento(*it, m_precio());
    }
    m_ordenBox->closeSuggestions();
    return found;
}

QString CostoLoteForm::aplicarCreada(const Orden& orden) {
    m_seleccionada = orden;
    setNumero(orden.numero.value_or(QString()));
    aplicarDescuento(orden, m_precio());
    std::vector<Orden> ultimas;
    crear_orden::insertarOrden(m_ordenes, ultimas, orden);
    m_ordenBox->setOrdenes(m_ordenes);
    m_ordenBox->setUltimasOrdenes(ultimas);
    return m_margen->text();
}

QCoro::Task<std::optional<Orden>> CostoLoteForm::crearOrden(QWidget* host, crear_orden::Copia copia) {
    QPointer<CostoLoteForm> self(this);
    // Carries the last date and margin into the dialog and brings back what she leaves there. It
    // lives in this coroutine, which waits for the dialog, so the pointer passed stays valid. Both
    // texts are kept even when she cancels.
    crear_orden::Textos textos{m_ordenBox->text(), m_fechaDialogo, m_margenDialogo};
    auto dialogo = crear_orden::mostrarDialogoHost(host, copia, &textos);
    const std::optional<Orden> creada = co_await std::move(dialogo);
    if (!self) co_return std::nullopt;
    m_fechaDialogo = textos.fecha;
    m_margenDialogo = textos.margen;
    if (!creada) {
        setNumero(QString());
        co_return std::nullopt;
    }
    // The created order's margin replaces the one she left, so the next dialog starts from it.
    m_margenDialogo = aplicarCreada(*creada);
    co_return creada;
}

bool CostoLoteForm::onCostoEditado() {
    const QString text = m_costo->text();
    if (text.isEmpty()) {
        m_margen->setText(QStringLiteral("0"));
        Q_EMIT costoVaciado();
        return false;
    }
    // The field regroups what she types and says at once what it refuses.
    return stock::leerDinero(text, m_pais).has_value();
}

void CostoLoteForm::margenDesdeCosto() {
    if (m_costo->text().isEmpty()) return;
    const double price = m_precio();
    const double cost = stock::leerDinero(m_costo->text(), m_pais).value_or(0);
    if (!(cost > 0 && price > 0)) return;
    // The margin is a share of the price, not of the cost: price 100 and cost 70 give 30. A cost
    // of 120 would give -20, so the margin shows 0 and the cost becomes 100.
    const double margen = stock::redondear((price - cost) / price * 100);
    if (margen < 0) {
        m_margen->setText(QStringLiteral("0"));
        // Through setCostoTexto, so that lowering the cost does not announce an edit and start
        // this calculation again.
        setCostoTexto(dinero(price));
    } else {
        m_margen->setText(QString::number(qint64(std::min(margen, 100.0))));
    }
}

void CostoLoteForm::setCostoTexto(const QString& text) {
    m_formatting = true;
    m_costo->setText(text);
    m_formatting = false;
}
