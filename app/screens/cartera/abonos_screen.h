#pragma once

#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QWidget>
#include <optional>
#include <vector>

#include "services/abono_service.h"
#include "widgets/paged_list_model.h"

class CardListView;
class QListView;
class ListStates;

// A row of the list: a day's heading, or the entry at `entry` of abonos().
struct AbonoFila {
    QString encabezado;
    int entry = -1;
};

// "Abonos Pendientes": her overdue instalments by the day they fell due,
// oldest day first. An instalment opens the instalment editor; a save there
// reloads the list.
class AbonosScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPageSize = 20;

    explicit AbonosScreen(QWidget* parent = nullptr);

    QCoro::Task<> _cargarAbonos();
    QCoro::Task<> _cargarMasAbonos();
    void _procesarAbonos(std::vector<AbonoPendiente> entries);
    QCoro::Task<> abrir(int entry);
    QCoro::Task<> refrescar();  // the desktop's pull-to-refresh (F5)

    static QString _initialsFromName(const QString& name);
    // "lunes, 5 marzo 2024": the day heading, by her stored date.
    static QString encabezado(const QDateTime& fecha);
    static QString nombreCliente(const Factura& factura);

    bool isLoading() const { return m_loading; }
    bool hasMore() const { return m_hasMore; }
    std::optional<QString> error() const { return m_error; }
    const std::vector<AbonoPendiente>& abonos() const { return m_abonos; }
    const QList<QPair<QString, QList<int>>>& grupos() const { return m_grupos; }
    QListView* list() const;

Q_SIGNALS:
    void stateChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void render();

    AbonoService m_service;
    bool m_loading = true;
    bool m_loadingMore = false;
    bool m_hasMore = true;
    int m_page = 1;
    std::optional<QString> m_error;
    std::vector<AbonoPendiente> m_abonos;
    // Day heading and the indices of its entries in m_abonos, in order.
    QList<QPair<QString, QList<int>>> m_grupos;
    quint64 m_generation = 0;

    ListStates* m_body = nullptr;
    CardListView* m_list = nullptr;
    PagedListModel<AbonoFila>* m_model = nullptr;
};
