/*
 * Edits one stored client in a form and sends the result to the server. The constructor fills the
 * form from m_cliente, and from then on each edit runs recomputeHasChanges, which compares the
 * form with that untouched record. The resulting flag m_hasChanges, together with m_saving, drives
 * the save action, the question asked on leaving and the entry check of updateClient. The date and
 * city pickers write into the form and then recompute in the same way. A successful save pushes a
 * detail page built from the record the server answered with.
 */
#include "screens/clients/edit_client_screen.h"

#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/app_context.h"
#include "providers/pais_provider.h"
#include "screens/ciudades/ciudad_list_screen.h"
#include "screens/common/screen_action.h"
#include "screens/common/screen_guard.h"
#include "screens/common/screen_links.h"
#include "services/auth_service.h"
#include "services/cliente_service.h"
#include "services/consultora_service.h"
#include "services/empresa_service.h"
#include "services/http/service_exception.h"
#include "services/session.h"
#include "services/tarea_service.h"
#include "utils/clock.h"
#include "utils/log.h"
#include "utils/pais_formato.h"
#include "widgets/app_bar.h"
#include "widgets/date_pickers.h"
#include "widgets/form_field.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"
#include "widgets/unsaved_changes.h"

namespace {
// Runs during static initialization and hands ScreenLinks the factory for this screen, so other
// screens can open it without including its header. The comma expression exists to give the
// constant a value.
const bool editClientScreenLinked =
    (ScreenLinks::editClient().set([](Cliente cliente) { return new EditClientScreen(std::move(cliente)); }), true);

// A missing value and a blank one both become the empty string, so an untouched empty field does
// not count as a change.
QString normalizeText(const std::optional<QString>& v) { return v.value_or(QString()).trimmed(); }
// Phones are compared by their digits, so the form's grouping does not matter: "300 123" and
// "300123" are the same number.
QString normalizePhone(const QString& v) { return PaisFormato::digitsOf(v); }
}  // namespace

EditClientScreen::EditClientScreen(Cliente cliente, QWidget* parent) : QWidget(parent), m_cliente(std::move(cliente)) {
    (void)editClientScreenLinked;
    setObjectName(QStringLiteral("EditClientScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new AppBar(QStringLiteral("Editar Cliente"));
    m_save = bar->addAction(QStringLiteral("save"), QStringLiteral("Sin cambios"));
    m_save->setObjectName(QStringLiteral("guardarCambios"));
    connect(m_save, &QToolButton::clicked, this,
            [this] { runAction(this, QStringLiteral("Error al actualizar Cliente: "), updateClient()); });
    layout->addWidget(bar);

    m_form = new ClienteFormWidget(ClienteFormWidget::Mode::Edit);
    // Filled before the edited signal is connected, so the filling itself does not reach
    // recomputeHasChanges. The flag gets its first value at the end of the constructor.
    inicializarControladores();
    m_form->addToBothTabs(nullptr, nullptr);
    layout->addWidget(m_form, 1);
    connect(m_form, &ClienteFormWidget::edited, this, &EditClientScreen::recomputeHasChanges);
    connect(m_form, &ClienteFormWidget::submitRequested, this, [this] {
        // Submitting from a field does not pass through the save button, so its enabled state has
        // to be checked again here.
        if (m_hasChanges && !m_saving) runAction(this, QStringLiteral("Error al actualizar Cliente: "), updateClient());
    });
    connect(m_form, &ClienteFormWidget::ciudadRequested, this,
            [this] { runAction(this, QStringLiteral("Error al buscar la ciudad: "), buscarCiudad()); });
    connect(m_form, &ClienteFormWidget::cumpleRequested, this,
            [this] { runAction(this, QStringLiteral("Error al elegir la fecha: "), selectDate()); });
    connect(&PaisProvider::instance(), &PaisProvider::changed, this,
            [this] { m_form->setPais(PaisProvider::instance().pais()); });
    // Leaving asks by the form's own rule of what counts as a change.
    m_changes = new UnsavedChanges(this);
    // The lambda reads the flag when it is called, so the flag must be brought up to date after
    // every write to the form.
    m_changes->trackExtra([this] { return QVariant(m_hasChanges); });
    m_hasChanges = computeHasChanges();
    refreshSaveAction();

    // Queued, so focus and the company load wait until the constructor has returned and the event
    // loop runs. With this as context the call is dropped if the screen is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (FormField* first = m_form->field(QStringLiteral("nombres"))) first->edit()->setFocus();
            runAction(this, QStringLiteral("Error al cargar empresas: "), m_form->cargarEmpresas());
        },
        Qt::QueuedConnection);
}

// The year is ignored: 14 May 1990 equals 14 May 2000. Two missing dates are equal, and a missing
// one differs from any date.
bool EditClientScreen::sameDayMonth(const std::optional<QDateTime>& a, const std::optional<QDateTime>& b) {
    if (!a && !b) return true;
    if (!a || !b) return false;
    const QDate da = ClienteForm::birthdayDate(*a), db = ClienteForm::birthdayDate(*b);
    return da.month() == db.month() && da.day() == db.day();
}

void EditClientScreen::inicializarControladores() {
    m_form->setPais(PaisProvider::instance().pais());
    m_form->fillFrom(m_cliente);
}

// Stops at the first difference. Text is trimmed on both sides, so a trailing space is no change.
// The names passed to text() must be fields the form has, as the result is dereferenced directly.
bool EditClientScreen::computeHasChanges() const {
    const Cliente& c = m_cliente;
    const auto text = [this](const char* name) { return m_form->field(QString::fromLatin1(name))->text().trimmed(); };
    if (text("nombres") != normalizeText(c.nombres) || text("apellidos") != normalizeText(c.apellidos) ||
        text("email") != normalizeText(c.email) || text("documento") != normalizeText(c.documento) ||
        text("direccion") != normalizeText(c.direccion) || text("barrio") != normalizeText(c.barrio) ||
        text("ciudad") != normalizeText(c.ciudad) ||
        m_form->necesidad()->toPlainText().trimmed() != normalizeText(c.necesidad))
        return true;
    if (normalizePhone(m_form->field(QStringLiteral("celular"))->text()) !=
        normalizePhone(c.celular.value_or(QString())))
        return true;
    // The fallbacks for missing values matter here: a record without a document type counts as
    // "CC", so leaving "CC" selected is no change while choosing another type is. Gender works
    // alike with "Dama".
    if (m_form->tipoDocumento() != c.tipoDocumento.value_or(QStringLiteral("CC"))) return true;
    if (m_form->genero() != c.genero.value_or(QStringLiteral("Dama"))) return true;
    if (m_form->empresaId() != c.empresaId) return true;
    if (!sameDayMonth(m_form->cumple(), c.cumple)) return true;
    // Case is ignored, so a stored "mixta" matches "Mixta" in the form.
    if (normalizeText(m_form->tipoPiel()).toLower() != normalizeText(c.tipoPiel).toLower()) return true;
    if (m_form->skinAnalizer() != c.skinAnalizer.value_or(false)) return true;
    if (m_form->hizoFacial() != c.hizoFacial.value_or(false)) return true;
    return false;
}

void EditClientScreen::recomputeHasChanges() {
    const bool now = computeHasChanges();
    // Runs on every edit, so the button is touched only when the answer flips.
    if (now == m_hasChanges) return;
    m_hasChanges = now;
    refreshSaveAction();
}

// Derives the whole look of the button from m_hasChanges and m_saving; call it after changing
// either one.
void EditClientScreen::refreshSaveAction() {
    m_save->setEnabled(m_hasChanges && !m_saving);
    m_save->setToolTip(m_hasChanges ? QStringLiteral("Guardar cambios") : QStringLiteral("Sin cambios"));
    m_save->setIcon(Theme::icon(m_saving ? QStringLiteral("hourglass_empty") : QStringLiteral("save"),
                                m_hasChanges && !m_saving ? Theme::purple() : Theme::faded(Theme::purple()), 24));
}

QCoro::Task<> EditClientScreen::selectDate() {
    ScreenGuard guard(this);
    const QDate today = AppContext::instance().clock().now().toLocalTime().date();
    const QDate start = m_form->cumple() ? ClienteForm::birthdayDate(*m_form->cumple()) : today;
    auto pick = showDayMonthPicker(this, start.day(), start.month());
    const std::optional<QDate> date = co_await std::move(pick);
    // The guard is tested after the wait and before m_form is touched, since the screen may have
    // gone meanwhile. A dismissed picker gives no date and leaves the form as it was.
    if (!guard || !date) co_return;
    m_form->setCumple(QDateTime(*date, QTime(0, 0), Qt::LocalTime));
    recomputeHasChanges();
}

QCoro::Task<> EditClientScreen::buscarCiudad() {
    ScreenGuard guard(this);
    const std::optional<QString> token = co_await Session::token();
    if (!guard) co_return;
    if (!token) {
        SnackBar::error(this, Session::kNoToken, 3000);
        co_return;
    }
    auto pick = CiudadListScreen::pick(this, *token, PaisProvider::instance().pais());
    const std::optional<Ciudad> ciudad = co_await std::move(pick);
    if (!guard || !ciudad) co_return;
    m_form->setCiudad(ciudad->nombre);
    recomputeHasChanges();
}

// Static and given its own copy of the record, so it does not depend on the screen staying alive.
// A missing consultora id or a failed lookup throws to updateClient; only the final creation runs
// detached.
QCoro::Task<> EditClientScreen::crearTareaCumpleanos(Cliente guardado) {
    const std::optional<qint64> idConsultora = co_await Session::consultoraId();
    if (!idConsultora) throw ServiceException(Session::kNoConsultora);
    ConsultoraService consultoraService;
    auto fetch = consultoraService.getConsultora(*idConsultora);
    const Consultora consultora = co_await std::move(fetch);
    const Tarea tarea = ClienteForm::birthdayTask(guardado, consultora, AppContext::instance().clock().now());
    // Not awaited: its answer and any failure are the task's own.
    [](Tarea t) -> QCoro::Task<> {
        // Caught here because nobody awaits this coroutine. The task arrives as a parameter
        // because the frame keeps parameters, whereas captures would go with the temporary lambda.
        try {
            TareaService service;
            auto create = service.crearTarea(std::move(t));
            co_await std::move(create);
        } catch (const std::exception& e) {
            qCDebug(lcUi).noquote() << "tarea de cumpleaños no creada:" << failureText(e);
        }
    }(tarea);
}

QCoro::Task<> EditClientScreen::updateClient() {
    if (m_saving || !m_hasChanges) co_return;
    // Saved from either tab, the first tab's rules hold.
    if (!m_form->validateGeneral()) co_return;
    ScreenGuard guard(this);
    // Set before the first wait, so a second click during the request returns at the top.
    m_saving = true;
    refreshSaveAction();
    try {
        const std::optional<QString> token = co_await Session::token();
        if (!guard) co_return;
        if (!token) {
            SnackBar::error(this, Session::kNoToken, 3000);
        } else {
            ClienteDatos datos = m_form->datos();
            // Clearing a stored value sends the clear.
            if (!datos.necesidad) datos.necesidad = QString();
            if (!datos.tipoPiel) datos.tipoPiel = QString();
            ClienteService service;
            auto update = service.updateCliente(m_cliente.id.value_or(0), std::move(datos), *token);
            const Cliente guardado = co_await std::move(update);
            if (!guard) co_return;
            SnackBar::success(this, QStringLiteral("Cliente actualizado exitosamente"), 3000);
            // Compares the record as opened with the saved one: a first birthday creates the task,
            // while moving it from 14 May to 15 May does not.
            if (!m_cliente.cumple && guardado.cumple) {
                auto tarea = crearTareaCumpleanos(guardado);
                co_await std::move(tarea);
                if (!guard) co_return;
            }
            // Cleared before the push, so coming back here and leaving does not ask about changes
            // that are already stored.
            m_hasChanges = false;
            if (Navigator* navigator = Navigator::of(this))
                navigator->push(ScreenLinks::viewClient().create(guardado, 0));
        }
    } catch (const std::exception& e) {
        qCDebug(lcUi).noquote() << "error al actualizar cliente:" << failureText(e);
        if (!guard) co_return;
        SnackBar::error(this, QStringLiteral("Error al actualizar Cliente: ") + userMessage(e), 5000);
    }
    // Success, a missing token and a failure all end here and release the button. After the last
    // two m_hasChanges is still true, so she can try again.
    if (!guard) co_return;
    m_saving = false;
    refreshSaveAction();
}

// While a save runs this answers true without asking m_changes, so no question appears in the
// middle of the request.
bool EditClientScreen::handleBack() { return m_saving || m_changes->interceptBack(); }
