// The receipt's multi-step writes against the stand-in: at each step a
// request refused (nothing stored) or stored with its connection closed
// before the answer (a proxy in between); then the same action tried again,
// or the program started anew with only its stored preferences. Each stock movement and each record is made
// once, and the stored receipt ends whole.
#include <functional>
#include <memory>

#include "facturas_support.h"
#include "services/abono_service.h"
#include "services/cache_service.h"
#include "services/factura_service.h"
#include "services/http/http_client.h"
#include "services/recibo_acciones.h"
#include "services/recibo_pendientes.h"
#include "support/await.h"
#include "support/dropping_proxy.h"
#include "support/test_env.h"
#include "support/wait.h"

using namespace facturas_test;
using testsupport::await;

namespace {

class ReciboAccionesTest : public FacturasTest {
protected:
    void SetUp() override {
        FacturasTest::SetUp();
        cola = std::make_shared<RecordingStockQueue>();
        StockQueue::setFactory([this] { return cola; });
        // The actions reach the server through a proxy that can drop an answer.
        proxy = std::make_unique<testsupport::DroppingProxy>(dev().port());
        Settings::setInstance(testsupport::settingsFor(proxy->base()));
        ana = signIn({{"nombres", "Ana"}, {"apellidos", "Ruiz"}});
        token = QString::fromStdString(ana.jwt);
        cliente = dev().seedId("clientes", {{"nombres", "Eva"}, {"idConsultora", ana.consultoraId}});
    }
    void TearDown() override {
        StockQueue::setFactory({});
        FacturasTest::TearDown();
        EXPECT_EQ(proxy->armed(), 0) << "a dropped answer that no request met";
        proxy.reset();
    }

    // A receipt with one line of product 11 (2 units, 40 000).
    long long recibo(const std::string& estado, long long pagado = 0) {
        return seedFactura(ana,
                           {{"estado", estado},
                            {"total", 40000},
                            {"totalAbonos", pagado},
                            {"cliente", cliente},
                            {"fecha", "2025-03-10T15:00:00.000Z"}},
                           json::array({{{"producto", "Labial"},
                                         {"idProducto", 11},
                                         {"cantidad", 2},
                                         {"precio", 20000},
                                         {"subtotal", 40000}}}));
    }
    Factura leer(long long id) { return await(FacturaService(base()).getFactura(id, token)); }
    qint64 item(long long id) { return *leer(id).items.at(0).id; }
    // The units the queue was given for `producto`, summed; and how many calls.
    qint64 movido(qint64 producto) const {
        qint64 n = 0;
        for (const auto& c : cola->calls)
            if (c.idProducto == producto) n += c.cantidad;
        return n;
    }
    void fallar(const std::string& metodo, const std::string& ruta, bool perdida) {
        if (perdida)
            proxy->dropAnswerTo(metodo, ruta);
        else
            dev().failPath(metodo, ruta, 500, 1);
    }
    ReciboAcciones::LineaCambiada cambio(long long id, qint64 cantidad) {
        ReciboAcciones::LineaCambiada e;
        e.facturaId = id;
        e.consultoraId = ana.consultoraId;
        e.item = leer(id).items.at(0);
        e.cantidad = cantidad;
        e.precio = 20000;
        e.subtotal = 20000 * cantidad;
        return e;
    }
    size_t tareas() { return testsupport::requestsWith(dev().requests(), "POST", "/tareas").size(); }

    std::shared_ptr<RecordingStockQueue> cola;
    std::unique_ptr<testsupport::DroppingProxy> proxy;
    testsupport::DevServerFixture::Account ana;
    QString token;
    long long cliente = 0;
};

// One row: an action on a fresh receipt, the request that fails first, and
// what the receipt, its children and the stock must be at the end.
struct Fallo {
    const char* nombre;
    std::string metodo, ruta;  // "{id}" and "{item}" stand for the receipt and its line
    bool perdida;              // stored, answer lost (else refused, nothing stored)
};

}  // namespace

TEST_F(ReciboAccionesTest, AnnulReturnsTheUnitsOnceWhateverFails) {
    const std::vector<Fallo> fallos = {
        {"lectura", "GET", "/facturas/{id}", false},
        {"guardado rechazado", "PUT", "/facturas/{id}", false},
        {"respuesta perdida", "PUT", "/facturas/{id}", true},
    };
    for (const bool reinicio : {false, true})
        for (const Fallo& f : fallos) {
            SCOPED_TRACE(std::string(f.nombre) + (reinicio ? ", reinicio" : ", reintento"));
            cola->calls.clear();
            const long long id = recibo("Pagado", 40000);
            const std::string ruta = "/facturas/" + std::to_string(id);
            const QDateTime fecha = leer(id).fecha;
            fallar(f.metodo, ruta, f.perdida);
            EXPECT_THROW(await(ReciboAcciones::cambiarFechaEstado(token, id, fecha, "Anulado")), std::exception);
            if (reinicio) {
                // A new run finds what is owed in her preferences.
                await(ReciboAcciones::completar(token, id));
                if (leer(id).estado != "Anulado")
                    await(ReciboAcciones::cambiarFechaEstado(token, id, fecha, "Anulado"));
            } else {
                const auto r = await(ReciboAcciones::cambiarFechaEstado(token, id, fecha, "Anulado"));
                EXPECT_EQ(r.factura.estado, "Anulado");
            }
            EXPECT_EQ(leer(id).estado, "Anulado");
            EXPECT_EQ(movido(11), -2);
            EXPECT_EQ(cola->calls.size(), 1u);
            EXPECT_FALSE(RecibosPendientes::instance().hayDe(id));
            // Annulled: a third try is refused and moves nothing.
            EXPECT_EQ(messageOf([&] { await(ReciboAcciones::cambiarFechaEstado(token, id, fecha, "Anulado")); }),
                      ReciboAcciones::kAnulado);
            EXPECT_EQ(cola->calls.size(), 1u);
        }
}

TEST_F(ReciboAccionesTest, DeletingADraftReturnsTheUnitsOnce) {
    for (const bool perdida : {false, true})
        for (const bool reinicio : {false, true}) {
            SCOPED_TRACE(std::string(perdida ? "respuesta perdida" : "rechazado") + (reinicio ? ", reinicio" : ""));
            cola->calls.clear();
            const long long id = recibo("Borrador");
            fallar("PUT", "/facturas/" + std::to_string(id), perdida);
            EXPECT_THROW(await(ReciboAcciones::eliminar(token, id)), std::exception);
            if (reinicio) await(ReciboAcciones::completar(token, id));
            if (!leer(id).borrador || !reinicio) await(ReciboAcciones::eliminar(token, id));
            EXPECT_TRUE(leer(id).borrador);
            EXPECT_EQ(movido(11), -2);
            EXPECT_EQ(cola->calls.size(), 1u);
            // Deleted already: said so, and nothing moves.
            EXPECT_EQ(messageOf([&] { await(ReciboAcciones::eliminar(token, id)); }), ReciboAcciones::kYaEliminado);
            EXPECT_EQ(cola->calls.size(), 1u);
        }
}

TEST_F(ReciboAccionesTest, GeneratingPostsTheFollowUpsOnce) {
    for (const bool reinicio : {false, true}) {
        SCOPED_TRACE(reinicio ? "reinicio" : "reintento");
        dev().clearRequests();
        const long long id = recibo("Borrador");
        const QDateTime fecha = leer(id).fecha;
        fallar("PUT", "/facturas/" + std::to_string(id), true);
        EXPECT_THROW(await(ReciboAcciones::generar(token, id, fecha, true)), std::exception);
        EXPECT_EQ(leer(id).estado, "Pendiente");  // stored, answer lost
        if (reinicio)
            await(ReciboAcciones::completar(token, id));
        else
            EXPECT_EQ(await(ReciboAcciones::generar(token, id, fecha, true)).factura.estado, "Pendiente");
        // Opening the receipt again finishes a post that failed, and posts nothing twice.
        await(ReciboAcciones::completar(token, id));
        EXPECT_EQ(tareas(), 3u);
        EXPECT_EQ(messageOf([&] { await(ReciboAcciones::generar(token, id, fecha, true)); }),
                  ReciboAcciones::kYaGenerado);
    }
    // A deleted draft is never brought back as issued.
    const long long borrado = recibo("Borrador");
    dev().server().patchRecord("facturas", borrado, {{"borrador", true}});
    EXPECT_EQ(messageOf([&] { await(ReciboAcciones::generar(token, borrado, QDateTime::currentDateTime(), true)); }),
              ReciboAcciones::kEliminado);
    EXPECT_EQ(leer(borrado).estado, "Borrador");
}

// A follow-up stored whose answer was lost is looked up, not posted again,
// whether she retries or the program starts anew.
TEST_F(ReciboAccionesTest, AFollowUpWhoseAnswerWasLostIsStoredOnce) {
    const auto guardadas = [this](long long id) {
        const QUrl url(base() + QStringLiteral("/tareas/count?idPedido=") + QString::number(id));
        return await(Http::get(url, Http::authHeaders(token))).json().get<qint64>();
    };
    for (const bool reinicio : {false, true}) {
        SCOPED_TRACE(reinicio ? "reinicio" : "reintento");
        const long long id = recibo("Borrador");
        const QDateTime fecha = leer(id).fecha;
        proxy->dropAnswerTo("POST", "/tareas");
        try {
            await(ReciboAcciones::generar(token, id, fecha, true));
        } catch (const std::exception&) {
        }
        if (!reinicio) await(ReciboAcciones::completar(token, id));
        await(ReciboAcciones::completar(token, id));
        EXPECT_EQ(guardadas(id), 3);
    }
}

TEST_F(ReciboAccionesTest, LineWritesMoveStockOnce) {
    enum class Op { Agregar, Editar, Eliminar };
    struct Caso {
        const char* nombre;
        Op op;
        std::string metodo, ruta;
        bool perdida, reinicio;
        qint64 movido;  // units of product 11 given to the queue, summed
        size_t lineas;
        qint64 total;
    };
    const std::vector<Caso> casos = {
        {"agregar, post perdido", Op::Agregar, "POST", "/items/", true, false, 3, 2, 100000},
        {"agregar, post perdido, reinicio", Op::Agregar, "POST", "/items/", true, true, 3, 2, 100000},
        {"agregar, post rechazado", Op::Agregar, "POST", "/items/", false, false, 3, 2, 100000},
        {"agregar, recibo perdido", Op::Agregar, "PUT", "/facturas/{id}", true, false, 3, 2, 100000},
        {"agregar, recibo rechazado, reinicio", Op::Agregar, "PUT", "/facturas/{id}", false, true, 3, 2, 100000},
        {"editar, linea perdida", Op::Editar, "PUT", "/items/{item}", true, false, 2, 1, 80000},
        {"editar, linea perdida, reinicio", Op::Editar, "PUT", "/items/{item}", true, true, 2, 1, 80000},
        {"editar, relectura falla", Op::Editar, "GET", "/facturas/{id}", false, false, 2, 1, 80000},
        {"eliminar, recibo rechazado", Op::Eliminar, "PUT", "/facturas/{id}", false, false, -2, 0, 0},
        {"eliminar, recibo rechazado, reinicio", Op::Eliminar, "PUT", "/facturas/{id}", false, true, -2, 0, 0},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        cola->calls.clear();
        const long long id = recibo("Borrador");
        const qint64 linea = item(id);
        std::string ruta = c.ruta;
        if (ruta == "/facturas/{id}") ruta = "/facturas/" + std::to_string(id);
        if (ruta == "/items/{item}") ruta = "/items/" + std::to_string(linea);
        auto progreso = std::make_shared<ReciboAcciones::ProgresoLinea>();
        const auto hacer = [&] {
            if (c.op == Op::Agregar) {
                ReciboAcciones::NuevaLinea n;
                n.facturaId = id;
                n.consultoraId = ana.consultoraId;
                n.fecha = leer(id).fecha;
                n.producto.id = 12;
                n.producto.nombre = QStringLiteral("Crema");
                n.cantidad = 3;
                n.precio = 20000;
                n.subtotal = 60000;
                await(ReciboAcciones::agregarLinea(token, n, progreso));
            } else if (c.op == Op::Editar) {
                await(ReciboAcciones::actualizarLinea(token, cambio(id, 4)));
            } else {
                await(ReciboAcciones::eliminarLinea(token, id, linea));
            }
        };
        // A failing GET of the receipt is armed after the action's first read.
        if (c.metodo == "GET")
            dev().server().beforeNext("PUT", "/items/" + std::to_string(linea),
                                      [&] { dev().failPath("GET", ruta, 500, 1); });
        else
            fallar(c.metodo, ruta, c.perdida);
        EXPECT_THROW(hacer(), std::exception);
        if (c.reinicio) {
            progreso = std::make_shared<ReciboAcciones::ProgresoLinea>();
            await(ReciboAcciones::completar(token, id));
            if (c.op == Op::Agregar && leer(id).items.size() == 2) {
                // Her second press after the restart: the line is there already.
                EXPECT_EQ(messageOf(hacer), ReciboAcciones::kProductoExistente);
            } else if (c.op == Op::Eliminar && leer(id).items.empty()) {
                EXPECT_EQ(messageOf(hacer), ReciboAcciones::kItemEliminado);
            } else {
                hacer();
            }
        } else {
            hacer();
        }
        const Factura final = leer(id);
        EXPECT_EQ(final.items.size(), c.lineas);
        EXPECT_EQ(final.total, c.total);
        const qint64 producto = c.op == Op::Agregar ? 12 : 11;
        EXPECT_EQ(movido(producto), c.op == Op::Agregar ? 3 : c.movido);
        EXPECT_EQ(cola->calls.size(), 1u);
        EXPECT_FALSE(RecibosPendientes::instance().hayDe(id));
    }
}

TEST_F(ReciboAccionesTest, InstalmentsAreCreatedAndCountedOnce) {
    struct Caso {
        const char* nombre;
        bool plan;
        std::string metodo, ruta;
        bool perdida, reinicio;
    };
    const std::vector<Caso> casos = {
        {"abono, post perdido", false, "POST", "/abonos", true, false},
        {"abono, post perdido, reinicio", false, "POST", "/abonos", true, true},
        {"abono, recibo rechazado", false, "PUT", "/facturas/{id}", false, false},
        {"abono, recibo rechazado, reinicio", false, "PUT", "/facturas/{id}", false, true},
        {"plan, post perdido", true, "POST", "/abonos", true, false},
        {"plan, recibo perdido", true, "PUT", "/facturas/{id}", true, false},
    };
    const QDateTime fecha(QDate(2025, 3, 20), QTime(9, 0));
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        const long long id = recibo("Pendiente");
        std::string ruta = c.ruta == "/facturas/{id}" ? "/facturas/" + std::to_string(id) : c.ruta;
        auto progreso = std::make_shared<ReciboAcciones::ProgresoAbonos>();
        std::vector<ReciboAcciones::NuevoAbono> filas;
        filas.push_back({10000, fecha, std::nullopt, QStringLiteral("Pagado"), false});
        if (c.plan) {
            filas.push_back({15000, fecha.addDays(30), std::nullopt, QStringLiteral("Pendiente"), true});
            filas.push_back({15000, fecha.addDays(60), std::nullopt, QStringLiteral("Pendiente"), true});
        }
        const auto hacer = [&] { await(ReciboAcciones::registrarAbonos(token, id, filas, progreso, c.plan)); };
        fallar(c.metodo, ruta, c.perdida);
        EXPECT_THROW(hacer(), std::exception);
        if (c.reinicio) {
            // A new run: the balance owed is stored; she sees the instalment and adds no other.
            await(ReciboAcciones::completar(token, id));
            if (leer(id).abonos.empty()) hacer();
        } else {
            hacer();
        }
        const Factura final = leer(id);
        EXPECT_EQ(final.abonos.size(), filas.size());
        EXPECT_EQ(final.totalAbonos, 10000);
        EXPECT_EQ(final.estado, "Pendiente");
        EXPECT_FALSE(RecibosPendientes::instance().hayDe(id));
    }
}

// A plan whose run stopped part way is kept on her machine: after a restart
// it is finished, whether the receipt is opened (its owed steps) or she
// enters the same plan again; never made a second time.
TEST_F(ReciboAccionesTest, APlanCutShortIsFinishedAfterARestartNotStartedAgain) {
    const QDateTime fecha(QDate(2025, 3, 20), QTime(9, 0));
    std::vector<ReciboAcciones::NuevoAbono> filas;
    filas.push_back({20000, fecha, std::nullopt, QStringLiteral("Pagado"), false});
    for (int i = 1; i <= 4; ++i)
        filas.push_back({5000, fecha.addMonths(i), std::nullopt, QStringLiteral("Pendiente"), true});
    for (const bool abrir : {true, false}) {
        SCOPED_TRACE(abrir ? "abre el recibo" : "ingresa el plan otra vez");
        const long long id = recibo("Pendiente");
        proxy->dropAnswerTo("POST", "/abonos");
        EXPECT_THROW(await(ReciboAcciones::registrarAbonos(token, id, filas,
                                                           std::make_shared<ReciboAcciones::ProgresoAbonos>(), true)),
                     std::exception);
        EXPECT_EQ(leer(id).abonos.size(), 1u);
        EXPECT_TRUE(RecibosPendientes::instance().hayDe(id));  // told to her until done
        // A new run: nothing of the form is left but her preferences.
        if (abrir)
            await(ReciboAcciones::completar(token, id));
        else
            await(ReciboAcciones::registrarAbonos(token, id, filas, std::make_shared<ReciboAcciones::ProgresoAbonos>(),
                                                  true));
        const Factura final = leer(id);
        EXPECT_EQ(final.abonos.size(), 5u);
        EXPECT_EQ(final.totalAbonos, 20000);
        EXPECT_FALSE(RecibosPendientes::instance().hayDe(id));
    }
}

// However an action ends (its first try, a retry, the banner after a
// restart), the months it touched are rebuilt from the server.
TEST_F(ReciboAccionesTest, AnActionFinishedByARetryRebuildsItsMonth) {
    const auto totalDeMarzo = [] {
        for (const auto& m : await(CacheService::getVentas()))
            if (m["anio"] == 2025 && m["mes"] == 3) return m["total"].get<qint64>();
        return qint64(-1);
    };
    const long long id = recibo("Borrador");
    const QDateTime fecha = leer(id).fecha;
    fallar("PUT", "/facturas/" + std::to_string(id), true);
    EXPECT_THROW(await(ReciboAcciones::generar(token, id, fecha, false)), std::exception);
    EXPECT_EQ(totalDeMarzo(), -1);
    // After a restart: the list's "Reintentar".
    EXPECT_EQ(await(ReciboAcciones::completarTodos(token)), 0);
    EXPECT_EQ(totalDeMarzo(), 40000);

    const long long anulado = recibo("Pendiente");
    fallar("PUT", "/facturas/" + std::to_string(anulado), true);
    EXPECT_THROW(await(ReciboAcciones::cambiarFechaEstado(token, anulado, fecha, "Anulado")), std::exception);
    EXPECT_EQ(await(ReciboAcciones::cambiarFechaEstado(token, anulado, fecha, "Anulado")).factura.estado, "Anulado");
    await(ReciboAcciones::completar(token, anulado));
    EXPECT_EQ(totalDeMarzo(), 40000);
}

// A receipt deleted on the server while open: no write applies, and she is
// told so rather than that the connection failed.
TEST_F(ReciboAccionesTest, AReceiptGoneFromTheServerIsToldAsSuch) {
    const long long id = recibo("Pendiente") + 1000;  // none such on the server
    EXPECT_EQ(messageOf([&] { await(ReciboAcciones::cambiarFechaEstado(token, id, QDateTime(), "Pagado")); }),
              ReciboAcciones::kEliminado);
}

// The backend takes the lists of a receipt's PUT as the full set: a write
// from a copy read before a child was added would detach it. The whole-receipt
// writes send no list they do not change, and start from the stored receipt.
TEST_F(ReciboAccionesTest, WholeReceiptWritesKeepChildrenAddedMeanwhile) {
    const auto agregarHijos = [this](long long id) {
        dev().seedId("items", {{"factura", id},
                               {"producto", "Crema"},
                               {"idProducto", 12},
                               {"cantidad", 1},
                               {"precio", 30000},
                               {"subtotal", 30000}});
        dev().seedId("abonos", {{"factura", id},
                                {"valor", 5000},
                                {"fecha", "2025-03-11T10:00:00.000Z"},
                                {"estado", "Pagado"},
                                {"recordatorio", false}});
    };
    struct Caso {
        const char* nombre;
        const char* estado;
        std::function<void(long long, QDateTime)> accion;
        size_t lineas;
    };
    const std::vector<Caso> casos = {
        {"fecha", "Pendiente",
         [this](long long id, QDateTime f) {
             await(ReciboAcciones::cambiarFechaEstado(token, id, f.addDays(1), "Pendiente"));
         },
         2},
        {"anular", "Pendiente",
         [this](long long id, QDateTime f) { await(ReciboAcciones::cambiarFechaEstado(token, id, f, "Anulado")); }, 2},
        {"generar", "Borrador",
         [this](long long id, QDateTime f) { await(ReciboAcciones::generar(token, id, f, false)); }, 2},
        {"eliminar", "Borrador", [this](long long id, QDateTime) { await(ReciboAcciones::eliminar(token, id)); }, 2},
        {"editar linea", "Borrador",
         [this](long long id, QDateTime) { await(ReciboAcciones::actualizarLinea(token, cambio(id, 3))); }, 2},
        {"abono", "Pendiente",
         [this](long long id, QDateTime f) {
             await(AbonoService(base()).registrarAbono(token, id, 1000, f, std::nullopt, "Pagado", false));
         },
         2},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        const long long id = recibo(c.estado);
        const QDateTime fecha = leer(id).fecha;
        // The phone adds a line and an instalment right before the write.
        dev().server().beforeNext("PUT", "/facturas/" + std::to_string(id), [&] { agregarHijos(id); });
        c.accion(id, fecha);
        const json put = testsupport::bodyOf(
            testsupport::requestsWith(dev().requests(), "PUT", "/facturas/" + std::to_string(id)).back());
        if (std::string(c.nombre) != "abono") {
            EXPECT_FALSE(put.contains("items"));
            EXPECT_FALSE(put.contains("abonos"));
        }
        const Factura final = leer(id);
        EXPECT_EQ(final.items.size(), c.lineas);
        EXPECT_GE(final.abonos.size(), 1u);
    }
}

// An instalment screen left open over a receipt deleted or annulled since
// writes nothing on it.
TEST_F(ReciboAccionesTest, InstalmentWritesRefuseAClosedReceipt) {
    for (const bool borrado : {true, false}) {
        SCOPED_TRACE(borrado ? "eliminado" : "anulado");
        const long long id = recibo("Pendiente");
        const long long abono = dev().seedId("abonos", {{"factura", id},
                                                        {"valor", 5000},
                                                        {"fecha", "2025-03-11T10:00:00.000Z"},
                                                        {"estado", "Pendiente"},
                                                        {"recordatorio", false}});
        dev().server().patchRecord("facturas", id, borrado ? json{{"borrador", true}} : json{{"estado", "Anulado"}});
        dev().clearRequests();
        const QString esperado = borrado ? ReciboAcciones::kEliminado : ReciboAcciones::kAnulado;
        const QDateTime fecha(QDate(2025, 3, 20), QTime(9, 0));
        AbonoService abonos(base());
        EXPECT_EQ(
            messageOf([&] { await(abonos.registrarAbono(token, id, 1000, fecha, std::nullopt, "Pagado", false)); }),
            esperado);
        EXPECT_EQ(
            messageOf([&] { await(abonos.editarAbono(token, id, abono, 5000, fecha, std::nullopt, "Pagado", false)); }),
            esperado);
        EXPECT_EQ(messageOf([&] { await(abonos.borrarAbono(token, id, abono)); }), esperado);
        EXPECT_TRUE(testsupport::requestsWith(dev().requests(), "POST", "/abonos").empty());
        EXPECT_TRUE(testsupport::requestsWith(dev().requests(), "PUT", "/").empty());
        EXPECT_TRUE(testsupport::requestsWith(dev().requests(), "DELETE", "/").empty());
        EXPECT_EQ(leer(id).abonos.size(), 1u);
    }
}

// An instalment amount the rule refuses (a sign, 0) is never sent, whoever
// asks: the plan's rows and the single calls are refused before any request.
TEST_F(ReciboAccionesTest, AnInstalmentAmountTheRuleRefusesIsNeverSent) {
    const long long id = recibo("Pendiente");
    const QDateTime fecha(QDate(2025, 3, 20), QTime(9, 0));
    struct Caso {
        qint64 valor;
        QString motivo;
    };
    for (const Caso& c : {Caso{-5, QStringLiteral("El valor no puede ser negativo")},
                          Caso{0, QStringLiteral("El valor del abono debe ser mayor a 0")}}) {
        SCOPED_TRACE(c.valor);
        std::vector<ReciboAcciones::NuevoAbono> filas;
        filas.push_back({c.valor, fecha, std::nullopt, QStringLiteral("Pendiente"), true});
        filas.push_back({20000, fecha.addMonths(1), std::nullopt, QStringLiteral("Pendiente"), true});
        EXPECT_EQ(messageOf([&] {
                      await(ReciboAcciones::registrarAbonos(token, id, filas,
                                                            std::make_shared<ReciboAcciones::ProgresoAbonos>(), true));
                  }),
                  QStringLiteral("Abono #1: ") + c.motivo);
        AbonoService abonos(base());
        EXPECT_EQ(
            messageOf([&] { await(abonos.registrarAbono(token, id, c.valor, fecha, std::nullopt, "Pagado", false)); }),
            c.motivo);
        EXPECT_EQ(
            messageOf([&] { await(abonos.crearAbono(c.valor, fecha, std::nullopt, "Pagado", false, id, token)); }),
            QStringLiteral("Error al crear el abono: ") + c.motivo);
        EXPECT_EQ(
            messageOf([&] { await(abonos.actualizarAbono(1, c.valor, fecha, std::nullopt, "Pagado", false, token)); }),
            QStringLiteral("Error al actualizar el abono: ") + c.motivo);
    }
    EXPECT_TRUE(testsupport::requestsWith(dev().requests(), "POST", "/abonos").empty());
    EXPECT_TRUE(testsupport::requestsWith(dev().requests(), "PUT", "/").empty());
    EXPECT_FALSE(RecibosPendientes::instance().hayDe(id));
}

// Rows kept owed with such an amount (by an older version) are dropped the
// first time they are met, from the receipt or from the banner, with a
// message naming what was not saved; they are never posted.
TEST_F(ReciboAccionesTest, AnOwedPlanHoldingARefusedAmountIsDroppedWithItsMessage) {
    const long long id = recibo("Pendiente");
    const QString numero = leer(id).numero;
    const auto anotar = [&] {
        RecibosPendientes::Paso p;
        p.factura = id;
        p.tipo = QStringLiteral("abonos");
        p.datos = {
            {"filas",
             json::array(
                 {{{"valor", -5}, {"fecha", "2025-03-20T09:00:00"}, {"estado", "Pendiente"}, {"recordatorio", true}},
                  {{"valor", 20000},
                   {"fecha", "2025-04-20T09:00:00"},
                   {"estado", "Pendiente"},
                   {"recordatorio", true}}})},
            {"anteriores", json::array()},
            {"esPlan", true}};
        await(RecibosPendientes::abrir());
        RecibosPendientes::instance().anotar(p);
    };
    const QString esperado =
        QStringLiteral("No se guardaron los abonos pendientes del recibo ") + numero +
        QStringLiteral(" (-5, 20000): el abono de -5 no es válido. El valor no puede ser negativo.");
    for (const bool banner : {false, true}) {
        SCOPED_TRACE(banner ? "banner" : "recibo");
        anotar();
        ASSERT_TRUE(RecibosPendientes::instance().hayDe(id));
        try {
            if (banner)
                await(ReciboAcciones::completarTodos(token));
            else
                await(ReciboAcciones::completar(token, id));
            ADD_FAILURE() << "dropped without a word";
        } catch (const ReciboAcciones::PasosDescartados& e) {
            EXPECT_EQ(e.message(), esperado);
            EXPECT_EQ(e.factura().has_value(), !banner);
        }
        EXPECT_FALSE(RecibosPendientes::instance().hayDe(id));
        // Gone: a second retry has nothing to do or say.
        EXPECT_NO_THROW(await(ReciboAcciones::completar(token, id)));
    }
    EXPECT_TRUE(testsupport::requestsWith(dev().requests(), "POST", "/abonos").empty());
    EXPECT_TRUE(leer(id).abonos.empty());
}

// A payment another session posts while a plan is being saved stays listed
// on the receipt and counted in its balance: the plan's save reads the
// receipt again after its rows and sends no list the server already holds.
TEST_F(ReciboAccionesTest, APaymentPostedDuringAPlanStaysListedAndCounted) {
    const long long id = recibo("Pendiente");
    const QDateTime fecha(QDate(2025, 3, 20), QTime(9, 0));
    long long otro = 0;
    dev().server().beforeNext("POST", "/abonos", [] {});
    dev().server().beforeNext("POST", "/abonos", [&] {
        otro = dev().seedId("abonos", {{"factura", id},
                                       {"valor", 5000},
                                       {"fecha", "2025-03-15T10:00:00.000Z"},
                                       {"estado", "Pagado"},
                                       {"recordatorio", false}});
    });
    std::vector<ReciboAcciones::NuevoAbono> filas;
    filas.push_back({10000, fecha, std::nullopt, QStringLiteral("Pagado"), false});
    filas.push_back({25000, fecha.addMonths(1), std::nullopt, QStringLiteral("Pendiente"), true});
    const Factura devuelta = await(
        ReciboAcciones::registrarAbonos(token, id, filas, std::make_shared<ReciboAcciones::ProgresoAbonos>(), true));
    ASSERT_NE(otro, 0);
    const Factura final = leer(id);
    EXPECT_EQ(final.abonos.size(), 3u);
    EXPECT_TRUE(std::any_of(final.abonos.begin(), final.abonos.end(), [&](const Abono& a) { return a.id == otro; }));
    EXPECT_EQ(final.totalAbonos, 15000);
    EXPECT_EQ(devuelta.totalAbonos, 15000);
    EXPECT_EQ(final.estado, "Pendiente");
}

// Another program of hers posts a paid instalment and writes the receipt's
// paid total while this one is between its read and its write of the
// balance: the write's answer lists that payment, so the balance is worked
// again from it and written again. The server's total ends equal to the
// paid instalments it lists, and the receipt handed back is the server's.
TEST_F(ReciboAccionesTest, APaymentWrittenBetweenTheReadAndTheBalanceIsCounted) {
    const QDateTime fecha(QDate(2025, 3, 20), QTime(9, 0));
    struct Caso {
        const char* nombre;
        std::function<Factura(long long id, long long abono)> accion;
    };
    const std::vector<Caso> casos = {
        {"plan",
         [&](long long id, long long) {
             std::vector<ReciboAcciones::NuevoAbono> filas;
             filas.push_back({10000, fecha, std::nullopt, QStringLiteral("Pagado"), false});
             filas.push_back({15000, fecha.addMonths(1), std::nullopt, QStringLiteral("Pendiente"), true});
             return await(ReciboAcciones::registrarAbonos(token, id, filas,
                                                          std::make_shared<ReciboAcciones::ProgresoAbonos>(), true));
         }},
        {"un abono",
         [&](long long id, long long) {
             return await(AbonoService(base()).registrarAbono(token, id, 10000, fecha, std::nullopt, "Pagado", false));
         }},
        {"editar",
         [&](long long id, long long abono) {
             return await(
                 AbonoService(base()).editarAbono(token, id, abono, 8000, fecha, std::nullopt, "Pagado", false));
         }},
        {"eliminar",
         [&](long long id, long long abono) { return await(AbonoService(base()).borrarAbono(token, id, abono)); }},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        const long long id = recibo("Pendiente", 3000);
        const long long abono = dev().seedId("abonos", {{"factura", id},
                                                        {"valor", 3000},
                                                        {"fecha", "2025-03-11T10:00:00.000Z"},
                                                        {"estado", "Pagado"},
                                                        {"recordatorio", false}});
        // The other program's payment and its own figure of the paid total,
        // landing right before this program's write of the receipt.
        dev().server().beforeNext("PUT", "/facturas/" + std::to_string(id), [&] {
            dev().seedId("abonos", {{"factura", id},
                                    {"valor", 5000},
                                    {"fecha", "2025-03-15T10:00:00.000Z"},
                                    {"estado", "Pagado"},
                                    {"recordatorio", false}});
            dev().server().patchRecord("facturas", id, json{{"totalAbonos", 8000}});
        });
        const Factura devuelta = c.accion(id, abono);
        const Factura final = leer(id);
        qint64 pagado = 0;
        for (const Abono& a : final.abonos)
            if (a.estado.compare(QLatin1String("pagado"), Qt::CaseInsensitive) == 0) pagado += a.valor;
        EXPECT_TRUE(
            std::any_of(final.abonos.begin(), final.abonos.end(), [](const Abono& a) { return a.valor == 5000; }));
        EXPECT_EQ(final.totalAbonos, pagado);
        EXPECT_EQ(devuelta.totalAbonos, pagado);
        EXPECT_EQ(devuelta.abonos.size(), final.abonos.size());
        EXPECT_EQ(devuelta.estado, final.estado);
        EXPECT_FALSE(RecibosPendientes::instance().hayDe(id));
    }
}

// Each write of the plan's balance meets one more payment from another
// program: three writes is the bound. The rows stay stored and counted once,
// the balance stays owed, and the retry finishes it without a new row.
TEST_F(ReciboAccionesTest, TheBalanceIsWrittenAtMostThreeTimesAndStaysOwed) {
    const long long id = recibo("Pendiente");
    const std::string ruta = "/facturas/" + std::to_string(id);
    const QDateTime fecha(QDate(2025, 3, 20), QTime(9, 0));
    for (int i = 0; i < AbonoService::kVueltasSaldo; ++i)
        dev().server().beforeNext("PUT", ruta, [&] {
            dev().seedId("abonos", {{"factura", id},
                                    {"valor", 1000},
                                    {"fecha", "2025-03-15T10:00:00.000Z"},
                                    {"estado", "Pagado"},
                                    {"recordatorio", false}});
        });
    std::vector<ReciboAcciones::NuevoAbono> filas;
    filas.push_back({10000, fecha, std::nullopt, QStringLiteral("Pagado"), false});
    filas.push_back({15000, fecha.addMonths(1), std::nullopt, QStringLiteral("Pendiente"), true});
    auto progreso = std::make_shared<ReciboAcciones::ProgresoAbonos>();
    EXPECT_EQ(messageOf([&] { await(ReciboAcciones::registrarAbonos(token, id, filas, progreso, true)); }),
              QStringLiteral("Los abonos del recibo cambiaron mientras se guardaba su saldo. Reintenta para "
                             "completarlo."));
    EXPECT_EQ(testsupport::requestsWith(dev().requests(), "PUT", ruta).size(), 3u);
    EXPECT_EQ(leer(id).abonos.size(), 5u);
    EXPECT_TRUE(RecibosPendientes::instance().hayDe(id));

    await(ReciboAcciones::registrarAbonos(token, id, filas, progreso, true));
    const Factura final = leer(id);
    EXPECT_EQ(final.abonos.size(), 5u);
    EXPECT_EQ(testsupport::requestsWith(dev().requests(), "POST", "/abonos").size(), 2u);
    EXPECT_EQ(final.totalAbonos, 13000);
    EXPECT_EQ(final.estado, "Pendiente");
    EXPECT_FALSE(RecibosPendientes::instance().hayDe(id));
}

// A receipt annulled or deleted by another program while a plan or an
// instalment is being saved (after its rows went out, or right before the
// balance is written) stays closed: she is told so and that the rows are
// stored, and nothing of it is left owed.
TEST_F(ReciboAccionesTest, AReceiptClosedDuringTheSaveStaysClosed) {
    struct Caso {
        const char* nombre;
        bool plan;
        const char* metodo;  // the request the other program's change lands before
        json cambio;
        QString mensaje;
    };
    const QString anulado = ReciboAcciones::kAnulado;
    const std::vector<Caso> casos = {
        {"plan, anulado tras los abonos",
         true,
         "GET",
         {{"estado", "Anulado"}},
         anulado + QStringLiteral(" Los abonos ya quedaron registrados en él; el recibo sigue anulado.")},
        {"plan, anulado antes del saldo",
         true,
         "PUT",
         {{"estado", "Anulado"}},
         anulado + QStringLiteral(" Los abonos ya quedaron registrados en él; el recibo sigue anulado.")},
        {"abono, anulado antes del saldo",
         false,
         "PUT",
         {{"estado", "Anulado"}},
         anulado + QStringLiteral(" El abono ya quedó registrado en él; el recibo sigue anulado.")},
        {"plan, eliminado tras los abonos", true, "GET", {{"borrador", true}}, ReciboAcciones::kEliminado},
    };
    const QDateTime fecha(QDate(2025, 3, 20), QTime(9, 0));
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        const long long id = recibo("Pendiente");
        const std::string ruta = "/facturas/" + std::to_string(id);
        // A GET lands before the receipt's second read, the one after the rows.
        if (std::string(c.metodo) == "GET") dev().server().beforeNext("GET", ruta, [] {});
        dev().server().beforeNext(c.metodo, ruta, [&] { dev().server().patchRecord("facturas", id, c.cambio); });
        std::vector<ReciboAcciones::NuevoAbono> filas;
        filas.push_back({10000, fecha, std::nullopt, QStringLiteral("Pagado"), false});
        if (c.plan) filas.push_back({5000, fecha.addMonths(1), std::nullopt, QStringLiteral("Pendiente"), true});
        EXPECT_EQ(messageOf([&] {
                      await(ReciboAcciones::registrarAbonos(
                          token, id, filas, std::make_shared<ReciboAcciones::ProgresoAbonos>(), c.plan));
                  }),
                  c.mensaje);
        EXPECT_FALSE(RecibosPendientes::instance().hayDe(id));
        // The receipt opened again finishes nothing and writes nothing more.
        const size_t escrituras = testsupport::requestsWith(dev().requests(), "PUT", ruta).size();
        const Factura final = await(ReciboAcciones::completar(token, id));
        EXPECT_EQ(testsupport::requestsWith(dev().requests(), "PUT", ruta).size(), escrituras);
        EXPECT_EQ(final.estado, c.cambio.contains("estado") ? "Anulado" : "Pendiente");
        EXPECT_EQ(final.borrador, c.cambio.contains("borrador"));
        EXPECT_EQ(final.abonos.size(), filas.size());
    }
}

// A row the backend refuses stored nothing: it and the rows after it leave
// what is owed. With nothing stored the plan owes nothing and the next plan,
// made on what the server holds, creates only its own rows; with an earlier
// row stored, its balance is written and nothing stays owed.
TEST_F(ReciboAccionesTest, ARefusedRowLeavesNothingOwed) {
    const QDateTime fecha(QDate(2025, 3, 20), QTime(9, 0));
    const auto plan = [&](const std::vector<qint64>& valores) {
        std::vector<ReciboAcciones::NuevoAbono> filas;
        for (size_t i = 0; i < valores.size(); ++i)
            filas.push_back({valores[i], fecha.addMonths(int(i)), std::nullopt,
                             QString::fromLatin1(i == 0 ? "Pagado" : "Pendiente"), i > 0});
        return filas;
    };
    for (const size_t rechazada : {size_t(0), size_t(1)}) {
        SCOPED_TRACE(rechazada == 0 ? "la primera fila" : "la segunda fila");
        const long long id = recibo("Pendiente");
        dev().clearRequests();
        if (rechazada == 1) dev().server().beforeNext("POST", "/abonos", [] {});
        dev().server().beforeNext("POST", "/abonos", [this] { dev().failPath("POST", "/abonos", 403, 1); });
        auto progreso = std::make_shared<ReciboAcciones::ProgresoAbonos>();
        EXPECT_EQ(messageOf([&] {
                      await(ReciboAcciones::registrarAbonos(token, id, plan({10000, 30000}), progreso, true));
                  }),
                  rechazada == 0 ? QStringLiteral("El servidor rechazó el abono #1: no se guardó ningún abono.")
                                 : QStringLiteral("Se guardaron 1 de 2 abonos; el servidor rechazó el abono #2 y los "
                                                  "demás no se guardaron."));
        EXPECT_FALSE(RecibosPendientes::instance().hayDe(id));
        const Factura tras = leer(id);
        EXPECT_EQ(tras.abonos.size(), rechazada);
        EXPECT_EQ(tras.totalAbonos, rechazada == 0 ? 0 : 10000);
        // Nothing sent is kept: the form may change its plan.
        EXPECT_EQ(progreso->anteriores.has_value(), rechazada > 0);

        // Opening the receipt again runs nothing of the refused plan.
        await(ReciboAcciones::completar(token, id));
        qint64 saldo = 40000;
        for (const Abono& a : tras.abonos) saldo -= a.valor;
        const Factura final =
            await(ReciboAcciones::registrarAbonos(token, id, plan({saldo / 3, saldo / 3, saldo - 2 * (saldo / 3)}),
                                                  std::make_shared<ReciboAcciones::ProgresoAbonos>(), true));
        EXPECT_EQ(final.abonos.size(), rechazada + 3);
        qint64 suma = 0;
        for (const Abono& a : leer(id).abonos) suma += a.valor;
        EXPECT_EQ(suma, 40000);
        EXPECT_EQ(testsupport::requestsWith(dev().requests(), "POST", "/abonos").size(), rechazada + 1 + 3);
        EXPECT_FALSE(RecibosPendientes::instance().hayDe(id));
    }
}

// A plan refused at its second row, its balance then stored or not: pressing
// "Guardar Abonos" again finishes what the stored row owes and says again
// what was refused, and the refused row is never sent again.
TEST_F(ReciboAccionesTest, ARowRefusedAfterAnotherWasStoredIsNeverSentAgain) {
    const QDateTime fecha(QDate(2025, 3, 20), QTime(9, 0));
    std::vector<ReciboAcciones::NuevoAbono> filas;
    filas.push_back({10000, fecha, std::nullopt, QStringLiteral("Pagado"), false});
    filas.push_back({30000, fecha.addMonths(1), std::nullopt, QStringLiteral("Pendiente"), true});
    const QString rechazo =
        QStringLiteral("Se guardaron 1 de 2 abonos; el servidor rechazó el abono #2 y los demás no se guardaron.");
    for (const bool saldoFalla : {true, false}) {
        SCOPED_TRACE(saldoFalla ? "el saldo falla" : "el saldo se guarda");
        const long long id = recibo("Pendiente");
        dev().server().beforeNext("POST", "/abonos", [] {});
        dev().server().beforeNext("POST", "/abonos", [this] { dev().failPath("POST", "/abonos", 403, 1); });
        if (saldoFalla) dev().failPath("PUT", "/facturas/" + std::to_string(id), 500, 1);
        auto progreso = std::make_shared<ReciboAcciones::ProgresoAbonos>();
        const auto guardar = [&] { await(ReciboAcciones::registrarAbonos(token, id, filas, progreso, true)); };
        if (saldoFalla) {
            EXPECT_THROW(guardar(), std::exception);
            EXPECT_TRUE(RecibosPendientes::instance().hayDe(id));
        } else {
            EXPECT_EQ(messageOf(guardar), rechazo);
        }
        const size_t posts = testsupport::requestsWith(dev().requests(), "POST", "/abonos").size();
        EXPECT_EQ(messageOf(guardar), rechazo);
        EXPECT_EQ(testsupport::requestsWith(dev().requests(), "POST", "/abonos").size(), posts);
        EXPECT_FALSE(RecibosPendientes::instance().hayDe(id));
        const Factura final = leer(id);
        EXPECT_EQ(final.abonos.size(), 1u);
        EXPECT_EQ(final.totalAbonos, 10000);
    }
}

// A plan cut short (an answer lost) is owed; finishing it meets a row the
// backend refuses for good: the row leaves what is owed, she is told what
// was not saved, and the receipt's next actions run none of it again.
TEST_F(ReciboAccionesTest, AnOwedRowRefusedForGoodNoLongerBlocksTheReceipt) {
    const QDateTime fecha(QDate(2025, 3, 20), QTime(9, 0));
    const long long id = recibo("Pendiente");
    std::vector<ReciboAcciones::NuevoAbono> filas;
    filas.push_back({10000, fecha, std::nullopt, QStringLiteral("Pagado"), false});
    filas.push_back({30000, fecha.addMonths(1), std::nullopt, QStringLiteral("Pendiente"), true});
    proxy->dropAnswerTo("POST", "/abonos");
    EXPECT_THROW(await(ReciboAcciones::registrarAbonos(token, id, filas,
                                                       std::make_shared<ReciboAcciones::ProgresoAbonos>(), true)),
                 std::exception);
    ASSERT_TRUE(RecibosPendientes::instance().hayDe(id));
    dev().failPath("POST", "/abonos", 403);
    EXPECT_EQ(
        messageOf([&] { await(ReciboAcciones::completar(token, id)); }),
        QStringLiteral("Se guardaron 1 de 2 abonos; el servidor rechazó el abono #2 y los demás no se guardaron."));
    EXPECT_FALSE(RecibosPendientes::instance().hayDe(id));
    const size_t posts = testsupport::requestsWith(dev().requests(), "POST", "/abonos").size();
    const Factura final = await(ReciboAcciones::cambiarFechaEstado(token, id, leer(id).fecha, "Pendiente")).factura;
    EXPECT_EQ(testsupport::requestsWith(dev().requests(), "POST", "/abonos").size(), posts);
    EXPECT_EQ(final.totalAbonos, 10000);
    EXPECT_EQ(leer(id).abonos.size(), 1u);
}

// A receipt deleted for good (a 404) while its balance is written, or
// before "Reintentar" finishes what a try left owed: every owed step of it
// goes, and she reads that it was deleted, not that the connection failed.
TEST_F(ReciboAccionesTest, AReceiptDeletedForGoodDropsWhatItOwed) {
    const QDateTime fecha(QDate(2025, 3, 20), QTime(9, 0));
    std::vector<ReciboAcciones::NuevoAbono> filas;
    filas.push_back({10000, fecha, std::nullopt, QStringLiteral("Pagado"), false});
    filas.push_back({30000, fecha.addMonths(1), std::nullopt, QStringLiteral("Pendiente"), true});
    const auto borrar = [this](long long id) {
        const HttpResponse r = await(
            Http::del(QUrl(base() + QStringLiteral("/facturas/") + QString::number(id)), Http::authHeaders(token)));
        ASSERT_EQ(r.status, 200);
    };
    for (const bool durante : {true, false}) {
        SCOPED_TRACE(durante ? "durante la escritura del saldo" : "antes de Reintentar");
        const long long id = recibo("Pendiente");
        const std::string ruta = "/facturas/" + std::to_string(id);
        auto progreso = std::make_shared<ReciboAcciones::ProgresoAbonos>();
        const auto guardar = [&] { await(ReciboAcciones::registrarAbonos(token, id, filas, progreso, true)); };
        if (durante) {
            // The other device's delete lands while this write is on its way.
            dev().failPath("PUT", ruta, 404, 1);
            EXPECT_EQ(messageOf(guardar), ReciboAcciones::kEliminado);
            borrar(id);
            EXPECT_FALSE(RecibosPendientes::instance().hayDe(id));
            EXPECT_EQ(messageOf([&] { await(ReciboAcciones::completar(token, id)); }), ReciboAcciones::kEliminado);
        } else {
            dev().failPath("PUT", ruta, 500, 1);
            EXPECT_THROW(guardar(), std::exception);
            ASSERT_TRUE(RecibosPendientes::instance().hayDe(id));
            borrar(id);
            EXPECT_EQ(messageOf([&] { await(ReciboAcciones::completarTodos(token)); }),
                      QStringLiteral("Un recibo con cambios pendientes fue eliminado; esos cambios se descartaron."));
        }
        EXPECT_FALSE(RecibosPendientes::instance().hayDe(id));
        EXPECT_EQ(await(ReciboAcciones::completarTodos(token)), 0);
    }
}

// Another device stores a payment (and its paid total) between this
// program's read of the receipt and its write: each write sends only what it
// changes, so the paid total stays, and a state that follows it is right.
TEST_F(ReciboAccionesTest, AWriteKeepsAPaymentStoredSinceItsRead) {
    struct Caso {
        const char* nombre;
        const char* estado;
        qint64 pago;
        std::function<void(long long id)> accion;
        qint64 total;
        const char* estadoFinal;
    };
    const std::vector<Caso> casos = {
        {"línea", "Borrador", 5000, [&](long long id) { await(ReciboAcciones::actualizarLinea(token, cambio(id, 3))); },
         60000, "Borrador"},
        {"generar", "Borrador", 40000,
         [&](long long id) { await(ReciboAcciones::generar(token, id, leer(id).fecha, false)); }, 40000, "Pagado"},
        {"anular", "Pendiente", 5000,
         [&](long long id) { await(ReciboAcciones::cambiarFechaEstado(token, id, leer(id).fecha, "Anulado")); }, 40000,
         "Anulado"},
        {"eliminar línea", "Pendiente", 5000,
         [&](long long id) { await(ReciboAcciones::eliminarLinea(token, id, item(id))); }, 0, "Pagado"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        const long long id = recibo(c.estado);
        const qint64 pago = c.pago;
        dev().server().beforeNext("PUT", "/facturas/" + std::to_string(id), [this, id, pago] {
            dev().server().patchRecord("facturas", id, json{{"totalAbonos", pago}});
        });
        c.accion(id);
        const Factura final = leer(id);
        EXPECT_EQ(final.totalAbonos, c.pago);
        EXPECT_EQ(final.total, c.total);
        EXPECT_EQ(final.estado, c.estadoFinal);
    }
}

// Another device's payment lands between an action's read and its write:
// the receipt handed back lists it, as the write's answer does.
TEST_F(ReciboAccionesTest, TheReceiptHandedBackListsWhatTheWriteAnswered) {
    struct Caso {
        const char* nombre;
        const char* estado;
        std::function<Factura(long long id)> accion;
    };
    const std::vector<Caso> casos = {
        {"anular", "Pendiente",
         [&](long long id) {
             return await(ReciboAcciones::cambiarFechaEstado(token, id, leer(id).fecha, "Anulado")).factura;
         }},
        {"línea", "Borrador",
         [&](long long id) { return await(ReciboAcciones::actualizarLinea(token, cambio(id, 3))).factura; }},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        const long long id = recibo(c.estado);
        dev().server().beforeNext("PUT", "/facturas/" + std::to_string(id), [this, id] {
            dev().seedId("abonos", {{"factura", id},
                                    {"valor", 30000},
                                    {"fecha", "2025-03-15T10:00:00.000Z"},
                                    {"estado", "Pagado"},
                                    {"recordatorio", false}});
        });
        const Factura devuelta = c.accion(id);
        ASSERT_EQ(devuelta.abonos.size(), 1u);
        EXPECT_EQ(devuelta.abonos[0].valor, 30000);
        EXPECT_EQ(devuelta.items.size(), leer(id).items.size());
    }
}

// A write that would change nothing stored is not sent: the receipt's total
// after a gift line, its paid total after a pending instalment's value.
TEST_F(ReciboAccionesTest, AWriteThatChangesNothingIsNotSent) {
    const long long borrador = recibo("Borrador");
    dev().clearRequests();
    ReciboAcciones::NuevaLinea regalo;
    regalo.facturaId = borrador;
    regalo.consultoraId = ana.consultoraId;
    regalo.fecha = leer(borrador).fecha;
    regalo.producto.id = 12;
    regalo.producto.nombre = QStringLiteral("Crema");
    regalo.cantidad = 1;
    regalo.obsequio = true;
    const Factura conRegalo =
        await(ReciboAcciones::agregarLinea(token, regalo, std::make_shared<ReciboAcciones::ProgresoLinea>())).factura;
    EXPECT_EQ(conRegalo.items.size(), 2u);
    EXPECT_EQ(conRegalo.total, 40000);

    const long long pendiente = recibo("Pendiente", 10000);
    for (const auto& [valor, estado] : {std::pair{10000, "Pagado"}, std::pair{5000, "Pendiente"}})
        dev().seedId("abonos", {{"factura", pendiente},
                                {"valor", valor},
                                {"fecha", "2025-03-11T10:00:00.000Z"},
                                {"estado", estado},
                                {"recordatorio", true}});
    const Abono porPagar = leer(pendiente).abonos.at(1);
    const Factura editada = await(AbonoService(base()).editarAbono(token, pendiente, *porPagar.id, 8000, porPagar.fecha,
                                                                   std::nullopt, "Pendiente", true));
    EXPECT_EQ(editada.totalAbonos, 10000);
    EXPECT_EQ(leer(pendiente).abonos.at(1).valor, 8000);
    EXPECT_TRUE(testsupport::requestsWith(dev().requests(), "PUT", "/facturas/").empty());
    EXPECT_FALSE(RecibosPendientes::instance().hayDe(borrador));
    EXPECT_FALSE(RecibosPendientes::instance().hayDe(pendiente));
}

// "Reintentar" on a plan whose balance write failed writes the balance once
// and rebuilds its month once.
TEST_F(ReciboAccionesTest, ARetryWritesTheBalanceAndItsMonthOnce) {
    const QDateTime fecha(QDate(2025, 3, 20), QTime(9, 0));
    const long long id = recibo("Pendiente");
    const std::string ruta = "/facturas/" + std::to_string(id);
    std::vector<ReciboAcciones::NuevoAbono> filas;
    filas.push_back({10000, fecha, std::nullopt, QStringLiteral("Pagado"), false});
    filas.push_back({30000, fecha.addMonths(1), std::nullopt, QStringLiteral("Pendiente"), true});
    dev().failPath("PUT", ruta, 500, 1);
    EXPECT_THROW(await(ReciboAcciones::registrarAbonos(token, id, filas,
                                                       std::make_shared<ReciboAcciones::ProgresoAbonos>(), true)),
                 std::exception);
    dev().clearRequests();
    EXPECT_EQ(await(ReciboAcciones::completarTodos(token)), 0);
    EXPECT_EQ(testsupport::requestsWith(dev().requests(), "PUT", ruta).size(), 1u);
    size_t resumenes = 0;  // the month's summary reads the month's receipts
    for (const auto& r : testsupport::requestsWith(dev().requests(), "GET", "/facturas"))
        if (r["path"] == "/facturas") ++resumenes;
    EXPECT_EQ(resumenes, 1u);
    EXPECT_EQ(leer(id).totalAbonos, 10000);
}
