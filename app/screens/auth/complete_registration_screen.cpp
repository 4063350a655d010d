/*
 * Collects a consultant's personal data, saves it as a new or updated record and leads on to the
 * phone confirmation. On opening, hasInformation() looks the record up and fillFrom() puts it into
 * the empty fields. completeRegistration() looks it up again, writes it, sends a code and pushes
 * the confirmation page. The country is shared with PaisProvider: m_selectedCountry follows its
 * changed() signal and drives the phone mask, document labels and city search. Coroutines check
 * their ScreenGuard after waiting, before they touch the widgets again.
 */
#include "screens/auth/complete_registration_screen.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "navigator.h"
#include "platform/app_context.h"
#include "providers/pais_provider.h"
#include "screens/auth/auth_ui.h"
#include "screens/auth/phone_confirmation_screen.h"
#include "screens/ciudades/ciudad_list_screen.h"
#include "screens/common/screen_links.h"
#include "services/notification_service.h"
#include "services/session.h"
#include "services/storage_service.h"
#include "utils/clock.h"
#include "utils/pais_formato.h"
#include "widgets/app_bar.h"
#include "widgets/no_connection_widget.h"
#include "widgets/readable_failure.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"
#include "screens/common/screen_action.h"
#include "screens/common/screen_guard.h"
#include "utils/log.h"

using json = nlohmann::ordered_json;

namespace {

// Anything but a JSON string, null included, becomes an empty QString; get() would throw on
// another type.
QString registroText(const json& value) {
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

// Registers the screen's factory during static initialisation, so other code can open it through
// ScreenLinks. The comma expression discards the result of set() and gives the constant its value.
const bool completeRegistrationLinked = (ScreenLinks::completeRegistration().set([](User user, QString jwt) {
    return new CompleteRegistrationScreen(std::move(user), std::move(jwt));
}),
                                         true);

// Handed to the confirmation page as a callback, so it captures nothing of this screen and looks
// up the root navigator only when called. Without a navigator it does nothing.
void goHomeRemovingAll() {
    if (Navigator* nav = Navigator::root()) nav->pushNamedAndRemoveUntil(QStringLiteral("/home"), nullptr);
}

}  // namespace

QString CompleteRegistrationScreen::getDocumentTypeLabel(const QString& code) const {
    return PaisFormato::documentTypeLabel(m_selectedCountry, code);
}

CompleteRegistrationScreen::CompleteRegistrationScreen(User user, QString jwt, QWidget* parent)
    : QWidget(parent),
      m_user(std::move(user)),
      m_jwt(std::move(jwt)),
      m_consultoras(AuthService()),
      m_selectedCountry(PaisProvider::instance().pais()) {
    setObjectName(QStringLiteral("CompleteRegistrationScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new AppBar(QStringLiteral("Completar Registro"), AppBar::Leading::None);
    auto* salir = bar->addAction(QStringLiteral("logout"), QStringLiteral("Cerrar sesión"));
    connect(salir, &QToolButton::clicked, this, &CompleteRegistrationScreen::cerrarSesion);
    layout->addWidget(bar);

    auto* content = new QWidget;
    content->setMaximumWidth(560);
    content->setMinimumWidth(380);
    auto* body = new QVBoxLayout(content);
    body->setSpacing(10);
    const auto required = [](const QString& v) { return v.isEmpty() ? QStringLiteral("Campo requerido") : QString(); };
    const auto field = [&](const QString& label, FormField::Validator validator) {
        auto* f = new FormField(label, std::move(validator));
        // Errors wait for validateAll() in completeRegistration(), so a half-filled form is not
        // marked while she types.
        f->setAutoValidate(false);
        return f;
    };
    m_nombres = field(QStringLiteral("Nombres"), required);
    m_apellidos = field(QStringLiteral("Apellidos"), required);
    body->addWidget(m_nombres);
    body->addWidget(m_apellidos);

    auto* phoneRow = new QHBoxLayout;
    phoneRow->setSpacing(8);
    m_country = new QComboBox;
    m_country->setObjectName(QStringLiteral("countrySelector"));
    m_country->setIconSize(QSize(24, 16));
    // Each entry shows the flag and dial code but carries the country code as its data, which is
    // what the handlers and findData() work with.
    for (const QString& code : PaisFormato::paises())
        m_country->addItem(QIcon(QPixmap(PaisFormato::flagAsset(code)).scaled(24, 16)), PaisFormato::dialCode(code),
                           code);
    m_country->setMinimumHeight(40);
    phoneRow->addWidget(m_country, 0, Qt::AlignBottom);
    // Reads m_selectedCountry at the time of the check, so the length rule follows a later change
    // of country.
    m_celular = field(QStringLiteral("Celular"), [this](const QString& v) {
        if (v.isEmpty()) return QStringLiteral("Campo requerido");
        return PaisFormato::phoneLengthError(v, m_selectedCountry);
    });
    m_celular->edit()->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    connect(m_celular->edit(), &QLineEdit::textEdited, this, [this](const QString& t) {
        const QString masked = PaisFormato::formatPhoneNumber(t, m_selectedCountry);
        // setText() does not emit textEdited, so writing the masked text back does not call this
        // handler again. The cursor then goes to the end, since the mask may have added
        // characters.
        if (masked != t) m_celular->edit()->setText(masked);
        m_celular->edit()->setCursorPosition(int(masked.size()));
    });
    phoneRow->addWidget(m_celular, 1);
    body->addLayout(phoneRow);

    m_ciudad = field(QStringLiteral("Ciudad"), required);
    m_ciudad->makePicker(QStringLiteral("search"));
    connect(m_ciudad, &FormField::picked, this,
            [this] { runAction(this, QStringLiteral("Error al buscar la ciudad: "), buscarCiudad()); });
    body->addWidget(m_ciudad);

    auto* docLabel = new QLabel(QStringLiteral("Tipo Documento"));
    docLabel->setProperty("role", "fieldLabel");
    body->addWidget(docLabel);
    m_docType = new QComboBox;
    m_docType->setObjectName(QStringLiteral("documentType"));
    m_docType->setMinimumHeight(40);
    // Added without text: refreshCountryWidgets() writes the labels, which depend on the country,
    // while the code in the item data stays the same.
    m_docType->addItem(QString(), QStringLiteral("CC"));
    m_docType->addItem(QString(), QStringLiteral("CE"));
    // activated comes only from her own choice, so setCurrentIndex() in refreshCountryWidgets()
    // does not write back to m_tipoDocumento.
    connect(m_docType, &QComboBox::activated, this,
            [this](int index) { m_tipoDocumento = m_docType->itemData(index).toString(); });
    body->addWidget(m_docType);

    // This field and the next two have no validator and are left out of validateAll(), so they may
    // stay empty.
    m_documento = field(QStringLiteral("Documento"), {});
    m_direccion = field(QStringLiteral("Dirección"), {});
    m_barrio = field(QStringLiteral("Barrio"), {});
    body->addWidget(m_documento);
    body->addWidget(m_direccion);
    body->addWidget(m_barrio);
    m_next = new BusyButton(QStringLiteral("Siguiente"));
    connect(m_next, &BusyButton::clicked, this,
            [this] { runAction(this, QStringLiteral("Error al registrar información: "), completeRegistration()); });
    body->addSpacing(6);
    body->addWidget(m_next);
    // Enter presses the button instead of calling completeRegistration() directly, so both ways
    // share one path and one error text.
    FormField::submitOnEnter(this, [this] { m_next->button()->click(); });
    layout->addWidget(AuthUi::centredPage(content), 1);

    connect(m_country, &QComboBox::activated, this, [this](int index) {
        const QString code = m_country->itemData(index).toString();
        if (!code.isEmpty()) runAction(this, QStringLiteral("Error al cambiar el país: "), cambiarPais(code));
    });
    // Connected before hasInformation() starts, because the record it finds may change the
    // provider's country.
    connect(&PaisProvider::instance(), &PaisProvider::changed, this, &CompleteRegistrationScreen::syncCountryFromState);
    refreshCountryWidgets();
    runAction(this, QString(), hasInformation());
}

// Takes over a country set elsewhere. Only the selector, mask and labels follow; the phone and
// city already entered stay, unlike in cambiarPais().
void CompleteRegistrationScreen::syncCountryFromState() {
    m_selectedCountry = PaisProvider::instance().pais();
    refreshCountryWidgets();
}

// Brings the widgets in line with m_selectedCountry and m_tipoDocumento, and never the other way
// round. Call it after changing either of them or after adding a document type, whose label is
// blank until then.
void CompleteRegistrationScreen::refreshCountryWidgets() {
    const int index = m_country->findData(m_selectedCountry);
    // A country without an entry leaves the selector as it was, though the mask and labels still
    // use that country.
    if (index >= 0) m_country->setCurrentIndex(index);
    m_celular->edit()->setPlaceholderText(PaisFormato::phoneMask(m_selectedCountry));
    for (int i = 0; i < m_docType->count(); ++i)
        m_docType->setItemText(i, getDocumentTypeLabel(m_docType->itemData(i).toString()));
    const int doc = m_docType->findData(m_tipoDocumento);
    if (doc >= 0) m_docType->setCurrentIndex(doc);
}

void CompleteRegistrationScreen::setLoading(bool loading) {
    m_loading = loading;
    m_next->setBusy(loading);
}

void CompleteRegistrationScreen::cerrarSesion() {
    runAction(this, QStringLiteral("Error al cerrar sesión: "), m_auth.logout());
    if (auto* nav = Navigator::of(this)) nav->pushReplacementNamed(QStringLiteral("/login"));
}

// Stores the country first and adapts the form afterwards. A changed country has by then already
// reached syncCountryFromState() through the signal; what remains is to put the phone into the new
// format and drop the city.
QCoro::Task<> CompleteRegistrationScreen::cambiarPais(QString code) {
    ScreenGuard guard(this);
    co_await PaisProvider::instance().setPais(code);
    if (!guard) co_return;
    m_selectedCountry = code;
    m_celular->setText(PaisFormato::formatPhoneNumber(m_celular->text(), code));
    m_ciudad->setText(QString());  // cities belong to a country
    refreshCountryWidgets();
}

QCoro::Task<> CompleteRegistrationScreen::buscarCiudad() {
    ScreenGuard guard(this);
    const std::optional<QString> token = co_await Session::token();
    if (!guard) co_return;
    // The city search needs a token; without a session she gets a notice and the field stays as it
    // is.
    if (!token) {
        SnackBar::show(this, Session::kNoToken, SnackKind::Standard, 4000);
        co_return;
    }
    const std::optional<Ciudad> ciudad = co_await CiudadListScreen::pick(this, *token, m_selectedCountry);
    if (!guard) co_return;
    // Leaving the list without a choice gives no value, and the earlier city stays.
    if (ciudad) m_ciudad->setText(ciudad->nombre);
}

// Completes the form from a record without overwriting what she has typed, since the look-up may
// answer while she is already filling it in. withCountry says whether the record's country is
// adopted too.
void CompleteRegistrationScreen::fillFrom(const Consultora& c, bool withCountry) {
    const auto fill = [](FormField* f, const std::optional<QString>& value) {
        if (f->text().isEmpty()) f->setText(value.value_or(QString()));
    };
    fill(m_celular, c.celular);
    fill(m_documento, c.documento);
    fill(m_nombres, c.nombres);
    fill(m_apellidos, c.apellidos);
    fill(m_direccion, c.direccion);
    fill(m_barrio, c.barrio);
    fill(m_ciudad, c.ciudad);
    // "CC" counts as not chosen yet: a stored "CE" replaces it, while a "CE" already selected
    // stays whatever the record says.
    if (m_tipoDocumento == QLatin1String("CC") && c.tipoDocumento && !c.tipoDocumento->isEmpty()) {
        m_tipoDocumento = *c.tipoDocumento;
        // A stored type the drop-down does not offer is shown as one more entry.
        if (m_docType->findData(m_tipoDocumento) < 0) m_docType->addItem(QString(), m_tipoDocumento);
    }
    if (withCountry && c.pais && !c.pais->isEmpty()) {
        // Set here as well as in the provider, so the refresh below already uses the record's
        // country without waiting for setPais() to finish storing it.
        m_selectedCountry = *c.pais;
        runAction(this, QStringLiteral("Error al cambiar el país: "), PaisProvider::instance().setPais(*c.pais));
    }
    refreshCountryWidgets();
}

// Prefers the record from the service. A failed look-up, an answer without data or an exception
// falls back to the record that came with m_user, whose country is not adopted. The failure is
// only logged, as the form can still be filled in by hand.
QCoro::Task<> CompleteRegistrationScreen::hasInformation() {
    ScreenGuard guard(this);
    try {
        const ServiceResultOf<Consultora> found = co_await m_auth.getConsultoraByUserId(m_user.id, m_jwt);
        if (!guard) co_return;
        if (found.success && found.hasData()) {
            fillFrom(*found.data, true);
            co_return;
        }
    } catch (const std::exception& e) {
        qCDebug(lcUi).noquote() << "Error al consultar la consultora:" << failureText(e);
    }
    // Checked again because the look-up may have thrown after the screen was gone.
    if (!guard) co_return;
    if (m_user.consultora) fillFrom(*m_user.consultora, false);
}

QCoro::Task<> CompleteRegistrationScreen::completeRegistration() {
    // Keeps a second click or Enter from starting another registration while one is under way.
    if (m_loading) co_return;
    if (!FormField::validateAll({m_nombres, m_apellidos, m_celular, m_ciudad})) co_return;
    ScreenGuard guard(this);
    setLoading(true);
    try {
        // Looked up anew and not remembered from hasInformation(): the record may have been
        // created since, for instance by an earlier attempt that stopped at the code step.
        const ServiceResultOf<Consultora> found = co_await m_auth.getConsultoraByUserId(m_user.id, m_jwt);
        if (!guard) co_return;
        ServiceResultOf<Consultora> result;
        // Three cases follow: an existing record is updated, a confirmed absence creates one, and
        // any other failure is passed on as the result and shown below.
        if (found.success && found.hasData()) {
            const Consultora existing = *found.data;
            json body;
            body["direccion"] = m_direccion->text().toStdString();
            body["barrio"] = m_barrio->text().toStdString();
            body["pais"] = m_selectedCountry.toStdString();
            body["celular"] = m_celular->text().toStdString();
            body["ciudad"] = m_ciudad->text().toStdString();
            body["nombres"] = m_nombres->text().toStdString();
            body["apellidos"] = m_apellidos->text().toStdString();
            body["documento"] = m_documento->text().toStdString();
            body["tipoDocumento"] = m_tipoDocumento.toStdString();
            co_await m_consultoras.actualizarConsultora(existing.id, m_jwt, std::move(body));
            // Read back after the update, so result holds the record as the service now has it, in
            // the same form as the create branch.
            const Consultora saved = co_await m_consultoras.getConsultora(existing.id);
            result = ServiceResultOf<Consultora>::ok(saved);
        } else if (AuthService::isSinConsultora(found)) {
            result = co_await m_auth.createConsultora(
                m_apellidos->text(), m_barrio->text(), m_celular->text(), m_ciudad->text(), m_direccion->text(),
                m_documento->text(), m_user.id, m_nombres->text(), m_selectedCountry, m_tipoDocumento, m_jwt);
        } else {
            // The look-up failed: she may well have a record, so nothing is created.
            result = found;
        }
        if (!guard) co_return;

        if (!result.success) {
            qCDebug(lcUi).noquote() << "Error al registrar:" << result.errorCode;
            if (guard)
                SnackBar::error(this,
                                readableFailure(result.errorMessage, QStringLiteral("Error al registrar información.")),
                                3000);
        } else {
            // A success without data continues with an empty record instead of throwing.
            const Consultora consultora = result.data.value_or(Consultora());
            co_await PaisProvider::instance().setPais(m_selectedCountry);
            co_await StorageService::savePais(m_selectedCountry);
            // Has its own try block so that a failed token update is logged and the registration
            // goes on; the outer handler would end it with the connection message.
            try {
                co_await NotificationService::instance().updateTokenAfterLogin();
            } catch (const std::exception& e) {
                qCDebug(lcUi).noquote() << "Error al actualizar token FCM:" << failureText(e);
            }
            // The new record goes into a copy; m_user keeps the state it had when the screen
            // opened.
            User updated = m_user;
            updated.consultora = consultora;
            co_await m_auth.updateUser(m_user.id, updated);

            // Two forms of the number are needed: the bare digits for sending the code, and the
            // dial code plus digits for the confirmation request. The next page receives both.
            const QString digits = PaisFormato::digitsOf(m_celular->text());
            const QString fullPhone = PaisFormato::dialCode(m_selectedCountry) + digits;
            // One code serves the whole step: the same value is sent to her, registered with its
            // expiry and handed to the confirmation page. Generating it again in between would
            // make them disagree.
            const QString code = AuthService::generateOtpCode();
            const ServiceResult sent = co_await m_auth.enviarCodigoOTP(digits, code);
            if (!guard) co_return;
            // The record is already saved at this point. She stays on the form, and the next
            // attempt finds that record and updates it.
            if (!sent.success) {
                SnackBar::error(this, readableFailure(sent.errorMessage,
                                                      QStringLiteral("No se pudo enviar el código de verificación")));
                setLoading(false);
                co_return;
            }
            // Counted from the moment the sending returned, so a slow send does not shorten her
            // two minutes: an answer at 10:00:05 gives 10:02:05.
            const QDateTime expiry = AppContext::instance().clock().now().addSecs(120);
            co_await m_auth.sendPhoneConfirmationCode(code, expiry, fullPhone, m_jwt);
            co_await StorageService::savePhoneConfirmed(false);
            if (!guard) co_return;
            // A missing or non-text method ends up empty, and the page is then told "sms".
            const QString metodo =
                sent.extras.contains("metodoUsado") ? registroText(sent.extras["metodoUsado"]) : QString();
            auto* screen =
                new PhoneConfirmationScreen(fullPhone, m_jwt, &goHomeRemovingAll, digits, code, consultora.id, m_user,
                                            m_selectedCountry, metodo.isEmpty() ? QStringLiteral("sms") : metodo);
            Navigator* nav = Navigator::of(this);
            if (nav) {
                // Must come before the push: the await below lasts as long as the confirmation
                // page is open, and on her return the button would still be busy and m_loading
                // would block a new attempt.
                setLoading(false);
                const QVariant answer = co_await nav->push(screen);
                if (!guard) co_return;
                // An invalid answer means the page closed without a result. The look-up runs again
                // and fills whatever is still empty.
                if (!answer.isValid()) runAction(this, QString(), hasInformation());
                co_return;
            }
        }
    } catch (const std::exception& e) {
        qCDebug(lcUi).noquote() << "Error en el registro:" << failureText(e);
        if (guard)
            SnackBar::showContent(this, new NoConnectionLiteWidget(QStringLiteral("Error al registrar Información.")),
                                  SnackKind::Error, 3000);
    }
    // Reached after a failed save, an exception or when no navigator was found; the other ways out
    // have reset the state themselves or left a screen that is gone.
    if (guard) setLoading(false);
}
