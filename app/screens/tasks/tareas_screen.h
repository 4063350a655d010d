#pragma once

#include <QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QSet>
#include <QWidget>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>
#include <vector>

#include "screens/tasks/agenda_cards.h"
#include "services/tarea_service.h"

class ChoiceChip;
class QLabel;
class QLineEdit;
class QStackedWidget;

// The agenda of open follow-up tasks of the chosen years, by local day,
// read 40 at a time. While the chosen years hide every loaded task it keeps
// reading pages on its own, at most 80 in a row.
class TareasScreen : public QWidget {
    Q_OBJECT
public:
    using Raw = nlohmann::ordered_json;
    static constexpr int kMaxAutoPages = 80;
    static constexpr int kScrollMargin = 200;

    explicit TareasScreen(QWidget* parent = nullptr);

    // A first page. A newer first page (chips, refresh, return from the
    // editor) makes the answers of older loads stale: they are dropped.
    QCoro::Task<> cargarTareas();
    QCoro::Task<> cargarMasTareas();
    void toggleAnio(int anio);
    QCoro::Task<> refrescar();
    QCoro::Task<> abrirTarea(int visibleIndex);
    void setSearchText(const QString& text);
    void onScroll();

    QDateTime fechaDesdeParaApi() const;
    QDateTime fechaHastaParaApi() const;
    static std::optional<QDate> fechaLocalTarea(const Raw& tarea);
    static std::optional<int> anioLocalDeTarea(const Raw& tarea);
    bool pasaFiltroAnio(const Raw& tarea) const;
    static bool estaAbierta(const Raw& tarea);
    static QString headingFor(const QDate& date);
    static QString initialsFromName(const QString& name);
    static QString clienteNombre(const Raw& tarea);
    static AgendaRow buildTareaItem(const Raw& tarea, int payload);
    bool esperandoPaginasPorFiltroAnio() const;

    // State, for tests and the view.
    const std::vector<Raw>& cargadas() const { return m_cargadas; }
    const std::vector<Raw>& visibles() const { return m_visibles; }
    const std::vector<std::pair<QString, std::vector<int>>>& grupos() const { return m_grupos; }
    qint64 total() const { return m_total; }
    bool isLoading() const { return m_loading; }
    bool isLoadingMore() const { return m_loadingMore; }
    bool hasMore() const { return m_moreAvailable; }
    std::optional<QString> errorText() const { return m_error; }
    const QSet<int>& aniosSeleccionados() const { return m_anios; }
    int autoPageCounter() const { return m_autoPages; }
    QList<ChoiceChip*> chips() const { return m_chips; }
    QLineEdit* searchField() const { return m_search; }
    AgendaListModel* model() const { return m_model; }
    AgendaListView* list() const { return m_list; }
    // The body's text on show ("No hay tareas pendientes", ...), empty with the list.
    QString bodyText() const;
    // Which body is shown: "loading", "error", "list", "empty", "waiting", "none".
    QString bodyState() const;

private:
    bool procesarTareas(std::vector<Raw> page, bool primeraPagina);
    void aplicarFiltro();
    void solicitarMasSiFiltroAnioSinResultados();
    void render();
    void vaciar();
    void goHome();

    TareaService m_service;
    std::vector<Raw> m_cargadas;
    std::vector<Raw> m_visibles;
    std::vector<std::pair<QString, std::vector<int>>> m_grupos;
    qint64 m_total = 0;
    bool m_loading = true;
    bool m_loadingMore = false;
    bool m_moreAvailable = true;
    std::optional<QString> m_error;
    QString m_searchText;
    QSet<int> m_anios;
    int m_autoPages = 0;
    quint64 m_generation = 0;

    QLineEdit* m_search = nullptr;
    QList<ChoiceChip*> m_chips;
    QStackedWidget* m_body = nullptr;
    QLabel* m_emptyText = nullptr;
    QLabel* m_emptyIcon = nullptr;
    QLabel* m_waitingText = nullptr;
    AgendaListModel* m_model = nullptr;
    AgendaListView* m_list = nullptr;
};
