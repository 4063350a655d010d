#include <QApplication>
// The instalment screens against the stand-in: the checks against the
// receipt's total, the balance rule's result, the client notices and the
// payment plan.
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <vector>

#include "lineas_support.h"
#include "config/settings.h"
#include "support/dropping_proxy.h"
#include "support/recorded_requests.h"
#include "support/test_env.h"
#include "platform/app_context.h"
#include "utils/clock.h"
#include "screens/common/screen_links.h"
#include "screens/facturas/abono_widgets.h"
#include "screens/facturas/edit_abono_screen.h"
#include "screens/facturas/generar_abonos_screen.h"
#include "screens/facturas/new_abono_screen.h"
#include "screens/facturas/view_factura_screen.h"
#include "services/abono_service.h"
#include "services/cache_service.h"
#include "services/http/http_client.h"
#include "services/recibo_pendientes.h"
#include "services/storage_service.h"
#include "widgets/busy_button.h"
#include "widgets/confirm_dialog.h"
#include "widgets/controls.h"
#include "widgets/form_field.h"
#include "widgets/modal_overlay.h"
#include "widgets/snack_bar.h"

using namespace lineas_test;

namespace {

class AbonosTest : public LineasTest {
protected:
    // An issued receipt of 100 000 with the given instalments.
    Factura recibo(json abonos) {
        return leer(seedFactura({{"estado", "Pendiente"}, {"total", 100000}, {"numero", "00042"}}, json::array(),
                                std::move(abonos)));
    }
    static json abono(qint64 valor, const char* estado, const char* fecha = "2025-03-12T00:00:00.000Z") {
        return {{"valor", valor}, {"fecha", fecha}, {"estado", estado}, {"recordatorio", false}, {"notas", ""}};
    }
    void escribir(QLineEdit* edit, const QString& text) {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    // Answers the dialog on top with its confirm button; its title.
    QString confirmar() {
        auto* d = topDialog<ConfirmDialog>();
        if (!d) return QStringLiteral("<sin diálogo>");
        QString title;
        for (QLabel* l : d->findChildren<QLabel*>())
            if (l->property("role").toString() == QLatin1String("dialogTitle")) title = l->text();
        d->onConfirm();
        spin(20);
        return title;
    }
    std::vector<std::string> mesesEnCache() {
        std::vector<std::string> out;
        for (const auto& m : await(CacheService::getVentas())) {
            char buf[16];
            std::snprintf(buf, sizeof buf, "%04d-%02d", m["anio"].get<int>(), m["mes"].get<int>());
            out.push_back(buf);
        }
        return out;
    }
};

const QString kPlanGuardado = QStringLiteral(
    "Los abonos quedaron guardados, pero el saldo del recibo quedó pendiente. «Guardar Abonos» lo completa sin "
    "repetir ningún abono.");

bool abonoContiene(const std::vector<std::string>& v, const std::string& x) {
    return std::find(v.begin(), v.end(), x) != v.end();
}

}  // namespace

TEST_F(AbonosTest, NewInstalmentChecksAgainstTheTotal) {
    // Every recorded instalment counts, paid or not.
    auto* completo = open(new NewAbonoScreen(recibo(json::array({abono(60000, "Pendiente"), abono(40000, "Pagado")}))));
    escribir(completo->valorField()->edit(), QStringLiteral("1000"));
    auto guardando = completo->guardarAbono();
    EXPECT_EQ(confirmar(), QStringLiteral("Abonos completos"));
    await(std::move(guardando));
    EXPECT_TRUE(requests("POST", "/abonos").empty());
    nav->pop();

    auto* screen = new NewAbonoScreen(recibo(json::array({abono(30000, "Pagado")})));
    auto resultado = nav->push(screen);
    spin(5);
    await(screen->guardarAbono());
    EXPECT_EQ(screen->valorField()->errorText(), QStringLiteral("Por favor ingrese el valor"));
    escribir(screen->valorField()->edit(), QStringLiteral("70001"));
    EXPECT_EQ(screen->valorField()->text(), QStringLiteral("$70.001"));
    guardando = screen->guardarAbono();
    auto* excedido = topDialog<ConfirmDialog>();
    ASSERT_NE(excedido, nullptr);
    EXPECT_TRUE(excedido->findChildren<QLabel*>().size() > 1);
    bool mensaje = false;
    for (QLabel* l : excedido->findChildren<QLabel*>())
        mensaje |= l->text() == QStringLiteral(
                                    "El valor del nuevo abono no puede ser mayor al saldo pendiente de abono: "
                                    "$70.000. Aceptar para usar el valor máximo.");
    EXPECT_TRUE(mensaje);
    excedido->onConfirm();
    await(std::move(guardando));
    EXPECT_EQ(screen->valorField()->text(), QStringLiteral("$70.000"));
    EXPECT_TRUE(requests("POST", "/abonos").empty());

    screen->setEstado(QStringLiteral("Pagado"));
    EXPECT_FALSE(screen->recordatorioSwitch()->isEnabled());
    await(screen->guardarAbono());
    const QVariant r = await(std::move(resultado));
    ASSERT_TRUE(r.canConvert<Factura>());
    const Factura f = r.value<Factura>();
    EXPECT_EQ(f.totalAbonos, 100000);
    EXPECT_EQ(f.estado, QStringLiteral("Pagado"));
    EXPECT_EQ(f.abonos.size(), 2u);
    const json post = bodyOf(requests("POST", "/abonos").back());
    EXPECT_EQ(post["valor"], 70000);
    // Her date, written without a zone.
    EXPECT_NE(post["fecha"].get<std::string>().back(), 'Z');
    // The receipt's month changed its paid total; the instalment's month,
    // without receipts, is refreshed but not kept.
    const std::vector<std::string> meses = mesesEnCache();
    EXPECT_TRUE(abonoContiene(meses, "2025-03"));
    EXPECT_FALSE(
        abonoContiene(meses, AppContext::instance().clock().now().toString(QStringLiteral("yyyy-MM")).toStdString()));
}

TEST_F(AbonosTest, UseTotalFillsItAndIsThenCappedToTheRest) {
    auto* screen = open(new NewAbonoScreen(recibo(json::array({abono(30000, "Pagado")}))));
    screen->usarTotalBox()->click();
    EXPECT_EQ(screen->valorField()->text(), QStringLiteral("$100.000"));
    EXPECT_FALSE(screen->valorField()->edit()->isEnabled());
    auto guardando = screen->guardarAbono();
    EXPECT_EQ(confirmar(), QStringLiteral("Valor excedido"));
    await(std::move(guardando));
    EXPECT_EQ(screen->valorField()->text(), QStringLiteral("$70.000"));
}

TEST_F(AbonosTest, EditChecksOthersAndClosesWithItsResult) {
    Factura f = recibo(json::array({abono(30000, "Pendiente"), abono(50000, "Pagado")}));
    const Abono editado = f.abonos.at(0);
    auto* screen = new EditAbonoScreen(f, editado, QStringLiteral("factura"));
    auto resultado = nav->push(screen);
    spin(5);
    escribir(screen->valorField()->edit(), QStringLiteral("50001"));
    auto guardando = screen->actualizarAbono();
    EXPECT_EQ(confirmar(), QStringLiteral("Valor excedido"));
    await(std::move(guardando));
    EXPECT_EQ(screen->valorField()->text(), QStringLiteral("$50.001"));
    EXPECT_TRUE(requests("PUT", "/abonos/").empty());

    escribir(screen->valorField()->edit(), QStringLiteral("50000"));
    screen->setEstado(QStringLiteral("Pagado"));
    guardando = screen->actualizarAbono();
    auto* aviso = topDialog<ConfirmDialog>();
    ASSERT_NE(aviso, nullptr);
    const size_t antes = dev().outbox().size();
    aviso->onConfirm();  // "Sí": the client has a phone
    await(std::move(guardando));
    const Factura guardada = await(std::move(resultado)).value<Factura>();
    EXPECT_EQ(guardada.totalAbonos, 100000);
    EXPECT_EQ(guardada.estado, QStringLiteral("Pagado"));
    EXPECT_GT(dev().outbox().size(), antes);
    EXPECT_TRUE(snack().startsWith(QStringLiteral("Notificación enviada por ")));

    // From the overdue list it closes with true, and "No" sends nothing.
    f = leer(*f.id);
    auto* desdeLista = new EditAbonoScreen(f, f.abonos.at(0), QStringLiteral("abonos"));
    auto deLista = nav->push(desdeLista);
    spin(5);
    const size_t enviados = dev().outbox().size();
    guardando = desdeLista->actualizarAbono();
    auto* pregunta = topDialog<ConfirmDialog>();
    ASSERT_NE(pregunta, nullptr);
    pregunta->onAccionSecundaria();
    await(std::move(guardando));
    EXPECT_EQ(await(std::move(deLista)), QVariant(true));
    EXPECT_EQ(dev().outbox().size(), enviados);
}

// An unpaid instalment due today (her 00:00) offers "Enviar recordatorio";
// one due tomorrow the reminder switch; a paid one neither.
TEST_F(AbonosTest, ReminderControlAndVerFactura) {
    Factura f = recibo(json::array({abono(30000, "Pendiente")}));
    Abono a = f.abonos.at(0);
    const QDate hoy = AppContext::instance().clock().now().toLocalTime().date();
    a.fecha = QDateTime(hoy, QTime(0, 0), Qt::UTC);  // stored digits with "Z"
    auto* screen = open(new EditAbonoScreen(f, a, QStringLiteral("abonos")));
    EXPECT_TRUE(screen->enviarRecordatorioButton()->isVisibleTo(screen));
    EXPECT_FALSE(screen->recordatorioRow()->isVisibleTo(screen));
    screen->setFecha(QDateTime(hoy.addDays(1), QTime(0, 0), Qt::LocalTime));
    EXPECT_FALSE(screen->enviarRecordatorioButton()->isVisibleTo(screen));
    EXPECT_TRUE(screen->recordatorioRow()->isVisibleTo(screen));
    screen->setEstado(QStringLiteral("Pagado"));
    EXPECT_FALSE(screen->enviarRecordatorioButton()->isVisibleTo(screen));
    EXPECT_FALSE(screen->recordatorioRow()->isVisibleTo(screen));
    screen->setEstado(QStringLiteral("Pendiente"));
    screen->setFecha(QDateTime(hoy, QTime(0, 0), Qt::LocalTime));

    const size_t antes = dev().outbox().size();
    auto enviando = screen->enviarRecordatorio();
    EXPECT_EQ(confirmar(), QStringLiteral("Notificar"));
    await(std::move(enviando));
    EXPECT_GT(dev().outbox().size(), antes);
    EXPECT_TRUE(snack().startsWith(QStringLiteral("Recordatorio enviado por ")));

    ASSERT_NE(screen->verFacturaButton(), nullptr);
    dev().failPath("GET", "/facturas/*", 500, 1);
    await(screen->verFactura());
    EXPECT_TRUE(snack().startsWith(QStringLiteral("Error al cargar la factura: ")));
    EXPECT_EQ(pila().last(), QStringLiteral("EditAbonoScreen"));
    EXPECT_EQ(ModalOverlay::topmost(window.get()), nullptr);  // the progress closed
    await(screen->verFactura());
    EXPECT_EQ(pila().last(), QStringLiteral("ViewFacturaScreen"));
    EXPECT_EQ(await(StorageService::getFacturaOrigen()), std::optional<QString>(QStringLiteral("abonos")));
}

// Esc with a changed value asks before leaving, on its safe answer; an
// untouched form leaves at once.
TEST_F(AbonosTest, EscWithChangesAsksBeforeLeaving) {
    Factura f = recibo(json::array({abono(30000, "Pendiente")}));
    auto* screen = open(new EditAbonoScreen(f, f.abonos.at(0), QStringLiteral("factura")));
    screen->valorField()->edit()->setText(QStringLiteral("31000"));
    const QString escrito = screen->valorField()->edit()->text();
    QTest::keyClick(screen->valorField()->edit(), Qt::Key_Escape);
    auto* pregunta = topDialog<ConfirmDialog>();
    ASSERT_NE(pregunta, nullptr);
    EXPECT_TRUE(pregunta->destructive());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);  // the safe answer: stay
    spin(20);
    EXPECT_EQ(pila().last(), QStringLiteral("EditAbonoScreen"));
    EXPECT_EQ(screen->valorField()->edit()->text(), escrito);

    auto* nuevo = open(new NewAbonoScreen(f));
    QTest::keyClick(nuevo->valorField()->edit(), Qt::Key_Escape);
    spin(20);
    EXPECT_EQ(pila().last(), QStringLiteral("EditAbonoScreen"));
}

TEST_F(AbonosTest, PlanRefusesAFirstPaymentAboveTheBalance) {
    auto* screen = open(new GenerarAbonosScreen(recibo(json::array({abono(30000, "Pendiente")}))));
    escribir(screen->cuotasField()->edit(), QStringLiteral("3"));
    escribir(screen->primerAbonoField()->edit(), QStringLiteral("80000"));
    screen->generarAbonos();
    EXPECT_EQ(screen->primerAbonoField()->errorText(),
              QStringLiteral("El valor no puede ser mayor al saldo pendiente de abono: $70.000"));
    EXPECT_TRUE(screen->preview().empty());
    escribir(screen->primerAbonoField()->edit(), QStringLiteral("100001"));
    screen->generarAbonos();
    EXPECT_EQ(screen->primerAbonoField()->errorText(),
              QStringLiteral("El valor no puede ser mayor al total de la factura"));
    // Past the bound, typed key by key: grouped as she typed it, and refused.
    escribir(screen->primerAbonoField()->edit(), QStringLiteral("99999999999999"));
    EXPECT_EQ(screen->primerAbonoField()->text(), QStringLiteral("$99.999.999.999.999"));
    screen->generarAbonos();
    EXPECT_EQ(screen->primerAbonoField()->errorText(),
              QStringLiteral("El valor no puede ser mayor a $1.000.000.000.000"));
    EXPECT_TRUE(screen->preview().empty());
}

// The preview shows whole rows, each with its "Valor … Fecha …" line: all of
// a short plan, and the first six of a longer one with nothing cut below.
TEST_F(AbonosTest, ThePlanListShowsEveryRowWhole) {
    auto* screen = open(new GenerarAbonosScreen(recibo(json::array())));
    for (const int cuotas : {1, 2, 3, 8}) {
        SCOPED_TRACE(cuotas);
        escribir(screen->cuotasField()->edit(), QString::number(cuotas));
        screen->generarAbonos();
        spin(5);
        QListView* lista = screen->previewList();
        const QRect vista = lista->viewport()->rect();
        const int visibles = std::min(cuotas, 6);
        for (int r = 0; r < visibles; ++r) {
            const QRect fila = lista->visualRect(lista->model()->index(r, 0));
            EXPECT_TRUE(fila.top() >= vista.top() && fila.bottom() <= vista.bottom())
                << "row " << r << " cut: " << fila.bottom() << " > " << vista.bottom();
        }
        if (cuotas > visibles) {
            EXPECT_FALSE(vista.intersects(lista->visualRect(lista->model()->index(visibles, 0))));
        }
    }
}

TEST_F(AbonosTest, PlanSavedThroughTheBalanceRule) {
    Factura f = recibo(json::array({abono(20000, "Pagado")}));
    auto* screen = new GenerarAbonosScreen(f);
    auto resultado = nav->push(screen);
    spin(5);
    escribir(screen->cuotasField()->edit(), QStringLiteral("4"));
    escribir(screen->primerAbonoField()->edit(), QStringLiteral("30000"));
    screen->periodoBox()->setCurrentIndex(1);  // Semanal
    screen->generarAbonos();
    ASSERT_EQ(screen->preview().size(), 5u);
    EXPECT_EQ(screen->preview()[4].valor, 12500);

    // A row edited in the preview is saved as edited.
    screen->seleccionarFila(2);
    escribir(screen->filaValorField()->edit(), QStringLiteral("1000000000001"));
    EXPECT_EQ(screen->filaValorField()->errorText(),
              QStringLiteral("El valor no puede ser mayor a $1.000.000.000.000"));
    EXPECT_LE(screen->preview()[2].valor, 1'000'000'000'000);  // typed digit by digit: the last that held
    escribir(screen->filaValorField()->edit(), QStringLiteral("12000"));
    EXPECT_TRUE(screen->filaValorField()->errorText().isEmpty());
    screen->setEstadoFila(QStringLiteral("Pagado"));
    EXPECT_EQ(screen->preview()[2].valor, 12000);
    EXPECT_FALSE(screen->preview()[2].recordatorio);

    // Going back with a preview asks first.
    nav->back();
    auto* salir = topDialog<ConfirmDialog>();
    ASSERT_NE(salir, nullptr);
    salir->onAccionSecundaria();
    spin(20);
    EXPECT_EQ(pila().last(), QStringLiteral("GenerarAbonosScreen"));

    auto guardando = screen->guardarAbonos();
    EXPECT_EQ(confirmar(), QStringLiteral("Confirmación"));
    await(std::move(guardando));
    const Factura guardada = await(std::move(resultado)).value<Factura>();
    EXPECT_EQ(requests("POST", "/abonos").size(), 5u);
    EXPECT_EQ(guardada.abonos.size(), 6u);
    EXPECT_EQ(guardada.totalAbonos, 20000 + 30000 + 12000);
    EXPECT_EQ(guardada.estado, QStringLiteral("Pendiente"));
    EXPECT_EQ(leer(*f.id).abonos.size(), 6u);
}

TEST_F(AbonosTest, PlanOnACoveredReceipt) {
    auto* screen = open(new GenerarAbonosScreen(recibo(json::array({abono(100000, "Pendiente")}))));
    escribir(screen->cuotasField()->edit(), QStringLiteral("2"));
    screen->generarAbonos();
    EXPECT_EQ(confirmar(), QStringLiteral("Plan de pagos completo"));
    EXPECT_TRUE(screen->preview().empty());
    nav->back();  // nothing to lose: it closes at once
    spin(20);
    EXPECT_NE(pila().last(), QStringLiteral("GenerarAbonosScreen"));
}

// The backend lists an instalment under its receipt by itself: when the
// receipt cannot be stored after instalments were created, they stay (an
// undo could fail as well), and the second try finds them instead of
// creating them again, so each is counted once.
TEST_F(AbonosTest, RetryAfterAFailedSaveCreatesNothingTwice) {
    const Factura f = recibo(json::array({abono(20000, "Pagado")}));
    auto* nuevo = open(new NewAbonoScreen(f));
    escribir(nuevo->valorField()->edit(), QStringLiteral("30000"));
    dev().failPath("PUT", "/facturas/*", 500, 1);
    await(nuevo->guardarAbono());
    EXPECT_EQ(snack(), QStringLiteral("El abono quedó guardado, pero el saldo del recibo quedó pendiente. "
                                      "«Guardar Abono» lo completa sin repetir el abono."));
    EXPECT_EQ(leer(*f.id).abonos.size(), 2u);
    // Stored: leaving does not ask about changes she would lose.
    EXPECT_FALSE(nuevo->handleBack());
    auto guardando = nuevo->guardarAbono();
    await(std::move(guardando));
    Factura despues = leer(*f.id);
    EXPECT_EQ(despues.abonos.size(), 2u);
    EXPECT_EQ(despues.totalAbonos, 20000);

    auto* plan = open(new GenerarAbonosScreen(despues));
    escribir(plan->cuotasField()->edit(), QStringLiteral("5"));
    plan->generarAbonos();
    ASSERT_EQ(plan->preview().size(), 5u);
    // A paid row: the plan's balance has something to write.
    plan->seleccionarFila(0);
    plan->setEstadoFila(QStringLiteral("Pagado"));
    dev().failPath("PUT", "/facturas/*", 500, 1);
    await(plan->guardarAbonos());
    EXPECT_EQ(snack(), kPlanGuardado);
    EXPECT_EQ(leer(*f.id).abonos.size(), 7u);
    auto otraVez = plan->guardarAbonos();
    EXPECT_EQ(confirmar(), QStringLiteral("Confirmación"));
    await(std::move(otraVez));
    despues = leer(*f.id);
    EXPECT_EQ(despues.abonos.size(), 7u);
    qint64 suma = 0;
    for (const Abono& a : despues.abonos) suma += a.valor;
    EXPECT_EQ(suma, 100000);
}

// A plan whose closing write of the receipt fails once its rows are stored
// (a server error, a refusal, or three writes each meeting a payment from
// another program): she reads that they are stored and the balance is owed,
// leaving asks nothing about losing them, the receipt below shows them, and
// finishing it (the same button, or "Reintentar" on the receipt) makes no
// row twice.
TEST_F(AbonosTest, APlanStoredBeforeItsBalanceFailedIsToldAsStored) {
    struct Caso {
        const char* nombre;
        std::function<void(long long id)> fallar;
        bool desdeElRecibo;  // finished by "Reintentar" on the receipt, else by "Guardar Abonos"
    };
    const auto pagoAjeno = [this](long long id) {
        dev().seedId("abonos", {{"factura", id},
                                {"valor", 1000},
                                {"fecha", "2025-03-15T10:00:00.000Z"},
                                {"estado", "Pagado"},
                                {"recordatorio", false}});
    };
    const std::vector<Caso> casos = {
        {"error del servidor", [this](long long) { dev().failPath("PUT", "/facturas/*", 500, 1); }, false},
        {"rechazo", [this](long long) { dev().failPath("PUT", "/facturas/*", 403, 1); }, true},
        {"tres escrituras",
         [&](long long id) {
             for (int i = 0; i < AbonoService::kVueltasSaldo; ++i)
                 dev().server().beforeNext("PUT", "/facturas/" + std::to_string(id),
                                           [&pagoAjeno, id] { pagoAjeno(id); });
         },
         true},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        const Factura f = recibo(json::array({abono(20000, "Pagado")}));
        const long long id = *f.id;
        dev().clearRequests();
        auto* detalle = open(new ViewFacturaScreen(f, std::nullopt, ViewFacturaScreen::kAbonos));
        auto planeando = detalle->generarPlan();
        spin(5);
        auto* plan = qobject_cast<GenerarAbonosScreen*>(nav->currentScreen());
        ASSERT_NE(plan, nullptr);
        escribir(plan->cuotasField()->edit(), QStringLiteral("2"));
        plan->generarAbonos();
        ASSERT_EQ(plan->preview().size(), 2u);
        c.fallar(id);
        await(plan->guardarAbonos());
        EXPECT_EQ(snack(), kPlanGuardado);
        qint64 pagosAjenos = 0;
        for (const Abono& a : leer(id).abonos)
            if (a.valor == 1000) pagosAjenos += 1000;
        EXPECT_EQ(leer(id).abonos.size(), 3u + size_t(pagosAjenos / 1000));
        // The plan that went out no longer changes: a retry finds these rows.
        EXPECT_FALSE(plan->filaValorField()->isEnabled());
        EXPECT_FALSE(plan->cuotasField()->isEnabled());
        if (c.desdeElRecibo) {
            nav->back();
            spin(20);
            EXPECT_EQ(ModalOverlay::topmost(window.get()), nullptr) << "asked before leaving stored rows";
            ASSERT_EQ(nav->currentScreen(), detalle);
            await(std::move(planeando));
            EXPECT_EQ(detalle->factura().abonos.size(), 3u + size_t(pagosAjenos / 1000));
            EXPECT_TRUE(detalle->avisoPendiente()->isVisibleTo(detalle));
            await(detalle->completarPendientes());
            EXPECT_FALSE(detalle->avisoPendiente()->isVisibleTo(detalle));
        } else {
            auto otraVez = plan->guardarAbonos();
            EXPECT_EQ(confirmar(), QStringLiteral("Confirmación"));
            await(std::move(otraVez));
            await(std::move(planeando));
        }
        const Factura final = leer(id);
        EXPECT_EQ(requests("POST", "/abonos").size(), 2u);
        EXPECT_EQ(final.abonos.size(), 3u + size_t(pagosAjenos / 1000));
        EXPECT_EQ(final.totalAbonos, 20000 + pagosAjenos);
        EXPECT_EQ(detalle->factura().totalAbonos, final.totalAbonos);
        nav->popScreen(detalle);
        spin(5);
    }
}

// An older plan left owed is finished by the single instalment's save, which
// is then refused: the form takes the receipt as it then stands, so pressing
// again stores nothing past the total.
TEST_F(AbonosTest, AnInstalmentRefusedAfterAnOlderPlanWasFinishedChecksTheNewBalance) {
    const Factura f = recibo(json::array({abono(20000, "Pagado")}));
    const long long id = *f.id;
    std::vector<ReciboAcciones::NuevoAbono> filas;
    for (int i = 0; i < 2; ++i)
        filas.push_back({40000, f.fecha.addMonths(i + 1), std::nullopt, QStringLiteral("Pendiente"), false});
    dev().server().beforeNext("POST", "/abonos", [] {});
    dev().server().beforeNext("POST", "/abonos", [this] { dev().failPath("POST", "/abonos", 500, 1); });
    EXPECT_THROW(await(ReciboAcciones::registrarAbonos(token, id, filas,
                                                       std::make_shared<ReciboAcciones::ProgresoAbonos>(), true)),
                 std::exception);
    ASSERT_TRUE(RecibosPendientes::instance().hayDe(id));

    auto* nuevo = open(new NewAbonoScreen(leer(id)));
    escribir(nuevo->valorField()->edit(), QStringLiteral("40000"));
    await(nuevo->guardarAbono());
    EXPECT_EQ(snack(), ReciboAcciones::kAbonosAnterioresHechos);
    EXPECT_EQ(leer(id).abonos.size(), 3u);
    const size_t posts = requests("POST", "/abonos").size();
    auto otraVez = nuevo->guardarAbono();
    EXPECT_EQ(confirmar(), QStringLiteral("Abonos completos"));
    await(std::move(otraVez));
    const Factura final = leer(id);
    qint64 suma = 0;
    for (const Abono& a : final.abonos) suma += a.valor;
    EXPECT_EQ(suma, 100000);
    EXPECT_EQ(requests("POST", "/abonos").size(), posts);
}

// A save whose last answer was lost may be stored: she is told so, not that
// the server could not be reached, and trying again finishes it once.
TEST_F(AbonosTest, ASaveWhoseAnswerWasLostSaysItMayBeStored) {
    testsupport::DroppingProxy proxy(dev().port());
    Settings::setInstance(testsupport::settingsFor(proxy.base()));
    const Factura f = recibo(json::array({abono(20000, "Pagado")}));
    auto* nuevo = open(new NewAbonoScreen(f));
    escribir(nuevo->valorField()->edit(), QStringLiteral("30000"));
    proxy.dropAnswerTo("PUT", "/facturas/*");
    await(nuevo->guardarAbono());
    EXPECT_EQ(proxy.dropped(), 1);
    EXPECT_EQ(snack(), QStringLiteral("No llegó la respuesta del servidor: puede que el cambio ya esté guardado. "
                                      "Revisa el recibo antes de repetirlo; si quedó algo pendiente, «Reintentar» "
                                      "lo completa sin repetir nada."));
    auto guardando = nuevo->guardarAbono();
    await(std::move(guardando));
    const Factura despues = leer(*f.id);
    EXPECT_EQ(despues.abonos.size(), 2u);
    EXPECT_EQ(despues.totalAbonos, 20000);  // the new one is still owed
    EXPECT_EQ(testsupport::requestsWith(dev().requests(), "POST", "/abonos").size(), 1u);
    Settings::setInstance(dev().settings());
}

// An instalment of $0 pays nothing: both forms refuse it at the field and
// write nothing.
TEST_F(AbonosTest, AnInstalmentOfZeroIsRefusedAtTheField) {
    const Factura f = recibo(json::array({abono(30000, "Pendiente")}));
    struct Form {
        FormField* campo;
        std::function<QCoro::Task<>()> guardar;
    };
    const std::vector<std::function<Form()>> formularios = {
        [&] {
            auto* s = open(new NewAbonoScreen(f));
            return Form{s->valorField(), [s] { return s->guardarAbono(); }};
        },
        [&] {
            auto* s = open(new EditAbonoScreen(f, f.abonos.at(0), QStringLiteral("factura")));
            return Form{s->valorField(), [s] { return s->actualizarAbono(); }};
        }};
    for (const auto& abrir : formularios) {
        const Form form = abrir();
        for (const char* texto : {"0", "$0", "000"}) {
            escribir(form.campo->edit(), QString::fromUtf8(texto));
            await(form.guardar());
            EXPECT_EQ(form.campo->errorText(), QStringLiteral("El valor del abono debe ser mayor a 0")) << texto;
        }
        nav->pop();
        spin(5);
    }
    EXPECT_TRUE(requests("POST", "/abonos").empty());
    EXPECT_TRUE(requests("PUT", "/abonos/").empty());
}

// Every money field of the instalments reads what she types key by key
// the same way, with the reason at the field: decimals, a sign, other
// digits and the bound are refused as such, an emptied field asks for the
// value, and nothing is posted.
TEST_F(AbonosTest, EveryInstalmentMoneyFieldReadsTypedTextAlike) {
    const QString decimales = QStringLiteral("Ingresa un valor sin decimales");
    const QString negativo = QStringLiteral("El valor no puede ser negativo");
    const QString vacio = QStringLiteral("Por favor ingrese el valor");
    const QString cero = QStringLiteral("El valor del abono debe ser mayor a 0");
    const QString invalido = QStringLiteral("Por favor ingrese un valor válido");
    const QString maximo = QStringLiteral("El valor no puede ser mayor a $1.000.000.000.000");
    struct Caso {
        QString texto;
        QString errorAbono;   // "Valor" of an instalment, and a plan's row
        QString errorPrimer;  // the plan's first payment (0: none)
        qint64 fila;          // the row's value after it (-1: not looked at)
    };
    const std::vector<Caso> casos = {
        {QStringLiteral("1.000,50"), decimales, decimales, -1},
        {QStringLiteral("-5"), negativo, negativo, -1},
        {QString(), vacio, vacio, -1},
        {QStringLiteral("0"), cero, QString(), -1},
        {QStringLiteral("\u0665\u0660\u0660\u0660"), invalido, invalido, -1},  // Arabic-Indic 5000
        {QStringLiteral("1000000000001"), maximo, maximo, -1},
        {QStringLiteral("25000"), QString(), QString(), 25000},
    };
    const auto teclear = [](QLineEdit* edit, const QString& text) {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        // Key by key, as she types; keyClicks knows no Arabic-Indic digit.
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(edit, &press);
        }
    };
    const Factura f = recibo(json::array({abono(30000, "Pendiente")}));
    auto* nuevo = open(new NewAbonoScreen(f));
    for (const Caso& c : casos) {
        if (c.errorAbono.isEmpty()) continue;  // a valid one would be saved
        SCOPED_TRACE(c.texto.toStdString());
        teclear(nuevo->valorField()->edit(), c.texto);
        await(nuevo->guardarAbono());
        EXPECT_EQ(nuevo->valorField()->errorText(), c.errorAbono);
    }
    nav->pop();
    spin(5);

    auto* plan = open(new GenerarAbonosScreen(f));
    teclear(plan->cuotasField()->edit(), QStringLiteral("2"));
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.texto.toStdString());
        teclear(plan->primerAbonoField()->edit(), c.texto);
        plan->generarAbonos();
        EXPECT_EQ(plan->primerAbonoField()->errorText(), c.errorPrimer);
        if (plan->preview().empty()) {
            teclear(plan->primerAbonoField()->edit(), QStringLiteral("0"));
            plan->generarAbonos();
        }
        ASSERT_FALSE(plan->preview().empty());
        plan->seleccionarFila(0);
        const qint64 antes = plan->preview()[0].valor;
        teclear(plan->filaValorField()->edit(), c.texto);
        EXPECT_EQ(plan->filaValorField()->errorText(), c.errorAbono);
        // Typed key by key, a prefix that read may stand in the row; never
        // an amount the rule refuses.
        EXPECT_EQ(AbonoService::errorValor(plan->preview()[0].valor), QString());
        if (c.fila >= 0) {
            EXPECT_EQ(plan->preview()[0].valor, c.fila);
        }
        if (c.texto.isEmpty() || c.texto == QLatin1String("-5")) {
            EXPECT_EQ(plan->preview()[0].valor, antes);
        }
        // A refused row is never saved: the field keeps her to it.
        if (!c.errorAbono.isEmpty()) await(plan->guardarAbonos());
    }
    EXPECT_TRUE(requests("POST", "/abonos").empty());
    EXPECT_EQ(leer(*f.id).abonos.size(), 1u);
}

// A row holds what she typed in its "Valor": a refused text (typed key by
// key, so a part of it read) leaves no amount in the row, stays refused with
// its reason when she goes to another row and back, and "Guardar Abonos"
// sends nothing while it stands, showing that row and why.
TEST_F(AbonosTest, APlanRowHoldsWhatSheTypedAndARefusedOneSendsNothing) {
    const Factura f = recibo(json::array());
    auto* plan = new GenerarAbonosScreen(f);
    auto resultado = nav->push(plan);
    spin(5);
    escribir(plan->cuotasField()->edit(), QStringLiteral("3"));
    plan->generarAbonos();
    ASSERT_EQ(plan->preview().size(), 3u);
    const auto subtitulo = [plan](int row) {
        return plan->previewList()->model()->index(row, 0).data(AbonoPlanModel::SubtitleRole).toString();
    };
    const auto elegir = [plan](int row) {
        plan->previewList()->setCurrentIndex(plan->previewList()->model()->index(row, 0));
    };
    struct Caso {
        QString texto, error;
    };
    const std::vector<Caso> casos = {
        {QStringLiteral("1.000,50"), QStringLiteral("Ingresa un valor sin decimales")},
        {QStringLiteral("12abc"), QStringLiteral("Por favor ingrese un valor válido")},
        {QStringLiteral("99999999999999"), QStringLiteral("El valor no puede ser mayor a $1.000.000.000.000")},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.texto.toStdString());
        elegir(0);
        escribir(plan->filaValorField()->edit(), c.texto);
        EXPECT_EQ(plan->filaValorField()->errorText(), c.error);
        EXPECT_TRUE(subtitulo(0).startsWith(QStringLiteral("Valor no válido: «") + c.texto + u'»'))
            << subtitulo(0).toStdString();
        elegir(1);
        EXPECT_TRUE(plan->filaValorField()->errorText().isEmpty());
        elegir(0);
        EXPECT_EQ(plan->filaValorField()->text(), c.texto);
        EXPECT_EQ(plan->filaValorField()->errorText(), c.error);

        elegir(2);
        await(plan->guardarAbonos());
        EXPECT_TRUE(requests("POST", "/abonos").empty());
        EXPECT_TRUE(requests("PUT", "/facturas/").empty());
        EXPECT_FALSE(plan->isSaving());
        EXPECT_EQ(plan->filaActual(), 0);
        EXPECT_EQ(plan->filaValorField()->text(), c.texto);
        EXPECT_EQ(plan->filaValorField()->errorText(), c.error);
    }

    // Mended, the row holds the amount she typed and the plan goes as shown.
    escribir(plan->filaValorField()->edit(), QStringLiteral("40.000"));
    EXPECT_TRUE(plan->filaValorField()->errorText().isEmpty());
    EXPECT_EQ(plan->preview()[0].valor, 40000);
    elegir(1);
    elegir(0);
    EXPECT_EQ(plan->filaValorField()->text(), QStringLiteral("40.000"));
    auto guardando = plan->guardarAbonos();
    EXPECT_EQ(confirmar(), QStringLiteral("Confirmación"));
    await(std::move(guardando));
    await(std::move(resultado));
    const json posts = requests("POST", "/abonos");
    ASSERT_EQ(posts.size(), 3u);
    EXPECT_EQ(testsupport::bodyOf(posts[0])["valor"], 40000);
}

// A plan whose division leaves rows of 0 (more instalments than pesos
// owed) is stopped at its first such row, before any request.
TEST_F(AbonosTest, APlanWithARowOfZeroSendsNothing) {
    const Factura f = recibo(json::array({abono(99997, "Pendiente")}));
    auto* plan = open(new GenerarAbonosScreen(f));
    escribir(plan->cuotasField()->edit(), QStringLiteral("5"));
    plan->generarAbonos();
    ASSERT_EQ(plan->preview().size(), 5u);
    ASSERT_EQ(plan->preview()[0].valor, 0);
    plan->seleccionarFila(3);
    await(plan->guardarAbonos());
    EXPECT_EQ(plan->filaActual(), 0);
    EXPECT_EQ(plan->filaValorField()->errorText(), QStringLiteral("El valor del abono debe ser mayor a 0"));
    EXPECT_FALSE(plan->isSaving());
    EXPECT_TRUE(requests("POST", "/abonos").empty());
    EXPECT_TRUE(requests("PUT", "/facturas/").empty());
}

// A notice that could not go after "Sí" says so; the payment stays saved
// and the form closes with its result as before.
TEST_F(AbonosTest, AFailedNoticeSaysSoWithoutUndoingThePayment) {
    dev().setFail(devserver::Service::WhatsApp, devserver::FailMode::Refuse);
    dev().setFail(devserver::Service::Sms, devserver::FailMode::Error);
    Factura f = recibo(json::array({abono(30000, "Pendiente")}));
    auto* screen = new EditAbonoScreen(f, f.abonos.at(0), QStringLiteral("factura"));
    auto resultado = nav->push(screen);
    spin(5);
    screen->setEstado(QStringLiteral("Pagado"));
    auto guardando = screen->actualizarAbono();
    EXPECT_EQ(confirmar(), QStringLiteral("Notificar"));
    await(std::move(guardando));
    EXPECT_EQ(snack(), QStringLiteral("No se pudo enviar la notificación a tu cliente."));
    EXPECT_EQ(await(std::move(resultado)).value<Factura>().totalAbonos, 30000);
    EXPECT_EQ(leer(*f.id).abonos.at(0).estado, QStringLiteral("Pagado"));

    // The reminder of a due instalment, likewise.
    f = recibo(json::array({abono(30000, "Pendiente")}));
    auto* vencido = open(new EditAbonoScreen(f, f.abonos.at(0), QStringLiteral("abonos")));
    auto enviando = vencido->enviarRecordatorio();
    EXPECT_EQ(confirmar(), QStringLiteral("Notificar"));
    await(std::move(enviando));
    EXPECT_EQ(snack(), QStringLiteral("No se pudo enviar el recordatorio a tu cliente."));
}

// A plan whose first row the backend refuses stored nothing: she reads so,
// nothing is owed, and the plan can still change; a second plan makes only
// its own rows. While a save runs the plan is locked and not left.
TEST_F(AbonosTest, APlanRefusedAtItsFirstRowOwesNothing) {
    const Factura f = recibo(json::array({abono(20000, "Pagado")}));
    const long long id = *f.id;
    auto* detalle = open(new ViewFacturaScreen(f, std::nullopt, ViewFacturaScreen::kAbonos));
    auto planeando = detalle->generarPlan();
    spin(5);
    auto* plan = qobject_cast<GenerarAbonosScreen*>(nav->currentScreen());
    ASSERT_NE(plan, nullptr);
    escribir(plan->cuotasField()->edit(), QStringLiteral("2"));
    plan->generarAbonos();
    ASSERT_EQ(plan->preview().size(), 2u);
    EXPECT_EQ(plan->filaValorField()->text(), QStringLiteral("$40.000"));
    shot(QStringLiteral("plan_fila"));
    dev().failPath("POST", "/abonos", 403, 1);
    auto guardando = plan->guardarAbonos();
    EXPECT_FALSE(plan->filaValorField()->isEnabled());
    EXPECT_FALSE(plan->cuotasField()->isEnabled());
    nav->back();
    spin(5);
    EXPECT_EQ(nav->currentScreen(), plan);
    await(std::move(guardando));
    EXPECT_EQ(snack(), QStringLiteral("El servidor rechazó el abono #1: no se guardó ningún abono."));
    EXPECT_FALSE(RecibosPendientes::instance().hayDe(id));
    EXPECT_TRUE(plan->cuotasField()->isEnabled());
    EXPECT_TRUE(plan->filaValorField()->isEnabled());
    EXPECT_EQ(leer(id).abonos.size(), 1u);

    escribir(plan->cuotasField()->edit(), QStringLiteral("3"));
    plan->generarAbonos();
    ASSERT_EQ(plan->preview().size(), 3u);
    auto otraVez = plan->guardarAbonos();
    EXPECT_EQ(confirmar(), QStringLiteral("Confirmación"));
    await(std::move(otraVez));
    await(std::move(planeando));
    const Factura final = leer(id);
    EXPECT_EQ(final.abonos.size(), 4u);
    qint64 suma = 0;
    for (const Abono& a : final.abonos) suma += a.valor;
    EXPECT_EQ(suma, 100000);
    EXPECT_EQ(requests("POST", "/abonos").size(), 4u);
    EXPECT_FALSE(detalle->avisoPendiente()->isVisibleTo(detalle));
}

// A plan refused at its second row whose balance write then fails: she reads
// which row was refused and that only the balance is left, and "Guardar
// Abonos" finishes the balance without sending the refused row again.
TEST_F(AbonosTest, APlanRefusedInPartWhoseBalanceFailedSendsTheRefusedRowNoMore) {
    const Factura f = recibo(json::array({abono(20000, "Pagado")}));
    const long long id = *f.id;
    auto* plan = open(new GenerarAbonosScreen(f));
    escribir(plan->cuotasField()->edit(), QStringLiteral("2"));
    plan->generarAbonos();
    ASSERT_EQ(plan->preview().size(), 2u);
    plan->seleccionarFila(0);
    plan->setEstadoFila(QStringLiteral("Pagado"));  // the balance it owes changes the paid total
    dev().server().beforeNext("POST", "/abonos", [] {});
    dev().server().beforeNext("POST", "/abonos", [this] { dev().failPath("POST", "/abonos", 403, 1); });
    dev().failPath("PUT", "/facturas/" + std::to_string(id), 500, 1);
    await(plan->guardarAbonos());
    EXPECT_EQ(snack(), QStringLiteral("Se guardaron 1 de 2 abonos; el servidor rechazó el abono #2 y los demás no se "
                                      "guardaron. El saldo del recibo quedó pendiente: «Guardar Abonos» lo completa "
                                      "sin repetir ningún abono."));
    shot(QStringLiteral("plan_rechazado_saldo_pendiente"));
    const size_t posts = requests("POST", "/abonos").size();
    await(plan->guardarAbonos());
    EXPECT_EQ(snack(), QStringLiteral(
                           "Se guardaron 1 de 2 abonos; el servidor rechazó el abono #2 y los demás no se guardaron."));
    EXPECT_EQ(requests("POST", "/abonos").size(), posts);
    const Factura final = leer(id);
    EXPECT_EQ(final.abonos.size(), 2u);
    EXPECT_EQ(final.totalAbonos, 60000);
    EXPECT_FALSE(RecibosPendientes::instance().hayDe(id));
}

// The receipt deleted while the plan's balance is written, for good (a 404)
// or by state: she reads that it was deleted, nothing stays owed, leaving
// asks nothing, and the receipt she returns to shows it deleted, without
// its actions.
TEST_F(AbonosTest, AReceiptDeletedDuringThePlanShowsDeletedOnReturn) {
    for (const bool deVerdad : {true, false}) {
        SCOPED_TRACE(deVerdad ? "eliminado del servidor" : "eliminado por estado");
        const Factura f = recibo(json::array({abono(20000, "Pagado")}));
        const long long id = *f.id;
        const std::string ruta = "/facturas/" + std::to_string(id);
        auto* detalle = open(new ViewFacturaScreen(f, std::nullopt, ViewFacturaScreen::kAbonos));
        auto planeando = detalle->generarPlan();
        spin(5);
        auto* plan = qobject_cast<GenerarAbonosScreen*>(nav->currentScreen());
        ASSERT_NE(plan, nullptr);
        escribir(plan->cuotasField()->edit(), QStringLiteral("2"));
        plan->generarAbonos();
        if (deVerdad)
            dev().failPath("PUT", ruta, 404, 1);
        else
            dev().server().beforeNext("PUT", ruta, [this, id] {
                dev().server().patchRecord("facturas", id, {{"borrador", true}});
            });
        await(plan->guardarAbonos());
        EXPECT_EQ(snack(), ReciboAcciones::kEliminado);
        EXPECT_FALSE(RecibosPendientes::instance().hayDe(id));
        if (deVerdad) {
            const HttpResponse r = await(Http::del(
                QUrl(dev().baseQUrl() + QStringLiteral("/facturas/") + QString::number(id)), Http::authHeaders(token)));
            ASSERT_EQ(r.status, 200);
        }
        nav->back();
        spin(20);
        EXPECT_EQ(ModalOverlay::topmost(window.get()), nullptr) << "asked before leaving";
        await(std::move(planeando));
        ASSERT_EQ(nav->currentScreen(), detalle);
        EXPECT_TRUE(detalle->eliminada());
        // Nothing of it is printed, and the plan's message left with the plan.
        EXPECT_FALSE(detalle->pdfButton()->isVisibleTo(detalle));
        EXPECT_EQ(SnackBar::current(detalle), nullptr);
        if (deVerdad) shot(QStringLiteral("recibo_eliminado"));
        EXPECT_FALSE(detalle->agregarAbonoButton()->isVisibleTo(detalle));
        EXPECT_FALSE(detalle->generarPlanButton()->isVisibleTo(detalle));
        EXPECT_FALSE(detalle->avisoPendiente()->isVisibleTo(detalle));
        nav->popScreen(detalle);
        spin(5);
    }
}

// "Guardar Abono" pressed again finishes the balance and takes away the
// amber note of the try before; a receipt annulled meanwhile locks the
// form, and leaving asks nothing about changes that cannot be saved.
TEST_F(AbonosTest, TheInstalmentFormFollowsItsReceipt) {
    const Factura f = recibo(json::array({abono(20000, "Pagado")}));
    auto* nuevo = open(new NewAbonoScreen(f));
    escribir(nuevo->valorField()->edit(), QStringLiteral("30000"));
    nuevo->setEstado(QStringLiteral("Pagado"));
    dev().failPath("PUT", "/facturas/*", 500, 1);
    await(nuevo->guardarAbono());
    EXPECT_TRUE(snack().contains(QStringLiteral("saldo del recibo quedó pendiente")));
    auto otraVez = nuevo->guardarAbono();
    await(std::move(otraVez));
    spin(20);
    EXPECT_FALSE(snack().contains(QStringLiteral("pendiente")));
    EXPECT_EQ(leer(*f.id).totalAbonos, 50000);

    const Factura otra = recibo(json::array({abono(20000, "Pagado")}));
    dev().server().patchRecord("facturas", *otra.id, {{"estado", "Anulado"}});
    auto* anulado = open(new NewAbonoScreen(otra));
    escribir(anulado->valorField()->edit(), QStringLiteral("30000"));
    await(anulado->guardarAbono());
    EXPECT_EQ(snack(), ReciboAcciones::kAnulado);
    EXPECT_FALSE(anulado->valorField()->isEnabled());
    EXPECT_FALSE(anulado->guardarButton()->isEnabled());
    EXPECT_FALSE(anulado->handleBack());  // nothing to ask: it closes
}
