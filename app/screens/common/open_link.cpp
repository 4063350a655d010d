/*
 * Passes a URL to the application's shared link opener and returns at once when it opens.
 * Otherwise both functions follow the same path: log, fill the clipboard, show a six-second
 * warning, return false.
 */
#include "screens/common/open_link.h"

#include <QClipboard>
#include <QGuiApplication>

#include "platform/app_context.h"
#include "platform/link_opener.h"
#include "utils/log.h"
#include "widgets/snack_bar.h"

bool openLinkOrCopy(QWidget* context, const QUrl& url) {
    LinkOpener& opener = AppContext::instance().linkOpener();
    // Both calls must succeed: a link the opener accepts but then fails to open still falls
    // through to the copy.
    if (opener.canOpen(url) && opener.open(url)) return true;
    qCDebug(lcPlatform) << "no se pudo abrir el enlace en un navegador";
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(url.toString());
    // A null context drops only the notice; the clipboard is already filled by then.
    if (context)
        SnackBar::show(context,
                       QStringLiteral("No se encontró un navegador para abrir el enlace. Se copió al portapapeles: ") +
                           url.toString(),
                       SnackKind::Warning, 6000);
    return false;
}

bool openContactOrCopy(QWidget* context, const QUrl& url, const QString& text, const QString& failure) {
    // Goes straight to opening, with no canOpen check first, so the result of the attempt alone
    // decides the fallback.
    if (AppContext::instance().linkOpener().open(url)) return true;
    qCDebug(lcPlatform) << "no hay aplicación para el enlace de contacto";
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
    if (context)
        SnackBar::show(context,
                       failure + QStringLiteral(" en este equipo. Se copió el número al portapapeles: ") + text,
                       SnackKind::Warning, 6000);
    return false;
}
