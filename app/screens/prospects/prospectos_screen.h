/*
 * Declares a Qt widget that holds a paged list of client records in memory and shows a filtered
 * part of it. One record store serves both the plain list and the text search, and a mode flag
 * tells which of them its contents belong to. A second vector holds the records on show, while the
 * company and state filters are kept as optionals beside it. Network and file work is declared as
 * coroutines, so control can return to the event loop before such a call has finished.
 */
#pragma once

#include "services/cliente_import_service.h"
#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "models/cliente.h"
#include "models/empresa.h"
#include "screens/tasks/agenda_cards.h"
#include "services/cliente_service.h"
#include "services/empresa_service.h"
#include "widgets/paged_list_loader.h"
#include "widgets/paged_list_rows.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class NoConnectionWidget;
class QStackedWidget;
class QToolButton;

enum class ProspectoMenuAction { descargarPlantilla, cargarProspectos, descargarProspectos };

// The consultant's prospects: pages of 20 from the backend, a server search
// 400 ms after the last keystroke, local company and state filters, hard
// delete, export, import and the import template.
class ProspectosScreen : public QWidget {
    Q_OBJECT
public:
    // With 45 matching records, pages of 20 arrive as 20, 20 and 5.
    static constexpr int kPageSize = 20;
    // Keystrokes at 0, 300 and 600 ms lead to one search, at 1000 ms, since each one restarts the
    // wait.
    static constexpr int kDebounceMs = 400;

    explicit ProspectosScreen(QWidget* parent = nullptr);

    QCoro::Task<> fetchProspectos(bool reset = false);
    QCoro::Task<> buscarProspectosOnline(bool cargarMas = false);
    void aplicarFiltros(bool notify = true);
    void filtrarProspectos(const QString& text);
    void limpiarFiltros();
    QCoro::Task<> cargarEmpresas();
    void cargarMas();
    // The id is text here but a qint64 in obtenerNombreEmpresa, so comparing the two needs a
    // conversion. An empty optional is a different state from an empty string.
    void setFiltroEmpresa(std::optional<QString> idEmpresa);
    void setFiltroEstado(std::optional<QString> estado);
    QCoro::Task<> refrescarTrasCambio();
    QCoro::Task<> eliminarProspecto(int shownIndex);
    QCoro::Task<> exportarProspectos();
    // Static, so it can't reach the widget's fields. Both arguments are taken by value because a
    // coroutine keeps its parameters in its own frame, where they outlive the caller's variables
    // across a suspension.
    static QCoro::Task<QHash<qint64, QString>> obtenerReferidoresMap(std::vector<Cliente> prospectos, QString token);
    QCoro::Task<> importarProspectosDesdeArchivo();
    QCoro::Task<> descargarPlantillaImportacion();
    QCoro::Task<> abrirNuevo();
    QCoro::Task<> abrirDetalle(int shownIndex);
    void onApplicationActive();

    static QString obtenerEstadoParaFiltro(const std::optional<QString>& estado);
    static QString obtenerTextoEstadoReferido(const std::optional<QString>& estado);
    static QColor obtenerColorEstadoReferido(const std::optional<QString>& estado);
    static QString iconoEstado(const QString& label);
    QString obtenerNombreEmpresa(const std::optional<qint64>& idEmpresa) const;
    static QString initialsFor(const Cliente& c);
    AgendaRow buildRow(const Cliente& c, int payload) const;

    // State, for tests and the view.
    std::vector<Cliente> cargados() const { return {m_cargados.items().begin(), m_cargados.items().end()}; }
    // Refers to the live vector, so its contents change with the screen; cargados() builds a fresh
    // copy on each call.
    const std::vector<Cliente>& mostrados() const { return m_mostrados; }
    const std::vector<Empresa>& empresas() const { return m_empresas; }
    // Needs m_loader to be set, as it is followed without a null check; errorText() has the same
    // precondition.
    bool isLoading() const { return m_loader->isLoading(); }
    bool isLoadingMore() const { return m_cargados.isLoadingMore(); }
    bool isImporting() const { return m_importing; }
    // Shares one hasMore() with hasMoreSearch(), split by the mode flag, so the two are never true
    // together. In search mode with more results left, this gives false and the other true.
    bool hasMorePages() const { return !m_searchMode && m_cargados.hasMore(); }
    bool isSearchMode() const { return m_searchMode; }
    bool hasMoreSearch() const { return m_searchMode && m_cargados.hasMore(); }
    std::optional<QString> errorText() const { return m_loader->error(); }
    QLineEdit* searchField() const { return m_search; }
    AgendaListModel* model() const { return m_model; }

private:
    void filtroCambiado();
    void volverALista(bool wasSearching);

    // The template's bytes from the import service.
    QCoro::Task<QByteArray> obtenerPlantillaBytes();
    // Enters or leaves search mode; the loader then pages the search for
    // `texto`, or the plain list.
    void setSearchMode(bool on, const QString& texto = {});
    void render();
    void renderEmpresas();
    void setOverlay(const QString& text);

    ClienteService m_clienteService;
    EmpresaService m_empresaService;

    // The plain list and the search are one loader with two fetches.
    PagedRecords<Cliente> m_cargados;
    PagedListLoader<Cliente>* m_loader = nullptr;
    std::vector<Cliente> m_mostrados;
    std::vector<Empresa> m_empresas;
    std::optional<QString> m_filtroEmpresa;
    std::optional<QString> m_filtroEstado;
    bool m_exporting = false;
    bool m_importing = false;
    bool m_searchMode = false;
    quint64 m_debounce = 0;

    QLineEdit* m_search = nullptr;
    QComboBox* m_empresaCombo = nullptr;
    QComboBox* m_estadoCombo = nullptr;
    QStackedWidget* m_body = nullptr;
    NoConnectionWidget* m_failurePage = nullptr;
    AgendaListModel* m_model = nullptr;
    AgendaListView* m_list = nullptr;
    QToolButton* m_menuButton = nullptr;
    // Has as many slots as ProspectoMenuAction has values; a change to the enum means checking
    // this size too.
    QAction* m_menuActions[3] = {nullptr, nullptr, nullptr};
    QWidget* m_overlay = nullptr;
    QLabel* m_overlayText = nullptr;
    QLabel* m_emptyText = nullptr;
};
