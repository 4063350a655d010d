/*
 * Builds a warning strip with a retry button, and a version of it tied to the receipt changes
 * still pending. The second strip shows or hides itself from the RecibosPendientes list, at
 * creation and again on each cambiado signal. Its button starts a coroutine that completes the
 * pending steps, reports failures in a snack bar and then calls the reload callback.
 */
#include "widgets/aviso_pendiente.h"

#include <QCoroTask>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include "screens/common/screen_action.h"
#include "services/http/service_exception.h"
#include "services/recibo_acciones.h"
#include "services/recibo_pendientes.h"
#include "services/session.h"
#include "utils/log.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"

QWidget* avisoPendiente(const QString& texto, QObject* receptor, std::function<void()> reintentar) {
    auto* aviso = new QFrame;
    aviso->setObjectName(QStringLiteral("avisoPendiente"));
    aviso->setStyleSheet(QStringLiteral("#avisoPendiente { background: %1; }").arg(Theme::warning().name()));
    auto* layout = new QHBoxLayout(aviso);
    layout->setContentsMargins(16, 6, 12, 6);
    auto* label = new QLabel(texto);
    label->setObjectName(QStringLiteral("avisoPendienteTexto"));
    label->setWordWrap(true);
    layout->addWidget(label, 1);
    auto* boton = new QPushButton(QStringLiteral("Reintentar"));
    boton->setObjectName(QStringLiteral("reintentarPendiente"));
    boton->setCursor(Qt::PointingHandCursor);
    Theme::setVariant(boton, QStringLiteral("text"));
    layout->addWidget(boton);
    // With receptor as the context, the connection ends when that object is destroyed, so the
    // callback can't run after it.
    QObject::connect(boton, &QPushButton::clicked, receptor, std::move(reintentar));
    return aviso;
}

namespace {

// Both parameters are taken by value because the coroutine outlives the click that starts it. The
// QPointer turns null if the screen is destroyed during a wait, so it is tested before the screen
// is used.
QCoro::Task<> completarRecibosPendientes(QPointer<QWidget> pantalla, std::function<void()> despues) {
    const QString fallo = QStringLiteral("No se pudo terminar el cambio pendiente.");
    try {
        const QString token = co_await Session::requireToken();
        auto completando = ReciboAcciones::completarTodos(token);
        const int quedan = co_await std::move(completando);
        if (!pantalla) co_return;
        // Some steps may be done even when others remain, so this reports the rest and still goes
        // on to the reload.
        if (quedan > 0) SnackBar::error(pantalla, fallo, 4000);
        // The months they touched are rebuilt by now: what she sees follows.
        despues();
    } catch (const ReciboAcciones::PasosDescartados& e) {
        // Dropped for good: she reads what was not saved, once.
        if (!pantalla) co_return;
        SnackBar::error(pantalla, e.message(), 6000);
        despues();
    } catch (const std::exception& e) {
        qCDebug(lcUi).noquote() << "pasos pendientes:" << failureText(e);
        // Here the reload is skipped: the error may have come before a single step was done, for
        // instance while asking for the token.
        if (pantalla) SnackBar::error(pantalla, fallo, 4000);
    }
}

}  // namespace

QWidget* avisoRecibosPendientes(QWidget* pantalla, std::function<void()> despues) {
    QWidget* aviso = avisoPendiente(
        QStringLiteral("Hay cambios de recibos que quedaron a medias (stock, total o abonos)."), pantalla,
        [pantalla, despues] {
            // The raw pointer is valid here because the click connection has the same screen as
            // its context.
            runAction(pantalla, QStringLiteral("Error: "), completarRecibosPendientes(pantalla, despues));
        });
    const auto mostrar = [aviso] { aviso->setVisible(!RecibosPendientes::instance().todos().empty()); };
    // The signal only reports later changes, so the first state is set by hand.
    mostrar();
    QObject::connect(&RecibosPendientes::instance(), &RecibosPendientes::cambiado, aviso, mostrar);
    return aviso;
}
