// The product page and a stock row's page show the no-image picture where
// the photo is not there to show: none, still loading, or not to be had.
#include <QColor>
#include <QImage>

#include "screens/products/producto_detail_screen.h"
#include "screens/stock/view_inventario_screen.h"
#include "stock_screens_support.h"
#include "services/http/http_client.h"
#include "support/local_http_server.h"
#include "support/wait.h"
#include "widgets/network_image.h"

namespace stockscreens {
namespace {

class ProductoFotoTest : public StockScreensTest {};

TEST_F(ProductoFotoTest, TheNoImagePictureStandsInForAPhotoNotYetOrNeverLoaded) {
    testsupport::Gate gate;
    testsupport::LocalHttpServer fotos;
    fotos.http().Get("/lenta.jpg", [w = gate.waiter()](const httplib::Request&, httplib::Response& res) {
        w.wait();
        res.status = 404;
    });
    fotos.http().Get("/rota.jpg", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
    fotos.start();

    // The picture card of a product page with `foto`, as painted, and the
    // photo's state then.
    const auto pintada = [&](const QString& foto, NetworkImage::State esperado) {
        Producto p;
        p.id = producto;
        p.nombre = QStringLiteral("Labial Mate");
        if (!foto.isEmpty()) p.foto = foto;
        ProductoDetailScreen screen(p);
        screen.resize(800, 600);
        screen.show();
        auto* imagen = screen.findChild<NetworkImage*>(QStringLiteral("foto"));
        EXPECT_NE(imagen, nullptr);
        if (!imagen) return QImage();
        EXPECT_TRUE(testsupport::waitUntil([imagen, esperado] { return imagen->state() == esperado; }));
        testsupport::spin(20);
        return imagen->grab().toImage();
    };
    const QImage sinFoto = pintada(QString(), NetworkImage::State::Loaded);
    ASSERT_FALSE(sinFoto.isNull());
    EXPECT_EQ(pintada(fotos.base() + QStringLiteral("/lenta.jpg"), NetworkImage::State::Loading), sinFoto)
        << "while the photo loads";
    gate.open();
    EXPECT_EQ(pintada(fotos.base() + QStringLiteral("/rota.jpg"), NetworkImage::State::Failed), sinFoto)
        << "a photo that cannot be had";
    Http::network().clearConnectionCache();
    NetworkImage::network().clearConnectionCache();
}

TEST_F(ProductoFotoTest, AStockRowWithoutAPhotoShowsTheNoImagePicture) {
    ViewInventarioScreen screen(fila(seedFila(3)));
    screen.resize(800, 600);
    screen.show();
    auto* imagen = screen.findChild<NetworkImage*>(QStringLiteral("foto"));
    ASSERT_NE(imagen, nullptr);
    ASSERT_TRUE(testsupport::waitUntil([imagen] { return imagen->state() == NetworkImage::State::Loaded; }));
    testsupport::spin(20);
    // The picture's grey, in the middle of the band.
    const QImage band = imagen->grab().toImage();
    EXPECT_EQ(QColor(band.pixel(band.width() / 2, band.height() / 8)), QColor(0xEE, 0xEE, 0xEE));
}

}  // namespace
}  // namespace stockscreens
