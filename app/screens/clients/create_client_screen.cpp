/*
 * Builds the form that registers a client, or a prospect when the screen was opened for a
 * referral, and runs the save behind it. Both save buttons and the form's own submit signal lead
 * to createClient(), which validates, creates the record, then adds the follow-up tasks and
 * referral data one after the other. Only a failed creation stops the save and leaves the form
 * open for a retry; later failures are gathered as warnings and shown with the success message.
 * m_saving keeps a second save from starting, and m_created remembers the stored record. The
 * coroutines check a ScreenGuard after a wait before touching the widgets again, since the screen
 * may have closed meanwhile.
 */
#include "screens/clients/create_client_screen.h"

#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "navigator.h"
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
#include "widgets/app_bar.h"
#include "widgets/busy_button.h"
#include "widgets/date_pickers.h"
#include "widgets/form_column.h"
#include "widgets/form_field.h"
#include "widgets/no_connection_widget.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"
#include "widgets/unsaved_changes.h"

namespace {
QWidget* abrirCreateClient(std::optional<Cliente> referidor) { return new CreateClientScreen(std::move(referidor)); }
// The comma expression runs set() for its side effect while statics are initialized, so
// ScreenLinks can build this screen before any instance exists; the constant itself just holds
// true.
const bool createClientScreenLinked = (ScreenLinks::createClient().set(abrirCreateClient), true);
}  // namespace

CreateClientScreen::CreateClientScreen(std::optional<Cliente> clienteReferidor, QWidget* parent)
    : QWidget(parent), m_referidor(std::move(clienteReferidor)) {
    (void)createClientScreenLinked;
    setObjectName(QStringLiteral("CreateClientScreen"));
    const QString titulo = isReferral() ? QStringLiteral("Crear Prospecto") : QStringLiteral("Crear Cliente");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new AppBar(titulo));
    m_form = new ClienteFormWidget(isReferral() ? ClienteFormWidget::Mode::Referral : ClienteFormWidget::Mode::Create);
    m_form->setPais(PaisProvider::instance().pais());
    layout->addWidget(m_form, 1);

    auto makeButton = [&] {
        auto* b = new BusyButton(BusyButton::Look::SpinnerOnButton, titulo);
        b->setMinimumButtonHeight(52);
        b->button()->setIcon(Theme::icon(QStringLiteral("save"), Qt::white, 20));
        connect(b->button(), &QPushButton::clicked, this,
                [this] { runAction(this, QStringLiteral("Error al registrar Cliente: "), createClient()); });
        return b;
    };
    // A widget has one parent, so each tab needs a button of its own; setSaving() keeps the two in
    // step.
    m_saveGeneral = makeButton();
    m_saveBelleza = makeButton();
    m_form->addToBothTabs(m_saveGeneral, m_saveBelleza);
    m_changes = new UnsavedChanges(this);
    m_form->seguirCambios(m_changes);

    // Submitting from the form doesn't pass through the buttons, so their busy state can't hold it
    // back; m_saving is tested here instead.
    connect(m_form, &ClienteFormWidget::submitRequested, this, [this] {
        if (!m_saving) runAction(this, QStringLiteral("Error al registrar Cliente: "), createClient());
    });
    connect(m_form, &ClienteFormWidget::ciudadRequested, this,
            [this] { runAction(this, QStringLiteral("Error al buscar la ciudad: "), buscarCiudad()); });
    connect(m_form, &ClienteFormWidget::cumpleRequested, this,
            [this] { runAction(this, QStringLiteral("Error al elegir la fecha: "), selectDate()); });
    connect(&PaisProvider::instance(), &PaisProvider::changed, this,
            [this] { m_form->setPais(PaisProvider::instance().pais()); });

    // Queued, so focus and the company load wait until the constructor has returned and the event
    // loop runs. With this as context, the call is dropped if the screen is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (FormField* first = m_form->field(QStringLiteral("nombres"))) first->edit()->setFocus();
            runAction(this, QStringLiteral("Error al cargar empresas: "), m_form->cargarEmpresas());
        },
        Qt::QueuedConnection);
}

// Once the record is stored there is nothing left to lose, so the unsaved-changes check is
// bypassed.
bool CreateClientScreen::handleBack() { return !m_created && m_changes->interceptBack(); }

QCoro::Task<> CreateClientScreen::selectDate() {
    ScreenGuard guard(this);
    const QDate today = AppContext::instance().clock().now().toLocalTime().date();
    // The picker opens on the birthday already chosen, or on today's local date if there is none.
    const QDate start = m_form->cumple() ? ClienteForm::birthdayDate(*m_form->cumple()) : today;
    auto pick = showCustomDatePicker(this, start, QDate(2000, 1, 1), QDate(2100, 1, 1));
    const std::optional<QDate> date = co_await std::move(pick);
    if (!guard || !date) co_return;
    // Stored as local midnight; a cancelled picker returned above and leaves the earlier value
    // alone.
    m_form->setCumple(QDateTime(*date, QTime(0, 0), Qt::LocalTime));
}

QCoro::Task<> CreateClientScreen::buscarCiudad() {
    ScreenGuard guard(this);
    const std::optional<QString> token = co_await Session::token();
    if (!guard) co_return;
    // A missing token is told to the user here and the city list is not opened.
    if (!token) {
        SnackBar::error(this, Session::kNoToken, 3000);
        co_return;
    }
    auto pick = CiudadListScreen::pick(this, *token, m_form->pais());
    const std::optional<Ciudad> ciudad = co_await std::move(pick);
    if (!guard || !ciudad) co_return;
    m_form->setCiudad(ciudad->nombre);
}

void CreateClientScreen::setSaving(bool saving) {
    m_saving = saving;
    m_saveGeneral->setBusy(saving);
    m_saveBelleza->setBusy(saving);
}

// Takes the client by value so the coroutine owns its copy across the waits, and uses no member of
// the screen, so it needs no guard of its own. Returns the names of what failed; an empty list
// means nothing to report.
QCoro::Task<QStringList> CreateClientScreen::crearTareasSeguimiento(Cliente creado) {
    QStringList warnings;
    const std::optional<qint64> idConsultora = co_await Session::consultoraId();
    // Without a consultant id the tasks are skipped with a log line only, so the user still sees
    // plain success.
    if (!idConsultora) {
        qCDebug(lcUi) << "sin ID de consultora: no se planean tareas";
        co_return warnings;
    }
    try {
        ConsultoraService consultoraService;
        auto fetch = consultoraService.getConsultora(*idConsultora);
        const Consultora consultora = co_await std::move(fetch);
        const QDateTime now = AppContext::instance().clock().now();
        std::vector<Tarea> tareas;
        // An unset esProspecto counts as false. A prospect with a birthday gets two tasks, a
        // prospect without one gets one, and a client with neither gets none.
        if (creado.esProspecto.value_or(false))
            tareas.push_back(ClienteForm::prospectFollowUpTask(creado, consultora, now));
        if (creado.cumple) tareas.push_back(ClienteForm::birthdayTask(creado, consultora, now));
        TareaService tareaService;
        for (const Tarea& tarea : tareas) {
            auto create = tareaService.crearTarea(tarea);
            const ServiceResultOf<Tarea> result = co_await std::move(create);
            // A refused task adds its own warning and the loop goes on to the next; an exception
            // instead ends the loop and adds one general warning to those already gathered.
            if (!result.success) {
                qCDebug(lcUi).noquote() << "tarea no creada:" << result.errorMessage;
                warnings << QStringLiteral("la tarea ") + tarea.nombre;
            }
        }
    } catch (const std::exception& e) {
        qCDebug(lcUi).noquote() << "error al crear las tareas de seguimiento:" << failureText(e);
        warnings << QStringLiteral("las tareas de seguimiento");
    }
    co_return warnings;
}

QCoro::Task<> CreateClientScreen::createClient() {
    // The buttons rely on this test. Nothing is awaited between it and setSaving(true), so two
    // quick clicks can't both get through.
    if (m_saving) co_return;
    // Saved from either tab, the first tab's rules hold.
    if (!m_form->validateGeneral()) co_return;
    // The city's line may have pushed the button she pressed down.
    mantenerEnVista(saveButton(m_form->tabs()->currentIndex()));
    ScreenGuard guard(this);
    setSaving(true);
    try {
        // A record already created is never created again: the rest goes on.
        if (!m_created) {
            const QString token = co_await Session::requireToken();
            if (!guard) co_return;
            ClienteService service;
            auto create = service.createCliente(m_form->datos(), token);
            Cliente created = co_await std::move(create);
            if (!guard) co_return;
            // Kept in the member, not just locally, so a later run skips creation and handleBack()
            // stops asking about changes.
            m_created = std::move(created);
        }
    } catch (const std::exception& e) {
        qCDebug(lcUi).noquote() << "error al registrar cliente:" << failureText(e);
        // The failure may arrive after the screen has closed; then it is only logged.
        if (!guard) co_return;
        SnackBar::showContent(
            this,
            new NoConnectionLiteWidget(QStringLiteral("Error al registrar Cliente: ") + userMessage(e),
                                       NoConnectionLiteWidget::largoDe(e)),
            SnackKind::Error, 5000);
        setSaving(false);
        // Back on the button she retries with, in view.
        BusyButton* boton = saveButton(m_form->tabs()->currentIndex());
        mantenerEnVista(boton);
        boton->setFocus(Qt::OtherFocusReason);
        co_return;
    }

    // A local copy lives in the coroutine's frame, so the remaining steps don't depend on the
    // member.
    const Cliente creado = *m_created;
    QStringList warnings;
    // Both referral steps need the id of the new record; without one they are passed over.
    if (isReferral() && creado.id) {
        try {
            const QString token = co_await Session::requireToken();
            ClienteService service;
            auto estado = service.actualizarEstadoReferido(QStringLiteral("pendiente"), *creado.id, token);
            // A false result and an exception lead to the same warning, and neither stops the
            // steps that follow.
            if (!co_await std::move(estado)) warnings << QStringLiteral("el estado del referido");
        } catch (const std::exception& e) {
            qCDebug(lcUi).noquote() << "error al marcar el referido:" << failureText(e);
            warnings << QStringLiteral("el estado del referido");
        }
        if (!guard) co_return;
    }
    // A plain client without a birthday has no task to plan, so the consultant isn't fetched at
    // all.
    if (creado.cumple || isReferral()) {
        auto tareas = crearTareasSeguimiento(creado);
        warnings << co_await std::move(tareas);
        if (!guard) co_return;
    }
    if (isReferral() && creado.id && m_referidor) {
        const Cliente referidor = *m_referidor;  // before the wait: the screen may close
        try {
            const QString token = co_await Session::requireToken();
            ClienteService service;
            auto referido =
                service.crearReferido(AppContext::instance().clock().now().toLocalTime(), creado, referidor, token);
            co_await std::move(referido);
        } catch (const std::exception& e) {
            qCDebug(lcUi).noquote() << "error al crear el referido:" << failureText(e);
            warnings << QStringLiteral("el registro del referido");
        }
        if (!guard) co_return;
    }

    // The warnings are joined into one sentence. If the referral state and the referral record
    // both fail, it reads "Prospecto creado exitosamente, pero no se pudo registrar: el estado del
    // referido, el registro del referido".
    const QString ok =
        isReferral() ? QStringLiteral("Prospecto creado exitosamente") : QStringLiteral("Cliente creado exitosamente");
    if (warnings.isEmpty())
        SnackBar::success(this, ok, 3000);
    else
        SnackBar::warning(
            this, ok + QStringLiteral(", pero no se pudo registrar: ") + warnings.join(QStringLiteral(", ")), 5000);
    // Released before navigating, while the buttons surely still exist, and also for the case
    // where no navigator is found and the screen stays open.
    setSaving(false);
    Navigator* navigator = Navigator::of(this);
    if (!navigator) co_return;
    // A referral returns true to the screen that opened it; a plain client replaces this form with
    // its own view, so going back doesn't land on the filled form.
    if (isReferral())
        navigator->popScreen(this, true);
    else
        navigator->pushReplacement(ScreenLinks::viewClient().create(creado, 0));
}
