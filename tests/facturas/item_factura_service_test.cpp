#include <QCoreApplication>

#include "facturas_support.h"
#include "services/http/service_exception.h"
#include "services/item_factura_service.h"
#include "support/await.h"

using namespace facturas_test;
using testsupport::await;

namespace {

class ItemFacturaServiceTest : public FacturasTest {
protected:
    std::shared_ptr<RecordingStockQueue> queue = std::make_shared<RecordingStockQueue>();
    ItemFacturaService service() { return ItemFacturaService(base(), queue); }
};

// An empty id stands for a product that cannot be matched to stock; the name is still sent with
// the line.
Producto producto(std::optional<qint64> id) {
    Producto p;
    p.id = id;
    p.nombre = QStringLiteral("Sérum vitamina C");
    return p;
}

}  // namespace

// The figures agree with each other: 3 units at 40000 make 120000, and 10 percent off leaves
// 108000, the subtotal passed in and expected in the request.
TEST_F(ItemFacturaServiceTest, CrearItemPostsTheLineAndQueuesTheSale) {
    const auto ana = signIn();
    const QString token = QString::fromStdString(ana.jwt);
    const long long factura = seedFactura(ana, {});

    const ItemFactura item = await(service().crearItemFactura(
        3, 10, factura, ana.consultoraId, false, QStringLiteral("regalo"), 40000, producto(7), 108000, token));

    const json post = dev().requestsTo("/items/").back();
    // The bodies are compared as text and json keeps insertion order here, so the order of the
    // keys is part of what is checked.
    EXPECT_EQ(post["body"].get<std::string>(), json({{"factura", factura},
                                                     {"producto", "Sérum vitamina C"},
                                                     {"idProducto", 7},
                                                     {"cantidad", 3},
                                                     {"precio", 40000},
                                                     {"subtotal", 108000},
                                                     {"isObsequio", false},
                                                     {"descuento", 10},
                                                     {"notas", "regalo"}})
                                                   .dump());
    ASSERT_EQ(queue->calls.size(), 1u);
    const auto& call = queue->calls[0];
    EXPECT_EQ(call.token, token);
    EXPECT_EQ(call.idProducto, 7);
    EXPECT_EQ(call.cantidad, 3);
    // The queued sale carries the id of the created line, which is known only after the server has
    // answered; queuing must therefore come after the post.
    EXPECT_EQ(call.idItem, *item.id);
    EXPECT_EQ(call.idConsultora, ana.consultoraId);
    EXPECT_FALSE(call.isEdicion);
}

TEST_F(ItemFacturaServiceTest, CrearItemWithoutDiscountNotesOrProductId) {
    const auto ana = signIn();
    const long long factura = seedFactura(ana, {});
    await(service().crearItemFactura(1, std::nullopt, factura, ana.consultoraId, true, std::nullopt, 50000,
                                     producto(std::nullopt), 0, QString::fromStdString(ana.jwt)));
    // Absent optional values leave their key out of the body instead of sending null. Without a
    // product id there is no stock to change, so nothing is queued although the line is saved.
    const json body = json::parse(dev().requestsTo("/items/").back()["body"].get<std::string>());
    EXPECT_FALSE(body.contains("descuento"));
    EXPECT_FALSE(body.contains("notas"));
    EXPECT_TRUE(queue->calls.empty());
}

// The two ways of creating a line report the same refusal differently: crearItemFactura appends
// the server's text to its message, adicionarItemFactura gives one fixed sentence.
TEST_F(ItemFacturaServiceTest, CreationFailures) {
    CannedServer refused(400, "cantidad requerida");
    ItemFacturaService s(refused.base(), queue);
    EXPECT_EQ(messageOf([&] {
                  await(s.crearItemFactura(1, std::nullopt, 1, 1, false, std::nullopt, 1, producto(7), 1, "t"));
              }),
              "Error al crear el item: cantidad requerida");
    EXPECT_EQ(messageOf([&] {
                  await(s.adicionarItemFactura(1, std::nullopt, 1, 1, false, std::nullopt, 1, producto(7), 1, "t"));
              }),
              "Error al adicionar item a la factura.");
    EXPECT_TRUE(queue->calls.empty());
}

// The difference new - previous is queued as an edit; an unchanged quantity
// queues nothing.
TEST_F(ItemFacturaServiceTest, UpdateItemQueuesTheDifference) {
    const auto ana = signIn();
    const QString token = QString::fromStdString(ana.jwt);
    const long long factura = seedFactura(ana, {});
    const long long linea =
        dev().seed({{"items", json::array({{{"factura", factura}, {"cantidad", 3}}})}})["items"][0]["id"];
    // New quantity, previous quantity and the change expected in the queue: 5 after 3 queues 2, 1
    // after 4 queues -3, and 3 after 3 queues nothing.
    const std::tuple<qint64, qint64, std::optional<qint64>> cases[] = {{5, 3, 2}, {1, 4, -3}, {3, 3, std::nullopt}};
    for (const auto& [nueva, anterior, encolada] : cases) {
        // The queue outlives the loop's turns, so it is emptied to keep the count of one true for
        // this case alone.
        queue->calls.clear();
        ItemFacturaService::CambioItem cambio;
        cambio.id = linea;
        cambio.cantidad = nueva;
        cambio.cantidadAnterior = anterior;
        cambio.consultoraId = ana.consultoraId;
        cambio.idProducto = 7;
        cambio.precio = 1000;
        cambio.subtotal = 1000 * nueva;
        const ItemFactura item = await(service().updateItemFactura(cambio, token));
        EXPECT_EQ(item.cantidad, nueva);
        if (!encolada) {
            EXPECT_TRUE(queue->calls.empty()) << nueva;
            continue;
        }
        ASSERT_EQ(queue->calls.size(), 1u) << nueva;
        EXPECT_EQ(queue->calls[0].cantidad, *encolada);
        EXPECT_EQ(queue->calls[0].idItem, linea);
        EXPECT_TRUE(queue->calls[0].isEdicion);
    }
    // The last request comes from the third case, hence quantity 3 and subtotal 3000. It also
    // shows that an unchanged quantity skips the queue but not the update itself. Fields left
    // unset travel as null, except the discount, which travels as 0.
    const json put = dev().requestsTo("/items/" + std::to_string(linea)).back();
    EXPECT_EQ(put["method"], "PUT");
    EXPECT_EQ(put["body"].get<std::string>(), json({{"pedido", nullptr},
                                                    {"producto", nullptr},
                                                    {"precio", 1000},
                                                    {"cantidad", 3},
                                                    {"subtotal", 3000},
                                                    {"notas", nullptr},
                                                    {"idProducto", 7},
                                                    {"isObsequio", nullptr},
                                                    {"descuento", 0},
                                                    {"foto", nullptr},
                                                    {"idCosto", nullptr},
                                                    {"costoUnitario", nullptr}})
                                                  .dump());
}

// Unlike a refused creation, the server's own text does not reach the message here.
TEST_F(ItemFacturaServiceTest, UpdateFailureIsOneTextAndQueuesNothing) {
    CannedServer down(500, "detalle");
    ItemFacturaService::CambioItem cambio;
    cambio.id = 1;
    cambio.cantidad = 2;
    cambio.idProducto = 7;
    EXPECT_EQ(messageOf([&] { await(ItemFacturaService(down.base(), queue).updateItemFactura(cambio, "t")); }),
              "Error de conexión.");
    EXPECT_TRUE(queue->calls.empty());
}

TEST_F(ItemFacturaServiceTest, EliminarItemAnswersInsteadOfThrowing) {
    const auto ana = signIn();
    const QString token = QString::fromStdString(ana.jwt);
    const long long factura = seedFactura(ana, {});
    const long long linea =
        dev().seed({{"items", json::array({{{"factura", factura}, {"cantidad", 1}}})}})["items"][0]["id"];
    EXPECT_TRUE(await(service().eliminarItemFactura(linea, token)));
    EXPECT_FALSE(await(service().eliminarItemFactura(linea, token)));  // 404 now
    // Nothing is expected to listen on port 1, so this is a failed connection, where the line
    // above is an answered 404; both come back as false. Deleting queues no stock change, even
    // when it succeeds.
    EXPECT_FALSE(await(ItemFacturaService(QStringLiteral("http://127.0.0.1:1"), queue).eliminarItemFactura(1, token)));
    EXPECT_TRUE(queue->calls.empty());
}

// Without a connected inventory service, a sale is still saved.
TEST_F(ItemFacturaServiceTest, DefaultQueueNeverFailsTheSale) {
    const auto ana = signIn();
    const long long factura = seedFactura(ana, {});
    ItemFacturaService s(base());
    EXPECT_NO_THROW(await(s.crearItemFactura(1, std::nullopt, factura, ana.consultoraId, false, std::nullopt, 1,
                                             producto(7), 1, QString::fromStdString(ana.jwt))));
    // Lets work the default queue may have left pending run while the fixture is still alive.
    QCoreApplication::processEvents();
}
