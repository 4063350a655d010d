/*
 * Cancels the user's account after a confirmation and a password check. The button starts a
 * coroutine that asks for consent and then opens the password dialog, which stays open while a
 * second coroutine, started by its confirm signal, talks to the auth service. A wrong password or
 * a failed request leaves the dialog open for another try; success closes it, logs out and
 * replaces the navigation stack with the login screen. The processing flag keeps two runs from
 * overlapping, and a guard is checked after each wait because the screen may be gone by then.
 */
#include "screens/profile/cancel_profile_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "navigator.h"
#include "services/http/service_exception.h"
#include "widgets/app_bar.h"
#include "widgets/confirm_dialog.h"
#include "widgets/readable_failure.h"
#include "widgets/snack_bar.h"
#include "widgets/spinner.h"
#include "widgets/theme.h"
#include "screens/common/screen_action.h"
#include "screens/common/screen_guard.h"

PasswordDialog::PasswordDialog(QWidget* context) : ModalOverlay(context) {
    setObjectName(QStringLiteral("PasswordDialog"));
    setBarrierDismissible(false);
    panelLayout()->setContentsMargins(24, 20, 24, 20);
    panelLayout()->setSpacing(12);
    auto* heading = new QLabel(QStringLiteral("Ingresar Contraseña"));
    heading->setProperty("role", "title");
    panelLayout()->addWidget(heading);
    m_field = new FormField(FormField::Look::Plain, QStringLiteral("Contraseña"));
    m_field->edit()->setEchoMode(QLineEdit::Password);
    panelLayout()->addWidget(m_field);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_cancelar = new QPushButton(QStringLiteral("Cancelar"));
    Theme::setVariant(m_cancelar, "text");
    m_confirmar = new QPushButton(QStringLiteral("Confirmar"));
    Theme::setVariant(m_confirmar, "strong");
    // Keeps the button from collapsing when setProcessing replaces its text with an icon.
    m_confirmar->setMinimumWidth(110);
    buttons->addWidget(m_cancelar);
    buttons->addWidget(m_confirmar);
    panelLayout()->addLayout(buttons);
    // Emptying the field before finishing lets the textChanged connection made in
    // showPasswordDialog empty the screen's stored password too, so Cancelar does not carry it
    // over to the next opening.
    connect(m_cancelar, &QPushButton::clicked, this, [this] {
        m_field->setText({});
        finish(false);
    });
    // The button and Enter raise the same signal, and the dialog neither checks the password nor
    // closes itself here; the listener decides. Enter can still raise it while the button is
    // disabled, which is why confirmar tests the processing flag as well.
    connect(m_confirmar, &QPushButton::clicked, this, &PasswordDialog::confirmRequested);
    connect(m_field->edit(), &QLineEdit::returnPressed, this, &PasswordDialog::confirmRequested);
}

void PasswordDialog::setProcessing(bool processing) {
    m_confirmar->setEnabled(!processing);
    m_confirmar->setText(processing ? QString() : QStringLiteral("Confirmar"));
    m_confirmar->setIcon(processing ? Theme::icon("hourglass_empty", Qt::white, 18) : QIcon());
}

CancelProfileScreen::CancelProfileScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CancelProfileScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new AppBar(QString()));
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    auto* content = new QWidget;
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(28, 20, 28, 28);
    v->setSpacing(16);
    auto* heading = new QLabel(QStringLiteral("Cancelación de cuenta"));
    heading->setProperty("role", "title");
    heading->setAlignment(Qt::AlignCenter);
    v->addWidget(heading);
    auto* image = new QLabel;
    image->setFixedSize(200, 200);
    image->setAlignment(Qt::AlignCenter);
    const QPixmap picture(QStringLiteral(":/images/placeholders/borradores.png"));
    // A missing resource gives a null pixmap, and an icon is drawn in its place. A picture that
    // loads keeps its proportions: one of 400 by 300 becomes 200 by 150, centred in the label.
    if (!picture.isNull())
        image->setPixmap(picture.scaled(200, 200, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    else
        image->setPixmap(Theme::iconPixmap("no_accounts", Theme::primary(), 140));
    v->addWidget(image, 0, Qt::AlignHCenter);
    auto* text = new QLabel(QStringLiteral(
        "Esperamos que estés segura de la decisión que vas a tomar.\n\n"
        "Esta acción no tiene reversa y te recomendamos descargar los archivos de clientes, recibos e inventario "
        "antes de proceder.\n\n"
        "Por seguridad, te pediremos tu contraseña para confirmar esta acción."));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    v->addWidget(text);
    m_button = new BusyButton(BusyButton::Look::SpinnerInPlace, QStringLiteral("Cancelar Cuenta"));
    Theme::setVariant(m_button->button(), "strong");
    connect(m_button->button(), &QPushButton::clicked, this,
            [this] { runAction(this, QStringLiteral("Error al cancelar la cuenta: "), cancelar()); });
    v->addWidget(m_button);
    v->addStretch();
    scroll->setWidget(content);
    layout->addWidget(scroll, 1);
}

void CancelProfileScreen::setProcessing(bool processing) {
    m_processing = processing;
    m_button->setBusy(processing);
    // The dialog exists only during the second step, so the pointer may be null here.
    if (m_dialog) m_dialog->setProcessing(processing);
}

QCoro::Task<> CancelProfileScreen::cancelar() {
    if (m_processing) co_return;
    ScreenGuard guard(this);
    const std::optional<bool> answer = co_await ConfirmDialog::show(
        this, ConfirmDialog::Destructiva, QStringLiteral("Cancelar Cuenta"),
        QStringLiteral("¿Estás segur@ que deseas cancelar tu cuenta? Esta acción no se puede deshacer."),
        QStringLiteral("Cancelar cuenta"), QStringLiteral("Volver"), true);
    // The answer is optional: both an explicit no and no answer at all differ from true, so only a
    // clear yes goes on to the password.
    if (!guard || answer != true) co_return;
    co_await showPasswordDialog();
}

QCoro::Task<> CancelProfileScreen::showPasswordDialog() {
    ScreenGuard guard(this);
    auto* dialog = new PasswordDialog(this);
    m_dialog = dialog;
    // The stored password is put back before textChanged is connected, so this fill does not write
    // to m_password; from then on each edit does.
    dialog->field()->setText(m_password);
    connect(dialog->field()->edit(), &QLineEdit::textChanged, this, [this](const QString& t) { m_password = t; });
    connect(dialog, &PasswordDialog::confirmRequested, this,
            [this] { runAction(this, QStringLiteral("Error al cancelar la cuenta: "), confirmar()); });
    dialog->open();
    // This coroutine sleeps here while confirmar runs as a separate one, possibly several times,
    // until something finishes the dialog.
    co_await dialog->result();
    if (!guard) co_return;
    m_dialog = nullptr;
}

QCoro::Task<> CancelProfileScreen::confirmar() {
    // Stops a second confirm during a running request, and a confirm that arrives when no dialog
    // is open.
    if (m_processing || !m_dialog) co_return;
    ScreenGuard guard(this);
    if (m_password.isEmpty()) {
        m_dialog->field()->setError(QStringLiteral("Por favor ingresa tu contraseña"));
        co_return;
    }
    m_dialog->field()->setError({});
    setProcessing(true);
    try {
        // The password is checked before the cancellation is requested, so a wrong one never
        // reaches cancelarCuenta. The screen may be destroyed during the wait, hence the guard
        // test before any member is touched.
        const bool valid = co_await m_auth.validarPassword(m_password);
        if (!guard) co_return;
        if (!valid) {
            SnackBar::error(this, QStringLiteral("Contraseña incorrecta"), 4000);
            // Only the busy state is lifted; the dialog stays open so the password can be
            // corrected.
            setProcessing(false);
            co_return;
        }
        const ServiceResult result = co_await m_auth.cancelarCuenta();
        if (!guard) co_return;
        if (result.success) {
            // Finishing the dialog wakes showPasswordDialog, which resets m_dialog. The processing
            // flag stays set on this path, so no new attempt can start during the logout.
            if (m_dialog) m_dialog->finish(true);
            m_password.clear();
            co_await m_auth.logout();
            if (!guard) co_return;
            SnackBar::success(this, QStringLiteral("Tu cuenta ha sido cancelada exitosamente"), 4000);
            if (Navigator* nav = Navigator::of(this))
                nav->pushNamedAndRemoveUntil(QStringLiteral("/login"), [](const QString&) { return false; });
            co_return;
        }
        SnackBar::error(this, readableFailure(result.errorMessage, QStringLiteral("Error al cancelar la cuenta")));
        setProcessing(false);
    } catch (const std::exception&) {
        // An exception from a wait skips the guard test that follows it, so the test is repeated
        // here before the screen is used.
        if (!guard) co_return;
        SnackBar::error(this, QStringLiteral("Error al procesar la solicitud"), 4000);
        setProcessing(false);
    }
}
