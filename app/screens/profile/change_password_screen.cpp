/*
 * Lets the signed-in user choose a new password. Both fields are validated locally, then the
 * session supplies the token and the auth service resolves the user id needed for the update. The
 * outcome is shown in a dialog, and the form stays locked as saving until that dialog is answered.
 * Edits to both fields are tracked so that going back can be intercepted, and the tracker is
 * marked clean before the screen closes itself.
 */
#include "screens/profile/change_password_screen.h"

#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "navigator.h"
#include "services/http/service_exception.h"
#include "services/session.h"
#include "widgets/app_bar.h"
#include "widgets/confirm_dialog.h"
#include "widgets/readable_failure.h"
#include "widgets/unsaved_changes.h"
#include "screens/common/screen_action.h"
#include "screens/common/screen_guard.h"
#include "utils/log.h"

ChangePasswordScreen::ChangePasswordScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ChangePasswordScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new AppBar(QStringLiteral("Cambiar Contraseña")));
    auto* form = new QVBoxLayout;
    form->setContentsMargins(24, 24, 24, 24);
    form->setSpacing(16);
    m_nueva = new FormField(FormField::Look::Plain, QStringLiteral("Nueva Contraseña"));
    m_confirmacion = new FormField(FormField::Look::Plain, QStringLiteral("Confirmar Contraseña"));
    m_nueva->makePassword(FormField::Eye::ShowsState);
    m_confirmacion->makePassword(FormField::Eye::ShowsState);
    m_actualizar = new BusyButton(BusyButton::Look::SpinnerInPlace, QStringLiteral("Actualizar"));
    connect(m_actualizar->button(), &QPushButton::clicked, this,
            [this] { runAction(this, QStringLiteral("Error al actualizar la contraseña: "), updatePassword()); });
    form->addWidget(m_nueva);
    form->addWidget(m_confirmacion);
    form->addSpacing(8);
    form->addWidget(m_actualizar);
    // Enter goes through the button's click, so keyboard and mouse share one path.
    FormField::submitOnEnter(this, [this] { m_actualizar->button()->click(); });
    form->addStretch();
    layout->addLayout(form, 1);
    m_changes = new UnsavedChanges(this);
    m_changes->track(m_nueva->edit());
    m_changes->track(m_confirmacion->edit());
}

bool ChangePasswordScreen::handleBack() {
    // Closing is passed as a callback, leaving the tracker to decide when it runs.
    return m_changes->interceptBack([this] { cerrar(); });
}

// Checks the two fields independently, so both can show an error at once. With "abc" typed twice
// only the first complains, being under 6 characters; with "abc123" and "abc124" only the second
// does. Setting an empty error clears the message of an earlier attempt.
bool ChangePasswordScreen::validate() {
    const QString nueva = m_nueva->text();
    const QString confirmacion = m_confirmacion->text();
    QString e1;
    if (nueva.isEmpty())
        e1 = QStringLiteral("Por favor ingrese la nueva contraseña");
    else if (nueva.size() < 6)
        e1 = QStringLiteral("La contraseña debe tener al menos 6 caracteres");
    QString e2;
    if (confirmacion.isEmpty())
        e2 = QStringLiteral("Por favor confirme la contraseña");
    else if (confirmacion != nueva)
        e2 = QStringLiteral("Las contraseñas no coinciden");
    m_nueva->setError(e1);
    m_confirmacion->setError(e2);
    return e1.isEmpty() && e2.isEmpty();
}

void ChangePasswordScreen::cerrar() {
    if (Navigator* nav = Navigator::of(this)) nav->popScreen(this);
}

QCoro::Task<> ChangePasswordScreen::updatePassword() {
    if (m_saving || !validate()) co_return;
    ScreenGuard guard(this);
    m_saving = true;
    m_actualizar->setBusy(true);
    // Stays empty when something throws, which later separates an unexpected error from a refusal
    // the service explained.
    std::optional<ServiceResult> result;
    try {
        const std::optional<QString> token = co_await Session::token();
        if (!guard) co_return;
        // A missing token or consultora is thrown so that it ends in the same catch, and the same
        // general message, as a failed call.
        if (!token) throw ServiceException(QStringLiteral("sin token"));
        const std::optional<qint64> idConsultora = co_await Session::consultoraId();
        if (!guard) co_return;
        if (!idConsultora) throw ServiceException(QStringLiteral("sin consultora"));
        // The account of the session, never the consultant record's id.
        const qint64 userId = co_await m_auth.idUsuarioActual(*token);
        if (!guard) co_return;
        result = co_await m_auth.updatePassword(userId, m_nueva->text(), *token);
        if (!guard) co_return;
    } catch (const std::exception&) {
        qCDebug(lcUi) << "Error inesperado";
    }
    // Needed after the catch too: an exception leaves the try block without passing the guard
    // tests inside it.
    if (!guard) co_return;

    if (result && result->success) {
        const std::optional<bool> ok =
            co_await ConfirmDialog::show(this, ConfirmDialog::Segura, QStringLiteral("Contraseña Actualizada"),
                                         QStringLiteral("La contraseña se ha actualizado exitosamente."),
                                         QStringLiteral("Aceptar"), std::nullopt, false);
        if (!guard) co_return;
        // Released only after the dialog is answered, so a second submit cannot start behind it.
        m_saving = false;
        m_actualizar->setBusy(false);
        // Marked clean whatever the answer, because the typed text is already saved and no longer
        // counts as a pending change.
        m_changes->markClean();
        if (ok == true) cerrar();
        co_return;
    }
    QString message = QStringLiteral("Ocurrió un error inesperado. ¿Desea reintentar?");
    if (result) {
        message = readableFailure(result->errorMessage,
                                  QStringLiteral("No se pudo actualizar la contraseña. ¿Desea reintentar?"));
    }
    const std::optional<bool> retry =
        co_await ConfirmDialog::show(this, ConfirmDialog::Segura, QStringLiteral("Error"), message,
                                     QStringLiteral("Reintentar"), QStringLiteral("Salir"), false);
    if (!guard) co_return;
    m_saving = false;
    m_actualizar->setBusy(false);
    // Only an explicit Salir closes the screen, since an empty answer does not equal false.
    // Otherwise the typed passwords remain and the unlocked form can be submitted again.
    if (retry == false) {
        m_changes->markClean();
        cerrar();
    }
}
