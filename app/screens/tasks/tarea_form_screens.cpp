/*
 * Builds the two task forms, one that creates a task for a client or prospect and one that edits a
 * stored task. Each constructor lays out the fields and queues a load that runs once the event
 * loop is reached: the create form needs the consultora before it can save, while the edit form
 * merely looks for a receipt to offer. Saving runs as a coroutine that closes the screen with true
 * on success and leaves the form as typed on failure. The screen may be gone after any co_await,
 * so the coroutines hold a ScreenGuard and check it before they touch members again.
 */
#include "screens/tasks/tarea_form_screens.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "navigator.h"
#include "platform/app_context.h"
#include "screens/common/screen_action.h"
#include "screens/common/screen_guard.h"
#include "screens/common/screen_links.h"
#include "services/consultora_service.h"
#include "services/factura_service.h"
#include "services/http/service_exception.h"
#include "services/session.h"
#include "utils/clock.h"
#include "utils/log.h"
#include "widgets/app_bar.h"
#include "widgets/busy_button.h"
#include "widgets/date_pickers.h"
#include "widgets/form_column.h"
#include "widgets/form_field.h"
#include "widgets/modal_overlay.h"
#include "widgets/readable_failure.h"
#include "widgets/snack_bar.h"
#include "widgets/spinner.h"
#include "widgets/theme.h"
#include "widgets/unsaved_changes.h"

namespace {

// The comma expression runs both registrations while static objects are initialised, so that
// ScreenLinks can build either screen. The final true merely gives the constant a value.
const bool tareaFormScreensLinked =
    (ScreenLinks::newTarea().set([](Cliente c, bool p) { return new NewTareaScreen(std::move(c), p); }),
     ScreenLinks::editTarea().set([](Tarea t, bool p) { return new EditTareaScreen(std::move(t), p); }), true);

namespace V = TareaVocabulario;

QString validarNombre(const QString& text) {
    // Only an empty title is refused; blanks are a title as typed.
    return text.isEmpty() ? QStringLiteral("Por favor ingrese un nombre") : QString();
}

// The buddy ties the label to its input, so a mnemonic in the label would focus the input and
// assistive tools can name it.
void addLabelled(QVBoxLayout* form, const QString& label, QWidget* input) {
    auto* l = new QLabel(label);
    l->setBuddy(input);
    form->addWidget(l);
    form->addWidget(input);
}

// Tab moves on to the next field instead of typing a tab. The height is three lines of the
// widget's font plus 18 for its frame and margins: 66 with a line spacing of 16.
QPlainTextEdit* descripcionEdit() {
    auto* edit = new QPlainTextEdit;
    edit->setObjectName(QStringLiteral("descripcion"));
    edit->setTabChangesFocus(true);
    const int line = edit->fontMetrics().lineSpacing();
    edit->setFixedHeight(line * 3 + 18);
    return edit;
}

// Shows `value`'s entry, or the list's first when it is not among them
// (`fallbackFirst`), or no entry.
void selectValue(QComboBox* combo, const QString& value, bool fallbackFirst) {
    const int at = combo->findData(value);
    // setCurrentIndex() does not emit activated(), the signal the edit form listens to, so showing
    // a fallback leaves the stored value alone. Index -1 shows no entry.
    combo->setCurrentIndex(at >= 0 ? at : (fallbackFirst ? 0 : -1));
}

}  // namespace

// Shows the etiqueta and keeps the valor as item data, which is what the forms read back and save.
// The first entry is selected from the start, as Qt does when items are added to an empty combo
// box.
QComboBox* tareaCombo(const std::vector<TareaVocabulario::Opcion>& opciones, const QString& objectName) {
    auto* combo = new QComboBox;
    combo->setObjectName(objectName);
    for (const auto& o : opciones) combo->addItem(o.etiqueta, o.valor);
    combo->setMinimumHeight(36);
    return combo;
}

// --- Create -------------------------------------------------------------------

NewTareaScreen::NewTareaScreen(Cliente cliente, bool esProspecto, QWidget* parent)
    : QWidget(parent),
      m_cliente(std::move(cliente)),
      m_esProspecto(esProspecto),
      m_fecha(AppContext::instance().clock().now().toLocalTime()) {
    // Counts as a use of the constant, whose value nothing else reads.
    Q_UNUSED(tareaFormScreensLinked);
    setObjectName(QStringLiteral("NewTareaScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new AppBar(QStringLiteral("Nueva Tarea")));

    m_stack = new QStackedWidget;
    auto* spinnerPage = new QWidget;
    (new QVBoxLayout(spinnerPage))->addWidget(new Spinner(36), 0, Qt::AlignCenter);
    const FormColumn page = makeFormColumn();
    QScrollArea* scroll = page.scroll;
    QVBoxLayout* form = page.form;

    m_nombre = new FormField(QStringLiteral("Nombre de la tarea"), validarNombre);
    m_nombre->setAutoValidate(false);
    form->addWidget(m_nombre);
    m_tipo = tareaCombo(V::tipos(), QStringLiteral("tipo"));
    addLabelled(form, QStringLiteral("Tipo"), m_tipo);
    m_categoria = tareaCombo(categorias(), QStringLiteral("categoria"));
    addLabelled(form, QStringLiteral("Categoría"), m_categoria);
    m_estado = tareaCombo(estados(), QStringLiteral("estado"));
    addLabelled(form, QStringLiteral("Estado"), m_estado);
    m_resultado = tareaCombo(V::resultados(), QStringLiteral("resultado"));
    // Chosen by value, since the default result need not be the first of the list.
    selectValue(m_resultado, V::kResultadoPorDefecto, true);
    addLabelled(form, QStringLiteral("Resultado"), m_resultado);
    m_fechaButton = new QPushButton;
    m_fechaButton->setObjectName(QStringLiteral("fecha"));
    m_fechaButton->setIcon(Theme::icon(QStringLiteral("calendar_today"), Theme::purple(), 20));
    Theme::setVariant(m_fechaButton, QStringLiteral("outlined"));
    m_fechaButton->setMinimumHeight(40);
    addLabelled(form, QStringLiteral("Fecha"), m_fechaButton);
    m_descripcion = ::descripcionEdit();
    addLabelled(form, QStringLiteral("Descripción"), m_descripcion);
    form->addSpacing(8);
    // By the button: a failed save is explained where she is looking.
    m_errorLabel = new QLabel;
    m_errorLabel->setWordWrap(true);
    Theme::setRole(m_errorLabel, "error");
    form->addWidget(m_errorLabel);
    m_crear = new BusyButton(QStringLiteral("Crear Tarea"));
    m_crear->setObjectName(QStringLiteral("crearTarea"));
    // A failure's snack bar leaves the explanation readable too.
    SnackBar::setLeyenda(m_crear, m_errorLabel);
    form->addWidget(m_crear);
    form->addStretch();
    // render() picks the page by number, so the spinner must be added first, as 0, and the form
    // second, as 1.
    m_stack->addWidget(spinnerPage);
    m_stack->addWidget(scroll);
    layout->addWidget(m_stack, 1);

    connect(m_fechaButton, &QPushButton::clicked, this,
            [this] { runAction(this, QStringLiteral("Error al elegir la fecha: "), selectDate()); });
    connect(m_crear, &BusyButton::clicked, this,
            [this] { runAction(this, QStringLiteral("Error al registrar la tarea: "), submitForm()); });
    // Return in the title does the same as the button; submitForm() itself turns away a second
    // call while one is running.
    connect(m_nombre->edit(), &QLineEdit::returnPressed, this,
            [this] { runAction(this, QStringLiteral("Error al registrar la tarea: "), submitForm()); });
    render();
    m_changes = new UnsavedChanges(this);
    for (QWidget* input :
         std::initializer_list<QWidget*>{m_nombre->edit(), m_tipo, m_categoria, m_estado, m_resultado, m_descripcion})
        m_changes->track(input);
    // The date is shown on a button, not in an input that could be tracked, so its value is handed
    // over by a function.
    m_changes->trackExtra([this] { return QVariant(m_fecha); });
    m_nombre->edit()->setFocus();
    // Queued, so the load starts after the constructor has returned and the caller has had the
    // chance to place the screen. If the screen is destroyed first, the call is dropped.
    QMetaObject::invokeMethod(
        this, [this] { runAction(this, QStringLiteral("Error al cargar la consultora: "), loadConsultora()); },
        Qt::QueuedConnection);
}

bool NewTareaScreen::handleBack() { return m_changes->interceptBack(); }

// Depends on m_esProspecto, which the constructor has set before it fills the combo boxes; they
// are filled once and do not follow later changes.
std::vector<TareaVocabulario::Opcion> NewTareaScreen::categorias() const {
    return m_esProspecto ? V::categoriasProspecto() : V::categoriasCliente();
}

std::vector<TareaVocabulario::Opcion> NewTareaScreen::estados() const {
    return m_esProspecto ? V::estadosProspecto() : V::estadosCliente();
}

// Derives the error text, the date and the visible page from m_error, m_fecha and m_loading, so
// each change of these has to be followed by a call. Switching pages hides the form but keeps what
// was typed.
void NewTareaScreen::render() {
    m_errorLabel->setText(m_error.value_or(QString()));
    m_errorLabel->setVisible(m_error.has_value());
    m_fechaButton->setText(m_fecha.toString(QStringLiteral("dd/MM/yyyy")));
    m_stack->setCurrentIndex(m_loading ? 0 : 1);
}

void NewTareaScreen::setFecha(const QDateTime& fecha) {
    m_fecha = fecha;
    render();
}

// Fills m_consultora, without which submitForm() refuses to save. Without a token or a consultora
// id it stops early with a message, and the form stays visible but cannot save.
QCoro::Task<> NewTareaScreen::loadConsultora() {
    ScreenGuard guard(this);
    const Session::Lookup session = co_await Session::lookup();
    if (!guard) co_return;
    if (!session.token) {
        m_error = Session::kNoToken;
        render();
        co_return;
    }
    if (!session.consultoraId) {
        m_error = Session::kNoConsultora;
        render();
        co_return;
    }
    // Set after the session lookup, so the form is visible until the request itself begins.
    m_loading = true;
    // Also clears the message of a submit that was tried while the session was still being looked
    // up.
    m_error.reset();
    render();
    try {
        ConsultoraService service;
        Consultora consultora = co_await service.getConsultora(*session.consultoraId);
        if (!guard) co_return;
        m_consultora = std::move(consultora);
    } catch (const std::exception& e) {
        if (!guard) co_return;
        qCDebug(lcUi).noquote() << "error al cargar la consultora:" << failureText(e);
        m_error = userMessage(e);
    }
    // Reached after success and failure alike, so the spinner gives way to the form in both cases.
    m_loading = false;
    render();
}

// Offers dates from 2000 to 2100. A cancelled picker gives no date, and m_fecha stays as it was.
QCoro::Task<> NewTareaScreen::selectDate() {
    ScreenGuard guard(this);
    const std::optional<QDate> chosen =
        co_await showCustomDatePicker(this, m_fecha.date(), QDate(2000, 1, 1), QDate(2100, 1, 1));
    if (!guard || !chosen) co_return;
    // A picked day is stored as its local midnight, whereas the starting value carries the time at
    // which the form was opened.
    const QDateTime picked(*chosen, QTime(0, 0), Qt::LocalTime);
    if (picked != m_fecha) setFecha(picked);
}

// Sends the form as a new task. Invalid input stops it before anything changes; after that the
// form is hidden behind the spinner until the answer comes. Success closes the screen, and a
// failure returns to the form with an explanation in the label and a snack bar.
QCoro::Task<> NewTareaScreen::submitForm() {
    if (m_loading || !m_nombre->validate()) co_return;
    // True while the consultora is still to be loaded or when its load failed; the task cannot be
    // built without it.
    if (!m_consultora) {
        m_error = QStringLiteral("No se ha seleccionado una consultora");
        render();
        co_return;
    }
    ScreenGuard guard(this);
    // Set before the first co_await, so that a second Return or click during the request finds it
    // and stops.
    m_loading = true;
    m_error.reset();
    render();
    Tarea tarea;
    tarea.id = 0;
    tarea.fecha = m_fecha;
    tarea.nombre = m_nombre->text();
    tarea.tipo = m_tipo->currentData().toString();
    tarea.estado = m_estado->currentData().toString();
    // The task gets its own copy of the client, so m_cliente is still there for another try.
    tarea.cliente = std::make_shared<const Cliente>(m_cliente);
    tarea.consultora = *m_consultora;
    tarea.categoria = m_categoria->currentData().toString();
    tarea.resultado = m_resultado->currentData().toString();
    tarea.descripcion = m_descripcion->toPlainText();
    // An idPedido of 0 counts as no order: obtenerFactura() in the edit form asks for no receipt
    // when the id is 0 or less.
    tarea.idPedido = 0;
    tarea.numeroPedido = QString();
    // A copy in the coroutine's own frame, which lasts through the request even if the screen and
    // its m_service are destroyed meanwhile.
    TareaService service = m_service;
    // Carries the snack bar's text out of the catch block, since the bar is to be shown after the
    // form is back and laid out.
    std::optional<QString> aviso;
    try {
        ServiceResultOf<Tarea> result = co_await service.crearTarea(tarea);
        if (!guard) co_return;
        // Turns a refused result into an exception, so that it takes the same path as a failed
        // request.
        if (!result.success) throw ServiceException(readableFailure(result.errorMessage));
        SnackBar::success(this, QStringLiteral("Tarea registrada correctamente"), 3000);
        // The true tells the opener that a task was stored. m_loading stays set, so no second
        // submit can start while the screen goes away.
        if (Navigator* navigator = Navigator::of(this)) navigator->popScreen(this, true);
        co_return;
    } catch (const std::exception& e) {
        if (!guard) co_return;
        qCDebug(lcUi).noquote() << "error al registrar la tarea:" << failureText(e);
        // The label gets the full explanation; the snack bar repeats it if the answer was lost and
        // otherwise shows a short text.
        m_error = userMessage(e);
        // A try that may be stored says so by the button, where she looks.
        aviso = esRespuestaPerdida(e) ? *m_error : QStringLiteral("Error al registrar la tarea");
    }
    // The form page has to be back before the button can be scrolled into view and given the
    // focus.
    m_loading = false;
    render();
    if (!aviso) co_return;
    // Once the form has grown by the explanation: the button she presses
    // again, then the explanation just above it, both in view.
    mantenerEnVista(m_crear, m_errorLabel);
    // The button has the focus, so the snack bar sits clear of it and of the explanation.
    m_crear->setFocus(Qt::OtherFocusReason);
    SnackBar::error(this, *aviso);
}

// --- Edit -------------------------------------------------------------------

EditTareaScreen::EditTareaScreen(Tarea tarea, bool esProspecto, QWidget* parent)
    : QWidget(parent),
      m_tarea(std::move(tarea)),
      m_esProspecto(esProspecto),
      m_tipoValor(m_tarea.tipo),
      m_categoriaValor(m_tarea.categoria),
      m_estadoValor(m_tarea.estado),
      m_resultadoValor(m_tarea.resultado ? m_tarea.resultado : std::optional<QString>(V::kResultadoPorDefecto)) {
    // The Valor members set above, not the combo boxes, are what guardarTarea() sends. A stored
    // word that a list does not offer is thus kept unless another entry is chosen. A task without
    // a result starts with the default one.
    setObjectName(QStringLiteral("EditTareaScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* appBar = new AppBar(QStringLiteral("Gestionar tarea"));
    m_recibo = appBar->addAction(QStringLiteral("receipt_long"), QStringLiteral("Ver recibo"));
    // Stays hidden until obtenerFactura() has a receipt to show.
    m_recibo->setVisible(false);
    layout->addWidget(appBar);

    const FormColumn page = makeFormColumn();
    QScrollArea* scroll = page.scroll;
    QVBoxLayout* form = page.form;

    auto* header = new QHBoxLayout;
    // May be null; the first label then says that the client is not available and the second stays
    // empty.
    const Cliente* c = m_tarea.cliente.get();
    // A client that was deleted leaves the task without one.
    for (const QString& part : {c ? c->nombres.value_or(QString()) : QStringLiteral("Cliente no disponible"),
                                c ? c->apellidos.value_or(QString()) : QString()}) {
        auto* l = new QLabel(part);
        l->setFont(Theme::font(13, QFont::Bold));
        header->addWidget(l);
    }
    header->addStretch();
    form->addLayout(header);

    m_nombre = new FormField(QStringLiteral("Tarea"), validarNombre);
    m_nombre->setAutoValidate(false);
    m_nombre->setText(m_tarea.nombre);
    form->addWidget(m_nombre);
    m_tipo = tareaCombo(V::tiposEdicion(), QStringLiteral("tipo"));
    // The one list without a fallback: a type that is not offered leaves the box blank rather than
    // showing another type as if it were the task's.
    selectValue(m_tipo, m_tipoValor, false);
    addLabelled(form, QStringLiteral("Tipo"), m_tipo);
    m_categoria = tareaCombo(categorias(), QStringLiteral("categoria"));
    selectValue(m_categoria, m_categoriaValor, true);
    addLabelled(form, QStringLiteral("Categoría"), m_categoria);
    m_descripcion = ::descripcionEdit();
    m_descripcion->setPlainText(m_tarea.descripcion);
    addLabelled(form, QStringLiteral("Descripción"), m_descripcion);
    m_estado = tareaCombo(estados(), QStringLiteral("estado"));
    selectValue(m_estado, m_estadoValor, true);
    addLabelled(form, QStringLiteral("Estado"), m_estado);
    m_resultado = tareaCombo(V::resultados(), QStringLiteral("resultado"));
    selectValue(m_resultado, m_resultadoValor.value_or(QString()), true);
    addLabelled(form, QStringLiteral("Resultado"), m_resultado);
    form->addSpacing(8);
    m_guardar = new BusyButton(QStringLiteral("Guardar Cambios"));
    m_guardar->setObjectName(QStringLiteral("guardarTarea"));
    form->addWidget(m_guardar);
    form->addStretch();
    layout->addWidget(scroll, 1);

    // Only a choice changes the stored word: a fallback entry on show keeps
    // the task's own value.
    connect(m_tipo, &QComboBox::activated, this, [this](int i) { m_tipoValor = m_tipo->itemData(i).toString(); });
    // activated() is emitted for a choice by the user, even of the entry already shown, and not
    // for a change made by code. Choosing the fallback entry therefore does store it.
    connect(m_categoria, &QComboBox::activated, this,
            [this](int i) { m_categoriaValor = m_categoria->itemData(i).toString(); });
    connect(m_estado, &QComboBox::activated, this, [this](int i) { m_estadoValor = m_estado->itemData(i).toString(); });
    connect(m_resultado, &QComboBox::activated, this,
            [this](int i) { m_resultadoValor = m_resultado->itemData(i).toString(); });
    connect(m_guardar, &BusyButton::clicked, this,
            [this] { runAction(this, QStringLiteral("Error al actualizar tarea: "), guardarTarea()); });
    connect(m_nombre->edit(), &QLineEdit::returnPressed, this,
            [this] { runAction(this, QStringLiteral("Error al actualizar tarea: "), guardarTarea()); });
    connect(m_recibo, &QToolButton::clicked, this, &EditTareaScreen::verRecibo);
    m_changes = new UnsavedChanges(this);
    for (QWidget* input :
         std::initializer_list<QWidget*>{m_nombre->edit(), m_tipo, m_categoria, m_descripcion, m_estado, m_resultado})
        m_changes->track(input);
    m_nombre->edit()->setFocus();
    // Runs once the constructor has returned, so the form can be used while the receipt is looked
    // for.
    QMetaObject::invokeMethod(
        this, [this] { runAction(this, QStringLiteral("Error al cargar el recibo: "), obtenerFactura()); },
        Qt::QueuedConnection);
}

bool EditTareaScreen::handleBack() { return m_changes->interceptBack(); }

// Prospects get the same list as in the create form, clients a list of their own for editing. The
// same holds for estados().
std::vector<TareaVocabulario::Opcion> EditTareaScreen::categorias() const {
    return m_esProspecto ? V::categoriasProspecto() : V::categoriasClienteEdicion();
}

std::vector<TareaVocabulario::Opcion> EditTareaScreen::estados() const {
    return m_esProspecto ? V::estadosProspecto() : V::estadosClienteEdicion();
}

// Looks for the receipt of the task's order in the background. A missing token, a missing order,
// an id of 0 or less or a failed request all end the same way: the button stays hidden.
QCoro::Task<> EditTareaScreen::obtenerFactura() {
    ScreenGuard guard(this);
    const std::optional<qint64> idPedido = m_tarea.idPedido;
    const Session::Lookup session = co_await Session::lookup();
    if (!guard || !session.token || !idPedido || *idPedido <= 0) co_return;
    try {
        FacturaService service;
        Factura factura = co_await service.getFactura(*idPedido, *session.token);
        if (!guard) co_return;
        // Stored before the button appears, so a click finds a receipt to open.
        m_factura = std::move(factura);
        m_recibo->setVisible(true);
    } catch (const std::exception& e) {
        // No receipt button, no message.
        qCDebug(lcUi).noquote() << "recibo de la tarea no disponible:" << failureText(e);
    }
}

// A modal overlay is opened over the form, and any other widget is pushed as a screen of its own,
// so the registered target decides how the receipt appears.
void EditTareaScreen::verRecibo() {
    Navigator* navigator = Navigator::of(this);
    if (!m_factura || !navigator) return;
    // The receipt's overview card over this form; a stand-in screen until it exists.
    QWidget* resumen = ScreenLinks::viewFacturaWidget().create(this, *m_factura);
    if (auto* dialog = qobject_cast<ModalOverlay*>(resumen))
        dialog->open();
    else
        navigator->push(resumen);
}

// Saves the edited copy. The fields stay visible meanwhile; the busy button and m_saving mark the
// running save, and m_saving also stops a second one started with Return.
QCoro::Task<> EditTareaScreen::guardarTarea() {
    if (m_saving || !m_nombre->validate()) co_return;
    ScreenGuard guard(this);
    m_saving = true;
    m_guardar->setBusy(true);
    // Takes the choices from the Valor members and the texts from the fields. The arguments go by
    // position and several are plain texts, so two swapped ones could compile unnoticed. m_tarea
    // itself is left unchanged, so a failed save has nothing to undo.
    const Tarea copia = m_tarea.copyWith(m_categoriaValor, m_descripcion->toPlainText(), m_estadoValor,
                                         m_nombre->text(), m_resultadoValor, m_tipoValor);
    // As in submitForm(), the copy lives in the coroutine and outlasts the screen if need be.
    TareaService service = m_service;
    try {
        // There is no result to test here: a failure arrives as an exception, and returning at all
        // means the task was stored.
        Tarea saved = co_await service.editarTarea(copia);
        if (!guard) co_return;
        // The stored task is not passed on; the opener just learns from the true below that
        // something changed.
        Q_UNUSED(saved);
        SnackBar::success(this, QStringLiteral("Tarea actualizada correctamente"), 3000);
        if (Navigator* navigator = Navigator::of(this)) navigator->popScreen(this, true);
    } catch (const std::exception& e) {
        if (!guard) co_return;
        qCDebug(lcUi).noquote() << "error al actualizar tarea:" << failureText(e);
        // The details go to the log and the message stays general. The form keeps its contents for
        // another try.
        SnackBar::error(this, QStringLiteral("Error al actualizar tarea."));
    }
    // Checked again because popScreen() above may already have ended the screen, whose members
    // must then not be touched.
    if (!guard) co_return;
    m_saving = false;
    m_guardar->setBusy(false);
}
