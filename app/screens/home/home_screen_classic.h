#pragma once

#include <QCoroTask>
#include <QList>
#include <QMargins>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>
#include <optional>

#include "models/json_read.h"
#include "screens/home/home_model.h"
#include "screens/home/home_widgets.h"

class AppBar;
class QAbstractButton;
class QBoxLayout;
class QLabel;
class QScrollArea;
class QToolButton;
class DrawerWidget;
class TopProductosChart;
class VentasChart;
class ClassicPictureCard;
class ClassicCardGrid;

// The classic home: four picture cards with her key figures (each with its
// own load and failure), the monthly sales chart and the ten best sellers.
class HomeScreenClassic : public QWidget {
    Q_OBJECT
public:
    using Json = models::Json;

    // What the window's width decides for the four cards.
    struct Banda {
        int tituloSize = 20;
        qreal chipShare = 0.95;
        QSize chipPadding{8, 4};
        QMargins cardPadding{16, 16, 16, 12};
    };
    static Banda bandaPara(int windowWidth);
    // Four columns of square cells when the grid is wider than 850, else two
    // columns of cells 1.25 times as high as wide.
    static int columnasPara(int gridWidth) { return gridWidth > 850 ? 4 : 2; }
    // The chart and the table side by side above 850.
    static bool ladoALado(int windowWidth) { return windowWidth > 850; }

    explicit HomeScreenClassic(QWidget* parent = nullptr);
    ~HomeScreenClassic() override;

    // ---- state (the model's) ----
    bool clientesLoading() const { return m_model->conteo(HomeModel::Clientes).loading; }
    bool facturasLoading() const { return m_model->conteo(HomeModel::Recibos).loading; }
    bool inventarioLoading() const { return m_model->conteo(HomeModel::Inventario).loading; }
    bool mesesLoading() const { return m_model->mesesLoading(); }
    qint64 totalClientes() const { return m_model->conteo(HomeModel::Clientes).total; }
    qint64 totalFacturas() const { return m_model->conteo(HomeModel::Recibos).total; }
    qint64 totalInventario() const { return m_model->conteo(HomeModel::Inventario).total; }
    const std::optional<QString>& clientesError() const { return m_model->conteo(HomeModel::Clientes).error; }
    const std::optional<QString>& facturasError() const { return m_model->conteo(HomeModel::Recibos).error; }
    const std::optional<QString>& inventarioError() const { return m_model->conteo(HomeModel::Inventario).error; }
    const std::optional<QString>& mesesError() const { return m_model->mesesError(); }
    bool tutorialVisible() const { return m_recorrido.visible(); }
    bool refrescandoMeses() const { return m_model->refrescandoMeses(); }

    // ---- loads ----
    QCoro::Task<> cargarDatos() { return m_model->cargarDatos(); }
    QCoro::Task<> checkTutorialStatus();
    void completeTutorial();
    QString getFlagPath() const;
    // After the clients count or the months' refresh failed:
    // "/mantenimiento" when `failure` speaks of a 503 or an unavailable
    // service.
    void verificarErrorMantenimiento(const QString& failure);

    // ---- controls ----
    AppBar* appBar() const { return m_bar; }
    QToolButton* carteraVencidaButton() const { return m_carteraVencida; }
    QToolButton* tareasButton() const { return m_tareas; }
    QAbstractButton* searchCard() const;
    QAbstractButton* card(int index) const;
    QToolButton* fullscreenButton() const { return m_fullscreen; }
    QWidget* chartCard() const { return m_chartCard; }
    QWidget* chartPlaceholder() const { return m_chartPlaceholder; }
    TopProductosChart* topChart() const { return m_top; }
    DrawerWidget* abrirMenu();
    // The card's value as shown: "" while it loads, "Error" after a failure.
    QString cardTexto(int index) const;
    int columnas() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildUi();
    void refreshCards();
    void refreshMeses();
    void applyWidth();
    void open(QWidget* screen, const QString& routeName);
    QCoro::Task<> abrirConOrigen(QString origen, QString screen);

    HomeModel* m_model = nullptr;
    home::Recorrido m_recorrido;

    AppBar* m_bar = nullptr;
    QToolButton* m_carteraVencida = nullptr;
    QToolButton* m_tareas = nullptr;
    QScrollArea* m_scroll = nullptr;
    QAbstractButton* m_search = nullptr;
    ClassicCardGrid* m_grid = nullptr;
    QList<ClassicPictureCard*> m_cards;
    QBoxLayout* m_analytics = nullptr;
    QWidget* m_chartSlot = nullptr;
    QWidget* m_chartCard = nullptr;
    QWidget* m_chartPlaceholder = nullptr;
    QToolButton* m_fullscreen = nullptr;
    VentasChart* m_chart = nullptr;
    TopProductosChart* m_top = nullptr;
};
