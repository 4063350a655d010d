#pragma once

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "models/catalogo.h"
#include "models/json_read.h"
#include "screens/home/home_model.h"
#include "screens/home/home_widgets.h"

class AppBar;
class QAbstractButton;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class DrawerWidget;
class HomeBottomBar;
class HomeSalesCard;
class HomeSearchCard;
namespace home {
class CountCard;
class ProductCard;
class TileButton;
}  // namespace home

// The modern home dashboard: her business at a glance (total sales, stock,
// clients and receipts), the launches and her best sellers, and the way to
// every area. Each section loads on its own and shows its own spinner and
// failure; nothing it shows waits for the network before the first frame.
class HomeScreen : public QWidget {
    Q_OBJECT
public:
    using Json = models::Json;

    explicit HomeScreen(QWidget* parent = nullptr);
    ~HomeScreen() override;

    // ---- state (the model's) ----
    HomeModel* model() const { return m_model; }
    bool mesesLoading() const { return m_model->mesesLoading(); }
    const std::optional<QString>& mesesError() const { return m_model->mesesError(); }
    const Json& meses() const { return m_model->meses(); }
    bool rankingLoading() const { return m_model->rankingLoading(); }
    const Json& ranking() const { return m_model->ranking(); }
    bool lanzamientosLoading() const { return m_model->lanzamientosLoading(); }
    bool conteosLoading() const { return m_model->conteosLoading(); }
    qint64 totalInventario() const { return m_model->conteo(HomeModel::Inventario).total; }
    qint64 totalClientes() const { return m_model->conteo(HomeModel::Clientes).total; }
    bool tutorialVisible() const { return m_recorrido.visible(); }
    // True while the background refresh of the months is under way.
    bool refrescandoMeses() const { return m_model->refrescandoMeses(); }

    // ---- loads ----
    QCoro::Task<> checkHomeScreenPreference();
    void showDesignSelectionDialog();
    QCoro::Task<> checkTutorialStatus();
    void completeTutorial();
    QCoro::Task<> cargarDatos() { return m_model->cargarDatos(); }
    void precacheFotoUrl(const QString& url);
    void verificarErrorMantenimiento(const QString& failure);

    // ---- texts ----
    QString getFlagPath() const;
    // The launch's price in `pais` ("CO" when none): the country's own
    // column, else "precio", else 0.
    static double precioProductoLanzamiento(const Producto& producto, const std::optional<QString>& pais);
    // The value's font size for a value area `width` wide.
    static int totalVentasFontSize(int width) { return width >= 230 ? 32 : 26; }
    static constexpr int kCompactWidth = 380;

    // ---- navigation ----
    // Pushes a screen built by `factory` once the next frame is drawn, if
    // the home is still shown then; dropped otherwise.
    void pushPage(std::function<QWidget*()> factory, QString routeName);
    void deferNav(std::function<void()> navigation);

    // ---- controls (tests and the tutorial) ----
    AppBar* appBar() const { return m_bar; }
    QToolButton* carteraVencidaButton() const { return m_carteraVencida; }
    QToolButton* tareasButton() const { return m_tareas; }
    QAbstractButton* searchCard() const;
    QAbstractButton* totalVentasCard() const;
    home::CountCard* catalogoCard() const { return m_catalogo; }
    home::CountCard* clientesCard() const { return m_clientes; }
    home::CountCard* recibosCard() const { return m_recibos; }
    QList<home::TileButton*> tiles() const { return m_tiles; }
    QList<home::ProductCard*> lanzamientoCards() const { return m_lanzamientoCards; }
    QList<home::ProductCard*> topCards() const { return m_topCards; }
    QToolButton* historicoButton() const { return m_historico; }
    QPushButton* lanzamientosRetry() const { return m_lanzamientosRetry; }
    QPushButton* rankingRetry() const { return m_rankingRetry; }
    QLabel* lanzamientosMessage() const { return m_lanzamientosMessage; }
    QAbstractButton* nuevaFacturaButton() const { return m_nuevaFactura; }
    QList<QAbstractButton*> bottomItems() const;
    DrawerWidget* abrirMenu();
    // The sales value as shown ("" while loading or failed).
    QString totalVentasTexto() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void buildUi();
    void buildAppBarTitle();
    void applyCompact();
    void refreshMeses();
    void refreshConteos();
    void refreshLanzamientos();
    void refreshRanking();
    void pintarLanzamientos();
    void pintarRanking();
    void ordenarTabulacion();
    void placeFloatingButton();
    void fotoDeRanking(home::ProductCard* card, const Json& entry);
    void abrirTopVendido(const Json& entry);
    QCoro::Task<> abrirVentasMensuales();
    QCoro::Task<> abrirRecibos();
    QCoro::Task<> abrirHistorico();
    QCoro::Task<> elegirDiseno(QString diseno, QPointer<QWidget> dialog);
    void openNow(QWidget* screen, const QString& routeName);
    void runDeferred();
    void empezar();

    HomeModel* m_model = nullptr;
    QSet<QString> m_fotosPrecargadas;
    home::Recorrido m_recorrido;

    std::vector<std::function<void()>> m_deferred;
    bool m_deferredScheduled = false;
    bool m_empezada = false;  // loading begun, after the first frame

    AppBar* m_bar = nullptr;
    QToolButton* m_carteraVencida = nullptr;
    QToolButton* m_tareas = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_column = nullptr;
    HomeSearchCard* m_search = nullptr;
    HomeSalesCard* m_ventas = nullptr;
    home::CountCard* m_catalogo = nullptr;
    home::CountCard* m_clientes = nullptr;
    home::CountCard* m_recibos = nullptr;
    QList<home::TileButton*> m_tiles;
    QWidget* m_lanzamientosRow = nullptr;
    QHBoxLayout* m_lanzamientosLayout = nullptr;
    QScrollArea* m_lanzamientosScroll = nullptr;
    QWidget* m_lanzamientosEmpty = nullptr;
    QLabel* m_lanzamientosMessage = nullptr;
    QPushButton* m_lanzamientosRetry = nullptr;
    QList<home::ProductCard*> m_lanzamientoCards;
    QWidget* m_topRow = nullptr;
    QHBoxLayout* m_topLayout = nullptr;
    QScrollArea* m_topScroll = nullptr;
    QWidget* m_topEmpty = nullptr;
    QLabel* m_rankingMessage = nullptr;
    QPushButton* m_rankingRetry = nullptr;
    QToolButton* m_historico = nullptr;
    QList<home::ProductCard*> m_topCards;
    HomeBottomBar* m_bottom = nullptr;
    QAbstractButton* m_nuevaFactura = nullptr;
};
