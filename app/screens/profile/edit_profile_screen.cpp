/*
 * Edits a consultant's personal data in a form filled from a copy of her record. The country is
 * settled first, because the phone mask, the document labels and the phone check depend on it.
 * Saving validates, waits for the session, sends the edited copy and pops the screen with true; a
 * failure leaves the form open. Each coroutine asks its ScreenGuard after a wait before touching
 * the screen again, and m_saving keeps a second save out.
 */
#include "screens/profile/edit_profile_screen.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "navigator.h"
#include "services/http/service_exception.h"
#include "providers/pais_provider.h"
#include "screens/ciudades/ciudad_list_screen.h"
#include "screens/profile/cancel_profile_screen.h"
#include "screens/profile/profile_form.h"
#include "screens/profile/profile_helpers.h"
#include "services/session.h"
#include "utils/pais_formato.h"
#include "widgets/app_bar.h"
#include "widgets/prefijo_pais.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"
#include "widgets/unsaved_changes.h"
#include "screens/common/screen_action.h"
#include "screens/common/screen_guard.h"
#include "utils/log.h"

EditProfileScreen::EditProfileScreen(Consultora consultora, QWidget* parent)
    : QWidget(parent), m_consultora(std::move(consultora)) {
    setObjectName(QStringLiteral("EditProfileScreen"));
    // An empty provider value keeps the header's default, "CO". This has to come before the
    // widgets below, which read m_pais while they are built.
    if (!PaisProvider::instance().pais().isEmpty()) m_pais = PaisProvider::instance().pais();
    const QString tipo = profile::text(m_consultora.tipoDocumento);
    // A stored code replaces the default "CC", even one the box does not offer. Such a code stays
    // in this member and is sent back unchanged unless the user picks another.
    if (!tipo.isEmpty()) m_tipoDocumento = tipo;

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new AppBar(QStringLiteral("Editar Perfil"));
    QToolButton* menuButton = bar->addAction(QStringLiteral("more_vert"), QStringLiteral("Menú"));
    auto* menu = new QMenu(menuButton);
    QAction* cancel = menu->addAction(Theme::icon("cancel", Theme::error(), 20), QStringLiteral("Cancelar cuenta"));
    // The navigator is looked up on each trigger, since the screen may not be inside one yet while
    // it is being constructed.
    connect(cancel, &QAction::triggered, this, [this] {
        if (Navigator* nav = Navigator::of(this)) nav->push(new CancelProfileScreen());
    });
    menuButton->setMenu(menu);
    menuButton->setPopupMode(QToolButton::InstantPopup);
    Theme::setRole(menuButton, "menu");
    layout->addWidget(bar);

    QVBoxLayout* form = profile::columnaDeFormulario(layout);

    const Consultora& c = m_consultora;
    m_nombres = profile::campo(QStringLiteral("Nombres"), c.nombres);
    m_apellidos = profile::campo(QStringLiteral("Apellidos"), c.apellidos);
    m_ciudad = profile::campo(QStringLiteral("Ciudad"), profile::text(c.ciudad));
    m_documento = profile::campo(QStringLiteral("Documento"), profile::text(c.documento));
    m_direccion = profile::campo(QStringLiteral("Dirección"), profile::text(c.direccion));
    m_barrio = profile::campo(QStringLiteral("Barrio"), profile::text(c.barrio));
    form->addWidget(m_nombres);
    form->addWidget(m_apellidos);

    // The country cannot be changed here: it is shown, not offered.
    auto* phoneRow = new QWidget;
    auto* row = new QHBoxLayout(phoneRow);
    row->setContentsMargins(0, 0, 0, 0);
    auto* paisBox = new PrefijoPais;
    paisBox->setPais(m_pais);
    row->addWidget(paisBox);
    row->addWidget(new QLineEdit, 1);
    m_celular = new FormField(FormField::Look::Plain, QStringLiteral("Celular"), phoneRow);
    m_celular->setText(profile::text(c.celular));
    form->addWidget(m_celular);
    // A country without a mask reads as Colombia here, like its prefix and flag.
    const QString mask = PaisFormato::phoneMask(m_pais);
    m_celular->edit()->setPlaceholderText(mask.isEmpty() ? PaisFormato::phoneMask(QStringLiteral("CO")) : mask);
    m_celular->edit()->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    // textEdited fires for the user's typing only, so the setText inside does not call this
    // handler again. The cursor goes to the end of the masked text after each edit, also after one
    // made in the middle of the number.
    connect(m_celular->edit(), &QLineEdit::textEdited, this, [this](const QString& t) {
        const QString masked = PaisFormato::formatPhoneNumber(t, m_pais);
        if (masked != t) m_celular->edit()->setText(masked);
        m_celular->edit()->setCursorPosition(int(masked.size()));
    });

    m_ciudad->makePicker(QStringLiteral("search"));
    connect(m_ciudad, &FormField::picked, this,
            [this] { runAction(this, QStringLiteral("Error al buscar la ciudad: "), buscarCiudad()); });
    form->addWidget(m_ciudad);

    m_tipoBox = new QComboBox;
    for (const QString& code : {QStringLiteral("CC"), QStringLiteral("CE")})
        m_tipoBox->addItem(getDocumentTypeLabel(code), code);
    m_tipoBox->setCurrentIndex(m_tipoBox->findData(m_tipoDocumento));  // -1 for other stored codes
    // activated reports the user's own choices only, so an index set by code, such as -1 for an
    // unlisted code, leaves m_tipoDocumento alone.
    connect(m_tipoBox, &QComboBox::activated, this,
            [this](int index) { m_tipoDocumento = m_tipoBox->itemData(index).toString(); });
    form->addWidget(new FormField(FormField::Look::Plain, QStringLiteral("Tipo Documento"), m_tipoBox));
    form->addWidget(m_documento);
    form->addWidget(m_direccion);
    form->addWidget(m_barrio);

    m_guardar = new BusyButton(BusyButton::Look::SpinnerInPlace, QStringLiteral("Guardar Cambios"));
    connect(m_guardar->button(), &QPushButton::clicked, this,
            [this] { runAction(this, QStringLiteral("Error al actualizar Consultora: "), guardarCambios()); });
    form->addWidget(m_guardar);
    // Enter goes through the button's click, which does nothing while the button is disabled.
    FormField::submitOnEnter(this, [this] { m_guardar->button()->click(); });
    form->addStretch();

    // Comes last so that tracking begins with the stored values already in the inputs. A new input
    // has to be added to this list as well, or its edits go unnoticed on leaving.
    m_changes = new UnsavedChanges(this);
    for (QWidget* input : {static_cast<QWidget*>(m_nombres->edit()), static_cast<QWidget*>(m_apellidos->edit()),
                           static_cast<QWidget*>(m_celular->edit()), static_cast<QWidget*>(m_ciudad->edit()),
                           static_cast<QWidget*>(m_tipoBox), static_cast<QWidget*>(m_documento->edit()),
                           static_cast<QWidget*>(m_direccion->edit()), static_cast<QWidget*>(m_barrio->edit())})
        m_changes->track(input);
}

bool EditProfileScreen::handleBack() {
    // The callback pops the screen without a result, unlike a successful save, which pops with
    // true. The return value is the tracker's own answer.
    return m_changes->interceptBack([this] {
        if (Navigator* nav = Navigator::of(this)) nav->popScreen(this);
    });
}

QString EditProfileScreen::getDocumentTypeLabel(const QString& code) const {
    return PaisFormato::documentTypeLabel(m_pais, code);
}

// Finds a text field by its exact, case-sensitive name. Other names give nullptr, among them
// "tipoDocumento", which is a combo box with its own accessor.
FormField* EditProfileScreen::field(const QString& name) const {
    if (name == "nombres") return m_nombres;
    if (name == "apellidos") return m_apellidos;
    if (name == "direccion") return m_direccion;
    if (name == "celular") return m_celular;
    if (name == "documento") return m_documento;
    if (name == "ciudad") return m_ciudad;
    if (name == "barrio") return m_barrio;
    return nullptr;
}

// Fetches the token, then waits for the city list. Without a token a message is shown and the list
// is not opened. If no city comes back, the field keeps its text; otherwise only the city's name
// is kept.
QCoro::Task<> EditProfileScreen::buscarCiudad() {
    ScreenGuard guard(this);
    const std::optional<QString> token = co_await Session::token();
    if (!guard) co_return;
    if (!token) {
        SnackBar::show(this, Session::kNoToken);
        co_return;
    }
    const std::optional<Ciudad> ciudad = co_await CiudadListScreen::pick(this, *token, m_pais);
    if (!guard || !ciudad) co_return;
    m_ciudad->setText(ciudad->nombre);
}

// Sets all three errors before deciding, so the user sees every problem at once, and a corrected
// field loses its old message. The names fail only when empty, so blanks pass; the remaining
// fields are not checked.
bool EditProfileScreen::validate() {
    m_nombres->setError(m_nombres->text().isEmpty() ? QStringLiteral("Por favor ingrese sus nombres") : QString());
    m_apellidos->setError(m_apellidos->text().isEmpty() ? QStringLiteral("Por favor ingrese sus apellidos")
                                                        : QString());
    m_celular->setError(profile::validatePhone(m_celular->text(), m_pais));
    return m_nombres->errorText().isEmpty() && m_apellidos->errorText().isEmpty() && m_celular->errorText().isEmpty();
}

Consultora EditProfileScreen::editada() const {
    // Starting from the stored record keeps the values this form does not show. Fields the user
    // has cleared are written as empty strings.
    Consultora c = m_consultora;
    c.nombres = m_nombres->text();
    c.apellidos = m_apellidos->text();
    c.direccion = m_direccion->text();
    c.celular = m_celular->text();
    // Taken from the member and not from the box, which has no current item for an unlisted code.
    c.tipoDocumento = m_tipoDocumento;
    c.documento = m_documento->text();
    c.ciudad = m_ciudad->text();
    c.barrio = m_barrio->text();
    c.pais = m_pais;
    return c;
}

EditProfileScreen::Json EditProfileScreen::body() const { return editada().datosPersonalesJson(); }

// Nothing is raised until validation passes. The outcome is gathered in ok, so that the busy state
// is undone in one place for success and failure alike.
QCoro::Task<> EditProfileScreen::guardarCambios() {
    if (m_saving || !validate()) co_return;
    ScreenGuard guard(this);
    // Set before the first wait, so a second click returns at the top.
    m_saving = true;
    m_guardar->setBusy(true);
    bool ok = false;
    try {
        const Session::Ids session = co_await Session::require();
        if (!guard) co_return;
        Json cambios = body();
        co_await m_consultoraService.actualizarConsultora(session.consultoraId, session.token, std::move(cambios));
        if (!guard) co_return;
        ok = true;
    } catch (const std::exception&) {
        qCDebug(lcUi) << "Error al actualizar la consultora";
    }
    // Asked again because an exception skips the checks inside the try, and the screen may have
    // closed by then.
    if (!guard) co_return;
    m_saving = false;
    m_guardar->setBusy(false);
    if (ok) {
        // The edits are stored now, so they must no longer count as unsaved when the screen
        // closes.
        m_changes->markClean();
        SnackBar::success(this, QStringLiteral("Perfil actualizado exitosamente"));
        if (Navigator* nav = Navigator::of(this)) nav->popScreen(this, true);
    } else {
        SnackBar::error(this, QStringLiteral("Error al actualizar Consultora."), 4000);
    }
}
