/*
 * Declares the product search screen and the list model behind it. The screen owns the filter
 * state and passes it to a paged loader, which fills the model that the view and the accessors
 * read. The reload methods are coroutines, and stateChanged announces each refresh of the visible
 * state.
 */
#pragma once

#include <QCoroTask>
#include <QWidget>
#include <optional>
#include <vector>

#include "models/catalogo.h"
#include "models/factura.h"
#include "widgets/paged_list_loader.h"
#include "widgets/paged_list_model.h"

class QComboBox;
class QLineEdit;
class QListView;
class ListStates;
class ProductoRowDelegate;

class ProductoListModel : public PagedListModel<Producto> {
public:
    explicit ProductoListModel(QObject* parent = nullptr);
    void setPais(QString pais) { m_pais = std::move(pais); }
    QVariant data(const QModelIndex& index, int role) const override;

private:
    // Used for prices until setPais replaces it; the screen does so with the provider's country.
    QString m_pais = QStringLiteral("CO");
};

// "Buscador de Productos": the brand's catalogue, searched by name and
// filtered by category and subcategory, 20 products a page.
class ProductosScreen : public QWidget {
    Q_OBJECT
public:
    ProductosScreen(std::optional<Factura> factura, std::optional<Orden> orden, QWidget* parent = nullptr);

    QCoro::Task<> _cargarCategorias();
    QCoro::Task<> _cargarSubcategorias();
    QCoro::Task<> _cargarProductos();
    QCoro::Task<> _cargarMasProductos();
    QCoro::Task<> _limpiarFiltros();
    QCoro::Task<> elegirCategoria(std::optional<QString> id);
    void abrir(int row);
    static QString heroTag(const Producto& producto);

    const QList<Producto>& productos() const { return m_model->items(); }
    ProductoListModel* model() const { return m_model; }
    bool isLoading() const { return m_loader->isLoading(); }

Q_SIGNALS:
    void stateChanged();

private:
    void showState();
    void fillCategorias();
    void fillSubcategorias();

    std::optional<Factura> m_factura;
    std::optional<Orden> m_orden;
    QString m_pais = QStringLiteral("CO");
    ProductoListModel* m_model = nullptr;
    std::vector<Categoria> m_categorias;
    std::vector<Subcategoria> m_subcategorias;
    // Empty means no filter. A change here must also clear m_subcategoriaId, whose value belongs
    // to the category.
    std::optional<QString> m_categoriaId;
    std::optional<QString> m_subcategoriaId;
    bool m_loading = false;
    // Starts as true so the first fill shows the placeholder before any request is made.
    bool m_categoriasLoading = true;
    // Starts as false because no category is chosen yet, so there is nothing to fetch.
    bool m_subcategoriasLoading = false;
    PagedListLoader<Producto>* m_loader = nullptr;

    QLineEdit* m_search = nullptr;
    QComboBox* m_categoria = nullptr;
    QComboBox* m_subcategoria = nullptr;
    ListStates* m_body = nullptr;
    QListView* m_list = nullptr;
};
