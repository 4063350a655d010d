/*
 * Runs the form that creates a prospect, from loading its choices to saving and closing. The
 * constructor builds the widgets, applies the country and queues two independent loads, one for
 * possible referrers and one for companies; either may fail and leave the form usable. The company
 * and the referrer are held as optional ids, and the render methods bring the widgets in line with
 * them. crearProspecto() reads the form once, creates the record, then tries the pending state,
 * the referrer link and a follow-up task in turn. Every coroutine that touches the screen after a
 * wait checks its ScreenGuard first.
 */
#include "screens/prospects/new_prospecto_screen.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "navigator.h"
#include "platform/app_context.h"
#include "providers/pais_provider.h"
#include "screens/ciudades/ciudad_list_screen.h"
#include "screens/clients/cliente_form.h"
#include "screens/common/screen_action.h"
#include "screens/common/screen_guard.h"
#include "screens/common/screen_links.h"
#include "services/consultora_service.h"
#include "services/http/service_exception.h"
#include "services/session.h"
#include "services/tarea_service.h"
#include "utils/clock.h"
#include "utils/log.h"
#include "utils/pais_formato.h"
#include "widgets/app_bar.h"
#include "widgets/bottom_sheet.h"
#include "widgets/busy_button.h"
#include "widgets/form_column.h"
#include "widgets/form_field.h"
#include "widgets/picker_keys.h"
#include "widgets/prefijo_pais.h"
#include "widgets/no_connection_widget.h"
#include "widgets/sheet_header.h"
#include "widgets/snack_bar.h"
#include "widgets/spinner.h"
#include "widgets/theme.h"
#include "widgets/unsaved_changes.h"
#include "utils/busqueda.h"

namespace {
// The comma expression registers the factory during static initialisation and then yields true,
// which gives the call a constant to live in. Other screens can thus create this one through
// ScreenLinks without including its class.
const bool newProspectoScreenLinked = (ScreenLinks::newProspecto().set([] { return new NewProspectoScreen; }), true);

// Follows the validator convention used here: an empty string means the value is accepted, other
// text is the message to show.
QString requerido(const QString& text) { return text.isEmpty() ? QStringLiteral("Campo requerido") : QString(); }

// "ana" gives "A"; a missing or empty part gives nothing, so two calls joined make zero, one or
// two letters.
QString inicial(const std::optional<QString>& part) {
    return part && !part->isEmpty() ? part->left(1).toUpper() : QString();
}
}  // namespace

NewProspectoScreen::NewProspectoScreen(QWidget* parent) : QWidget(parent) {
    Q_UNUSED(newProspectoScreenLinked);
    setObjectName(QStringLiteral("NewProspectoScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new AppBar(QStringLiteral("Crear Prospecto")));

    const FormColumn page = makeFormColumn();
    QScrollArea* scroll = page.scroll;
    QVBoxLayout* form = page.form;

    form->addWidget(new QLabel(QStringLiteral("Género")));
    m_genero = new QComboBox;
    m_genero->setObjectName(QStringLiteral("genero"));
    m_genero->addItems({QStringLiteral("Dama"), QStringLiteral("Caballero")});
    m_genero->setMinimumHeight(36);
    form->addWidget(m_genero);
    m_nombres = new FormField(QStringLiteral("Nombres"), requerido);
    m_apellidos = new FormField(QStringLiteral("Apellidos"), requerido);
    for (FormField* f : {m_nombres, m_apellidos}) {
        f->setAutoValidate(false);
        form->addWidget(f);
    }

    auto* phoneRow = new QHBoxLayout;
    m_prefijo = new PrefijoPais;
    phoneRow->addWidget(m_prefijo, 0, Qt::AlignBottom);
    m_celular = new FormField(QStringLiteral("Celular"));
    m_celular->setAutoValidate(false);
    m_celular->edit()->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    phoneRow->addWidget(m_celular, 1);
    form->addLayout(phoneRow);
    // textEdited fires for typing and not for setText, so writing the masked text back does not
    // call this handler again. The cursor is then put at the end, since the mask may have added or
    // removed characters before it.
    connect(m_celular->edit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        const QString masked = PaisFormato::formatPhoneNumber(text, m_pais);
        if (masked != text) m_celular->edit()->setText(masked);
        m_celular->edit()->setCursorPosition(int(m_celular->edit()->text().size()));
    });

    m_ciudad = new FormField(QStringLiteral("Ciudad"));
    m_ciudad->setAutoValidate(false);
    m_ciudad->makePicker(QStringLiteral("search"));
    openPickerOnKeys(m_ciudad);
    form->addWidget(m_ciudad);
    connect(m_ciudad, &FormField::picked, this,
            [this] { runAction(this, QStringLiteral("Error al elegir la ciudad: "), elegirCiudad()); });

    form->addWidget(new QLabel(QStringLiteral("Empresa (Opcional)")));
    m_empresa = new QComboBox;
    m_empresa->setObjectName(QStringLiteral("empresa"));
    m_empresa->setPlaceholderText(QStringLiteral("Selecciona una empresa"));
    m_empresa->setMinimumHeight(36);
    form->addWidget(m_empresa);
    // activated reports a choice by the user and stays silent when renderEmpresas() rebuilds the
    // list, so m_empresaId survives a reload. The first entry carries no data, and its invalid
    // QVariant becomes an empty id.
    connect(m_empresa, &QComboBox::activated, this, [this](int i) {
        const QVariant v = m_empresa->itemData(i);
        m_empresaId = v.isValid() ? std::optional<qint64>(v.toLongLong()) : std::nullopt;
    });

    auto* refTitle = new QLabel(QStringLiteral("Referidor (Opcional)"));
    Theme::setRole(refTitle, "heading");
    form->addWidget(refTitle);
    m_referidor = new QLineEdit;
    m_referidor->setObjectName(QStringLiteral("referidor"));
    m_referidor->setReadOnly(true);
    m_referidor->setPlaceholderText(QStringLiteral("Buscar cliente por nombre..."));
    m_referidor->addAction(Theme::icon(QStringLiteral("search"), Theme::iconGrey(), 20), QLineEdit::LeadingPosition);
    QAction* clear = m_referidor->addAction(Theme::icon(QStringLiteral("clear"), Theme::iconGrey(), 20),
                                            QLineEdit::TrailingPosition);
    connect(clear, &QAction::triggered, this, &NewProspectoScreen::limpiarReferidor);
    // textChanged also fires for changes made by code, which is needed here: the field is
    // read-only and elegirReferidor() and limpiarReferidor() are what fill and empty it.
    connect(m_referidor, &QLineEdit::textChanged, clear,
            [clear](const QString& t) { clear->setVisible(!t.isEmpty()); });
    clear->setVisible(false);
    // A QLineEdit has no clicked signal, so eventFilter() watches for the mouse release that opens
    // the list.
    m_referidor->installEventFilter(this);
    m_referidor->setMinimumHeight(40);
    form->addWidget(m_referidor);
    auto* pickRef = new QPushButton(QStringLiteral("Elegir referidor"));
    Theme::setVariant(pickRef, QStringLiteral("text"));
    connect(pickRef, &QPushButton::clicked, this,
            [this] { runAction(this, QStringLiteral("Error al elegir el referidor: "), mostrarListaClientes()); });
    form->addWidget(pickRef, 0, Qt::AlignLeft);
    m_referidorBox = new QWidget;
    Theme::setSurface(m_referidorBox, "pink");
    auto* boxLayout = new QHBoxLayout(m_referidorBox);
    boxLayout->addWidget(Theme::iconLabel(QStringLiteral("person"), Theme::purple(), 20));
    m_referidorNombre = new QLabel;
    boxLayout->addWidget(m_referidorNombre, 1);
    auto* close = new QToolButton;
    close->setIcon(Theme::icon(QStringLiteral("close"), Theme::purple(), 18));
    close->setToolTip(QStringLiteral("Quitar referidor"));
    connect(close, &QToolButton::clicked, this, &NewProspectoScreen::limpiarReferidor);
    boxLayout->addWidget(close);
    form->addWidget(m_referidorBox);
    form->addStretch();
    layout->addWidget(scroll, 1);

    auto* bottom = new QVBoxLayout;
    bottom->setContentsMargins(16, 8, 16, 16);
    m_guardar = new BusyButton(QStringLiteral("Crear Prospecto"));
    m_guardar->setObjectName(QStringLiteral("crearProspecto"));
    m_guardar->setMinimumButtonHeight(52);
    bottom->addWidget(m_guardar);
    layout->addLayout(bottom);
    connect(m_guardar, &BusyButton::clicked, this,
            [this] { runAction(this, QStringLiteral("Error al registrar Prospecto: "), crearProspecto()); });
    // Return in these fields saves just as the button does; the m_saving test in crearProspecto()
    // drops a second request while the first is running.
    for (FormField* f : {m_nombres, m_apellidos, m_celular})
        connect(f->edit(), &QLineEdit::returnPressed, this,
                [this] { runAction(this, QStringLiteral("Error al registrar Prospecto: "), crearProspecto()); });

    // The form follows the app's country.
    applyPais(PaisProvider::instance().pais());
    // The signal reports later changes only, which is why the country is also applied once
    // directly. With this as context object, the connection ends with the screen.
    connect(&PaisProvider::instance(), &PaisProvider::changed, this,
            [this] { applyPais(PaisProvider::instance().pais()); });
    renderEmpresas();
    renderReferidor();
    m_changes = new UnsavedChanges(this);
    for (QWidget* input : std::initializer_list<QWidget*>{m_genero, m_nombres->edit(), m_apellidos->edit(),
                                                          m_celular->edit(), m_ciudad->edit()})
        m_changes->track(input);
    // The company and the referrer are tracked by id rather than by widget, because the company
    // list is rebuilt when its load ends and an index could shift without a choice being made. An
    // invalid QVariant stands for no choice.
    m_changes->trackExtra([this] { return m_empresaId ? QVariant(*m_empresaId) : QVariant(); });
    m_changes->trackExtra([this] { return m_referidorId ? QVariant(*m_referidorId) : QVariant(); });
    m_nombres->edit()->setFocus();
    // The queued call runs from the event loop after the constructor has returned, so the loads do
    // not start on a half-built screen. If the screen is destroyed before that, Qt drops the call.
    QMetaObject::invokeMethod(
        this,
        [this] {
            runAction(this, QStringLiteral("Error al cargar clientes: "), cargarClientes());
            runAction(this, QStringLiteral("Error al cargar empresas: "), cargarEmpresas());
        },
        Qt::QueuedConnection);
}

// Starts the picker but passes the event on, so the line edit still handles its own mouse release.
bool NewProspectoScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_referidor && event->type() == QEvent::MouseButtonRelease)
        runAction(this, QStringLiteral("Error al elegir el referidor: "), mostrarListaClientes());
    return QWidget::eventFilter(watched, event);
}

// Sets up the phone field for a country. A digit count above zero means a phone format is known
// and the prefix can be shown; otherwise the prefix is emptied. m_pais is set first because the
// mask handler and the validator read it when they run, not when they are connected.
void NewProspectoScreen::applyPais(const QString& pais) {
    m_pais = pais;
    if (PaisFormato::phoneDigits(pais) > 0)
        m_prefijo->setPais(pais);
    else
        m_prefijo->vaciar();
    m_celular->edit()->setPlaceholderText(PaisFormato::phoneMask(pais));
    m_celular->setValidator([this](const QString& text) {
        // Tested before the length, so an empty field is reported as required rather than as too
        // short.
        if (text.isEmpty()) return QStringLiteral("Campo requerido");
        return PaisFormato::phoneLengthError(text, m_pais);
    });
}

bool NewProspectoScreen::validate() {
    // A city still missing is pointed out once she tries to save, without
    // blocking the save.
    if (m_ciudad->text().isEmpty()) m_ciudad->setError(QStringLiteral("Campo requerido"));
    return FormField::validateAll({m_nombres, m_apellidos, m_celular});
}

// Leaves the decision to m_changes, which can hold the screen open while there are unsaved
// entries.
bool NewProspectoScreen::handleBack() { return m_changes->interceptBack(); }

// Rebuilds the list from m_empresas and selects the chosen company again, since clear() loses the
// selection. Companies without an id are skipped because there would be nothing to save for them.
void NewProspectoScreen::renderEmpresas() {
    m_empresa->clear();
    m_empresa->addItem(QStringLiteral("Sin empresa"));
    for (const Empresa& e : m_empresas)
        if (e.id) m_empresa->addItem(e.nombre.value_or(QString()), QVariant::fromValue(*e.id));
    // findData returns -1 when the company is not in the list, and max turns that into 0, the "Sin
    // empresa" entry. m_empresaId itself is left alone, so a later rebuild that does hold the
    // company selects it again.
    const int at = m_empresaId ? m_empresa->findData(QVariant::fromValue(*m_empresaId)) : 0;
    m_empresa->setCurrentIndex(std::max(0, at));
    const QString icon = m_loadingEmpresas ? QStringLiteral("hourglass_empty") : QStringLiteral("business");
    // The first entry's icon doubles as the loading sign: an hourglass while the companies are on
    // their way.
    m_empresa->setItemIcon(0, Theme::icon(icon, Theme::purple(), 18));
}

// Looks the chosen id up in m_candidatos to show a name. The box depends on the id alone, so it
// can be visible with an empty name if the candidate is not in the list.
void NewProspectoScreen::renderReferidor() {
    const Cliente* ref = nullptr;
    // The test that an id is set must stay: two empty optionals compare equal, so without it a
    // client lacking an id would match when nothing is chosen.
    for (const Cliente& c : m_candidatos)
        if (m_referidorId && c.id == m_referidorId) ref = &c;
    m_referidorBox->setVisible(m_referidorId.has_value());
    m_referidorNombre->setText(
        ref ? ref->nombres.value_or(QString()) + QLatin1Char(' ') + ref->apellidos.value_or(QString()) : QString());
}

QCoro::Task<> NewProspectoScreen::cargarClientes() {
    ScreenGuard guard(this);
    // The service is copied into the coroutine frame, so the request does not depend on a member
    // of a screen that may close while it waits.
    ClienteService service = m_clienteService;
    try {
        const Session::Lookup session = co_await Session::lookup();
        if (!guard || !session.token) co_return;
        std::vector<Cliente> clientes = co_await service.getClientesConProspectosLimitados(*session.token);
        if (!guard) co_return;
        m_candidatos.clear();
        // Clients whose fijo is exactly "500" are left out; a missing fijo counts as empty text
        // and is kept. Kept clients are moved, so the local vector must not be read afterwards.
        for (Cliente& c : clientes)
            if (c.fijo.value_or(QString()) != QLatin1String("500")) m_candidatos.push_back(std::move(c));
        renderReferidor();
    } catch (const std::exception& e) {
        // A failed load is logged and not shown, because the referrer is optional; the candidates
        // already held stay as they were.
        qCDebug(lcUi).noquote() << "candidatos a referidor no disponibles:" << failureText(e);
    }
}

// Loads the companies with the hourglass on show. An unsuccessful answer or an exception leaves
// m_empresas unchanged, and both still reach the lines after the try block that take the hourglass
// away.
QCoro::Task<> NewProspectoScreen::cargarEmpresas() {
    ScreenGuard guard(this);
    m_loadingEmpresas = true;
    renderEmpresas();
    EmpresaService service = m_empresaService;
    try {
        ServiceResultOf<std::vector<Empresa>> result = co_await service.obtenerEmpresas();
        if (!guard) co_return;
        if (result.success) m_empresas = result.data.value_or(std::vector<Empresa>{});
    } catch (const std::exception& e) {
        qCDebug(lcUi).noquote() << "empresas no disponibles:" << failureText(e);
    }
    // Asked again because the catch block also falls through to here, and it does not check
    // whether the screen is still there.
    if (!guard) co_return;
    m_loadingEmpresas = false;
    renderEmpresas();
}

// Lets her pick a city of the current country and copies its name into the form. Without a
// session, or when the picker closes with no city, the field keeps its text and its error.
QCoro::Task<> NewProspectoScreen::elegirCiudad() {
    ScreenGuard guard(this);
    const Session::Lookup session = co_await Session::lookup();
    if (!guard || !session.token) co_return;
    const std::optional<Ciudad> ciudad = co_await CiudadListScreen::pick(this, *session.token, m_pais);
    if (!guard || !ciudad) co_return;
    m_ciudad->setText(ciudad->nombre);
    // Filling the field by code does not remove an error that validate() put there, so the error
    // is set or cleared here by hand.
    m_ciudad->setError(ciudad->nombre.isEmpty() ? QStringLiteral("Campo requerido") : QString());
}

// An empty query returns the whole list. Otherwise both names are joined with a space before the
// comparison, so "ana lo" finds a client with nombres "Ana" and apellidos "Lopez". The query is
// folded once, ahead of the loop.
std::vector<Cliente> NewProspectoScreen::filtrarCandidatos(const std::vector<Cliente>& candidatos,
                                                           const QString& query) {
    if (query.isEmpty()) return candidatos;
    const QString q = Busqueda::plegar(query);
    std::vector<Cliente> out;
    for (const Cliente& c : candidatos) {
        const QString nombre = c.nombres.value_or(QString()) + QLatin1Char(' ') + c.apellidos.value_or(QString());
        if (Busqueda::contiene(nombre, q)) out.push_back(c);
    }
    return out;
}

// The id is stored before the redraw because renderReferidor() finds the name through it.
void NewProspectoScreen::elegirReferidor(qint64 id) {
    m_referidorId = id;
    for (const Cliente& c : m_candidatos)
        if (c.id == id)
            m_referidor->setText(c.nombres.value_or(QString()) + QLatin1Char(' ') + c.apellidos.value_or(QString()));
    renderReferidor();
}

// The id goes first, so the redraw hides the box; emptying the text also hides the clear icon
// through textChanged.
void NewProspectoScreen::limpiarReferidor() {
    m_referidorId.reset();
    m_referidor->clear();
    renderReferidor();
}

// Opens a sheet with a search box over the candidates and waits until it finishes. The chosen id
// travels back as the sheet's result and is handed to elegirReferidor(); a close without a choice
// leaves the current referrer as it is.
QCoro::Task<> NewProspectoScreen::mostrarListaClientes() {
    ScreenGuard guard(this);
    // The sheet gets 70 percent of the window height: a window 800 pixels high gives 560.
    auto* sheet = new BottomSheet(this, int(window()->height() * 0.7));
    sheet->setObjectName(QStringLiteral("referidorSheet"));
    sheet->setPanelWidth(720);
    QVBoxLayout* body = sheet->panelLayout();
    addSheetHeader(sheet, QStringLiteral("Seleccionar Referidor"));
    auto* search = new QLineEdit;
    search->setObjectName(QStringLiteral("referidorSearch"));
    search->setPlaceholderText(QStringLiteral("Buscar por nombre..."));
    search->addAction(Theme::icon(QStringLiteral("search"), Theme::iconGrey(), 20), QLineEdit::LeadingPosition);
    body->addWidget(search);
    auto* list = new QListWidget;
    list->setObjectName(QStringLiteral("referidorList"));
    list->setIconSize(QSize(36, 36));
    auto* none = new QLabel(QStringLiteral("No se encontraron clientes"));
    none->setAlignment(Qt::AlignCenter);
    none->setProperty("role", "muted");
    body->addWidget(list, 1);
    body->addWidget(none);
    // A copy, so a cargarClientes() that ends while the sheet is open cannot change the list under
    // the search.
    const std::vector<Cliente> candidatos = m_candidatos;
    auto fill = [list, none, candidatos](const QString& q) {
        list->clear();
        for (const Cliente& c : filtrarCandidatos(candidatos, q)) {
            const bool prospecto = c.esProspecto.value_or(false);
            QPixmap avatar(36, 36);
            avatar.fill(Qt::transparent);
            {
                // The painter lives in a block of its own because it must be destroyed before the
                // pixmap is copied into the icon.
                QPainter p(&avatar);
                p.setRenderHint(QPainter::Antialiasing);
                p.setPen(Qt::NoPen);
                p.setBrush(prospecto ? Theme::warning() : Theme::clientAvatar());
                p.drawEllipse(0, 0, 36, 36);
                p.setPen(Qt::white);
                p.setFont(Theme::font(10, QFont::Bold));
                p.drawText(QRect(0, 0, 36, 36), Qt::AlignCenter, inicial(c.nombres) + inicial(c.apellidos));
            }
            QString text = c.nombres.value_or(QString()) + QLatin1Char(' ') + c.apellidos.value_or(QString());
            if (prospecto) text += QStringLiteral("  · Prospecto");
            if (c.celular && !c.celular->isEmpty()) text += QLatin1Char('\n') + *c.celular;
            auto* item = new QListWidgetItem(QIcon(avatar), text, list);
            // The id is what finish() sends back. A candidate without one is stored as 0, which is
            // still a valid QVariant and so counts as a choice.
            item->setData(Qt::UserRole, QVariant::fromValue(c.id.value_or(0)));
        }
        none->setVisible(list->count() == 0);
        list->setVisible(list->count() > 0);
    };
    fill(QString());
    // With the sheet as context, the connection ends with it, and fill cannot run on a list that
    // went away together with the sheet.
    QObject::connect(search, &QLineEdit::textChanged, sheet, fill);
    // itemActivated covers the Enter key and itemClicked a single click, which does not activate
    // an item on every platform.
    QObject::connect(list, &QListWidget::itemActivated, sheet,
                     [sheet](QListWidgetItem* item) { sheet->finish(item->data(Qt::UserRole)); });
    QObject::connect(list, &QListWidget::itemClicked, sheet,
                     [sheet](QListWidgetItem* item) { sheet->finish(item->data(Qt::UserRole)); });
    sheet->open();
    search->setFocus();
    const QVariant chosen = co_await sheet->result();
    if (!guard || !chosen.isValid()) co_return;
    elegirReferidor(chosen.toLongLong());
}

// Saves the prospect. Creating the record is the one step that counts as failure; the steps after
// it add a warning or change the final text. Those steps run without asking the guard, so they are
// still carried out if the screen closes meanwhile, and the guard is checked before the first use
// of the screen.
QCoro::Task<> NewProspectoScreen::crearProspecto() {
    if (m_saving || !validate()) co_return;
    ScreenGuard guard(this);
    m_saving = true;
    m_guardar->setBusy(true);

    // Everything is read from the widgets before the first wait, so later typing cannot change
    // what is sent and the coroutine needs no widget while it waits.
    ClienteDatos datos;
    datos.nombres = m_nombres->text();
    datos.apellidos = m_apellidos->text();
    // Takes out the spaces that formatting puts in: "300 123 4567" is sent as "3001234567".
    datos.celular = m_celular->text().remove(QRegularExpression(QStringLiteral("\\s")));
    datos.ciudad = m_ciudad->text();
    datos.genero = m_genero->currentText();
    datos.idEmpresa = m_empresaId;
    datos.esProspecto = true;
    datos.tipoDocumento = QStringLiteral("CC");
    // The referrer is copied by value because m_candidatos may be replaced during the waits. The
    // last test keeps the first match if an id occurs twice.
    std::optional<Cliente> referidor;
    for (const Cliente& c : m_candidatos)
        if (m_referidorId && c.id == m_referidorId && !referidor) referidor = c;
    ClienteService clientes = m_clienteService;

    try {
        // Inside the try block, so a missing session ends in the same error message as a failed
        // create and the form becomes usable again.
        const QString token = co_await Session::requireToken();
        Cliente nuevo = co_await clientes.createCliente(datos, token);
        // From here on the prospect exists: a later failure is a warning,
        // never a failed save (which would invite a second create).
        QStringList avisos;
        if (nuevo.id) {
            try {
                const bool ok =
                    co_await clientes.actualizarEstadoReferido(QStringLiteral("pendiente"), *nuevo.id, token);
                if (!ok) avisos << QStringLiteral("no se pudo marcar como pendiente");
            } catch (const std::exception& e) {
                qCDebug(lcUi).noquote() << "estado del prospecto no guardado:" << failureText(e);
                avisos << QStringLiteral("no se pudo marcar como pendiente");
            }
        }
        // The link needs both records, so it is skipped when no referrer was found or the new
        // record came back without an id.
        if (referidor && nuevo.id) {
            try {
                const QDateTime ahora = AppContext::instance().clock().now();
                co_await clientes.crearReferido(ahora, nuevo, *referidor, token);
            } catch (const std::exception& e) {
                qCDebug(lcUi).noquote() << "referido no creado:" << failureText(e);
                avisos << QStringLiteral("no se pudo registrar el referidor");
            }
        }
        // A task that could not be created is not added to avisos; the message then just leaves
        // out the words about the follow-up.
        bool conTarea = false;
        try {
            const std::optional<qint64> idConsultora = co_await Session::consultoraId();
            if (idConsultora) {
                ConsultoraService consultoras;
                Consultora consultora = co_await consultoras.getConsultora(*idConsultora);
                const Tarea tarea =
                    ClienteForm::prospectFollowUpTask(nuevo, consultora, AppContext::instance().clock().now());
                TareaService tareas;
                ServiceResultOf<Tarea> result = co_await tareas.crearTarea(tarea);
                conTarea = result.success;
            }
        } catch (const std::exception& e) {
            qCDebug(lcUi).noquote() << "tarea de seguimiento no creada:" << failureText(e);
        }
        if (!guard) co_return;
        const QString texto = conTarea ? QStringLiteral("Prospecto creado exitosamente con tarea de seguimiento")
                                       : QStringLiteral("Prospecto creado exitosamente");
        // With both warnings the text ends ", pero no se pudo marcar como pendiente y no se pudo
        // registrar el referidor."
        if (avisos.isEmpty())
            SnackBar::success(this, texto, 3000);
        else
            SnackBar::warning(
                this, texto + QStringLiteral(", pero ") + avisos.join(QStringLiteral(" y ")) + QLatin1Char('.'));
        // The true value tells the screen that opened this one that a prospect was created; the
        // prospect list reloads on it. m_saving stays set on this path, so Return pressed while
        // the form closes starts no second save.
        if (Navigator* navigator = Navigator::of(this)) navigator->popScreen(this, true);
        co_return;
    } catch (const std::exception& e) {
        if (!guard) co_return;
        qCDebug(lcUi).noquote() << "error al registrar prospecto:" << failureText(e);
        auto* content = new NoConnectionLiteWidget(QStringLiteral("Error al registrar Prospecto: ") + userMessage(e),
                                                   NoConnectionLiteWidget::largoDe(e));
        SnackBar::showContent(this, content, SnackKind::Error, 5000);
    }
    // Reached after a failed create, since success returns above. Clearing the flag and the
    // spinner lets her try again with the form as she left it.
    if (!guard) co_return;
    m_saving = false;
    m_guardar->setBusy(false);
}
