#pragma once

#include <QCoroTask>
#include <QWidget>
#include <optional>
#include <vector>

#include "models/cliente.h"
#include "models/empresa.h"
#include "services/cliente_import_service.h"
#include "screens/clients/cliente_list_model.h"
#include "widgets/paged_list_loader.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QAction;
class QStackedWidget;
class ClienteCardDelegate;

// The options menu of the client list, in its order.
enum class ClienteMenuAction { descargarPlantilla, cargarClientes, descargarClientes };

// "Clientes": search, company filter and the cards of the signed-in
// consultant's clients, 20 at a time from the shared client list; delete by
// swipe, and the file actions of the options menu.
class ClientesScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPageSize = 20;
    static constexpr int kMinSearch = 3;  // shorter texts show the plain list

    explicit ClientesScreen(std::optional<Empresa> empresa = std::nullopt, QWidget* parent = nullptr);

    QCoro::Task<> cargarClientes();
    QCoro::Task<> cargarMasClientes();
    QCoro::Task<> cargarEmpresas();
    QCoro::Task<> filtrarClientes(QString text);
    QCoro::Task<> aplicarFiltros();
    void aplicarEmpresaFiltro();
    QCoro::Task<> seleccionarEmpresa(std::optional<Empresa> empresa);
    QCoro::Task<> mostrarFormularioCliente();
    QCoro::Task<> eliminarCliente(int row);
    QCoro::Task<> onMenuAction(ClienteMenuAction action);
    QCoro::Task<> descargarPlantillaImportacion();
    QCoro::Task<> importarClientesDesdeArchivo();
    QCoro::Task<> exportarClientesExcel();
    void abrirCliente(int row);

    // State, for tests and the benchmark.
    // The rows held: the pages loaded, or the whole list while a company is chosen.
    std::vector<Cliente> held() const;
    const QList<Cliente>& shown() const { return m_model->items(); }
    const std::vector<Empresa>& empresas() const { return m_empresas; }
    const std::optional<Empresa>& selectedEmpresa() const { return m_selected; }
    bool isLoading() const { return m_loading || m_loader->isLoading(); }
    bool empresasLoading() const { return m_empresasLoading; }
    bool hasMore() const { return m_model->hasMore(); }
    bool isExporting() const { return m_exporting; }
    bool isImporting() const { return m_importing; }
    QLineEdit* searchField() const { return m_search; }
    QComboBox* empresaBox() const { return m_empresaBox; }
    QListView* list() const { return m_list; }
    ClienteListModel* model() const { return m_model; }
    QString overlayText() const;

Q_SIGNALS:
    void stateChanged();

private:
    void showState();
    void showLoadingRow();
    void refreshEmpresaBox();
    void refreshMenu();
    void setImporting(bool on);
    QString empresaNombre(const Empresa& e) const;

    std::optional<Empresa> m_empresaInicial;
    ClienteImportService m_importService;
    std::vector<Cliente> m_held;  // the whole list, while a company is chosen
    std::vector<Empresa> m_empresas;
    std::optional<Empresa> m_selected;
    bool m_empresasLoading = false;
    bool m_loading = false;
    bool m_exporting = false;
    bool m_importing = false;
    bool m_wholeList = false;  // m_held is the whole (searched) list
    QString m_searchText;

    QLineEdit* m_search = nullptr;
    QAction* m_searchSpinner = nullptr;
    QComboBox* m_empresaBox = nullptr;
    QStackedWidget* m_body = nullptr;
    QListView* m_list = nullptr;
    ClienteListModel* m_model = nullptr;
    PagedListLoader<Cliente>* m_loader = nullptr;
    ClienteCardDelegate* m_delegate = nullptr;
    QWidget* m_cover = nullptr;
    QLabel* m_coverText = nullptr;
    QWidget* m_busy = nullptr;
    QLabel* m_busyText = nullptr;
    QMenu* m_menu = nullptr;
    QAction* m_actions[3] = {nullptr, nullptr, nullptr};
};
