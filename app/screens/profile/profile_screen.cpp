/*
 * Shows the consultant's profile with its collection accounts and leads to the edit, password and
 * card screens. The constructor builds the widgets once, then starts two independent loads,
 * cargarPerfil() and cargarCuentas(), which store their outcome in members and call redraw() to
 * pick a page and refresh the labels. Adding, editing or deleting an account goes through a
 * dialog, a service call and a reload of the accounts. Coroutines here can outlive the screen, so
 * after an await they test a guard before touching members again.
 */
#include "screens/profile/profile_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "config/settings.h"
#include "navigator.h"
#include "screens/common/screen_action.h"
#include "screens/common/screen_guard.h"
#include "screens/common/screen_registry.h"
#include "screens/profile/business_card_screen.h"
#include "screens/profile/change_password_screen.h"
#include "screens/profile/edit_profile_screen.h"
#include "screens/profile/edit_social_profile_screen.h"
#include "screens/profile/profile_helpers.h"
#include "services/cloudinary_service.h"
#include "services/http/service_exception.h"
#include "services/session.h"
#include "utils/log.h"
#include "widgets/app_bar.h"
#include "widgets/card.h"
#include "widgets/confirm_dialog.h"
#include "widgets/no_connection_widget.h"
#include "widgets/profile_photo_widget.h"
#include "widgets/snack_bar.h"
#include "widgets/spinner.h"
#include "widgets/theme.h"

namespace {

// A task that finishes without doing anything. The dialog callbacks must return a task even when
// the screen is gone, and co_return is what makes this function a coroutine.
QCoro::Task<> nothing() { co_return; }

// The user account's e-mail: the header shows a text one, the row any
// value it holds, or "No disponible".
const nlohmann::ordered_json* profileUserEmail(const std::optional<nlohmann::ordered_json>& user) {
    // The returned pointer points into `user`, so it must not be kept past the next assignment to
    // that value. Null covers a missing user, a non-object, an absent key and a JSON null.
    if (!user || !user->is_object()) return nullptr;
    const auto it = user->find("email");
    return it == user->end() || it->is_null() ? nullptr : &*it;
}

// Exists for its initialiser, which registers the factory under the screen's name during static
// initialisation; nothing here reads the value.
[[maybe_unused]] const bool profileScreenRegistered =
    ScreenRegistry::registerScreen(QStringLiteral("ProfileScreen"), [] { return new ProfileScreen(); });

}  // namespace

ProfileScreen::ProfileScreen(QWidget* parent) : QWidget(parent), m_userService(Settings::instance().backendUrl) {
    setObjectName(QStringLiteral("ProfileScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new AppBar(QStringLiteral("Mi Perfil"));
    QToolButton* menuButton = bar->addAction(QStringLiteral("more_vert"), QStringLiteral("Menú"));
    auto* menu = new QMenu(menuButton);
    // The first string is the value onMenu() compares against; the inner pair is the icon and the
    // label.
    const std::pair<const char*, std::pair<const char*, const char*>> entries[] = {
        {"edit", {"edit", "Editar"}},
        {"edit_social", {"person_outline", "Editar Perfil Social"}},
        {"password", {"lock", "Cambiar Contraseña"}},
    };
    for (const auto& [value, look] : entries) {
        QAction* action = menu->addAction(Theme::icon(look.first, Theme::purple(), 20), QString::fromUtf8(look.second));
        // The lambda outlives the loop and its array, so it captures an owned string.
        const QString v = QString::fromLatin1(value);
        connect(action, &QAction::triggered, this,
                [this, v] { runAction(this, QStringLiteral("Error al abrir la pantalla: "), onMenu(v)); });
    }
    menuButton->setMenu(menu);
    menuButton->setPopupMode(QToolButton::InstantPopup);
    Theme::setRole(menuButton, "menu");
    layout->addWidget(bar);
    // Creates m_pages, so it has to run before the stack is added to the layout and before the
    // first redraw().
    buildPages();
    layout->addWidget(m_pages, 1);
    redraw();
    // A QCoro task starts running at the call, not at the first await of its result.
    // cargarCuentas() therefore redraws before it first suspends, which is why the loads come
    // after the widgets are built.
    runAction(this, QString(), cargarPerfil());
    runAction(this, QString(), cargarCuentas());
}

QCoro::Task<> ProfileScreen::cargarPerfil() {
    ScreenGuard guard(this);
    try {
        const Session::Ids session = co_await Session::require();
        if (!guard) co_return;
        const Consultora consultora = co_await m_consultoraService.getConsultora(session.consultoraId);
        if (!guard) co_return;
        // Stored before the user request, which needs its idUsuario. If that request then fails
        // the record is kept, but redraw() tests m_error first and shows the error page.
        m_consultora = consultora;
        const Json user = co_await m_userService.getUserById(session.token, consultora.idUsuario);
        if (!guard) co_return;
        m_user = user;
        m_isLoading = false;
        // A later successful reload leaves the no-connection view.
        m_error.reset();
    } catch (const std::exception& e) {
        // The failure can also arrive after the screen is gone, so the guard comes before any
        // member is written.
        if (!guard) co_return;
        m_error = userMessage(e);
        m_errorPage->setFallo(e);
        // Cleared on failure too: redraw() tests this flag first and would otherwise stay on the
        // spinner.
        m_isLoading = false;
        qCDebug(lcUi) << "Error al cargar el perfil";
    }
    redraw();
}

QCoro::Task<> ProfileScreen::cargarCuentas() {
    ScreenGuard guard(this);
    // Set before the first await, so later reloads after an add, edit or delete show the spinner
    // as well and drop the previous error.
    m_isLoadingCuentas = true;
    m_errorCuentas.reset();
    redraw();
    try {
        const Session::Ids session = co_await Session::require();
        if (!guard) co_return;
        // Awaited into a local and moved into the member after the guard, so a late reply does not
        // write to a destroyed screen.
        std::vector<Cuenta> cuentas = co_await m_cuentaService.getCuentas(session.token, session.consultoraId);
        if (!guard) co_return;
        m_cuentas = std::move(cuentas);
        m_isLoadingCuentas = false;
    } catch (const std::exception& e) {
        if (!guard) co_return;
        // m_cuentas keeps the earlier list here. redrawCuentas() hides it behind the error, but
        // abrirTarjeta() still passes it to the card.
        m_errorCuentas = userMessage(e);
        m_isLoadingCuentas = false;
    }
    redraw();
}

QCoro::Task<> ProfileScreen::mostrarDialogoAgregarCuenta() {
    // The dialog's callback may run after this screen is destroyed; the QPointer then reads as
    // null, where a captured `this` would dangle.
    QPointer<ProfileScreen> screen(this);
    auto* dialog = new CuentaDialog(this, QStringLiteral("Agregar Nueva Cuenta"), std::nullopt,
                                    [screen](QString banco, QString numero, QString tipo, std::optional<QString> nota) {
                                        if (!screen) return nothing();
                                        // The dialog hands over banco, numero, tipo, nota, while
                                        // agregarCuenta() takes banco, nota, numero, tipo. numero
                                        // and tipo are both QString, so swapping them would still
                                        // compile.
                                        return screen->agregarCuenta(banco, nota, numero, tipo);
                                    });
    dialog->open();
    co_await dialog->result();
}

// Parameters are taken by value because the coroutine frame must own them; a reference could
// dangle once the caller returns at the first suspension.
QCoro::Task<> ProfileScreen::agregarCuenta(QString banco, std::optional<QString> nota, QString numero, QString tipo) {
    ScreenGuard guard(this);
    QString failure;
    try {
        const QString token = co_await Session::requireToken();
        if (!guard) co_return;
        // The new account carries a copy of the loaded record, so it cannot be built without one.
        // Throwing inside the try sends this case through the same error message as a service
        // failure.
        if (!m_consultora) throw ServiceException(QStringLiteral("No se encontró la información del perfil"));
        Cuenta cuenta;
        cuenta.banco = banco;
        cuenta.numero = numero;
        cuenta.tipo = tipo;
        cuenta.nota = nota;
        cuenta.consultora = *m_consultora;
        co_await m_cuentaService.crearCuenta(token, cuenta);
        if (!guard) co_return;
        // cargarCuentas() catches its own exceptions, so a failed reload still ends in the success
        // message for the stored account, and the accounts section shows the load error.
        co_await cargarCuentas();
        if (!guard) co_return;
        SnackBar::success(this, QStringLiteral("Cuenta agregada exitosamente"), 3000);
        co_return;
    } catch (const std::exception& e) {
        failure = userMessage(e);
    }
    // Reached from the catch alone, since every path through the try ends in co_return.
    if (guard) SnackBar::error(this, QStringLiteral("Error al agregar la cuenta: ") + failure, 5000);
}

QCoro::Task<> ProfileScreen::editarCuenta(Cuenta cuenta) {
    QPointer<ProfileScreen> screen(this);
    auto* dialog =
        new CuentaDialog(this, QStringLiteral("Editar Cuenta"), cuenta,
                         [screen, cuenta](QString banco, QString numero, QString tipo, std::optional<QString> nota) {
                             if (!screen) return nothing();
                             // An emptied note must clear the stored one.
                             return screen->actualizarCuenta(banco, cuenta, nota.value_or(QString()), numero, tipo);
                         });
    dialog->open();
    co_await dialog->result();
}

QCoro::Task<> ProfileScreen::actualizarCuenta(QString banco, Cuenta cuenta, std::optional<QString> nota, QString numero,
                                              QString tipo) {
    ScreenGuard guard(this);
    QString failure;
    try {
        const QString token = co_await Session::requireToken();
        if (!guard) co_return;
        // Changes go onto a copy, so the row on screen keeps its old values until cargarCuentas()
        // brings the new list.
        const Cuenta cambiada = cuenta.copyWith(banco, numero, tipo, nota);
        // The id is optional, and dereferencing an empty one is undefined, so it is checked before
        // the call.
        if (!cambiada.id) throw ServiceException(QStringLiteral("La cuenta no tiene id"));
        co_await m_cuentaService.actualizarCuenta(token, *cambiada.id, cambiada);
        if (!guard) co_return;
        co_await cargarCuentas();
        if (!guard) co_return;
        SnackBar::success(this, QStringLiteral("Cuenta actualizada exitosamente"), 3000);
        co_return;
    } catch (const std::exception& e) {
        failure = userMessage(e);
    }
    if (guard) SnackBar::error(this, QStringLiteral("Error al actualizar la cuenta: ") + failure, 5000);
}

QCoro::Task<> ProfileScreen::confirmarEliminarCuenta(Cuenta cuenta) {
    ScreenGuard guard(this);
    const QString message = QStringLiteral("¿Está seguro de que desea eliminar la cuenta de ") +
                            cuenta.banco.value_or(QString()) + QStringLiteral("?\n\nEsta acción no se puede deshacer.");
    const std::optional<bool> answer =
        co_await ConfirmDialog::show(this, ConfirmDialog::Destructiva, QStringLiteral("Confirmar"), message,
                                     QStringLiteral("Eliminar"), QStringLiteral("Cancelar"), true);
    // A dialog closed without an answer gives an empty optional, which compares unequal to true,
    // so deletion needs an explicit yes.
    if (!guard || answer != true) co_return;
    co_await eliminarCuenta(cuenta);
}

QCoro::Task<> ProfileScreen::eliminarCuenta(Cuenta cuenta) {
    ScreenGuard guard(this);
    QString failure;
    try {
        const QString token = co_await Session::requireToken();
        if (!guard) co_return;
        // Same rule as for updates: an account without an id ends in the error message and no
        // request is sent.
        if (!cuenta.id) throw ServiceException(QStringLiteral("La cuenta no tiene id"));
        co_await m_cuentaService.eliminarCuenta(token, *cuenta.id);
        if (!guard) co_return;
        co_await cargarCuentas();
        if (!guard) co_return;
        SnackBar::success(this, QStringLiteral("Cuenta eliminada exitosamente"), 3000);
        co_return;
    } catch (const std::exception& e) {
        failure = userMessage(e);
    }
    if (guard) SnackBar::error(this, QStringLiteral("Error al eliminar la cuenta: ") + failure, 5000);
}

QCoro::Task<> ProfileScreen::onMenu(QString value) {
    ScreenGuard guard(this);
    Navigator* nav = Navigator::of(this);
    if (!nav) co_return;
    // Handled before the record check because changing the password does not use m_consultora, so
    // it works when the profile failed to load.
    if (value == "password") {
        co_await nav->push(new ChangePasswordScreen());
        co_return;
    }
    // The edit screens need the record; without it there is nothing to edit.
    if (!m_consultora) {
        SnackBar::show(this, QStringLiteral("No se encontró la información del perfil"));
        co_return;
    }
    // Any value other than "edit" opens the social form; the menu and the photo both send
    // "edit_social" for it. The casts give the two branches of the conditional one common type.
    QWidget* screen = value == "edit" ? static_cast<QWidget*>(new EditProfileScreen(*m_consultora))
                                      : static_cast<QWidget*>(new EditSocialProfileScreen(*m_consultora));
    const QVariant result = co_await nav->push(screen);
    if (!guard) co_return;
    // An invalid QVariant converts to false, so leaving without a result skips the reload. The
    // social form also answers true from its back arrow once the stored photo was deleted.
    if (result.toBool()) co_await cargarPerfil();
}

QCoro::Task<> ProfileScreen::abrirTarjeta() {
    Navigator* nav = Navigator::of(this);
    if (!nav || !m_consultora) co_return;
    // The result is not awaited, so this task ends once the card is pushed. The card receives the
    // accounts held right now, which may be an empty list while they are still loading.
    nav->push(new BusinessCardScreen(*m_consultora, m_cuentas));
    co_return;
}

void ProfileScreen::toggleSection(const QString& key) {
    // A key that is not in the map reads as false, so its first toggle opens the section.
    m_open[key] = !m_open.value(key);
    // An unregistered key yields a default Section without content; the flag still flips and the
    // widgets are left alone.
    const Section section = m_sections.value(key);
    if (section.content) {
        section.content->setVisible(m_open.value(key));
        section.chevron->setPixmap(
            Theme::iconPixmap(m_open.value(key) ? "expand_less" : "expand_more", Theme::purple(), 24));
    }
    Q_EMIT stateChanged();
}

// --- the page, built once --------------------------------------------------

void ProfileScreen::buildPages() {
    m_pages = new QStackedWidget;

    m_loadingPage = new QWidget;
    auto* loading = new QVBoxLayout(m_loadingPage);
    loading->addWidget(new Spinner, 0, Qt::AlignCenter);

    auto* errorPage = new NoConnectionWidget;
    errorPage->offerRetry();
    connect(errorPage, &NoConnectionWidget::retryRequested, this, [this] {
        // Set before redraw() so the spinner replaces the error page at once. m_error stays set
        // until cargarPerfil() succeeds, which does no harm to the display because redraw() tests
        // the loading flag first.
        m_isLoading = true;
        redraw();
        runAction(this, QStringLiteral("Error al cargar el perfil: "), cargarPerfil());
        runAction(this, QStringLiteral("Error al cargar las cuentas: "), cargarCuentas());
    });
    m_errorPage = errorPage;

    m_missingPage = new QWidget;
    auto* missing = new QVBoxLayout(m_missingPage);
    missing->addWidget(new QLabel(QStringLiteral("No se encontró la información del perfil")), 0, Qt::AlignCenter);

    m_profilePage = new QScrollArea;
    m_profilePage->setWidgetResizable(true);
    auto* content = new QWidget;
    auto* l = new QVBoxLayout(content);
    l->setContentsMargins(16, 12, 16, 16);
    l->setSpacing(12);
    l->addWidget(buildHeader());
    // A null member pointer marks the e-mail row: its value comes from the user account in m_user,
    // not from a Consultora field.
    l->addWidget(buildSection(buildInfoRows({{"Email", nullptr}, {"Celular", &Consultora::celular}}), "contact_page",
                              "contact", QStringLiteral("Datos de Contacto")));
    l->addWidget(buildSection(
        buildInfoRows({{"Tipo Documento", &Consultora::tipoDocumento}, {"Documento", &Consultora::documento}}),
        "person", "personal", QStringLiteral("Datos Personales")));
    l->addWidget(buildSection(buildInfoRows({{"Ciudad", &Consultora::ciudad},
                                             {QStringLiteral("Dirección"), &Consultora::direccion},
                                             {"Barrio", &Consultora::barrio}}),
                              "location_on", "location", QStringLiteral("Datos de Ubicación")));
    l->addWidget(
        buildSection(buildCuentasSection(), "account_balance", "accounts", QStringLiteral("Cuentas de Recaudo")));
    // Takes up the spare height, so collapsed sections stay together at the top.
    l->addStretch();
    m_profilePage->setWidget(content);

    // redraw() selects these pages by widget, so their order here carries no meaning, unlike the
    // stack in buildCuentasSection().
    for (QWidget* page :
         {m_loadingPage, static_cast<QWidget*>(m_errorPage), m_missingPage, static_cast<QWidget*>(m_profilePage)})
        m_pages->addWidget(page);
}

// The labels start empty and redrawHeader() fills them once a record is there.
QWidget* ProfileScreen::buildHeader() {
    auto* card = new Card;
    auto* h = new QHBoxLayout;
    card->body()->addLayout(h);
    // Left empty on purpose of order: the photo needs an address, so redrawHeader() creates its
    // widget and puts it in this slot.
    m_photoSlot = new QVBoxLayout;
    m_photoSlot->setContentsMargins(0, 0, 0, 0);
    h->addLayout(m_photoSlot);
    auto* texts = new QVBoxLayout;
    m_name = new QLabel;
    m_name->setObjectName(QStringLiteral("headerName"));
    m_name->setFont(Theme::font(13, QFont::DemiBold));
    m_name->setWordWrap(true);
    // Limits a wrapped name to about two lines; with a line spacing of 18 the cap is 18 * 2 + 4 =
    // 40 pixels.
    m_name->setMaximumHeight(m_name->fontMetrics().lineSpacing() * 2 + 4);
    m_email = new QLabel;
    m_celular = new QLabel;
    for (QLabel* label : {m_email, m_celular}) label->setProperty("role", "muted");
    texts->addWidget(m_name);
    texts->addWidget(m_email);
    texts->addWidget(m_celular);
    h->addLayout(texts, 1);
    auto* qr = AppBar::iconButton("qr_code_2", "Tarjeta de presentación", Theme::accentStrong(), 30);
    qr->setObjectName(QStringLiteral("tarjetaButton"));
    qr->setStyleSheet(QString());  // the kit's transparent look gives way to the tile role
    Theme::setRole(qr, "tile");
    connect(qr, &QToolButton::clicked, this,
            [this] { runAction(this, QStringLiteral("Error al abrir la tarjeta: "), abrirTarjeta()); });
    h->addWidget(qr);
    return card;
}

QWidget* ProfileScreen::buildInfoRows(std::initializer_list<std::pair<QString, Campo>> rows) {
    auto* box = new QWidget;
    auto* v = new QVBoxLayout(box);
    // The left margin of 44 equals the section header's margin of 8 plus its 36-pixel icon tile,
    // so the rows begin to the right of the icon.
    v->setContentsMargins(44, 0, 0, 6);
    for (const auto& [label, campo] : rows) {
        auto* row = new QWidget;
        auto* l = new QVBoxLayout(row);
        l->setContentsMargins(8, 4, 8, 4);
        l->setSpacing(2);
        auto* small = new QLabel(label);
        small->setProperty("role", "muted");
        small->setFont(Theme::font(9));
        auto* big = new QLabel;
        big->setFont(Theme::font(11, QFont::Medium));
        big->setWordWrap(true);
        big->setTextInteractionFlags(Qt::TextSelectableByMouse);
        l->addWidget(small);
        l->addWidget(big);
        // Pairs the value label with the member it shows, so redrawHeader() can refresh the rows
        // in place without rebuilding them.
        m_values.emplace_back(big, campo);
        v->addWidget(row);
    }
    return box;
}

QWidget* ProfileScreen::buildSection(QWidget* content, const QString& icon, const QString& key, const QString& title) {
    auto* card = new Card;
    auto* header = new QPushButton;
    Theme::setVariant(header, "text");
    header->setObjectName("section_" + key);
    header->setCursor(Qt::PointingHandCursor);
    auto* hl = new QHBoxLayout(header);
    hl->setContentsMargins(8, 6, 8, 6);
    auto* tile = Theme::iconLabel(icon, Theme::primary(), 22);
    tile->setFixedSize(36, 36);
    tile->setAlignment(Qt::AlignCenter);
    Theme::setRole(tile, "iconTile");
    hl->addWidget(tile);
    auto* t = new QLabel(title);
    t->setFont(Theme::font(11, QFont::DemiBold));
    Theme::setRole(t, "heading");
    hl->addWidget(t, 1);
    auto* chevron = Theme::iconLabel(m_open.value(key) ? "expand_less" : "expand_more", Theme::purple(), 24);
    hl->addWidget(chevron);
    header->setMinimumHeight(52);
    card->body()->addWidget(header);
    connect(header, &QPushButton::clicked, this, [this, key] { toggleSection(key); });
    // Reads the same flag as the chevron above, so arrow and content agree from the start;
    // toggleSection() then updates both together.
    content->setVisible(m_open.value(key));
    card->body()->addWidget(content);
    // toggleSection() finds the widgets by this key. Reusing a key would replace the earlier
    // entry, and that section's header would then toggle the wrong content.
    m_sections.insert(key, Section{content, chevron});
    return card;
}

QWidget* ProfileScreen::buildCuentasSection() {
    auto* box = new QWidget;
    auto* l = new QVBoxLayout(box);
    l->setContentsMargins(8, 0, 8, 8);
    m_cuentasState = new QStackedWidget;
    auto* spinner = new QWidget;
    auto* spinnerLayout = new QVBoxLayout(spinner);
    spinnerLayout->setContentsMargins(0, 0, 0, 0);
    spinnerLayout->addWidget(new Spinner(24), 0, Qt::AlignCenter);
    m_cuentasError = new QLabel;
    m_cuentasError->setWordWrap(true);
    Theme::setRole(m_cuentasError, "error");
    auto* empty = new QLabel(QStringLiteral("No hay cuentas de recaudo disponibles"));
    Theme::setRole(empty, "hint");
    m_cuentasTable = new QWidget;
    auto* table = new QVBoxLayout(m_cuentasTable);
    table->setContentsMargins(0, 0, 0, 0);
    table->setSpacing(0);
    // The order is a contract with redrawCuentas(), which selects by number: 0 spinner, 1 error, 2
    // empty hint, 3 table. A new state has to be added to both.
    for (QWidget* w : {spinner, static_cast<QWidget*>(m_cuentasError), static_cast<QWidget*>(empty), m_cuentasTable})
        m_cuentasState->addWidget(w);
    l->addWidget(m_cuentasState);
    auto* add = new QPushButton(Theme::icon("add", Qt::white, 20), QStringLiteral("Agregar Nueva Cuenta"));
    add->setObjectName(QStringLiteral("agregarCuenta"));
    Theme::setVariant(add, "filled");
    add->setMinimumHeight(42);
    connect(add, &QPushButton::clicked, this,
            [this] { runAction(this, QStringLiteral("Error al agregar la cuenta: "), mostrarDialogoAgregarCuenta()); });
    // Sits outside the stack, so it stays available while the accounts load, fail or are empty.
    l->addWidget(add);
    return box;
}

void ProfileScreen::rebuildCuentasTable() {
    // A handful of rows with buttons: rebuilt only when the accounts change.
    if (m_cuentasShown == m_cuentas && !m_cuentasTable->findChildren<QFrame*>().isEmpty()) return;
    m_cuentasShown = m_cuentas;
    // The cast relies on buildCuentasSection() having given this widget a QVBoxLayout.
    auto* layout = static_cast<QVBoxLayout*>(m_cuentasTable->layout());
    // takeAt() hands over the layout item, and deleting that does not delete its widget, so the
    // two are released separately. deleteLater() matters because a reload can begin from a button
    // in one of these rows.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    for (size_t i = 0; i < m_cuentas.size(); ++i) {
        // The click handlers capture this copy, so they stay valid after m_cuentas is replaced or
        // reordered by a reload.
        const Cuenta cuenta = m_cuentas[i];
        auto* row = new QFrame;
        row->setObjectName(QStringLiteral("cuentaRow"));
        Theme::setRole(row, "tableRow");
        row->setProperty("stripe", i % 2 == 0);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(10, 6, 6, 6);
        auto* banco = new QLabel(cuenta.banco.value_or(QString()));
        auto* numero = new QLabel(cuenta.numero.value_or(QString()));
        for (QLabel* label : {banco, numero}) {
            label->setMinimumWidth(20);
            // With the Ignored policy the text's own width does not count, so the stretch factors
            // 2, 2 and 1 share out the row.
            label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            // The tooltip takes the full text first, because the next statement overwrites the
            // label with a version shortened to 150 pixels.
            label->setToolTip(label->text());
            label->setText(label->fontMetrics().elidedText(label->text(), Qt::ElideRight, 150));
        }
        h->addWidget(banco, 2);
        h->addWidget(numero, 2);
        auto* edit = AppBar::iconButton("edit", "Editar", Theme::purple(), 20);
        edit->setObjectName(QStringLiteral("editarCuenta"));
        auto* del = AppBar::iconButton("delete", "Eliminar", Theme::error(), 20);
        del->setObjectName(QStringLiteral("eliminarCuenta"));
        auto* actions = new QHBoxLayout;
        actions->addStretch();
        actions->addWidget(edit);
        actions->addWidget(del);
        actions->addStretch();
        h->addLayout(actions, 1);
        connect(edit, &QToolButton::clicked, this, [this, cuenta] {
            runAction(this, QStringLiteral("Error al actualizar la cuenta: "), editarCuenta(cuenta));
        });
        connect(del, &QToolButton::clicked, this, [this, cuenta] {
            runAction(this, QStringLiteral("Error al eliminar la cuenta: "), confirmarEliminarCuenta(cuenta));
        });
        layout->addWidget(row);
    }
}

// --- updates in place ------------------------------------------------------

void ProfileScreen::redrawHeader() {
    // Dereferenced without a test: redraw() calls this after ruling out an empty m_consultora.
    const Consultora& c = *m_consultora;
    const QString foto = profile::text(c.urlFoto);
    // Stays empty when there is no photo. Comparing optionals below then also notices a photo
    // being added or removed, and an unchanged address keeps the current widget.
    std::optional<QString> url;
    if (!foto.isEmpty()) url = CloudinaryService::instance().buildProfileImageUrl(foto);
    if (!m_photo || url != m_photoUrl) {
        // The photo widget loads its address once; a new address gets a new one.
        if (m_photo) m_photo->deleteLater();
        QPointer<ProfileScreen> screen(this);
        m_photo = new ProfilePhotoWidget(url, [screen] {
            if (screen)
                runAction(screen, QStringLiteral("Error al abrir la pantalla: "),
                          screen->onMenu(QStringLiteral("edit_social")));
        });
        m_photo->setFixedSize(76, 76);
        m_photoSlot->addWidget(m_photo);
        m_photoUrl = url;
    }
    m_name->setText(c.nombres + " " + c.apellidos);
    // Null means no e-mail at all. A non-text value, say the number 12, leaves the header line
    // empty but appears as "12" in the contact row through dump().
    const Json* email = profileUserEmail(m_user);
    const bool emailIsText = email && email->is_string();
    const QString emailText = emailIsText ? QString::fromStdString(email->get<std::string>()) : QString();
    m_email->setText(emailText);
    m_celular->setText(profile::text(c.celular));
    const QString missing = QStringLiteral("No disponible");
    for (const auto& [label, campo] : m_values) {
        // An absent field shows "No disponible", while one stored as an empty string shows as
        // empty. The header's phone label differs: it stays blank in both cases.
        if (campo)
            label->setText((c.*campo).value_or(missing));
        else
            label->setText(!email ? missing : emailIsText ? emailText : QString::fromStdString(email->dump()));
    }
}

// The order of the tests matters: loading hides an old error, and an error hides rows still held
// in m_cuentas from an earlier load.
void ProfileScreen::redrawCuentas() {
    if (m_isLoadingCuentas) {
        m_cuentasState->setCurrentIndex(0);
    } else if (m_errorCuentas) {
        m_cuentasError->setText(QStringLiteral("Error: ") + *m_errorCuentas);
        m_cuentasState->setCurrentIndex(1);
    } else if (m_cuentas.empty()) {
        m_cuentasState->setCurrentIndex(2);
    } else {
        rebuildCuentasTable();
        m_cuentasState->setCurrentIndex(3);
    }
}

void ProfileScreen::redraw() {
    // Loading comes before the error and the error before a missing record, so a retry shows the
    // spinner and the missing page appears when loading ended without an error or a record.
    if (m_isLoading) {
        m_pages->setCurrentWidget(m_loadingPage);
    } else if (m_error) {
        m_pages->setCurrentWidget(m_errorPage);
    } else if (!m_consultora) {
        m_pages->setCurrentWidget(m_missingPage);
    } else {
        redrawHeader();
        m_pages->setCurrentWidget(m_profilePage);
    }
    // Runs whichever page is showing, because the accounts load on their own and may finish before
    // the profile does.
    redrawCuentas();
    Q_EMIT stateChanged();
}

QStringList ProfileScreen::visibleTexts() const {
    QStringList out;
    QWidget* page = m_pages ? m_pages->currentWidget() : nullptr;
    if (!page) return out;
    // isVisibleTo() ignores whether the window itself is shown, yet still leaves out collapsed
    // sections. Labels are listed before buttons, so the result does not follow the screen order.
    for (QLabel* label : page->findChildren<QLabel*>())
        if (!label->text().isEmpty() && label->isVisibleTo(page)) out << label->text();
    for (QPushButton* b : page->findChildren<QPushButton*>())
        if (!b->text().isEmpty() && b->isVisibleTo(page)) out << b->text();
    return out;
}
