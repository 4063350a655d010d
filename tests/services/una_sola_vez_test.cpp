// One tap, one record: every create and message the program sends, behind a
// proxy that lets the server store the request and then closes the
// connection without the answer. The transport must not send it again by
// itself, and her retry must find what the first try stored.
#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QThread>
#include <algorithm>
#include <functional>
#include <optional>

#include "models/catalogo.h"
#include "models/cuenta.h"
#include "models/tarea.h"
#include "platform/app_context.h"
#include "platform/preferences.h"
#include "service_test_support.h"
#include "services/alta_unica.h"
#include "services/auth_service.h"
#include "services/clave_local.h"
#include "services/cliente_service.h"
#include "services/costo_service.h"
#include "services/cuenta_service.h"
#include "services/empresa_service.h"
#include "services/factura_service.h"
#include "services/http/http_client.h"
#include "services/http/query.h"
#include "services/http/readable_failure.h"
#include "services/inventario_service.h"
#include "services/orden_service.h"
#include "services/tarea_service.h"
#include "support/dropping_proxy.h"
#include "support/test_clock.h"

using namespace svctest;

namespace {

class UnaSolaVezTest : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        nuevoProxy();
        ana = consultant("ana@example.com");
        token = QString::fromStdString(ana.jwt);
        storeSession(ana);
    }
    void TearDown() override {
        EXPECT_EQ(proxy->armed(), 0) << "a dropped answer that no request met";
        Http::network().clearConnectionCache();
        QCoreApplication::processEvents();
        proxy.reset();
        ServiceTest::TearDown();
    }
    // Every address through a new proxy.
    void nuevoProxy() {
        proxy.reset();
        proxy = std::make_unique<testsupport::DroppingProxy>(dev().port());
        Settings::setInstance(testsupport::settingsFor(proxy->base()));
    }
    // Requests with `method` to `path` that reached the server.
    int llegaron(const std::string& method, const std::string& path) {
        int n = 0;
        for (const json& r : dev().requests())
            if (r["method"] == method && r["path"] == path) ++n;
        return n;
    }
    long long seedId(const std::string& collection, const json& record) { return dev().seedId(collection, record); }
    // The look right after the create at `path` gets `status` (the newest id
    // read before it is not touched).
    void fallaLaBusquedaTras(const std::string& path, int status = 500) {
        dev().server().beforeNext("POST", path, [this, path, status] { dev().failPath("GET", path, status, 1); });
    }
    // Looks for a try at `path`: reads of the records made after it.
    int busquedas(const std::string& path) {
        int n = 0;
        for (const json& r : dev().requests())
            if (r["method"] == "GET" && r["path"] == path &&
                r["query"].get<std::string>().find("id_gt=") != std::string::npos)
                ++n;
        return n;
    }

    std::unique_ptr<testsupport::DroppingProxy> proxy;
    testsupport::DevServerFixture::Account ana;
    QString token;
};

// Runs a create, turning any failure into false: a failed try is what she sees.
template <typename T>
QCoro::Task<bool> intento(QCoro::Task<T> task, std::function<bool(const T&)> ok) {
    try {
        const T result = co_await std::move(task);
        co_return ok(result);
    } catch (const std::exception&) {
        co_return false;
    }
}

template <typename T>
std::function<bool(const ServiceResultOf<T>&)> exito() {
    return [](const ServiceResultOf<T>& r) { return r.success; };
}

TEST_F(UnaSolaVezTest, EveryCreateIsStoredOnceWhenItsAnswerIsLostAndSheTriesAgain) {
    const long long producto = seedId("productos", {{"nombre", "Labial"}, {"precio", 10000}});
    const long long fila =
        seedId("inventarios", {{"producto", producto}, {"consultora", ana.consultoraId}, {"cantidad", 10}});
    const long long orden = seedId(
        "ordens", {{"numero", "880100"}, {"fecha", "2026-02-01T10:00:00.000Z"}, {"consultora", ana.consultoraId}});
    const long long nuevo = seedId("productos", {{"nombre", "Crema"}, {"precio", 20000}});
    const std::vector<long long> clientes = dev().seedClientes(
        ana, {{{"nombres", "Eva"}, {"apellidos", "Ruiz"}}, {{"nombres", "Lía"}, {"apellidos", "Mora"}}});
    // A user who signed up and has no consultant record yet.
    const json users =
        dev().seed({{"users", json::array({{{"email", "nueva@example.com"}, {"password", "Secreta123"}}})}});
    const long long sinConsultora = users["users"][0]["id"];
    const QString suToken = QString::fromStdString(dev().server().tokenFor(sinConsultora));

    Cliente eva;
    eva.id = clientes[0];
    Cliente lia;
    lia.id = clientes[1];
    Consultora consultora;
    consultora.id = ana.consultoraId;

    struct Caso {
        const char* nombre;
        std::string ruta;
        std::function<QCoro::Task<bool>()> crear;
    };
    const std::vector<Caso> casos = {
        {"cliente", "/clientes",
         [&] {
             ClienteDatos d;
             d.nombres = QStringLiteral("Sofía Inés");
             d.apellidos = QStringLiteral("Muñoz");
             d.celular = QStringLiteral("3015551234");
             return intento<Cliente>(ClienteService().createCliente(d, token),
                                     [](const Cliente& c) { return bool(c.id); });
         }},
        {"referido", "/referidos",
         [&] {
             auto creando = [](QString t, Cliente p, Cliente r) -> QCoro::Task<bool> {
                 co_await ClienteService().crearReferido(QDateTime(QDate(2026, 3, 5), QTime(10, 0)), p, r, t);
                 co_return true;
             };
             return intento<bool>(creando(token, lia, eva), [](const bool& b) { return b; });
         }},
        {"tarea", "/tareas",
         [&] {
             Tarea t;
             t.nombre = QStringLiteral("Llamar a Eva");
             t.fecha = QDateTime(QDate(2026, 3, 5), QTime(10, 0));
             t.tipo = QStringLiteral("llamada");
             t.estado = QStringLiteral("pendiente");
             t.cliente = std::make_shared<const Cliente>(eva);
             t.consultora = consultora;
             return intento<ServiceResultOf<Tarea>>(TareaService().crearTarea(t), exito<Tarea>());
         }},
        {"empresa", "/empresas",
         [&] {
             EmpresaDatos d;
             d.nombre = QStringLiteral("Belleza SAS");
             d.nit = QStringLiteral("900123");
             return intento<ServiceResultOf<Empresa>>(EmpresaService().crearEmpresa(d), exito<Empresa>());
         }},
        {"orden", "/ordens",
         [&] {
             Orden o;
             o.fecha = QDateTime(QDate(2026, 3, 5), QTime(10, 0));
             o.numero = QStringLiteral("990001");
             o.descuento = 30;
             o.consultora = models::Related<Consultora>::ofId(ana.consultoraId);
             return intento<ServiceResultOf<Orden>>(OrdenService().crearOrden(o), exito<Orden>());
         }},
        {"lote de costo", "/costos",
         [&] {
             Costo c;
             c.fecha = QDateTime(QDate(2026, 3, 5), QTime(10, 0));
             c.cantidad = 4;
             Inventario row;
             row.id = fila;
             c.inventario = models::Related<Inventario>::ofRecord(row);
             c.orden = models::Related<Orden>::ofId(orden);
             c.costo = 7000;
             c.precio = 10000;
             c.nombreProducto = QStringLiteral("Labial");
             c.descuento = 30;
             return intento<ServiceResultOf<Costo>>(CostoService().crearCosto(c), exito<Costo>());
         }},
        {"fila de stock", "/inventarios",
         [&] {
             Producto p;
             p.id = nuevo;
             p.nombre = QStringLiteral("Crema");
             return intento<ServiceResultOf<Inventario>>(
                 InventarioService().registrarInventario(token, consultora, p, 3), exito<Inventario>());
         }},
        {"cuenta de pago", "/cuentas",
         [&] {
             Cuenta c;
             c.banco = QStringLiteral("Banco Uno");
             c.numero = QStringLiteral("123-456");
             c.consultora = consultora;
             return intento<Cuenta>(CuentaService().crearCuenta(token, c), [](const Cuenta& c) { return bool(c.id); });
         }},
        {"recibo", "/facturas",
         [&] {
             return intento<Factura>(
                 FacturaService().crearFactura(eva, QDateTime(QDate(2026, 3, 5), QTime(10, 0)), token),
                 [](const Factura& f) { return bool(f.id); });
         }},
        {"registro", "/auth/local/register",
         [&] {
             return intento<ServiceResult>(AuthService().registerUser("otra@example.com", "Secreta123"),
                                           [](const ServiceResult& r) { return r.success; });
         }},
        // Last: it stores the new consultant's id in place of hers.
        {"consultora al registrarse", "/consultoras",
         [&] {
             return intento<ServiceResultOf<Consultora>>(
                 AuthService().createConsultora("Pérez", "Centro", "3001234567", "Bogotá", "Calle 1", "1010",
                                                sinConsultora, "Ana", "CO", "CC", suToken),
                 exito<Consultora>());
         }},
    };

    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        dev().clearRequests();
        proxy->dropAnswerTo("POST", caso.ruta);
        const bool primero = await(caso.crear());
        EXPECT_EQ(proxy->dropped(), 1);
        // Her retry, as the form allows after a failure.
        bool segundo = primero;
        if (!primero) segundo = await(caso.crear());
        EXPECT_TRUE(segundo);
        EXPECT_EQ(llegaron("POST", caso.ruta), 1);
        nuevoProxy();
    }
    EXPECT_FALSE(AppContext::instance().preferences().contains("altas_sin_respuesta"));
}

// The forms date a referral with the clock at each try: her retry minutes
// after a lost answer whose look failed is the same referral, by its day.
TEST_F(UnaSolaVezTest, ALostReferralIsFoundByItsDayWhenSheTriesLater) {
    const std::vector<long long> ids = dev().seedClientes(
        ana, {{{"nombres", "Eva"}, {"apellidos", "Ruiz"}}, {{"nombres", "Lía"}, {"apellidos", "Mora"}}});
    Cliente eva;
    eva.id = ids[0];
    Cliente lia;
    lia.id = ids[1];
    auto creando = [](QString t, Cliente p, Cliente r, QTime hora) -> QCoro::Task<bool> {
        co_await ClienteService().crearReferido(QDateTime(QDate(2026, 3, 5), hora), p, r, t);
        co_return true;
    };
    const auto ok = [](const bool& b) { return b; };
    dev().clearRequests();
    proxy->dropAnswerTo("POST", "/referidos");
    fallaLaBusquedaTras("/referidos");
    EXPECT_FALSE(await(intento<bool>(creando(token, lia, eva, QTime(10, 0)), ok)));
    EXPECT_TRUE(await(intento<bool>(creando(token, lia, eva, QTime(10, 7)), ok)));
    EXPECT_EQ(llegaron("POST", "/referidos"), 1);
}

// A note of a lost answer whose look-up failed too outlives the run that
// wrote it: the program starts again (her preferences read anew from the
// file, nothing kept in memory) and signs in with a new token, and her retry
// looks the record up rather than making it again.
TEST_F(UnaSolaVezTest, ANoteIsFoundAgainAfterARestartAndANewSignIn) {
    struct Caso {
        const char* nombre;
        std::string ruta;
        std::function<QCoro::Task<bool>(QString token)> crear;
    };
    const std::vector<Caso> casos = {
        {"cliente", "/clientes",
         [](QString t) {
             ClienteDatos d;
             d.nombres = QStringLiteral("Zoe");
             d.apellidos = QStringLiteral("Probedos");
             d.celular = QStringLiteral("3015550000");
             return intento<Cliente>(ClienteService().createCliente(d, t), [](const Cliente& c) { return bool(c.id); });
         }},
        {"empresa", "/empresas",
         [](QString) {
             EmpresaDatos d;
             d.nombre = QStringLiteral("Probedos SAS");
             d.nit = QStringLiteral("900777");
             return intento<ServiceResultOf<Empresa>>(EmpresaService().crearEmpresa(d), exito<Empresa>());
         }},
    };
    const QString archivo = AppContext::instance().preferences().fileName();
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        dev().clearRequests();
        proxy->dropAnswerTo("POST", caso.ruta);
        fallaLaBusquedaTras(caso.ruta);
        EXPECT_FALSE(await(caso.crear(token)));
        ASSERT_TRUE(AppContext::instance().preferences().contains("altas_sin_respuesta"));

        AppContext::instance().setPreferences(std::make_unique<Preferences>(archivo));
        ClaveLocal::olvidar();
        ClienteDecryptionSession::clear();
        // Tokens carry the second they were made in.
        testsupport::DevServerFixture::Account nueva = ana;
        while (nueva.jwt == ana.jwt) {
            QThread::msleep(100);
            nueva.jwt = dev().server().tokenFor(ana.userId);
        }
        storeSession(nueva);
        token = QString::fromStdString(nueva.jwt);
        ana = nueva;

        EXPECT_TRUE(await(caso.crear(token)));
        EXPECT_EQ(llegaron("POST", caso.ruta), 1);
        EXPECT_FALSE(AppContext::instance().preferences().contains("altas_sin_respuesta"));
        nuevoProxy();
    }
}

// A try whose answer was lost and whose look failed is found by her retry
// however many records she made meanwhile (another device, a receipt's
// follow-up tasks, an import): the look reads every record made after it.
TEST_F(UnaSolaVezTest, ALostCreateIsFoundAfterTwentyOtherRecords) {
    const long long eva = dev().seedClientes(ana, {{{"nombres", "Eva"}, {"apellidos", "Ruiz"}}})[0];
    struct Caso {
        const char* nombre;
        std::string ruta;
        std::function<void()> otros;
        std::function<QCoro::Task<bool>()> crear;
        std::function<long()> guardados;
    };
    const std::vector<Caso> casos = {
        {"tarea", "/tareas",
         [&] {
             for (int i = 0; i < 20; ++i)
                 seedId("tareas", {{"nombre", "Cumpleaños " + std::to_string(i)},
                                   {"fecha", "2026-03-05T10:00:00.000Z"},
                                   {"estado", "pendiente"},
                                   {"cliente", eva},
                                   {"consultora", ana.consultoraId}});
         },
         [&] {
             Tarea t;
             t.nombre = QStringLiteral("Llamar a Eva");
             t.fecha = QDateTime(QDate(2026, 3, 5), QTime(10, 0));
             t.tipo = QStringLiteral("llamada");
             t.estado = QStringLiteral("pendiente");
             Cliente c;
             c.id = eva;
             t.cliente = std::make_shared<const Cliente>(c);
             Consultora consultora;
             consultora.id = ana.consultoraId;
             t.consultora = consultora;
             return intento<ServiceResultOf<Tarea>>(TareaService().crearTarea(t), exito<Tarea>());
         },
         [&] {
             const Query q{{QStringLiteral("nombre"), QStringLiteral("Llamar a Eva")}};
             const HttpResponse r =
                 await(Http::get(buildUrl(proxy->base(), QStringLiteral("/tareas"), q), Http::authHeaders(token)));
             return r.status == 200 ? long(r.json().size()) : -1L;
         }},
        {"cliente", "/clientes",
         [&] {
             std::vector<json> otros;
             for (int i = 0; i < 20; ++i) otros.push_back({{"nombres", "Importada " + std::to_string(i)}});
             dev().seedClientes(ana, otros);
         },
         [&] {
             ClienteDatos d;
             d.nombres = QStringLiteral("Sofía");
             d.apellidos = QStringLiteral("Muñoz");
             d.celular = QStringLiteral("3015559876");
             return intento<Cliente>(ClienteService().createCliente(d, token),
                                     [](const Cliente& c) { return bool(c.id); });
         },
         [&] { return long(llegaron("POST", "/clientes")); }},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        dev().clearRequests();
        proxy->dropAnswerTo("POST", caso.ruta);
        fallaLaBusquedaTras(caso.ruta);
        EXPECT_FALSE(await(caso.crear()));
        caso.otros();
        EXPECT_TRUE(await(caso.crear()));
        EXPECT_EQ(llegaron("POST", caso.ruta), 1);
        EXPECT_EQ(caso.guardados(), 1);
        nuevoProxy();
    }
    EXPECT_FALSE(AppContext::instance().preferences().contains("altas_sin_respuesta"));
}

// The look for a create whose answer came but could not be read counts only
// what that create may have made: an identical record she made before is not
// it, and none made since, none is found.
TEST_F(UnaSolaVezTest, TheLookAfterAnAnswerThatCameCountsOnlyWhatTheCreateMade) {
    const json campos = {{"nombre", "Gemela SAS"}, {"nit", "900321"}, {"consultora", ana.consultoraId}};
    seedId("empresas", campos);
    const AltaUnica::Alta alta = AltaUnica::porCampos(proxy->base(), QStringLiteral("/empresas"),
                                                      Http::jsonAuthHeaders(token), campos, "consultora");
    dev().failPath("POST", "/empresas", 400, 1);  // answered, and nothing stored
    EXPECT_EQ(await(AltaUnica::crear(alta)).status, 400);
    EXPECT_FALSE(await(AltaUnica::encontrar(alta)).has_value());

    const HttpResponse hecha = await(AltaUnica::crear(alta));
    ASSERT_EQ(hecha.status, 200);
    const std::optional<AltaUnica::Json> encontrada = await(AltaUnica::encontrar(alta));
    ASSERT_TRUE(encontrada);
    EXPECT_EQ((*encontrada)["id"], hecha.json()["id"]);
}

// What she reads of a try: "" when it made or found the record.
QCoro::Task<QString> leidoEmpresa(QString nombre) {
    EmpresaDatos d;
    d.nombre = nombre;
    d.nit = QStringLiteral("900555");
    auto creando = EmpresaService().crearEmpresa(d);
    const ServiceResultOf<Empresa> r = co_await std::move(creando);
    co_return r.success ? QString() : readableFailure(r.errorMessage);
}

QCoro::Task<QString> leidoCliente(QString nombres, QString token) {
    ClienteDatos d;
    d.nombres = nombres;
    d.apellidos = QStringLiteral("Revisada");
    d.celular = QStringLiteral("3015554321");
    try {
        auto creando = ClienteService().createCliente(d, token);
        co_await std::move(creando);
        co_return QString();
    } catch (const std::exception& e) {
        co_return userMessage(e);
    }
}

QCoro::Task<QString> leidoRegistro(QString email) {
    auto registrando = AuthService().registerUser(email, QStringLiteral("Secreta123"));
    const ServiceResult r = co_await std::move(registrando);
    co_return r.success ? QString() : readableFailure(r.errorMessage);
}

// A look for an unanswered try that gets no list (a refused session, a
// gateway's error, a body that is no list) cannot tell whether the record
// is there: nothing is sent, the note stays, and she reads that the server
// could not be asked. Once it answers, her retry finds the one record.
TEST_F(UnaSolaVezTest, ALookThatGetsNoListSendsNothingAndKeepsTheNote) {
    const struct {
        const char* nombre;
        int status;  // the look's answer; a 200 from the failure switch carries a text body
    } respuestas[] = {{"sesión rechazada", 401}, {"error del gateway", 502}, {"cuerpo ilegible", 200}};
    struct Alta {
        const char* nombre;
        std::string ruta;
        std::function<QCoro::Task<QString>(QString nombre)> crear;
        QString prefijo;  // of what she reads
    };
    const std::vector<Alta> altas = {
        {"empresa", "/empresas", [](QString nombre) { return leidoEmpresa(nombre); },
         QStringLiteral("Error de conexión: ")},
        {"cliente", "/clientes", [this](QString nombre) { return leidoCliente(nombre, token); }, QString()},
    };
    const auto anotada = [] { return AppContext::instance().preferences().contains("altas_sin_respuesta"); };
    int n = 0;
    for (const auto& r : respuestas)
        for (const Alta& alta : altas) {
            SCOPED_TRACE(std::string(r.nombre) + ", " + alta.nombre);
            dev().clearRequests();
            const QString nombre = QStringLiteral("Revisión %1").arg(++n);
            // Lost, and the look right after it fails too.
            proxy->dropAnswerTo("POST", alta.ruta);
            fallaLaBusquedaTras(alta.ruta);
            EXPECT_EQ(await(alta.crear(nombre)), alta.prefijo + kTextoSinRespuesta);
            ASSERT_TRUE(anotada());

            dev().failPath("GET", alta.ruta, r.status, 1);
            EXPECT_EQ(await(alta.crear(nombre)), alta.prefijo + kTextoSinRevisar);
            EXPECT_EQ(llegaron("POST", alta.ruta), 1);
            EXPECT_TRUE(anotada());

            EXPECT_EQ(await(alta.crear(nombre)), QString());
            EXPECT_EQ(llegaron("POST", alta.ruta), 1);
            EXPECT_FALSE(anotada());
            nuevoProxy();
        }
}

// An answer to the create that does not decide keeps the note: a 401 (she
// is asked to sign in again) and a server error, which may come after the
// server stored it and is looked for at once, as a lost answer is.
TEST_F(UnaSolaVezTest, ACreateAnsweredWithARefusedSessionOrAServerErrorKeepsItsNote) {
    const auto empresas = [this](QString nombre) {
        const ServiceResultOf<std::vector<Empresa>> r = await(EmpresaService().obtenerEmpresas());
        EXPECT_TRUE(r.success && r.data);
        return r.data
                   ? std::count_if(r.data->begin(), r.data->end(), [&](const Empresa& e) { return e.nombre == nombre; })
                   : 0;
    };
    struct Caso {
        const char* nombre;
        std::function<void()> preparar;
        std::function<QCoro::Task<QString>()> crear;
        std::function<long()> guardados;
        // The first try fails and its text ends so; none: made or found at once.
        std::optional<QString> primero;
    };
    const std::vector<Caso> casos = {
        {"401 a la empresa", [&] { dev().failPath("POST", "/empresas", 401, 1); },
         [] { return leidoEmpresa(QStringLiteral("Sesión SAS")); },
         [&] { return long(empresas(QStringLiteral("Sesión SAS"))); },
         QStringLiteral("el servidor respondió con un error (código 401).")},
        {"502 tras guardar la empresa", [&] { proxy->answerWith("POST", "/empresas", 502); },
         [] { return leidoEmpresa(QStringLiteral("Gateway SAS")); },
         [&] { return long(empresas(QStringLiteral("Gateway SAS"))); }, std::nullopt},
        {"502 tras guardarla, y la búsqueda falla",
         [&] {
             proxy->answerWith("POST", "/empresas", 502);
             fallaLaBusquedaTras("/empresas", 503);
         },
         [] { return leidoEmpresa(QStringLiteral("Caída SAS")); },
         [&] { return long(empresas(QStringLiteral("Caída SAS"))); }, kTextoSinRespuesta},
        // Stored, answered 200 with a body that cannot be read, and not found:
        // it may be stored, as a lost answer may.
        {"200 ilegible tras guardar la empresa, y la búsqueda falla",
         [&] {
             proxy->answerWith("POST", "/empresas", 200);
             fallaLaBusquedaTras("/empresas", 503);
         },
         [] { return leidoEmpresa(QStringLiteral("Ilegible SAS")); },
         [&] { return long(empresas(QStringLiteral("Ilegible SAS"))); }, kTextoSinRespuesta},
        {"200 ilegible tras guardar el cliente, y la búsqueda falla",
         [&] {
             proxy->answerWith("POST", "/clientes", 200);
             fallaLaBusquedaTras("/clientes", 503);
         },
         [this] { return leidoCliente(QStringLiteral("Ilegible"), token); },
         [&] { return long(llegaron("POST", "/clientes")); }, kTextoSinRespuesta},
        {"502 tras registrar la cuenta", [&] { proxy->answerWith("POST", "/auth/local/register", 502); },
         [] { return leidoRegistro(QStringLiteral("gateway@example.com")); },
         [&] { return long(llegaron("POST", "/auth/local/register")); }, std::nullopt},
        // Refused before it was stored: not found by its sign-in, it may still be made.
        {"502 sin registrar la cuenta", [&] { dev().failPath("POST", "/auth/local/register", 502, 1); },
         [] { return leidoRegistro(QStringLiteral("caida@example.com")); },
         [&] { return long(llegaron("POST", "/auth/local/register")) - 1; }, kTextoSinRespuesta},
    };
    const auto anotada = [] { return AppContext::instance().preferences().contains("altas_sin_respuesta"); };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        dev().clearRequests();
        caso.preparar();
        const QString primero = await(caso.crear());
        if (caso.primero) {
            EXPECT_TRUE(!primero.isEmpty() && primero.endsWith(*caso.primero)) << primero.toStdString();
            EXPECT_TRUE(anotada());
            EXPECT_EQ(await(caso.crear()), QString());
        } else {
            EXPECT_EQ(primero, QString());
        }
        EXPECT_EQ(caso.guardados(), 1);
        EXPECT_FALSE(anotada());
        nuevoProxy();
    }
}

// A note she keeps trying while the server cannot be asked does not age out
// under her: each try renews it, so past the age limit counted from its
// POST nothing is posted, and once the server answers she finds the one
// record. A note left untried for the whole limit goes: the same fields
// make a record again.
TEST_F(UnaSolaVezTest, ANoteTriedWhileItsLookFailsDoesNotAgeOut) {
    const QString prefijo = QStringLiteral("Error de conexión: ");
    const auto anotada = [] { return AppContext::instance().preferences().contains("altas_sin_respuesta"); };
    const auto guardadas = [this](const QString& nombre) {
        const ServiceResultOf<std::vector<Empresa>> r = await(EmpresaService().obtenerEmpresas());
        EXPECT_TRUE(r.success && r.data);
        return r.data
                   ? std::count_if(r.data->begin(), r.data->end(), [&](const Empresa& e) { return e.nombre == nombre; })
                   : 0;
    };
    const qint64 dia = 24 * 3600;
    proxy->dropAnswerTo("POST", "/empresas");
    fallaLaBusquedaTras("/empresas");
    EXPECT_EQ(await(leidoEmpresa(QStringLiteral("Vigente SAS"))), prefijo + kTextoSinRespuesta);
    for (int dias : {3, 6, 9, 12}) {
        SCOPED_TRACE(dias);
        testsupport::TestClock::instant().shift(dias * dia).install();
        dev().failPath("GET", "/empresas", 403, 1);
        EXPECT_EQ(await(leidoEmpresa(QStringLiteral("Vigente SAS"))), prefijo + kTextoSinRevisar);
        EXPECT_EQ(llegaron("POST", "/empresas"), 1);
        EXPECT_TRUE(anotada());
    }
    EXPECT_EQ(await(leidoEmpresa(QStringLiteral("Vigente SAS"))), QString());
    EXPECT_EQ(llegaron("POST", "/empresas"), 1);
    EXPECT_EQ(guardadas(QStringLiteral("Vigente SAS")), 1);
    EXPECT_FALSE(anotada());

    // Left untried past the limit: her next try is a new record.
    proxy->dropAnswerTo("POST", "/empresas");
    fallaLaBusquedaTras("/empresas");
    EXPECT_EQ(await(leidoEmpresa(QStringLiteral("Vigente SAS"))), prefijo + kTextoSinRespuesta);
    testsupport::TestClock::instant().shift(12 * dia + 7 * dia + 60).install();
    EXPECT_EQ(await(leidoEmpresa(QStringLiteral("Vigente SAS"))), QString());
    EXPECT_EQ(llegaron("POST", "/empresas"), 3);
    EXPECT_EQ(guardadas(QStringLiteral("Vigente SAS")), 3);
    testsupport::TestClock::uninstall();
}

// A refusal stores nothing: its note goes, and the same fields sent again
// make the record without a look. A 401 keeps it (the test above).
TEST_F(UnaSolaVezTest, ARefusalThatStoredNothingTakesItsNoteOut) {
    const auto anotada = [] { return AppContext::instance().preferences().contains("altas_sin_respuesta"); };
    for (int status : {403, 429, 400}) {
        SCOPED_TRACE(status);
        dev().clearRequests();
        const QString nombre = QStringLiteral("Rechazo %1 SAS").arg(status);
        dev().failPath("POST", "/empresas", status, 1);
        EXPECT_FALSE(await(leidoEmpresa(nombre)).isEmpty());
        EXPECT_FALSE(anotada());
        EXPECT_EQ(await(leidoEmpresa(nombre)), QString());
        EXPECT_EQ(llegaron("POST", "/empresas"), 2);
        EXPECT_EQ(busquedas("/empresas"), 0);  // nothing to look for
    }
}

// A stock add whose note is kept (a 401 stored nothing) still adds to her row
// of the product made meanwhile by another device (whose units came with
// their lot), once the look shows the note's row is not there: one row per
// product.
TEST_F(UnaSolaVezTest, TheStockAddFindsHerRowWhileANoteIsKept) {
    const long long producto = seedId("productos", {{"nombre", "Sérum"}, {"precio", 30000}});
    Consultora consultora;
    consultora.id = ana.consultoraId;
    Producto p;
    p.id = producto;
    p.nombre = QStringLiteral("Sérum");
    dev().failPath("POST", "/inventarios", 401, 1);
    EXPECT_FALSE(await(InventarioService().registrarInventario(token, consultora, p, 3)).success);
    ASSERT_TRUE(AppContext::instance().preferences().contains("altas_sin_respuesta"));

    const long long otra =
        seedId("inventarios", {{"producto", producto}, {"consultora", ana.consultoraId}, {"cantidad", 4}});
    seedId("costos", {{"fecha", "2026-03-05T10:00:00.000Z"},
                      {"inventario", otra},
                      {"cantidad", 4},
                      {"costo", 21000},
                      {"precio", 30000},
                      {"nombreProducto", "Sérum"},
                      {"estado", "agregado"}});
    const ServiceResultOf<Inventario> r = await(InventarioService().registrarInventario(token, consultora, p, 3));
    ASSERT_TRUE(r.success && r.data);
    EXPECT_EQ(r.data->cantidad, 7);
    EXPECT_EQ(llegaron("POST", "/inventarios"), 1);
    Query q;
    q.add(QStringLiteral("producto"), qint64(producto));
    const HttpResponse filas =
        await(Http::get(buildUrl(proxy->base(), QStringLiteral("/inventarios"), q), Http::authHeaders(token)));
    ASSERT_EQ(filas.status, 200);
    ASSERT_EQ(filas.json().size(), 1u);
    EXPECT_EQ(filas.json()[0]["cantidad"], 7);
    EXPECT_FALSE(AppContext::instance().preferences().contains("altas_sin_respuesta"));
}

// The newest id read before a create, answered with a server error, reads
// as that create's own failure would: she reached the server. Nothing is sent.
TEST_F(UnaSolaVezTest, AServerErrorOnTheReadBeforeACreateReadsAsTheCreatesFailure) {
    Orden o;
    o.fecha = QDateTime(QDate(2026, 3, 5), QTime(10, 0));
    o.numero = QStringLiteral("990002");
    o.descuento = 30;
    o.consultora = models::Related<Consultora>::ofId(ana.consultoraId);
    dev().failPath("GET", "/ordens", 500, 1);
    const ServiceResultOf<Orden> alLeer = await(OrdenService().crearOrden(o));
    EXPECT_EQ(llegaron("POST", "/ordens"), 0);
    dev().failPath("POST", "/ordens", 500, 1);
    const ServiceResultOf<Orden> alCrear = await(OrdenService().crearOrden(o));
    EXPECT_EQ(llegaron("POST", "/ordens"), 1);
    ASSERT_FALSE(alLeer.success);
    ASSERT_FALSE(alCrear.success);
    EXPECT_EQ(alLeer.errorCode, alCrear.errorCode);
    EXPECT_EQ(alLeer.errorMessage, alCrear.errorMessage);
    EXPECT_NE(readableFailure(alLeer.errorMessage), kTextoSinConexion);
}

TEST_F(UnaSolaVezTest, AMessageIsSentOnceWhenItsAnswerIsLost) {
    struct Caso {
        const char* nombre;
        std::string ruta;
        std::function<QCoro::Task<bool>()> enviar;
    };
    const std::vector<Caso> casos = {
        {"código por SMS", "/gateway/send-sms-ondemand.php",
         [&] {
             return intento<ServiceResult>(
                 AuthService().enviarSMS("3001234567", "Tu código de verificación de celular es 123456", "+57"),
                 [](const ServiceResult& r) { return r.success; });
         }},
        {"código por WhatsApp", "/gateway/send-whatsapp-twillio.php",
         [&] {
             return intento<ServiceResult>(AuthService().enviarCodigoOTPPorWhatsApp("3001234567", "123456"),
                                           [](const ServiceResult& r) { return r.success; });
         }},
        {"aviso a su cliente, sin respaldo por SMS", "/gateway/send-whatsapp-twillio.php",
         [&] {
             return intento<ServiceResult>(
                 AuthService().enviarNotificacionFacturaGenerada("3001234567", "Eva", "Ana", "00068", "$73.130"),
                 [](const ServiceResult& r) { return r.success; });
         }},
        {"correo de contraseña", "/auth/forgot-password",
         [&] {
             return intento<ServiceResult>(AuthService().forgotPassword(QString::fromStdString(ana.email)),
                                           [](const ServiceResult& r) { return r.success; });
         }},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        dev().clearRequests();
        const size_t antes = dev().outbox().size();
        proxy->dropAnswerTo("POST", caso.ruta);
        await(caso.enviar());
        EXPECT_EQ(proxy->dropped(), 1);
        // One request, one message: no resend, and no other channel after a
        // send that may have reached her.
        EXPECT_EQ(dev().requests().size(), 1u);
        EXPECT_EQ(dev().outbox().size(), antes + 1);
        nuevoProxy();
    }
}

TEST_F(UnaSolaVezTest, ADeleteWhoseRecordIsGoneIsDone) {
    const long long empresa = seedId("empresas", {{"nombre", "Vieja"}, {"consultora", ana.consultoraId}});
    const long long orden = seedId("ordens", {{"numero", "1"}, {"consultora", ana.consultoraId}});
    proxy->dropAnswerTo("DELETE", "/empresas/" + std::to_string(empresa));
    EXPECT_FALSE(await(EmpresaService().eliminarEmpresa(empresa)).success);
    // Her retry finds it gone: deleted, as she asked.
    EXPECT_TRUE(await(EmpresaService().eliminarEmpresa(empresa)).success);
    EXPECT_TRUE(await(OrdenService().eliminarOrden(orden)).success);
    EXPECT_TRUE(await(OrdenService().eliminarOrden(orden)).success);
}

}  // namespace
