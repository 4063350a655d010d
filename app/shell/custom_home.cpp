/*
 * Builds the home shell, connects it to notifications and runs two start-up checks. The
 * constructor shows a spinner and starts two coroutines: one swaps in the dashboard, the other
 * waits briefly and then subscribes to messages, which open a dialog, and to navigation words,
 * which push a screen. The first paint queues the banner and update checks, once per shell. Both
 * are free functions that hold the widget through a QPointer, since it may be gone after a wait,
 * and each compares a fetched value with a local one before it opens a dialog.
 */
#include "shell/custom_home.h"

#include <QStackedLayout>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <chrono>

#include "config/settings.h"
#include "navigator.h"
#include "platform/app_context.h"
#include "platform/app_version_info.h"
#include "platform/link_opener.h"
#include "platform/push_messaging.h"
#include "screens/common/screen_action.h"
#include "screens/common/screen_registry.h"
#include "screens/home/home_screen.h"
#include "services/notification_service.h"
#include "services/parametro_service.h"
#include "services/storage_service.h"
#include "utils/clock.h"
#include "widgets/aviso_pendiente.h"
#include "widgets/banner_app_modal.h"
#include "widgets/notification_modal.h"
#include "widgets/spinner.h"
#include "widgets/update_app_modal.h"
#include "screens/common/screen_guard.h"
#include "utils/log.h"

namespace {
// Read at a shell's first paint, so it must be set before that; a later change does not affect
// that shell.
bool g_startupChecks = true;

// The variable exists for its initialiser, which registers the screen during static
// initialisation; its value is not read.
[[maybe_unused]] const bool customHomeRegistered =
    ScreenRegistry::registerScreen(QStringLiteral("CustomHome"), [] { return new CustomHome; });

// The number under which the snooze of a platform is stored and read back. Changing one would
// detach snoozes already saved under it.
int platformIndex(RemoteAppUpdatePolicy::Platform platform) {
    switch (platform) {
        case RemoteAppUpdatePolicy::Platform::android:
            return 0;
        case RemoteAppUpdatePolicy::Platform::ios:
            return 1;
        case RemoteAppUpdatePolicy::Platform::windows:
            return 2;
        case RemoteAppUpdatePolicy::Platform::macos:
            return 3;
    }
    // Reached only by a value outside the four cases; it shares the number of windows.
    return 2;
}
}  // namespace

void CustomHome::setStartupChecksEnabled(bool enabled) { g_startupChecks = enabled; }

CustomHome::CustomHome(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CustomHome"));
    m_stack = new QStackedLayout(this);
    // The first widget put in a QStackedLayout becomes the current one, so the spinner shows until
    // cargar() switches pages.
    auto* progress = new QWidget;
    auto* progressLayout = new QVBoxLayout(progress);
    progressLayout->addWidget(new Spinner(44), 0, Qt::AlignCenter);
    m_stack->addWidget(progress);
    runAction(this, QString(), cargar());
    runAction(this, QString(), suscribir());
}

// Disconnecting a default Connection does nothing, so a shell destroyed before suscribir() has
// connected needs no special case.
CustomHome::~CustomHome() {
    disconnect(m_modalSubscription);
    disconnect(m_navigationSubscription);
}

// The stored design is read but its value is dropped, and a failed read is only logged, so the
// dashboard appears either way.
QCoro::Task<> CustomHome::cargar() {
    ScreenGuard guard(this);
    try {
        // The shell shows the same dashboard whatever design is stored.
        co_await StorageService::getHomeSelected();
    } catch (const std::exception& e) {
        qCDebug(lcUi).noquote() << "no se pudo leer el diseño:" << e.what();
    }
    // The shell may have been destroyed during the read; no member may be touched before this
    // test.
    if (!guard) co_return;
    m_loading = false;
    m_dashboard = ScreenRegistry::create(QStringLiteral("HomeScreen"));
    // Receipt changes a failure left half-done, told where she lands after a
    // start, until they are done.
    auto* pagina = new QWidget;
    auto* paginaLayout = new QVBoxLayout(pagina);
    paginaLayout->setContentsMargins(0, 0, 0, 0);
    paginaLayout->setSpacing(0);
    // The callback reloads the dashboard. The registry returns a plain widget, so the cast checks
    // that it really is a HomeScreen; otherwise nothing is reloaded.
    m_pendientes = avisoRecibosPendientes(this, [this] {
        if (auto* home = qobject_cast<HomeScreen*>(m_dashboard))
            runAction(home, QStringLiteral("Error: "), home->cargarDatos());
    });
    paginaLayout->addWidget(m_pendientes);
    paginaLayout->addWidget(m_dashboard, 1);
    // The spinner page stays in the stack behind this one, so the new page has to be made current
    // explicitly.
    m_stack->addWidget(pagina);
    m_stack->setCurrentWidget(pagina);
}

QCoro::Task<> CustomHome::suscribir() {
    ScreenGuard guard(this);
    // Earlier connections are dropped first, so a second call would not make one notification open
    // two dialogs.
    disconnect(m_modalSubscription);
    disconnect(m_navigationSubscription);
    // Signals emitted during this wait do not reach the shell, as Qt does not keep them for later
    // receivers.
    co_await AppContext::instance().clock().sleep(std::chrono::milliseconds(100));
    if (!guard) co_return;
    auto& service = NotificationService::instance();
    m_modalSubscription =
        connect(&service, &NotificationService::modalStream, this, [this](const NotificationMessage& message) {
            // Both the notification and its title may be absent; the log then shows an empty title
            // and the message is still passed on.
            const auto& n = message.notification;
            qCDebug(lcUi).noquote() << "📱 Mostrando modal para notificación: " +
                                           (n && n->title ? *n->title : QString());
            mostrarNotificacion(message);
        });
    m_navigationSubscription =
        connect(&service, &NotificationService::navigationStream, this, [this](const QString& word) {
            qCDebug(lcUi).noquote() << "📱 Navegando a: " + word;
            abrirPantalla(word);
        });
}

// The match is exact and case-sensitive: "tareas" gives "TareasScreen", while "Tareas" gives an
// empty string, which abrirPantalla() logs and ignores.
QString CustomHome::screenForWord(const QString& word) {
    if (word == QLatin1String("abonos")) return QStringLiteral("AbonosScreen");
    if (word == QLatin1String("tareas")) return QStringLiteral("TareasScreen");
    if (word == QLatin1String("facturas")) return QStringLiteral("FacturasScreen");
    if (word == QLatin1String("inventarios")) return QStringLiteral("InventariosScreen");
    if (word == QLatin1String("productos")) return QStringLiteral("ProductosScreen");
    return {};
}

void CustomHome::abrirPantalla(const QString& word) {
    const QString screen = screenForWord(word);
    if (screen.isEmpty()) {
        qCDebug(lcUi).noquote() << "📱 Ruta no reconocida: " + word;
        return;
    }
    // The screen is created only once a navigator is found, so no widget is left without an owner
    // when there is none.
    if (Navigator* navigator = Navigator::of(this)) navigator->push(ScreenRegistry::create(screen), screen);
}

void CustomHome::mostrarNotificacion(const NotificationMessage& message) { NotificationModal::show(this, message); }

void CustomHome::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (m_firstFrame) return;
    // Set before the switch is read: a shell first painted with the checks off does not run them
    // on a later paint.
    m_firstFrame = true;
    if (!g_startupChecks) return;
    // The timer's context drops the call when the shell is gone first.
    QTimer::singleShot(0, this, [this] {
        // Side by side: neither waits for the other.
        runAction(this, QString(), chequearBannerApp(this));
        runAction(this, QString(), chequearUpdateApp(this));
    });
}

// ---- start-up checks ----

QCoro::Task<> chequearBannerApp(QPointer<QWidget> context, BannerSource source) {
    try {
        std::optional<Parametro> parametro;
        // An empty std::function tests false, which selects the backend's parameter.
        if (source) {
            parametro = co_await source();
        } else {
            // Declared in the same block as the wait, so the service lives in the coroutine until
            // its answer is in.
            ParametroService service(Settings::instance().backendUrl);
            parametro = co_await service.getParametroByName();
        }
        if (!parametro) {
            qCDebug(lcUi).noquote() << "[BannerApp] No se encontró el parámetro BANNER.";
            co_return;
        }
        if (!parametro->isRequerida) {
            qCDebug(lcUi).noquote() << "[BannerApp] El parámetro BANNER no está marcado como requerido.";
            co_return;
        }
        const qint64 bannerIdApp = co_await StorageService::getBannerIdApp();
        qCDebug(lcUi).noquote() << "bannerIdApp: " + QString::number(bannerIdApp);
        qCDebug(lcUi).noquote() << "parametro.id: " + QString::number(parametro->id);
        // Ids are expected to grow: with 7 stored, banner 7 or lower is skipped and banner 8 is
        // shown. The context is tested here because the waits above may have outlived the widget.
        if (bannerIdApp >= parametro->id || !context) co_return;
        const qint64 id = parametro->id;
        // The callback needs the dialog, which does not exist until the constructor below returns.
        // The shared holder is filled afterwards, and its QPointer turns null if the dialog is
        // destroyed.
        auto holder = std::make_shared<QPointer<BannerAppModal>>();
        auto* modal = new BannerAppModal(context, parametro->mensaje, parametro->imagen, [id, holder]() {
            // The id is stored before the dialog closes.
            QPointer<BannerAppModal> target = *holder;
            // The lambda takes parameters instead of captures: the closure is a temporary that
            // dies at the end of this statement, while parameters are kept in the coroutine
            // through the wait.
            [](qint64 id, QPointer<BannerAppModal> target) -> QCoro::Task<> {
                try {
                    co_await StorageService::setBannerIdApp(id);
                } catch (const std::exception& e) {
                    // A failed save still lets the dialog close; the id stays unstored, so this
                    // banner can be shown again at the next check.
                    qCDebug(lcUi).noquote() << "Error al verificar banner: " + QString::fromUtf8(e.what());
                }
                if (target) target->finish(true);
            }(id, target);
        });
        *holder = modal;
        modal->open();
        // Holds the check open until the dialog is answered, within the try block.
        co_await modal->result();
    } catch (const std::exception& e) {
        qCDebug(lcUi).noquote() << "Error al verificar banner: " + QString::fromUtf8(e.what());
    }
}

QCoro::Task<> chequearUpdateApp(QPointer<QWidget> context, UpdatePolicySource source,
                                std::optional<QString> localBuild) {
    try {
        const QString versionName = AppVersion::versionName();
        const QString rawBuild = localBuild.value_or(QString::number(AppVersion::buildNumber()));
        bool parsed = false;
        qint64 local = rawBuild.toLongLong(&parsed);
        // A build that is not a number counts as 0, so a positive minimum then asks for an update.
        if (!parsed) local = 0;
        qCDebug(lcUi).noquote() << "[UpdateApp] build local=" + QString::number(local) + " (versión " + versionName +
                                       ", buildNumber=" + rawBuild + ")";
        // Only the chosen branch runs, so a given source keeps the remote service from being
        // called.
        const std::optional<RemoteAppUpdatePolicy> policy =
            source ? co_await source() : co_await AppUpdateRemoteConfigService::fetchPolicyForCurrentPlatform();
        if (!policy) {
            qCDebug(lcUi).noquote() << "[UpdateApp] No hay política Remote Config; no se compara con build remoto.";
            co_return;
        }
        const qint64 minimum = policy->minimumBuild;
        // A minimum of 0 or less switches the check off. With minimum 120, build 119 needs the
        // update and build 120 does not.
        const bool needsUpdate = minimum > 0 && local < minimum;
        qCDebug(lcUi).noquote() << "[UpdateApp] Comparación: local=" + QString::number(local) +
                                       " vs remoto mínimo=" + QString::number(minimum) + " → needsUpdate=" +
                                       (needsUpdate ? QStringLiteral("true") : QStringLiteral("false")) +
                                       " (true solo si remoto>0 y local<remoto).";
        if (!needsUpdate) co_return;
        const int platform = platformIndex(policy->platform);
        // A required update skips this block, so an earlier snooze cannot hide it.
        if (!policy->required) {
            const std::optional<qint64> snooze = co_await StorageService::getUpdateSnoozeMinBuild(platform);
            // The snooze holds the minimum that was put off: after 120, a minimum of 120 stays
            // hidden and 121 is shown again.
            if (snooze && minimum <= *snooze) {
                qCDebug(lcUi).noquote() << "[UpdateApp] Modal omitido por snooze: snoozeMinBuild=" +
                                               QString::number(*snooze) + " (min remoto " + QString::number(minimum) +
                                               " ≤ snooze).";
                co_return;
            }
        }
        qCDebug(lcUi).noquote() << "[UpdateApp] Mostrando modal. plataforma=windows local=" + QString::number(local) +
                                       " min=" + QString::number(minimum) + " required=" +
                                       (policy->required ? QStringLiteral("true") : QStringLiteral("false"));
        // Tested after the last wait before the dialog is built, as the dialog takes this widget
        // as its parent.
        if (!context) co_return;
        const QString address = policy->downloadUrl.value_or(Settings::instance().webAppUrl);
        auto holder = std::make_shared<QPointer<UpdateAppModal>>();
        // Holds its own copy of the address. It does not finish the dialog, so opening the link
        // leaves the wait below pending.
        auto onActualizar = [address] {
            const QUrl url(address);
            LinkOpener& opener = AppContext::instance().linkOpener();
            if (opener.canOpen(url)) opener.open(url);
        };
        // Unlike the banner, the dialog is closed first and the snooze is saved after, so a slow
        // or failed save does not keep it open.
        auto onMasTarde = [holder, minimum, platform] {
            QPointer<UpdateAppModal> target = *holder;
            if (target) target->finish(false);
            // Parameters again, not captures, so that both numbers outlive the temporary closure
            // during the save.
            [](qint64 minimum, int platform) -> QCoro::Task<> {
                try {
                    co_await StorageService::setUpdateSnoozeMinBuild(minimum, platform);
                } catch (const std::exception& e) {
                    qCDebug(lcUi).noquote() << "Error al verificar actualización: " + QString::fromUtf8(e.what());
                }
            }(minimum, platform);
        };
        auto* modal = new UpdateAppModal(
            context, policy->message.value_or(QStringLiteral("Hay una nueva versión disponible para tu plataforma.")),
            policy->imageUrl, policy->required, onActualizar, onMasTarde);
        *holder = modal;
        modal->open();
        co_await modal->result();
    } catch (const std::exception& e) {
        qCDebug(lcUi).noquote() << "Error al verificar actualización: " + QString::fromUtf8(e.what());
    }
}
