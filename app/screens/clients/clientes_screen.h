#pragma once

#include <QCoroTask>
#include <QWidget>
#include <optional>
#include <vector>

#include "models/cliente.h"
#include "models/empresa.h"
#include "services/cliente_import_service.h"
#include "screens/clients/cliente_list_model.h"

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
    void scrollListener();
    void abrirCliente(int row);

    // State, for tests and the benchmark.
    const std::vector<Cliente>& held() const { return m_held; }
    const QList<Cliente>& shown() const { return m_model->items(); }
    const std::vector<Empresa>& empresas() const { return m_empresas; }
    const std::optional<Empresa>& selectedEmpresa() const { return m_selected; }
    bool isLoading() const { return m_loading; }
    bool isLoadingMore() const { return m_model->isLoadingMore(); }
    bool hasMore() const { return m_model->hasMore(); }
    bool isExporting() const { return m_exporting; }
    bool isImporting() const { return m_importing; }
    std::optional<QString> errorText() const { return m_error; }
    int page() const { return m_page; }
    QString searchText() const { return m_searchText; }
    QLineEdit* searchField() const { return m_search; }
    QComboBox* empresaBox() const { return m_empresaBox; }
    QListView* list() const { return m_list; }
    ClienteListModel* model() const { return m_model; }
    QAction* menuAction(ClienteMenuAction action) const;
    QString overlayText() const;
    QWidget* body() const;

    void setImportService(ClienteImportService service) { m_importService = std::move(service); }

Q_SIGNALS:
    void stateChanged();

private:
    void showState();
    void showLoadingRow();
    void refreshEmpresaBox();
    void refreshMenu();
    void setImporting(bool on);
    QString empresaNombre(const Empresa& e) const;
    void showExportOutcome(int outcome);

    std::optional<Empresa> m_empresaInicial;
    ClienteImportService m_importService;
    std::vector<Cliente> m_held;
    std::vector<Empresa> m_empresas;
    std::optional<Empresa> m_selected;
    bool m_empresasLoading = false;
    bool m_loading = false;
    bool m_exporting = false;
    bool m_importing = false;
    bool m_wholeList = false;  // the held list is the whole (searched) list
    std::optional<QString> m_error;
    int m_page = 1;
    QString m_searchText;
    quint64 m_generation = 0;

    QLineEdit* m_search = nullptr;
    QAction* m_searchSpinner = nullptr;
    QComboBox* m_empresaBox = nullptr;
    QStackedWidget* m_body = nullptr;
    QListView* m_list = nullptr;
    ClienteListModel* m_model = nullptr;
    ClienteCardDelegate* m_delegate = nullptr;
    QWidget* m_cover = nullptr;
    QLabel* m_coverText = nullptr;
    QWidget* m_busy = nullptr;
    QLabel* m_busyText = nullptr;
    QMenu* m_menu = nullptr;
    QAction* m_actions[3] = {nullptr, nullptr, nullptr};
};
