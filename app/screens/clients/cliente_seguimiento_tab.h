#pragma once

#include <QCoroTask>
#include <QSet>
#include <QStyledItemDelegate>
#include <QWidget>
#include <optional>
#include <vector>

#include "models/cliente.h"
#include "models/tarea.h"
#include "screens/clients/cliente_detail_parts.h"

class ToggleSwitch;
class QLabel;
class QListView;
class QStackedWidget;
class SwipeToDelete;

using TareasModel = ClienteDetailParts::RecordListModel<Tarea>;

class TareaCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TareaCardDelegate(QObject* parent = nullptr) : QStyledItemDelegate(parent) {}
    void setSwipe(SwipeToDelete* swipe) { m_swipe = swipe; }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    SwipeToDelete* m_swipe = nullptr;
};

// "Seguimiento": the client's follow-up tasks, oldest first; the managed
// ones only while the switch is on. A swipe (or "Eliminar") deletes a task
// after a confirmation; a failed deletion puts its card back.
class ClienteSeguimientoTab : public QWidget {
    Q_OBJECT
public:
    explicit ClienteSeguimientoTab(Cliente cliente, QWidget* parent = nullptr);

    QCoro::Task<> cargarTareas();
    void setMostrarGestionadas(bool mostrar);
    QCoro::Task<> nuevaTarea();
    QCoro::Task<> editarTarea(qint64 id);
    QCoro::Task<> eliminarTarea(qint64 id);

    static ClienteDetailParts::StatusStyle estadoStyle(const QString& estado);
    static QString categoriaLabel(const QString& categoria);
    // The colour of a task's result.
    static QColor getEstadoColor(const std::optional<QString>& resultado);
    // "lista", "anulada" or "cancelada", lower-cased as stored.
    static bool esGestionada(const Tarea& tarea);

    bool isLoading() const { return m_load.loading; }
    const std::optional<QString>& errorText() const { return m_load.error; }
    const std::vector<Tarea>& tareas() const { return m_tareas; }
    // The cards on show, in order.
    const std::vector<Tarea>& mostradas() const { return m_model->records(); }
    ToggleSwitch* switchGestionadas() const { return m_switch; }

Q_SIGNALS:
    void stateChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void redraw();
    std::optional<Tarea> tareaById(qint64 id) const;

    Cliente m_cliente;
    std::vector<Tarea> m_tareas;
    ClienteDetailParts::TabLoad m_load;
    bool m_mostrar = false;
    QSet<qint64> m_eliminando;  // cards taken off while their deletion runs

    TareasModel* m_model = nullptr;
    ToggleSwitch* m_switch = nullptr;
    ListStates* m_body = nullptr;
    QLabel* m_empty = nullptr;
    QListView* m_list = nullptr;
    QWidget* m_fab = nullptr;
};
