/*
 * Shows the company form in two variants, one that creates a company and one that updates or
 * deletes it. The base class builds the fields, filters and checks the input, tracks edits and
 * emits actionRequested; the derived screens connect that signal to the coroutine that calls
 * EmpresaService. A run checks that nothing is being saved, validates, turns the busy state on,
 * copies the input, awaits the service and then closes with true or shows an error. The screen can
 * be gone after any co_await, so ScreenGuard is tested before members are touched again.
 */
#include "screens/companies/empresa_form_screen.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "navigator.h"
#include "providers/pais_provider.h"
#include "screens/ciudades/ciudad_list_screen.h"
#include "screens/common/screen_action.h"
#include "screens/common/screen_guard.h"
#include "screens/common/screen_links.h"
#include "services/http/service_exception.h"
#include "services/session.h"
#include "utils/log.h"
#include "widgets/app_bar.h"
#include "widgets/busy_button.h"
#include "widgets/confirm_dialog.h"
#include "widgets/form_column.h"
#include "widgets/form_field.h"
#include "widgets/picker_keys.h"
#include "widgets/readable_failure.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"
#include "widgets/unsaved_changes.h"

namespace {

// Tests one QChar at a time, so the pattern must describe exactly one allowed character. A symbol
// stored as two UTF-16 units is tested as two halves, and both are dropped.
QString keepOnly(const QString& text, const QRegularExpression& allowed) {
    QString out;
    for (const QChar c : text)
        if (allowed.match(QString(c)).hasMatch()) out += c;
    return out;
}

// Letters typed or pasted into a filtered field do not appear; the cursor
// stays where the kept characters end.
void filterEdits(QLineEdit* edit, QString (*filter)(const QString&)) {
    // textEdited fires for user edits only, so the setText() below does not call this handler
    // again. For the same reason, values loaded from a company bypass the filter and are checked
    // only by the validators.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit, filter](const QString& text) {
        const QString kept = filter(text);
        if (kept == text) return;
        const int cursor = edit->cursorPosition();
        // Counts the characters dropped left of the cursor. Typing "a" into "123" after the 2
        // gives "12a3" with the cursor at 3; "12a" filters to "12", so one was removed and the
        // cursor goes to 2. It has to be read before setText(), which moves the cursor.
        const int removedBefore = int(text.left(cursor).size() - filter(text.left(cursor)).size());
        edit->setText(kept);
        edit->setCursorPosition(cursor - removedBefore);
    });
}

// "Error al crear empresa: " in front of a service text that already starts
// with it would say it twice.
QString conPrefijo(const QString& prefix, const QString& message) {
    // With the prefix "Error al crear empresa: ", the message "sin permiso" gets it in front,
    // while "Error al crear empresa: sin permiso" passes unchanged.
    return message.startsWith(prefix) ? message : prefix + message;
}

}  // namespace

// Returns the error text, or an empty string when the name is accepted; the other validators do
// the same. The length is taken after trimming, as in datos(), so " A " counts as one character
// and is refused.
QString EmpresaFormScreen::validarNombre(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return QStringLiteral("El nombre es requerido");
    if (t.size() < 2) return QStringLiteral("El nombre debe tener al menos 2 caracteres");
    return {};
}

// The NIT is optional, so empty text passes. Only the kind of character is checked: "900123456-7"
// passes, and "900.123" fails because of the dot.
QString EmpresaFormScreen::validarNit(const QString& text) {
    static const QRegularExpression re(QStringLiteral("^[\\d\\-]+$"));
    if (text.isEmpty() || re.match(text).hasMatch()) return {};
    return QStringLiteral("Formato de NIT inválido");
}

QString EmpresaFormScreen::validarTelefono(const QString& text) {
    static const QRegularExpression re(QStringLiteral("^[\\d\\s\\-\\+\\(\\)]+$"));
    if (text.isEmpty() || re.match(text).hasMatch()) return {};
    return QStringLiteral("Formato de teléfono inválido");
}

// Must allow the same characters as validarNit(); otherwise the user could type something that is
// refused later, or be unable to type something valid.
QString EmpresaFormScreen::filtrarNit(const QString& text) {
    static const QRegularExpression allowed(QStringLiteral("^[\\d\\-]$"));
    return keepOnly(text, allowed);
}

QString EmpresaFormScreen::filtrarTelefono(const QString& text) {
    // Lets only the plain space through, while validarTelefono() accepts any whitespace, so
    // whatever can be typed here also passes validation.
    static const QRegularExpression allowed(QStringLiteral("^[\\d \\-\\+\\(\\)]$"));
    return keepOnly(text, allowed);
}

// The order matters here: the fields are built first, then filled from the company, and only then
// tracked for changes. Without a company they stay empty.
EmpresaFormScreen::EmpresaFormScreen(const QString& title, const QString& actionText,
                                     const std::optional<Empresa>& empresa, QString selectedPais, QWidget* parent)
    : QWidget(parent), m_selectedPais(std::move(selectedPais)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_appBar = new AppBar(title);
    layout->addWidget(m_appBar);

    const FormColumn page = makeFormColumn();
    QScrollArea* scroll = page.scroll;
    QVBoxLayout* form = page.form;

    // Creates a field, appends it to the form and returns it, so the order of the calls is the
    // order on screen. It captures locals by reference and must not outlive the constructor.
    auto field = [&](const QString& label, const QString& icon, FormField::Validator v) {
        auto* f = new FormField(label, std::move(v));
        // Errors wait for validate(), which the derived screens call when the action is requested.
        f->setAutoValidate(false);
        if (!icon.isEmpty()) f->edit()->addAction(Theme::icon(icon, Theme::purple(), 20), QLineEdit::LeadingPosition);
        form->addWidget(f);
        return f;
    };
    m_nombre = field(QStringLiteral("Nombre de la empresa *"), QStringLiteral("business"), validarNombre);
    m_nit = field(QStringLiteral("NIT"), QStringLiteral("badge"), validarNit);
    m_nit->edit()->setPlaceholderText(QStringLiteral("Ej: 900123456-7"));
    filterEdits(m_nit->edit(), &EmpresaFormScreen::filtrarNit);
    m_direccion = field(QStringLiteral("Dirección"), QStringLiteral("location_on"), {});
    m_ciudad = field(QStringLiteral("Ciudad"), QStringLiteral("location_city"), {});
    m_ciudad->makePicker(QStringLiteral("search"));
    openPickerOnKeys(m_ciudad);
    m_ciudad->edit()->setPlaceholderText(QStringLiteral("Seleccionar ciudad"));
    // The city is filled from the picker's answer, so this field needs neither a filter nor a
    // validator.
    connect(m_ciudad, &FormField::picked, this,
            [this] { runAction(this, QStringLiteral("Error al elegir la ciudad: "), buildCiudadDropdown()); });

    auto* paisLabel = new QLabel(QStringLiteral("País"));
    form->addWidget(paisLabel);
    m_pais = new QComboBox;
    m_pais->setObjectName(QStringLiteral("paisCombo"));
    m_pais->addItem(Theme::icon(QStringLiteral("flag"), Theme::purple(), 18), QStringLiteral("🇨🇴 Colombia"),
                    QStringLiteral("CO"));
    // findData() returns -1 for a code that is not in the list. "PE" gives -1, so index 0 is
    // selected.
    const int at = m_pais->findData(m_selectedPais);
    m_pais->setCurrentIndex(at >= 0 ? at : 0);  // a code outside the table shows "CO"
    // activated comes from the user's choice only, so the setCurrentIndex() above does not
    // overwrite m_selectedPais.
    connect(m_pais, &QComboBox::activated, this,
            [this](int index) { m_selectedPais = m_pais->itemData(index).toString(); });
    form->addWidget(m_pais);

    m_telefono = field(QStringLiteral("Teléfono"), QStringLiteral("phone"), validarTelefono);
    m_telefono->edit()->setPlaceholderText(QStringLiteral("Ej: +57 300 123 4567"));
    m_telefono->edit()->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    filterEdits(m_telefono->edit(), &EmpresaFormScreen::filtrarTelefono);

    // A missing value becomes empty text, the same as a field left blank.
    if (empresa) {
        m_nombre->setText(empresa->nombre.value_or(QString()));
        m_nit->setText(empresa->nit.value_or(QString()));
        m_direccion->setText(empresa->direccion.value_or(QString()));
        m_ciudad->setText(empresa->ciudad.value_or(QString()));
        m_telefono->setText(empresa->telefono.value_or(QString()));
    }
    // Tracking starts after the stored values are in, so that filling the form does not count as
    // an edit by the user.
    m_changes = new UnsavedChanges(this);
    for (FormField* f : {m_nombre, m_nit, m_direccion, m_ciudad, m_telefono}) m_changes->track(f->edit());
    m_changes->track(m_pais);

    form->addSpacing(8);
    m_action = new BusyButton(actionText);
    m_action->setObjectName(QStringLiteral("accionEmpresa"));
    form->addWidget(m_action);
    // Stays empty here. A derived screen adds its own widgets through m_extra->layout(), so the
    // layout has to exist before this constructor ends.
    m_extra = new QWidget;
    auto* extraLayout = new QVBoxLayout(m_extra);
    extraLayout->setContentsMargins(0, 0, 0, 0);
    form->addWidget(m_extra);
    form->addStretch();
    layout->addWidget(scroll, 1);

    // The base class only announces the request. Each derived screen decides what it does, so a
    // new variant has to connect this signal itself.
    connect(m_action, &BusyButton::clicked, this, &EmpresaFormScreen::actionRequested);
    // Enter submits from the typed fields. The city is left out because it is a picker with its
    // own key handling.
    for (FormField* f : {m_nombre, m_nit, m_direccion, m_telefono})
        connect(f->edit(), &QLineEdit::returnPressed, this, [this] {
            // Stops Enter from asking again during a save. The coroutines test isSaving() too,
            // which covers the button as well.
            if (!m_saving) Q_EMIT actionRequested();
        });
    setTabOrder(m_nombre->edit(), m_nit->edit());
    m_nombre->edit()->setFocus();
}

bool EmpresaFormScreen::handleBack() { return m_changes->interceptBack(); }

// Address and city have no validator and are not checked. Of the three fields here, only the name
// is required.
bool EmpresaFormScreen::validate() { return FormField::validateAll({m_nombre, m_nit, m_telefono}); }

// Reads the widgets at the moment of the call. Trimming comes after validation, so a phone of only
// spaces passes validarTelefono() and is sent as an empty string.
EmpresaDatos EmpresaFormScreen::datos() const {
    EmpresaDatos d;
    d.nombre = m_nombre->text().trimmed();
    d.nit = m_nit->text().trimmed();
    d.direccion = m_direccion->text().trimmed();
    d.ciudad = m_ciudad->text().trimmed();
    d.telefono = m_telefono->text().trimmed();
    // The country the drop-down shows, even when the form started with a
    // code outside its table.
    d.pais = m_pais->currentData().toString();
    return d;
}

// Without a session token or a chosen city it ends quietly and the field keeps its text. Only the
// city's name is kept, since the form stores the city as plain text.
QCoro::Task<> EmpresaFormScreen::buildCiudadDropdown() {
    ScreenGuard guard(this);
    const Session::Lookup session = co_await Session::lookup();
    // The guard comes first, then the token, because the next line dereferences it and passes this
    // to the picker.
    if (!guard || !session.token) co_return;
    const std::optional<Ciudad> ciudad = co_await CiudadListScreen::pick(this, *session.token, std::nullopt);
    if (!guard || !ciudad) co_return;
    m_ciudad->setText(ciudad->nombre);
}

// A late error is dropped when the form is no longer the screen being shown.
void EmpresaFormScreen::mostrarError(const QString& text) {
    if (ScreenGuard::isShown(this)) SnackBar::error(this, text);
}

// The flag changes before the hook runs, because onSavingChanged() overrides read isSaving().
void EmpresaFormScreen::setSaving(bool saving) {
    m_saving = saving;
    m_action->setBusy(saving);
    onSavingChanged();
}

// ---------------------------------------------------------------------------

CreateEmpresaScreen::CreateEmpresaScreen(QWidget* parent)
    : EmpresaFormScreen(QStringLiteral("Nueva Empresa"), QStringLiteral("Crear Empresa"), std::nullopt,
                        QStringLiteral("CO"), parent) {
    setObjectName(QStringLiteral("CreateEmpresaScreen"));
    connect(this, &EmpresaFormScreen::actionRequested, this,
            [this] { runAction(this, QStringLiteral("Error al crear empresa: "), crearEmpresa()); });
}

QCoro::Task<> CreateEmpresaScreen::crearEmpresa() {
    // Validation comes before setSaving(true), so a refused form never turns busy and can be
    // corrected at once.
    if (isSaving() || !validate()) co_return;
    ScreenGuard guard(this);
    // Set before the first co_await, so a second press during the request ends at the check above.
    setSaving(true);
    // The copy lives in the coroutine frame, so the request does not depend on m_service if the
    // screen is destroyed while waiting.
    EmpresaService service = m_service;
    const EmpresaDatos d = datos();
    try {
        ServiceResultOf<Empresa> result = co_await service.crearEmpresa(d);
        if (!guard) co_return;
        // Creation counts as done only when the answer also carries the company; success without
        // data takes the error branch.
        if (result.success && result.data) {
            SnackBar::success(this, QStringLiteral("Empresa creada correctamente"));
            // The true is the result that EmpresasScreen awaits, and it makes the list load again.
            if (Navigator* navigator = Navigator::of(this)) navigator->popScreen(this, true);
        } else {
            mostrarError(conPrefijo(QStringLiteral("Error al crear empresa: "), readableFailure(result.errorMessage)));
        }
    } catch (const std::exception& e) {
        if (!guard) co_return;
        qCDebug(lcUi).noquote() << "error al crear empresa:" << failureText(e);
        mostrarError(QStringLiteral("Error de conexión: ") + userMessage(e));
    }
    // Tested again because closing the screen above may have destroyed it. Failures also arrive
    // here, which makes the form usable for another try.
    if (guard) setSaving(false);
}

// ---------------------------------------------------------------------------

EditEmpresaScreen::EditEmpresaScreen(Empresa empresa, QWidget* parent)
    : EmpresaFormScreen(QStringLiteral("Editar Empresa"), QStringLiteral("Actualizar Empresa"), empresa,
                        PaisProvider::instance().pais(), parent),
      m_empresa(std::move(empresa)) {
    setObjectName(QStringLiteral("EditEmpresaScreen"));
    m_delete = m_appBar->addAction(QStringLiteral("delete"), QStringLiteral("Eliminar empresa"));
    m_delete->setIcon(Theme::icon(QStringLiteral("delete"), Theme::error(), 24));  // a destructive action reads red
    m_verClientes =
        new QPushButton(Theme::icon(QStringLiteral("people"), Theme::purple(), 20), QStringLiteral("Ver Clientes"));
    Theme::setVariant(m_verClientes, QStringLiteral("outlined"));
    m_verClientes->setMinimumHeight(44);
    // Needs the layout that the base constructor gave m_extra.
    m_extra->layout()->addWidget(m_verClientes);

    connect(this, &EmpresaFormScreen::actionRequested, this,
            [this] { runAction(this, QStringLiteral("Error al actualizar empresa: "), actualizarEmpresa()); });
    connect(m_delete, &QToolButton::clicked, this,
            [this] { runAction(this, QStringLiteral("Error al eliminar empresa: "), eliminarEmpresa()); });
    connect(m_verClientes, &QPushButton::clicked, this, &EditEmpresaScreen::verClientes);
}

// Runs from setSaving(), when isSaving() already has the new value, so a company cannot be deleted
// while its update is running. The base constructor must not call setSaving(), as m_delete is not
// set until this class's own constructor runs.
void EditEmpresaScreen::onSavingChanged() { m_delete->setEnabled(!isSaving()); }

QCoro::Task<> EditEmpresaScreen::actualizarEmpresa() {
    if (isSaving() || !validate()) co_return;
    ScreenGuard guard(this);
    setSaving(true);
    EmpresaService service = m_service;
    const EmpresaDatos d = datos();
    const std::optional<qint64> id = m_empresa.id;
    try {
        // Thrown inside the try, so a company without an ID sends no request and ends in the same
        // catch as a failed call.
        if (!id) throw ServiceException(QStringLiteral("La empresa no tiene ID"));
        ServiceResultOf<Empresa> result = co_await service.actualizarEmpresa(*id, d);
        if (!guard) co_return;
        // Unlike creation, the flag alone decides, since the returned company is not used.
        if (result.success) {
            SnackBar::success(this, QStringLiteral("Empresa actualizada correctamente"));
            if (Navigator* navigator = Navigator::of(this)) navigator->popScreen(this, true);
        } else {
            mostrarError(
                conPrefijo(QStringLiteral("Error al actualizar empresa: "), readableFailure(result.errorMessage)));
        }
    } catch (const std::exception& e) {
        if (!guard) co_return;
        qCDebug(lcUi).noquote() << "error al actualizar empresa:" << failureText(e);
        mostrarError(QStringLiteral("Error de conexión: ") + userMessage(e));
    }
    if (guard) setSaving(false);
}

// The fields are not validated, because deleting needs only the ID and must work with a
// half-edited form.
QCoro::Task<> EditEmpresaScreen::eliminarEmpresa() {
    if (isSaving()) co_return;
    ScreenGuard guard(this);
    const std::optional<bool> answer =
        co_await ConfirmDialog::show(this, ConfirmDialog::Destructiva, QStringLiteral("Eliminar Empresa"),
                                     QStringLiteral("¿Estás seguro de que deseas eliminar esta empresa?"),
                                     QStringLiteral("Eliminar"), QStringLiteral("Cancelar"));
    // An empty answer and a false one both cancel; only an explicit true goes on. The form turns
    // busy after this, so cancelling leaves it untouched.
    if (!guard || answer != true) co_return;
    setSaving(true);
    EmpresaService service = m_service;
    const std::optional<qint64> id = m_empresa.id;
    try {
        if (!id) throw ServiceException(QStringLiteral("La empresa no tiene ID"));
        ServiceResultOf<std::monostate> result = co_await service.eliminarEmpresa(*id);
        if (!guard) co_return;
        if (result.success) {
            SnackBar::success(this, QStringLiteral("Empresa eliminada correctamente"));
            if (Navigator* navigator = Navigator::of(this)) navigator->popScreen(this, true);
        } else {
            mostrarError(
                conPrefijo(QStringLiteral("Error al eliminar empresa: "), readableFailure(result.errorMessage)));
        }
    } catch (const std::exception& e) {
        if (!guard) co_return;
        qCDebug(lcUi).noquote() << "error al eliminar empresa:" << failureText(e);
        mostrarError(QStringLiteral("Error de conexión: ") + userMessage(e));
    }
    if (guard) setSaving(false);
}

// Passes on the company the form was opened with, not the edits still in the fields.
void EditEmpresaScreen::verClientes() {
    Navigator* navigator = Navigator::of(this);
    if (!navigator) return;
    // Not awaited: coming back leaves the form as it was.
    navigator->push(ScreenLinks::clientes().create(m_empresa));
}
