#pragma once

#include <QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QSet>
#include <QWidget>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "screens/tasks/agenda_cards.h"
#include "services/tarea_service.h"
#include "widgets/paged_list_loader.h"
#include "widgets/paged_list_rows.h"

class ChoiceChip;
class QLabel;
class QLineEdit;
class NoConnectionWidget;
class QStackedWidget;

// The agenda of open follow-up tasks of the chosen years, by local day,
// read 40 at a time. While the chosen years hide every loaded task it keeps
// reading pages on its own, at most 80 in a row.
class TareasScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxAutoPages = 80;
    static constexpr int kScrollMargin = 200;

    explicit TareasScreen(QWidget* parent = nullptr);

    // A first page. A newer first page (chips, refresh, return from the
    // editor) makes the answers of older loads stale: they are dropped. A
    // reload of the same range keeps the rows on show until its answer.
    QCoro::Task<> cargarTareas(bool keepRows = false);
    QCoro::Task<> cargarMasTareas();
    void toggleAnio(int anio);
    QCoro::Task<> refrescar();
    QCoro::Task<> abrirTarea(int visibleIndex);
    void setSearchText(const QString& text);

    QDateTime fechaDesdeParaApi() const;
    QDateTime fechaHastaParaApi() const;
    static std::optional<QDate> fechaLocalTarea(const Tarea& tarea);
    static std::optional<int> anioLocalDeTarea(const Tarea& tarea);
    bool pasaFiltroAnio(const Tarea& tarea) const;
    static bool estaAbierta(const Tarea& tarea);
    static QString headingFor(const QDate& date);
    static QString initialsFromName(const QString& name);
    static QString clienteNombre(const Tarea& tarea);
    static AgendaRow buildTareaItem(const Tarea& tarea, int payload);
    // A page in date order (undated last) without the tasks that have no id
    // or whose id is among `ids` (taken as they are accepted, so a repeat
    // within the page goes too).
    static QList<TareaPendiente> procesarTareas(std::vector<TareaPendiente> page, QSet<qint64>& ids);
    bool esperandoPaginasPorFiltroAnio() const;

    // State, for tests and the view.
    const QList<TareaPendiente>& cargadas() const { return m_cargadas.items(); }
    const std::vector<TareaPendiente>& visibles() const { return m_visibles; }
    const std::vector<std::pair<QString, std::vector<int>>>& grupos() const { return m_grupos; }
    bool isLoading() const { return m_starting || m_loader->isLoading(); }
    bool isLoadingMore() const { return m_cargadas.isLoadingMore(); }
    bool hasMore() const { return m_cargadas.hasMore(); }
    std::optional<QString> errorText() const { return m_loader->error(); }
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
    // Filters and groups the loaded tasks and redraws (no automatic pages).
    void filtrar();
    void aplicarFiltro();
    void solicitarMasSiFiltroAnioSinResultados();
    void render();

    TareaService m_service;
    PagedRecords<TareaPendiente> m_cargadas;
    PagedListLoader<TareaPendiente>* m_loader = nullptr;
    // The count the first page of the current load gave (each load its own).
    std::shared_ptr<qint64> m_total = std::make_shared<qint64>(0);
    std::vector<TareaPendiente> m_visibles;
    std::vector<std::pair<QString, std::vector<int>>> m_grupos;
    bool m_starting = true;  // the first load is queued
    QString m_searchText;
    QSet<int> m_anios;
    int m_autoPages = 0;

    QLineEdit* m_search = nullptr;
    QList<ChoiceChip*> m_chips;
    QStackedWidget* m_body = nullptr;
    NoConnectionWidget* m_failurePage = nullptr;
    QLabel* m_emptyText = nullptr;
    QLabel* m_emptyIcon = nullptr;
    QLabel* m_waitingText = nullptr;
    AgendaListModel* m_model = nullptr;
    AgendaListView* m_list = nullptr;
};
