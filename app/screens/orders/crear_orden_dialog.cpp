/*
 * Creates an order from typed texts and offers two dialogs built on the same form. The coroutine
 * crear makes the service calls one after another and answers a ServiceResultOf.
 * mostrarDialogoLista runs it while the dialog is open, so a failure keeps the typed values for
 * another try; mostrarDialogoHost closes the dialog first and runs it behind a progress overlay.
 * Widgets can be destroyed while these coroutines are suspended, so QPointers are tested after
 * resuming. The remaining functions keep a host's order lists sorted by date, newest first.
 */
#include "screens/orders/crear_orden_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/app_context.h"
#include "services/auth_service.h"
#include "services/consultora_service.h"
#include "services/http/service_exception.h"
#include "services/orden_service.h"
#include "screens/common/screen_action.h"
#include "widgets/stock_ui.h"
#include "services/session.h"
#include "services/stock_lotes.h"
#include "utils/clock.h"
#include "utils/log.h"
#include "widgets/date_pickers.h"
#include "widgets/form_field.h"
#include "widgets/modal_overlay.h"
#include "utils/money.h"
#include "widgets/money_field.h"
#include "widgets/picker_keys.h"
#include "widgets/snack_bar.h"
#include "widgets/spinner.h"
#include "widgets/theme.h"

namespace crear_orden {

// Drops the error text that Money::leerPorcentaje also returns; the dialogs call that function
// again when they need the message.
std::optional<double> leerMargen(const QString& text) { return Money::leerPorcentaje(text).valor; }

// The texts are taken by value, so the coroutine keeps its own copies across each suspension;
// references could dangle once the caller moves on.
QCoro::Task<ServiceResultOf<Orden>> crear(QString numero, QString fecha, QString margen) {
    auto falla = [](const QString& message) { return ServiceResultOf<Orden>::fail(QStringLiteral("ERROR"), message); };
    // Tested for presence only, so that a missing session ends here with its own message before a
    // service is called.
    const std::optional<QString> token = co_await Session::token();
    if (!token) co_return falla(QStringLiteral("No se encontró el token"));
    const std::optional<qint64> consultoraId = co_await Session::consultoraId();
    if (!consultoraId) co_return falla(Session::kNoConsultora);
    Consultora consultora;
    // An exception from this read becomes a failed result, so callers handle it like the other
    // failures.
    try {
        ConsultoraService consultoras;
        auto leyendo = consultoras.getConsultora(*consultoraId);
        consultora = co_await std::move(leyendo);
    } catch (const std::exception& e) {
        co_return ServiceResultOf<Orden>::fail(QStringLiteral("ERROR"), userMessage(e));
    }
    Orden orden;
    orden.id = 0;
    // fecha must have exactly this form: fromString answers an invalid date for other text.
    orden.fecha = QDateTime(QDate::fromString(fecha, QStringLiteral("yyyy-MM-dd")), QTime(0, 0), Qt::LocalTime);
    orden.numero = numero.trimmed();
    // Empty or unreadable text would leave the discount without a value; both dialogs refuse such
    // text before they call crear.
    orden.descuento = leerMargen(margen);
    orden.consultora = models::Related<Consultora>::ofRecord(consultora);
    OrdenService ordenes;
    auto creando = ordenes.crearOrden(orden);
    ServiceResultOf<Orden> creada = co_await std::move(creando);
    co_return creada;
}

namespace {

// Takes the day from the context's clock, after conversion to local time, since the two can
// differ: 02:00 UTC is still the previous day at UTC-5.
QString hoy() {
    return AppContext::instance().clock().now().toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd"));
}

// Copied by value into the slots. The pointers are good only while the dialog holding the widgets
// lives, so code resuming after a suspension must test the dialog first.
struct Form {
    ModalOverlay* dialog = nullptr;
    FormField* numero = nullptr;
    FormField* fecha = nullptr;
    FormField* margen = nullptr;
    QPushButton* cancelar = nullptr;
    QPushButton* crear = nullptr;
    Spinner* spinner = nullptr;
};

// Returns the form unopened, with Cancelar and Crear not yet connected: each caller adds its own
// checks and outcome, then opens it. The keys and the date picker are wired here because they work
// the same for both.
Form buildForm(QWidget* context, const Textos& textos) {
    Form f;
    f.dialog = new ModalOverlay(context);
    f.dialog->setObjectName(QStringLiteral("crearOrdenDialog"));
    f.dialog->setBarrierDismissible(false);
    f.dialog->setPanelWidth(420);
    QVBoxLayout* layout = f.dialog->panelLayout();
    layout->setContentsMargins(24, 20, 24, 16);
    auto* title = new QLabel(QStringLiteral("Crear nueva orden"));
    Theme::setRole(title, "heading");
    layout->addWidget(title);
    f.numero = new FormField(QStringLiteral("Número de orden"));
    f.numero->setObjectName(QStringLiteral("numeroOrden"));
    f.numero->setAutoValidate(false);
    // A hint for on-screen keyboards; it doesn't restrict the text, so other characters can still
    // be entered.
    f.numero->edit()->setInputMethodHints(Qt::ImhDigitsOnly);
    f.numero->setText(textos.numero);
    f.fecha = new FormField(QStringLiteral("Fecha"));
    f.fecha->setObjectName(QStringLiteral("fechaOrden"));
    f.fecha->makePicker(QStringLiteral("calendar_today"));
    f.fecha->setText(textos.fecha);
    f.margen = new FormField(QStringLiteral("% de Ganancia"));
    f.margen->setObjectName(QStringLiteral("margenOrden"));
    f.margen->setAutoValidate(false);
    f.margen->edit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    f.margen->edit()->addAction(Theme::icon(QStringLiteral("percent"), Theme::iconGrey(), 16),
                                QLineEdit::TrailingPosition);
    f.margen->setText(textos.margen);
    MoneyField::vigilarPorcentaje(f.margen);
    layout->addWidget(f.numero);
    layout->addWidget(f.fecha);
    layout->addWidget(f.margen);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    f.cancelar = new QPushButton(QStringLiteral("Cancelar"));
    Theme::setVariant(f.cancelar, QStringLiteral("text"));
    f.crear = new QPushButton(QStringLiteral("Crear"));
    f.crear->setObjectName(QStringLiteral("crearButton"));
    Theme::setVariant(f.crear, QStringLiteral("filled"));
    f.spinner = new Spinner(18);
    f.spinner->hide();
    buttons->addWidget(f.cancelar);
    buttons->addWidget(f.spinner);
    buttons->addWidget(f.crear);
    layout->addLayout(buttons);
    // Enter creates, Esc cancels; the date opens from the keyboard too.
    QPushButton* crear = f.crear;
    QPushButton* cancelar = f.cancelar;
    // Both keys click the buttons, so they pass through the same checks. click() ignores a
    // disabled button, which also blocks Enter while the list dialog is saving.
    f.dialog->setEnterAction([crear] { crear->click(); });
    f.dialog->setEscapeAction([cancelar] { cancelar->click(); });
    openPickerOnKeys(f.fecha);
    // The picker opens on today whatever the input holds.
    FormField* fecha = f.fecha;
    QObject::connect(f.fecha, &FormField::picked, f.dialog, [fecha, dialog = f.dialog] {
        // This coroutine takes its pointers as parameters and captures nothing: the lambda is a
        // temporary that is gone before the picker answers, whereas parameters are kept in the
        // coroutine's frame.
        runAction(dialog, QString(), [](QPointer<FormField> field, QPointer<ModalOverlay> dlg) -> QCoro::Task<> {
            const QDate today = AppContext::instance().clock().now().toLocalTime().date();
            auto picking = showCustomDatePicker(dlg, today, QDate(2025, 6, 1), QDate(2100, 1, 1));
            const std::optional<QDate> chosen = co_await std::move(picking);
            // Without a choice the text stays as it was. The field is tested because it can be
            // destroyed while the picker is open. A chosen date also clears an earlier error.
            if (chosen && field) {
                field->setText(chosen->toString(QStringLiteral("yyyy-MM-dd")));
                field->setError(QString());
            }
        }(QPointer<FormField>(fecha), QPointer<ModalOverlay>(dialog)));
    });
    return f;
}

}  // namespace

QCoro::Task<bool> mostrarDialogoLista(QWidget* context) {
    QPointer<QWidget> host(context);
    // The number starts empty and so has to be typed; the date starts as today and the margin as
    // 30.
    Textos textos{QString(), hoy(), QStringLiteral("30")};
    Form f = buildForm(context, textos);
    QPointer<ModalOverlay> dialog(f.dialog);
    // One flag shared by the slot and the coroutine it starts: a second click while a creation is
    // pending returns at once, so it can't create the order twice.
    auto saving = std::make_shared<bool>(false);
    QObject::connect(f.cancelar, &QPushButton::clicked, f.dialog, [dialog] {
        if (dialog) dialog->finish(false);
    });
    QObject::connect(f.crear, &QPushButton::clicked, f.dialog, [f, dialog, saving, host] {
        if (*saving) return;
        bool ok = true;
        // Goes through both fields without stopping, so one click marks every empty one. It also
        // clears the error of a filled field.
        for (FormField* field : {f.numero, f.margen}) {
            const bool empty = field->text().isEmpty();
            field->setError(empty ? QStringLiteral("Obligatorio") : QString());
            ok = ok && !empty;
        }
        // Must come after the loop, which clears the margin's error for any non-empty text and
        // would wipe this message.
        if (!f.margen->text().isEmpty() && !leerMargen(f.margen->text())) {
            f.margen->setError(Money::leerPorcentaje(f.margen->text()).error);
            ok = false;
        }
        if (!ok) return;
        *saving = true;
        f.crear->setEnabled(false);
        f.spinner->show();
        runAction(dialog, QString(),
                  [](Form f, QPointer<ModalOverlay> dialog, std::shared_ptr<bool> saving,
                     QPointer<QWidget> host) -> QCoro::Task<> {
                      auto creando = crear(f.numero->text(), f.fecha->text(), f.margen->text());
                      const ServiceResultOf<Orden> r = co_await std::move(creando);
                      // The dialog can be cancelled and destroyed during the creation. The widgets
                      // in f go with it, so this test must precede any use of them.
                      if (!dialog) co_return;
                      *saving = false;
                      f.crear->setEnabled(true);
                      f.spinner->hide();
                      // Success closes the dialog with true; a failure leaves it open, with Crear
                      // enabled again, and shows the reason.
                      if (r.success) {
                          if (host) dialog->finish(true);
                          co_return;
                      }
                      SnackBar::error(dialog, QStringLiteral("Error al crear la orden: ") + stock::textoFalla(r), 2000);
                  }(f, dialog, saving, host));
    });
    f.dialog->open();
    f.numero->edit()->setFocus();
    // Suspends until the dialog finishes. A QVariant without a value reads as false, so it counts
    // as not created.
    const QVariant result = co_await f.dialog->result();
    const bool created = result.toBool();
    if (created && host) SnackBar::success(host, QStringLiteral("Orden creada exitosamente"), 2000);
    co_return created;
}

// textos is read to fill the form, written when the dialog finishes and read again for crear. It
// is a plain pointer guarded only by the test on host, so it must live at least as long as
// context.
QCoro::Task<std::optional<Orden>> mostrarDialogoHost(QWidget* context, Copia copia, Textos* textos) {
    QPointer<QWidget> host(context);
    Form f = buildForm(context, *textos);
    // copia changes only the wording of these two messages; values other than Inventario share the
    // second wording.
    const QString msgNumero = copia == Copia::Inventario ? QStringLiteral("La orden es obligatoria")
                                                         : QStringLiteral("El número de orden es obligatorio");
    const QString msgMargen = copia == Copia::Inventario ? QStringLiteral("La ganancia es obligatoria")
                                                         : QStringLiteral("El porcentaje de ganancia es obligatorio");
    QPointer<ModalOverlay> dialog(f.dialog);
    QObject::connect(f.cancelar, &QPushButton::clicked, f.dialog, [dialog] {
        if (dialog) dialog->finish(false);
    });
    // Each check marks its own field without returning early, so one click shows all the problems,
    // and the dialog finishes with true only if none is found.
    QObject::connect(f.crear, &QPushButton::clicked, f.dialog, [f, dialog, msgNumero, msgMargen] {
        bool ok = true;
        if (f.numero->text().isEmpty()) {
            f.numero->setError(msgNumero);
            ok = false;
        }
        if (f.fecha->text().isEmpty()) {
            f.fecha->setError(QStringLiteral("La fecha es obligatoria"));
            ok = false;
        }
        if (f.margen->text().isEmpty()) {
            f.margen->setError(msgMargen);
            ok = false;
        } else if (!leerMargen(f.margen->text())) {
            f.margen->setError(Money::leerPorcentaje(f.margen->text()).error);
            ok = false;
        }
        if (ok && dialog) dialog->finish(true);
    });
    f.dialog->open();
    f.numero->edit()->setFocus();
    // The inputs are the host's: what was typed stays with it.
    FormField* numero = f.numero;
    FormField* fecha = f.fecha;
    FormField* margen = f.margen;
    // With context as receiver, the slot is dropped if the host is destroyed. It doesn't look at
    // the outcome, so cancelled edits are copied as well, and crear below relies on this copy.
    QObject::connect(f.dialog, &ModalOverlay::finished, context, [textos, numero, fecha, margen] {
        textos->numero = numero->text();
        textos->fecha = fecha->text();
        textos->margen = margen->text();
    });
    const QVariant result = co_await f.dialog->result();
    if (!result.toBool() || !host) co_return std::nullopt;

    // Covers the host while the order is created; it can't be dismissed by its barrier and is
    // finished below, before the outcome is handled.
    auto* overlay = new ModalOverlay(host);
    overlay->setObjectName(QStringLiteral("progresoOrden"));
    overlay->setBarrierDismissible(false);
    overlay->setBarrierColor(Theme::busyBarrier());
    overlay->panelLayout()->addWidget(new Spinner(40), 0, Qt::AlignCenter);
    overlay->open();
    QPointer<ModalOverlay> progress(overlay);
    auto creando = crear(textos->numero, textos->fecha, textos->margen);
    const ServiceResultOf<Orden> r = co_await std::move(creando);
    if (!host) co_return std::nullopt;
    if (progress) progress->finish();
    // A success without data counts as a failure, because the caller expects the order itself.
    if (!r.success || !r.data) {
        SnackBar::error(host, QStringLiteral("Error al crear la orden: ") + stock::textoFalla(r), 2000);
        co_return std::nullopt;
    }
    co_return r.data;
}

// Stable, so orders of the same date keep their relative places; insertarOrden depends on this.
void ordenarPorFecha(std::vector<Orden>& ordenes) {
    std::stable_sort(ordenes.begin(), ordenes.end(), [](const Orden& a, const Orden& b) { return a.fecha > b.fecha; });
}

// Expects a list already sorted newest first. The minimum keeps the end iterator in range: two
// orders give two, and an empty list gives an empty one.
std::vector<Orden> ultimasTres(const std::vector<Orden>& todas) {
    return std::vector<Orden>(todas.begin(), todas.begin() + std::min<size_t>(3, todas.size()));
}

void insertarOrden(std::vector<Orden>& todas, std::vector<Orden>& ultimas, const Orden& nueva) {
    const QString numero = nueva.numero.value_or(QString());
    // Orders without a number are kept whatever the new one holds, since the test asks for a value
    // before comparing.
    todas.erase(
        std::remove_if(todas.begin(), todas.end(), [&](const Orden& o) { return o.numero && *o.numero == numero; }),
        todas.end());
    // Placed in front before the stable sort, so the new order leads those of its own date: days 5
    // and 3 plus a new 5 become new 5, old 5, 3.
    todas.insert(todas.begin(), nueva);
    ordenarPorFecha(todas);
    ultimas = ultimasTres(todas);
}

}  // namespace crear_orden
