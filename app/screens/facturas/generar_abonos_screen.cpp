/*
 * Turns what is still owed on one receipt into a plan of instalments, lets her correct the rows
 * one at a time, and sends the plan to be stored. The rows live in m_preview, and m_textos runs
 * parallel to it with the amounts she typed; mostrarPreview sizes both again for a new plan. Row
 * edits go through reemplazarFila, which has ponerFilas copy the rows to the list model and
 * mostrarFila fill the editors below the list. guardarAbonos checks the rows, locks the controls
 * through fijar and reads m_progreso after a failure to tell what was stored.
 */
#include "screens/facturas/generar_abonos_screen.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "providers/pais_provider.h"
#include "screens/facturas/factura_ui.h"
#include "services/recibo_acciones.h"
#include "screens/common/screen_action.h"
#include "screens/common/screen_guard.h"
#include "screens/common/screen_links.h"
#include "screens/facturas/abono_campos.h"
#include "screens/facturas/abono_plan.h"
#include "screens/facturas/abono_widgets.h"
#include "screens/facturas/item_factura_precios.h"
#include "services/abono_service.h"
#include "services/http/service_exception.h"
#include "services/session.h"
#include "utils/log.h"
#include "widgets/app_bar.h"
#include "widgets/busy_button.h"
#include "widgets/card.h"
#include "widgets/confirm_dialog.h"
#include "widgets/controls.h"
#include "widgets/form_field.h"
#include "widgets/list_row_delegate.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"

namespace {

// The initializer exists for its side effect: it registers the function that builds this screen
// while the program's statics are set up. The comma operator drops the result of set() and leaves
// true for the constant.
const bool generarAbonosLinked =
    (ScreenLinks::generarAbonos().set([](Factura f) { return new GenerarAbonosScreen(std::move(f)); }), true);

// The most rows the list is tall enough to show; a longer plan scrolls inside it.
constexpr int kPlanFilasVisibles = 6;

QCoro::Task<> planAvisarCompleto(QWidget* context) {
    auto avisando = ConfirmDialog::show(context, ConfirmDialog::Segura, QStringLiteral("Plan de pagos completo"),
                                        QStringLiteral("Los abonos registrados ya cubren el total de la factura. "
                                                       "No es posible generar más abonos."),
                                        QStringLiteral("Aceptar"), std::nullopt, false);
    co_await std::move(avisando);
}

}  // namespace

// The rows have no id to give before they are stored, so the function passed to the base returns
// an empty string. The plan is complete in memory, hence no further page to ask for.
AbonoPlanModel::AbonoPlanModel(QString pais, QObject* parent)
    : PagedListModel<Abono>([](const Abono&) { return QString(); }, {}, parent), m_pais(std::move(pais)) {
    setHasMore(false);
}

// Rows that are not instalments, and roles not handled here, get the base model's answer. Numbers
// shown are the row index plus one, so index 0 reads "Abono #1".
QVariant AbonoPlanModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !isItemRow(index.row())) return PagedListModel<Abono>::data(index, role);
    const Abono& a = at(index.row());
    switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole:
            return QStringLiteral("Abono #") + QString::number(index.row() + 1);
        case SubtitleRole: {
            // A refused text is shown as she typed it, never as a part of it that reads.
            const size_t row = size_t(index.row());
            // m_rechazados is set apart from the items and can be shorter than the list, so the
            // size is tested before it is read. A row refused with "12x" shows «12x» here, while
            // its Abono still holds the last accepted amount.
            const QString valor = row < m_rechazados.size() && m_rechazados[row]
                                      ? QStringLiteral("Valor no válido: «%1»").arg(*m_rechazados[row])
                                      : QStringLiteral("Valor: ") + ItemFacturaPrecios::dinero(double(a.valor), m_pais);
            return valor + QStringLiteral(" - Fecha: ") + AbonoCampos::fechaCorta(a.fecha) +
                   (AbonoCampos::esPagado(a.estado) ? QStringLiteral(" · Pagado") : QString());
        }
        // Joins title and subtitle, so a screen reader also hears the amount or the refused text,
        // the date and the paid mark.
        case Qt::AccessibleTextRole:
            return data(index, Qt::DisplayRole).toString() + QStringLiteral(", ") +
                   data(index, SubtitleRole).toString();
        default:
            return PagedListModel<Abono>::data(index, role);
    }
}

// The order matters: buildLayout hands m_pais to the money field and to the list model, and
// mostrarPreview uses the widgets that buildLayout creates. With no plan yet, mostrarPreview hides
// the preview panel.
GenerarAbonosScreen::GenerarAbonosScreen(Factura factura, QWidget* parent)
    : QWidget(parent), m_factura(std::move(factura)) {
    setObjectName(QStringLiteral("GenerarAbonosScreen"));
    FacturaUi::marcarRecibo(this, m_factura.id);
    m_pais = PaisProvider::instance().pais();
    buildLayout();
    mostrarPreview();
    m_cuotas->edit()->setFocus();
}

// The notice can outlive the action that raised it, so it is dismissed together with the screen it
// speaks for.
GenerarAbonosScreen::~GenerarAbonosScreen() {
    if (m_aviso) m_aviso->dismiss();
}

void GenerarAbonosScreen::buildLayout() {
    auto* bar = new AppBar(QStringLiteral("Generar Abonos Programados"));
    connect(bar, &AppBar::backRequested, this, [this] { handleBack(); });
    m_columns = AbonoWidgets::paginaDeFormulario(this, bar, 16);

    auto* formCard = new Card;
    formCard->setMinimumWidth(300);
    formCard->setMaximumWidth(560);
    auto* form = formCard->body();
    form->setSpacing(12);
    m_cuotas = new FormField(QStringLiteral("Número de Cuotas"));
    m_cuotas->setObjectName(QStringLiteral("planCuotas"));
    form->addWidget(m_cuotas);
    m_primerAbono = new FormField(QStringLiteral("Valor del Primer Abono"));
    m_primerAbono->setObjectName(QStringLiteral("planPrimerAbono"));
    m_primerAbono->edit()->setFont(Theme::font(12, QFont::Bold));
    m_primerAbono->edit()->setText(QStringLiteral("0"));
    AbonoWidgets::conectarDinero(m_primerAbono->edit(), m_pais);
    form->addWidget(m_primerAbono);
    m_periodo = new QComboBox;
    m_periodo->setObjectName(QStringLiteral("planPeriodo"));
    m_periodo->setAccessibleName(QStringLiteral("Periodo de Pago"));
    // The item shows the capitalized name but carries the raw one as its data; generarAbonos reads
    // the data, so the label can change without touching the plan.
    for (const QString& p : AbonoPlan::periodos()) m_periodo->addItem(AbonoPlan::capitalize(p), p);
    m_periodo->setCurrentIndex(int(AbonoPlan::periodos().indexOf(AbonoPlan::periodoInicial())));
    form->addWidget(new FormField(FormField::Look::Standard, QStringLiteral("Periodo de Pago"), m_periodo));
    m_recordatorio = new ToggleSwitch;
    m_recordatorio->setObjectName(QStringLiteral("planRecordatorio"));
    m_recordatorio->setChecked(true);
    form->addWidget(AbonoWidgets::filaInterruptor(m_recordatorio, QStringLiteral("Recordatorio"),
                                                  QStringLiteral("Activar recordatorio para los abonos")));
    m_generar = new QPushButton(QStringLiteral("Generar Abonos"));
    m_generar->setObjectName(QStringLiteral("planGenerar"));
    m_generar->setMinimumSize(100, 50);
    Theme::setVariant(m_generar, QStringLiteral("filled"));
    connect(m_generar, &QPushButton::clicked, this, &GenerarAbonosScreen::generarAbonos);
    form->addWidget(m_generar, 0, Qt::AlignHCenter);
    FormField::submitOnEnter(formCard, [this] { generarAbonos(); });
    m_columns->addWidget(formCard, 1, Qt::AlignTop);

    // An outlined panel, not a shadowed card: the preview changes with every
    // plan, and a shadow of its size is blurred again at each change.
    m_previewPanel = new QFrame;
    m_previewPanel->setObjectName(QStringLiteral("planPreview"));
    m_previewPanel->setMinimumWidth(300);
    Theme::setSurface(m_previewPanel, "outlined");
    auto* preview = new QVBoxLayout(m_previewPanel);
    preview->setContentsMargins(16, 16, 16, 16);
    preview->setSpacing(10);
    auto* heading = new QLabel(QStringLiteral("Abonos Generados"));
    Theme::setRole(heading, "heading");
    preview->addWidget(heading);
    m_model = new AbonoPlanModel(m_pais, this);
    m_lista = new QListView;
    m_lista->setObjectName(QStringLiteral("planLista"));
    m_lista->setAccessibleName(QStringLiteral("Abonos Generados"));
    m_lista->setFrameShape(QFrame::NoFrame);
    m_lista->setItemDelegate(new ListRowDelegate(m_lista));
    m_lista->setModel(m_model);
    m_lista->setSelectionMode(QAbstractItemView::SingleSelection);
    // Lets the view measure one row for all of them. mostrarPreview leans on the same rule when it
    // multiplies the height of row 0.
    m_lista->setUniformItemSizes(true);
    m_lista->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Must come after setModel, which gives the view a new selection model; a connection made
    // earlier would listen to the old one.
    connect(m_lista->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { seleccionarFila(current.row()); });
    preview->addWidget(m_lista);

    m_filaTitulo = new QLabel;
    m_filaTitulo->setObjectName(QStringLiteral("planFilaTitulo"));
    m_filaTitulo->setFont(Theme::font(11, QFont::DemiBold));
    preview->addWidget(m_filaTitulo);
    m_filaValor = new FormField(QStringLiteral("Valor"));
    m_filaValor->setObjectName(QStringLiteral("planFilaValor"));
    m_filaValor->edit()->setFont(Theme::font(11, QFont::Bold));
    // textEdited fires for her typing but not for setText, so mostrarFila can fill the field
    // without this slot taking the text for an edit.
    connect(m_filaValor->edit(), &QLineEdit::textEdited, this, &GenerarAbonosScreen::setValorFila);
    preview->addWidget(m_filaValor);
    m_filaFecha = new AbonoFechaTile;
    m_filaFecha->setObjectName(QStringLiteral("planFilaFecha"));
    connect(m_filaFecha, &QPushButton::clicked, this, [this] { runAction(this, QString(), seleccionarFechaFila()); });
    preview->addWidget(m_filaFecha);
    m_filaEstado = AbonoWidgets::estadoCombo(QStringLiteral("Pendiente"));
    m_filaEstado->setObjectName(QStringLiteral("planFilaEstado"));
    // activated fires when she picks an entry, not when mostrarFila sets the text, so showing a
    // row does not write to it.
    connect(m_filaEstado, &QComboBox::activated, this, [this] { setEstadoFila(m_filaEstado->currentText()); });
    preview->addWidget(new FormField(FormField::Look::Standard, QStringLiteral("Estado"), m_filaEstado));
    m_filaRecordatorio = new ToggleSwitch;
    m_filaRecordatorio->setObjectName(QStringLiteral("planFilaRecordatorio"));
    // toggled also fires when code changes the switch, unlike the signals used for the amount and
    // the state; mostrarFila therefore blocks it while filling the editors.
    connect(m_filaRecordatorio, &QAbstractButton::toggled, this, &GenerarAbonosScreen::setRecordatorioFila);
    preview->addWidget(AbonoWidgets::filaInterruptor(m_filaRecordatorio, QStringLiteral("Recordatorio"),
                                                     QStringLiteral("Activar recordatorio para este abono")));
    m_guardar = new BusyButton(QStringLiteral("Guardar Abonos"));
    m_guardar->setObjectName(QStringLiteral("planGuardar"));
    connect(m_guardar, &BusyButton::clicked, this,
            [this] { runAction(this, QStringLiteral("Error al guardar los abonos: "), guardarAbonos()); });
    preview->addWidget(m_guardar);
    m_columns->addWidget(m_previewPanel, 1, Qt::AlignTop);
}

// Form and preview stand side by side above 900 pixels of width; at 900 exactly they are still
// stacked.
void GenerarAbonosScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_columns->setDirection(width() > 900 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

void GenerarAbonosScreen::generarAbonos() {
    if (bloqueado()) return;  // the rows that went out stay the plan
    // Both fields are checked and both errors set before leaving, so an error that no longer
    // applies is cleared even when the other field fails. Focus goes to the first wrong field in
    // form order.
    const QString errorCuotas = AbonoPlan::errorCuotas(m_cuotas->text());
    QString errorPrimero = AbonoPlan::errorPrimerAbono(m_primerAbono->text(), m_factura.total, m_pais);
    m_cuotas->setError(errorCuotas);
    m_primerAbono->setError(errorPrimero);
    if (!errorCuotas.isEmpty() || !errorPrimero.isEmpty()) {
        (errorCuotas.isEmpty() ? m_primerAbono : m_cuotas)->edit()->setFocus();
        return;
    }
    // The dereference relies on errorCuotas having accepted the text just above; keep this line
    // after that check.
    const int cuotas = int(*ItemFacturaPrecios::entero(m_cuotas->text()));
    const qint64 primero = ItemFacturaPrecios::leerDinero(m_primerAbono->text(), m_pais).value_or(0);
    const qint64 saldo = AbonoPlan::saldo(m_factura);
    if (saldo <= 0) {
        // The dialog is started but not awaited here, so the old preview is dropped without
        // waiting for her answer.
        runAction(this, QString(), planAvisarCompleto(this));
        m_preview.clear();
        mostrarPreview();
        return;
    }
    // More than what is owed cannot be a first payment: the plan would end
    // with the receipt paid beyond its total.
    errorPrimero = AbonoPlan::errorPrimerAbonoSaldo(primero, saldo, m_pais);
    // The first check measured the amount against the receipt's total, this one against the
    // balance. With a total of 100000 and a balance of 20000, a first payment of 50000 is within
    // the total and still more than what is owed.
    if (!errorPrimero.isEmpty()) {
        m_primerAbono->setError(errorPrimero);
        m_primerAbono->edit()->setFocus();
        return;
    }
    m_preview = AbonoPlan::generar(m_factura, primero, cuotas, m_periodo->currentData().toString(),
                                   m_recordatorio->isChecked());
    mostrarPreview();
}

// Starts over with whatever m_preview holds, possibly nothing: typed texts are forgotten and the
// first row becomes current. An edit to one row must go through reemplazarFila instead, which
// keeps the texts of the others.
void GenerarAbonosScreen::mostrarPreview() {
    m_previewPanel->setVisible(!m_preview.empty());
    // Has to precede ponerFilas, which looks up the texts by row; old ones would mark rows of the
    // new plan as refused.
    m_textos.assign(m_preview.size(), std::nullopt);
    ponerFilas();
    // Whole rows only, as tall as the delegate paints them (two lines each).
    const int filas = std::min(int(m_preview.size()), kPlanFilasVisibles);
    // The hint is asked of the view, so the model must already hold the rows. A plan of 10 rows
    // gets the height of 6, one of 3 the height of 3, and an empty one a single default row.
    const int alto = m_preview.empty() ? ListRowDelegate::kRowHeight : m_lista->sizeHintForRow(0);
    const QMargins margenes = m_lista->contentsMargins();
    m_lista->setFixedHeight(std::max(1, filas) * alto + margenes.top() + margenes.bottom());
    // Forgets the old row before the selection signal sets the new one. The closing mostrarFila is
    // what clears the title and disables the editors when the plan is empty.
    m_filaActual = -1;
    if (!m_preview.empty()) m_lista->setCurrentIndex(m_model->index(0));
    mostrarFila();
}

// Reached both from the list's selection signal and from filasValidas. Setting the current index
// calls back into this method, but by then the rows match and it goes no deeper. A cleared
// selection arrives as -1 and is ignored.
void GenerarAbonosScreen::seleccionarFila(int row) {
    if (row < 0 || size_t(row) >= m_preview.size()) return;
    if (m_lista->currentIndex().row() != row) m_lista->setCurrentIndex(m_model->index(row));
    m_filaActual = row;
    mostrarFila();
}

// Copies the current row into the editors and decides whether they can be used. It runs after each
// edit as well as on a change of row, so it must not disturb a field she is typing in or set off
// the slots that write rows.
void GenerarAbonosScreen::mostrarFila() {
    const bool hay = m_filaActual >= 0 && size_t(m_filaActual) < m_preview.size();
    for (QWidget* w : std::initializer_list<QWidget*>{m_filaValor, m_filaFecha, m_filaEstado, m_filaRecordatorio})
        w->setEnabled(hay && !bloqueado());
    if (!hay) {
        m_filaTitulo->clear();
        return;
    }
    const size_t row = size_t(m_filaActual);
    const Abono& fila = m_preview[row];
    m_filaTitulo->setText(QStringLiteral("Abono #") + QString::number(m_filaActual + 1));
    // The row's own text, a refused one with its reason, whichever row she
    // comes from.
    const QString texto = m_textos[row].value_or(ItemFacturaPrecios::dinero(double(fila.valor), m_pais));
    // While she types, the field already equals the stored text and is left alone; setText would
    // move her cursor to the end at every key.
    if (m_filaValor->text() != texto) {
        m_filaValor->edit()->setText(texto);
        m_filaValor->setError(QString());
    }
    // Runs for any row with typed text, valid or not: an accepted text yields an empty error,
    // which removes the one left by an earlier key.
    if (m_textos[row]) m_filaValor->setError(errorTexto(row));
    m_filaFecha->setFecha(fila.fecha);
    m_filaEstado->setCurrentText(fila.estado);
    // Without the blocker, setChecked would emit toggled, and setRecordatorioFila would write the
    // row and come back here in the middle of the update.
    const QSignalBlocker block(m_filaRecordatorio);
    m_filaRecordatorio->setChecked(fila.recordatorio);
    // A paid row cannot have its reminder switched on, which matches setEstadoFila switching it
    // off.
    m_filaRecordatorio->setEnabled(!bloqueado() && !AbonoCampos::esPagado(fila.estado));
}

// Refused texts are handed over before the items, so that a view refreshed by the new items reads
// the matching list. errorTexto is non-empty only for a row that has typed text, which makes the
// dereference valid.
void GenerarAbonosScreen::ponerFilas() {
    std::vector<std::optional<QString>> rechazados(m_preview.size());
    for (size_t i = 0; i < m_preview.size(); ++i)
        if (!errorTexto(i).isEmpty()) rechazados[i] = *m_textos[i];
    m_model->setRechazados(std::move(rechazados));
    m_model->setItems(QList<Abono>(m_preview.begin(), m_preview.end()));
}

// Empty means "nothing typed" as well as "typed and accepted". Generated amounts are not judged
// here; filasValidas checks those separately.
QString GenerarAbonosScreen::errorTexto(size_t row) const {
    if (row >= m_textos.size() || !m_textos[row]) return {};
    return AbonoCampos::errorValorAbono(*m_textos[row], m_pais);
}

// The one way an edit reaches m_preview: the row is replaced, the model refilled and the selection
// put back where it was. Does nothing when no row is current.
void GenerarAbonosScreen::reemplazarFila(const Abono& fila) {
    if (m_filaActual < 0 || size_t(m_filaActual) >= m_preview.size()) return;
    m_preview[size_t(m_filaActual)] = fila;
    const int row = m_filaActual;
    ponerFilas();
    // Restoring the selection would otherwise run seleccionarFila, and with it mostrarFila, once
    // more than needed.
    const QSignalBlocker block(m_lista->selectionModel());
    m_lista->setCurrentIndex(m_model->index(row));
    m_filaActual = row;
    mostrarFila();
}

void GenerarAbonosScreen::setValorFila(const QString& text) {
    if (m_filaActual < 0 || size_t(m_filaActual) >= m_preview.size()) return;
    // Read and checked as the single instalment's "Valor". The row holds
    // the text as typed: a refused one stays refused, with its reason, and
    // the amount a part of it read (typed key by key) is neither shown nor
    // saved.
    const size_t row = size_t(m_filaActual);
    m_textos[row] = text;
    Abono fila = m_preview[row];
    // A refused text leaves the last accepted amount in place. After "500" and then "500x" the row
    // still holds 500, but the text in m_textos makes filasValidas stop the save.
    if (errorTexto(row).isEmpty()) fila.valor = *ItemFacturaPrecios::leerDinero(text, m_pais);
    reemplazarFila(fila);
}

bool GenerarAbonosScreen::filasValidas() {
    const auto mostrarRechazo = [this](size_t row, const QString& error) {
        // Selecting comes first because mostrarFila rewrites the field and its error; an error set
        // before that could be lost.
        seleccionarFila(int(row));
        m_filaValor->setError(error);
        m_filaValor->edit()->setFocus();
    };
    // A row holding a text the field refused: she sees it, and why.
    for (size_t i = 0; i < m_preview.size(); ++i)
        if (const QString error = errorTexto(i); !error.isEmpty()) {
            mostrarRechazo(i, error);
            return false;
        }
    // A generated row can be 0 too (more instalments than pesos owed).
    for (size_t i = 0; i < m_preview.size(); ++i) {
        // This pass looks at the amounts themselves, so it also catches rows she never typed in,
        // which the first pass skips.
        const QString error = AbonoService::errorValor(m_preview[i].valor);
        if (error.isEmpty()) continue;
        mostrarRechazo(i, error);
        return false;
    }
    return true;
}

QCoro::Task<> GenerarAbonosScreen::seleccionarFechaFila() {
    if (m_filaActual < 0) co_return;
    ScreenGuard guard(this);
    // The row is remembered across the wait: the date goes to the one the picker was opened for,
    // even if the selection has moved. After the wait the screen may be gone, the choice cancelled
    // or the plan shorter, so all three are tested before anything is touched.
    const int row = m_filaActual;
    auto eligiendo = AbonoWidgets::elegirFecha(this, m_preview[size_t(row)].fecha);
    const std::optional<QDateTime> elegida = co_await std::move(eligiendo);
    if (!guard || !elegida || size_t(row) >= m_preview.size()) co_return;
    m_filaActual = row;
    Abono fila = m_preview[size_t(row)];
    fila.fecha = *elegida;
    reemplazarFila(fila);
}

void GenerarAbonosScreen::setEstadoFila(const QString& estado) {
    if (m_filaActual < 0) return;
    Abono fila = m_preview[size_t(m_filaActual)];
    fila.estado = estado;
    // Marking a row paid drops its reminder for good: going back to another state enables the
    // switch but does not turn it on again.
    if (AbonoCampos::esPagado(estado)) fila.recordatorio = false;
    reemplazarFila(fila);
}

void GenerarAbonosScreen::setRecordatorioFila(bool on) {
    if (m_filaActual < 0) return;
    Abono fila = m_preview[size_t(m_filaActual)];
    fila.recordatorio = on;
    reemplazarFila(fila);
}

QCoro::Task<> GenerarAbonosScreen::guardarAbonos() {
    // filasValidas stands last because it moves the selection and the focus when it fails; that
    // must not happen during a running save.
    if (m_preview.empty() || m_saving || !filasValidas()) co_return;
    ScreenGuard guard(this);
    m_saving = true;
    m_guardar->setBusy(true);
    // Locked from here: an edit made meanwhile would change the rows a retry sends.
    fijar();
    std::vector<AbonoService::AbonoPlan> plan;
    for (const Abono& a : m_preview) plan.push_back({a.valor, a.fecha, QString(), a.estado, a.recordatorio});
    std::optional<Factura> guardada;
    bool perdida = false;  // it went out and its answer was lost
    try {
        const QString token = co_await Session::requireToken(QStringLiteral("No hay token de autenticación"));
        AbonoService abonos;
        // m_progreso goes along on every attempt, and the same object is read afterwards by
        // guardados() and by the messages below. Clearing it between attempts would lose the
        // record of which rows are already stored.
        auto guardando = abonos.registrarPlan(token, m_factura.id.value_or(0), std::move(plan), m_progreso);
        guardada = co_await std::move(guardando);
    } catch (const ReciboAcciones::Rechazo& e) {
        // The screen may have been destroyed during the wait, so the guard is tested before any
        // member is used, here and after the try block.
        if (!guard) co_return;
        m_saving = false;
        m_guardar->setBusy(false);
        if (m_aviso) m_aviso->dismiss();
        // Annulled or deleted: nothing of the plan can be saved any more.
        m_cerrado = ReciboAcciones::cerrado(e);
        m_guardar->setEnabled(!m_cerrado);
        // The stored receipt replaces ours only when no row went out and the receipt is still
        // open; generarAbonos then works out the balance from it. For this one message the preview
        // is dropped too, while other refusals leave her rows on screen.
        if (!enviado() && e.factura() && !m_cerrado) {
            // Nothing of this plan is owed: the next one is made on the receipt as stored.
            m_factura = *e.factura();
            if (e.message() == ReciboAcciones::kAbonosAnterioresHechos) {
                m_preview.clear();
                mostrarPreview();
            }
        }
        // Called again now that m_saving is false, so the controls open up if nothing else keeps
        // the plan locked.
        fijar();
        m_aviso = SnackBar::error(this, e.message(), guardados() > 0 ? 8000 : 4000);
        co_return;
    } catch (const std::exception& e) {
        // Other failures do not leave here: guardada stays empty and the code after the try block
        // picks the message.
        qCDebug(lcUi).noquote() << "guardar plan:" << failureText(e);
        perdida = esRespuestaPerdida(e);
    }
    if (!guard) co_return;
    m_saving = false;
    m_guardar->setBusy(false);
    if (!guardada) {
        fijar();
        const int hechos = guardados();
        const int filas = int(m_progreso->creados.size());
        // A lost answer is tested first, since the count may then fall short of what was stored.
        // With 5 rows, 2 stored and rechazada at index 2, the message reads 2 of 5 and names #3.
        // The test for all rows stored also requires hechos > 0, so 0 of 0 ends in the plain
        // error.
        if (perdida)
            m_aviso = SnackBar::warning(this, FacturaUi::kCambioQuizaGuardado, 8000);
        else if (hechos > 0 && m_progreso->rechazada)
            // The refused row is not sent again: only the balance is left.
            m_aviso = SnackBar::warning(
                this,
                QStringLiteral("Se guardaron %1 de %2 abonos; el servidor rechazó el abono #%3 y los demás no se "
                               "guardaron. El saldo del recibo quedó pendiente: «Guardar Abonos» lo completa sin "
                               "repetir ningún abono.")
                    .arg(hechos)
                    .arg(filas)
                    .arg(*m_progreso->rechazada + 1),
                8000);
        else if (hechos > 0 && hechos == filas)
            m_aviso = SnackBar::warning(
                this,
                QStringLiteral("Los abonos quedaron guardados, pero el saldo del recibo quedó pendiente. "
                               "«Guardar Abonos» lo completa sin repetir ningún abono."),
                8000);
        else if (hechos > 0)
            m_aviso = SnackBar::warning(
                this,
                QStringLiteral("Se guardaron %1 de %2 abonos; los demás y el saldo del recibo quedaron "
                               "pendientes. «Guardar Abonos» los completa sin repetir ninguno.")
                    .arg(hechos)
                    .arg(filas),
                8000);
        else
            m_aviso = SnackBar::error(this, QStringLiteral("Error al guardar los abonos."), 4000);
        co_return;
    }
    // Set before the dialog is awaited, so a back gesture from here on leaves without the question
    // about losing the plan.
    m_guardado = true;
    if (m_aviso) m_aviso->dismiss();
    auto confirmando = ConfirmDialog::show(this, ConfirmDialog::Segura, QStringLiteral("Confirmación"),
                                           QStringLiteral("Los abonos se han registrado exitosamente."),
                                           QStringLiteral("Volver a la Factura"), std::nullopt, false);
    co_await std::move(confirmando);
    if (!guard) co_return;
    // The stored receipt travels back as the screen's result, so the screen below can show it
    // without asking for it again.
    if (Navigator* nav = Navigator::of(this)) nav->popScreen(this, QVariant::fromValue(*guardada));
}

// creados has one optional per row, and only the filled ones are stored instalments: two filled
// entries and one empty give 2.
int GenerarAbonosScreen::guardados() const {
    return int(std::count_if(m_progreso->creados.begin(), m_progreso->creados.end(),
                             [](const std::optional<Abono>& a) { return a.has_value(); }));
}

void GenerarAbonosScreen::fijar() {
    // While a save runs, and once one went out, her preferences keep these
    // rows until they are stored: changed here, they would no longer be the
    // rows a retry finds.
    for (QWidget* w : std::initializer_list<QWidget*>{m_cuotas, m_primerAbono, m_periodo, m_recordatorio, m_generar})
        w->setEnabled(!bloqueado());
    // The editors of the current row follow the same lock, but mostrarFila owns them because they
    // also depend on there being a row.
    mostrarFila();
}

// Returns true on every path, so the gesture counts as handled even when she stays. The question
// is asked only for a plan that exists here and nowhere else.
bool GenerarAbonosScreen::handleBack() {
    // The save under way decides what is owed; she leaves once it answers.
    if (m_saving) return true;
    // Rows that went out are kept until stored ("Reintentar" on the receipt
    // finishes them): nothing is lost by leaving.
    if (m_preview.empty() || m_guardado || enviado() || m_cerrado) {
        if (Navigator* nav = Navigator::of(this)) nav->popScreen(this);
        return true;
    }
    runAction(this, QString(), salir());
    return true;
}

QCoro::Task<> GenerarAbonosScreen::salir() {
    ScreenGuard guard(this);
    auto preguntando = ConfirmDialog::show(this, ConfirmDialog::Destructiva, QStringLiteral("¿Desea salir?"),
                                           QStringLiteral("Los abonos generados se perderán."), QStringLiteral("Sí"),
                                           QStringLiteral("No"), false);
    const std::optional<bool> respuesta = co_await std::move(preguntando);
    // Only an explicit "Sí" leaves. An empty optional also differs from true, so a dialog closed
    // without an answer keeps her on the screen.
    if (!guard || respuesta != true) co_return;
    if (Navigator* nav = Navigator::of(this)) nav->popScreen(this);
}
